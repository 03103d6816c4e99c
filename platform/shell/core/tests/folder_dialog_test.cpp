/*
 * Tests folder dialogs through TestApp, whose picker records each request and answers either from
 * a queue or when the test calls answer_open. The tests cover the callback form and the blocking
 * form. They check on which thread each step runs, how the two forms report failure, and how
 * requests made while a panel is open share its outcome. Further tests cover a backend that loses
 * its answer and the rules for turning URIs into paths.
 */
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "shell/folder_dialog.hpp"
#include "shell/test_app.hpp"

namespace shell {
namespace {

// The thread fields let tests show that the callback ran neither on the test thread nor on the
// main thread.
struct Outcome {
    std::optional<PickedEntry> entry;
    std::thread::id thread;
    bool on_main_thread = false;
};

// Shows a dialog in callback form and returns what the callback saw.
std::future<Outcome> pick(TestApp& test, FolderDialogBuilder builder) {
    // The promise is shared, so the callback keeps it alive for as long as it exists. The future
    // lets callers either wait for the outcome or poll it.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    std::move(builder).pick_folder([promise, main = test.main_thread](std::optional<PickedEntry> entry) {
        promise->set_value({std::move(entry), std::this_thread::get_id(), main->is_current()});
    });
    return future;
}

TEST(FolderDialog, CallbackFormAsksThePanelOnTheMainThreadWithTheSettings) {
    TestApp test({});
    // A queued answer makes the picker reply as soon as it is asked.
    test.picker->queue_answer(PickedEntry::from_path("/ablage"));
    auto builder = test.app.dialog().folder();
    builder.set_title("Ordner wählen").set_can_create_directories(true).set_directory("/start");
    auto outcome = pick(test, std::move(builder)).get();

    ASSERT_TRUE(outcome.entry.has_value());
    EXPECT_EQ(outcome.entry->to_path().value(), "/ablage");
    EXPECT_NE(outcome.thread, std::this_thread::get_id());
    EXPECT_FALSE(outcome.on_main_thread);
    auto requests = test.picker->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].on_main_thread);
    // The settings reach the picker in the order title, can-create-directories, directory.
    EXPECT_EQ(requests[0].settings, (FolderDialogSettings{"Ordner wählen", true, "/start"}));
}

TEST(FolderDialog, CallbackFormReturnsBeforeTheUserAnswers) {
    TestApp test({});
    auto outcome = pick(test, test.app.dialog().folder());
    // With no queued answer, the panel stays open until answer_open. A future that is still
    // pending then proves that pick_folder returned first.
    ASSERT_TRUE(test.picker->wait_for_open_request());
    EXPECT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_TRUE(test.picker->answer_open(std::nullopt));
    EXPECT_FALSE(outcome.get().entry.has_value());
    // Lets callback delivery finish before the TestApp is torn down.
    test.app.dialog().wait_for_callbacks();
}

