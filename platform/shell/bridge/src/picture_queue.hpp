// The work of decoding pictures, off the main thread: a few worker threads
// take jobs in the order they came, and the number of jobs and the bytes
// that may wait for them are bounded, so that a page which asks for a
// thousand pictures at once meets a refusal rather than a thousand
// decoders or unbounded memory.
//
// Each job belongs to the document that asked for it. When a document
// goes, its jobs go too: those still waiting are refused unrun and those
// running are asked to stop, so that a reloaded page's pictures do not
// wait behind the pictures of the pages before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge/image_group.hpp"

namespace shell::detail {

// The document a picture is for: its web view and the number of the page
// the web view showed when it was asked for (ResourceTable::current_page).
struct PictureDocument {
    std::string webview;
    std::uint64_t page = 0;
};

class PictureQueue {
public:
    struct Job {
        PictureDocument document;
        std::size_t bytes = 0;  // held while it waits
        // Runs on a worker; the token is set when the queue or the job's
        // document goes.
        std::function<void(std::stop_token)> run;
        // Answers in place of run when the document went before a worker
        // took the job.
        std::function<void()> refuse;
    };

    explicit PictureQueue(DecodeLimits limits) : limits_(limits) {}
    // Jobs still waiting are dropped unrun (their answers reject the calls);
    // running ones are asked to stop, and waited for.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // Takes the job; false, without taking it, when it could neither start
    // nor wait within the limits.
    bool submit(Job job);
    // The documents of `shown.webview` before page `shown.page` have gone:
    // their waiting jobs are refused, here, and their running ones stopped.
    void documents_gone_before(const PictureDocument& shown);

private:
    struct Running {
        PictureDocument document;
        std::stop_source stop;
    };
    void work(std::stop_token stop);

    const DecodeLimits limits_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> waiting_;
    std::size_t waiting_bytes_ = 0;
    std::vector<Running*> running_;  // each on its worker's stack
    std::size_t idle_ = 0;
    std::vector<std::jthread> workers_;  // last: they go first
};

}  // namespace shell::detail