// The callback form reports a panel that cannot be shown as no entry. The blocking form reports it
// as an error instead.
TEST(FolderDialog, CallbackFormAnswersNothingWhenNoPanelCanBeShown) {
    struct Case {
        const char* name;
        bool with_picker;
        bool stop_main_thread;
    };
    const Case cases[] = {{"no picker", false, false}, {"main thread stopped", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test({}, c.with_picker);
        if (c.stop_main_thread) test.main_thread->stop();
        auto outcome = pick(test, test.app.dialog().folder()).get();
        EXPECT_FALSE(outcome.entry.has_value());
        // Neither case reaches the picker.
        EXPECT_TRUE(test.picker->requests().empty());
    }
}

// The callback blocks after the answer arrives, so wait_for_callbacks can only return once the
// callback has run to its end.
TEST(FolderDialog, WaitForCallbacksCoversOpenPanelsAndRunningCallbacks) {
    TestApp test({});
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    test.app.dialog().folder().pick_folder([&, released](std::optional<PickedEntry>) {
        released.wait();
        finished = true;
    });
    ASSERT_TRUE(test.picker->wait_for_open_request());
    ASSERT_TRUE(test.picker->answer_open(PickedEntry::from_path("/x")));
    release.set_value();
    test.app.dialog().wait_for_callbacks();
    EXPECT_TRUE(finished.load());
}

TEST(FolderDialog, BlockingFormWaitsForTheAnswerOnAWorker) {
    TestApp test({});
    // Runs on a runtime worker, because the blocking form is refused on the main thread.
    auto handle = test.app.runtime().spawn([app = test.app] {
        auto builder = app.dialog().folder();
        builder.set_title("T");
        return std::move(builder).blocking_pick_folder();
    });
    ASSERT_TRUE(test.picker->wait_for_open_request());
    EXPECT_FALSE(handle.is_finished());
    ASSERT_TRUE(test.picker->answer_open(PickedEntry::from_path("/gewählt")));
    // join gives the task's Result, which wraps the pick's Result, so both levels are checked.
    auto outcome = handle.join();
    ASSERT_TRUE(outcome.ok());
    ASSERT_TRUE(outcome->ok());
    ASSERT_TRUE(outcome->value().has_value());
    EXPECT_EQ(outcome->value()->to_path().value(), "/gewählt");
    EXPECT_TRUE(test.picker->requests().at(0).on_main_thread);
}

TEST(FolderDialog, BlockingFormOutcomes) {
    struct Case {
        const char* name;
        bool with_picker;
        bool stop_main_thread;
        bool queue_cancel;
        bool ok;
    };
    // A cancel is a success with no entry. A missing picker or a stopped main thread is an error.
    const Case cases[] = {
        {"cancelled", true, false, true, true},
        {"no picker", false, false, false, false},
        {"main thread stopped", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test({}, c.with_picker);
        if (c.queue_cancel) test.picker->queue_answer(std::nullopt);
        if (c.stop_main_thread) test.main_thread->stop();
        auto outcome = test.app.dialog().folder().blocking_pick_folder();
        ASSERT_EQ(outcome.ok(), c.ok);
        if (c.ok) {
            EXPECT_FALSE(outcome->has_value());
        }
    }
}

// The first request opens the panel. 70 blocking requests and 3 callback requests then join it,
// each with different settings. All of them receive the one answer, and only the first request's
// default settings reach the picker.
TEST(FolderDialog, RequestsWhileAPanelIsOpenShareItsOutcome) {
    TestApp test({});
    auto first = test.app.dialog().folder().request();
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(test.picker->wait_for_open_request());

    // From other threads, in both forms and with settings of their own.
    constexpr int kWaiting = 70;
    // Ensures every thread has made its request before the answer is given.
    std::latch asked(kWaiting);
    std::vector<std::future<Result<std::optional<PickedEntry>>>> blocking;
    for (int i = 0; i < kWaiting; ++i)
        blocking.push_back(std::async(std::launch::async, [&] {
            auto builder = test.app.dialog().folder();
            builder.set_title("anders");
            auto pending = std::move(builder).request();
            asked.count_down();
            return pending.and_then([](PendingFolder p) { return std::move(p).wait(); });
        }));
    std::vector<std::future<Outcome>> callbacks;
    for (int i = 0; i < 3; ++i) callbacks.push_back(pick(test, test.app.dialog().folder()));
    asked.wait();
    // An empty run_sync flushes the main thread's queue, so every task posted so far has run
    // before the panel answers.
    ASSERT_TRUE(test.main_thread->run_sync([] {}).ok());  // what was posted so far has run

    ASSERT_TRUE(test.picker->answer_open(PickedEntry::from_path("/geteilt")));
    const PickedEntry shared = PickedEntry::from_path("/geteilt");
    EXPECT_EQ(std::move(first.value()).wait().value(), shared);
    for (auto& b : blocking) EXPECT_EQ(b.get().value(), shared);
    for (auto& c : callbacks) EXPECT_EQ(c.get().entry, shared);
    test.app.dialog().wait_for_callbacks();
    ASSERT_EQ(test.picker->requests().size(), 1u);
    EXPECT_EQ(test.picker->requests()[0].settings, FolderDialogSettings{});

    // Once it has closed, the next request shows a panel of its own.
    test.picker->queue_answer(std::nullopt);
    EXPECT_EQ(test.app.dialog().folder().blocking_pick_folder().value(), std::nullopt);
    EXPECT_EQ(test.picker->requests().size(), 2u);
}

TEST(FolderDialog, BlockingFormIsRefusedOnTheMainThread) {
    TestApp test({});
    test.picker->queue_answer(PickedEntry::from_path("/x"));
    bool refused = false;
    // Refused even with an answer queued, and the picker never sees a request.
    ASSERT_TRUE(test.main_thread->run_sync([&] { refused = !test.app.dialog().folder().blocking_pick_folder().ok(); })
                    .ok());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(test.picker->requests().empty());
}

// A backend that loses its answer, as a panel torn down with its window.
class LosingPicker final : public FolderPicker {
public:
    // Drops the answer without calling it.
    void pick_folder(FolderDialogSettings, FolderAnswer answer) override { answer = nullptr; }
};

TEST(FolderDialog, AnAnswerDroppedByTheBackendCountsAsCancel) {
    auto main = std::make_shared<DedicatedMainThread>();
    // Built without TestApp so that LosingPicker can serve as the backend. Both forms must treat
    // the lost answer as a cancel.
    auto app = AppHandle::create({std::make_shared<FixedPathResolver>(FixedPathResolver::Folders{}), main,
                                  std::make_shared<LosingPicker>(), nullptr})
                   .value();
    auto blocking = app.dialog().folder().blocking_pick_folder();
    ASSERT_TRUE(blocking.ok());
    EXPECT_FALSE(blocking->has_value());

    std::promise<bool> got;
    app.dialog().folder().pick_folder([&](std::optional<PickedEntry> e) { got.set_value(e.has_value()); });
    EXPECT_FALSE(got.get_future().get());
}

TEST(PickedEntry, ConvertsToAPath) {
    struct Case {
        const char* uri;
        const char* path;  // nullptr: conversion fails
    };
    // Failing cases: another host, another scheme, a short escape, non-hex digits, an escaped NUL,
    // a query, localhost with no path, a relative path, and no scheme at all.
    const Case cases[] = {
        {"file:///home/u/Exporte", "/home/u/Exporte"},
        {"FILE://localhost/tmp/a", "/tmp/a"},
        {"file:/tmp/b", "/tmp/b"},
        {"file:///tmp/mit%20Leer%C3%A4", "/tmp/mit Leerä"},
        {"file:///tmp/%FF", "/tmp/\xFF"},
        {"file://server/freigabe", nullptr},
        {"sftp://host/pfad", nullptr},
        {"file:///tmp/%2", nullptr},
        {"file:///tmp/%zz", nullptr},
        {"file:///tmp/%00", nullptr},
        {"file:///tmp/a?b", nullptr},
        {"file://localhost", nullptr},
        {"file:relativ", nullptr},
        {"kein-uri", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto path = PickedEntry::from_uri(c.uri).to_path();
        ASSERT_EQ(path.ok(), c.path != nullptr);
        if (c.path) {
            EXPECT_EQ(path->native(), c.path);
        }
    }
    // Path entries are returned unchanged, even relative ones; only URIs are checked.
    EXPECT_EQ(PickedEntry::from_path("relativ/ok").to_path().value(), "relativ/ok");
}

}  // namespace
}  // namespace shell
