// One budget of memory for each document a web view shows: everything the
// program holds on the document's behalf (its pictures, menu entries, tray
// icons, event listeners, calls under way with their arguments, answers it
// has not read yet) is held against it, so that a hostile page meets a
// clear refusal instead of growing the program without end.
//
// A hold is taken for the document on show; when the document goes (a
// reload, a navigation, the view closing) its holds stop counting, and the
// next document starts with its whole budget. A hold given back after its
// document went changes nothing, so work that finishes late cannot eat
// into the next page's budget. Thread-safe: holds are taken and given back
// on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace shell {

namespace detail {
struct BudgetLedger;
}

// Bytes held against one document's budget until the hold goes.
class BudgetHold {
public:
    BudgetHold() = default;
    BudgetHold(BudgetHold&& other) noexcept;
    BudgetHold& operator=(BudgetHold&& other) noexcept;
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;
    ~BudgetHold();

    std::size_t bytes() const { return bytes_; }
    // Gives the bytes back now.
    void release();

private:
    friend class PageBudgets;
    BudgetHold(std::shared_ptr<detail::BudgetLedger> ledger, std::string webview, std::uint64_t page,
               std::size_t bytes);

    std::shared_ptr<detail::BudgetLedger> ledger_;
    std::string webview_;
    std::uint64_t page_ = 0;
    std::size_t bytes_ = 0;
};

class PageBudgets {
public:
    static constexpr std::size_t kDefaultBytesPerPage = std::size_t{256} << 20;

    explicit PageBudgets(std::size_t bytes_per_page = kDefaultBytesPerPage);

    // Holds `bytes` for the document the web view shows now; fails with
    // budget_exceeded_message() when that would pass its budget.
    result::Result<BudgetHold, std::string> hold(std::string_view webview, std::size_t bytes) const;
    // The same for the document of number `page` (current_page), which
    // fails with page_gone_message() once it has.
    result::Result<BudgetHold, std::string> hold_for_page(std::string_view webview, std::uint64_t page,
                                                          std::size_t bytes) const;

    // Which document of the web view is on show: a number that grows each
    // time one goes.
    std::uint64_t current_page(std::string_view webview) const;
    // The web view's document went: its holds no longer count.
    void page_gone(std::string_view webview);

    // What the web view's current document holds.
    std::size_t held(std::string_view webview) const;
    std::size_t bytes_per_page() const;
    // "the page would hold more than 256 MiB (…); close some first", without
    // the "Command <key>: " that call errors put in front.
    std::string budget_exceeded_message() const;

private:
    std::shared_ptr<detail::BudgetLedger> ledger_;
};

// "the page that asked for it has gone": what work for a document that
// went answers, without the "Command <key>: " in front.
std::string page_gone_message();

// One document's place in the budgets: the page of number `page`
// (PageBudgets::current_page when it was taken) of a web view, against
// which what is made for it later is held.
struct DocumentBudget {
    PageBudgets budgets;
    std::string webview;
    std::uint64_t page = 0;

    result::Result<BudgetHold, std::string> hold(std::size_t bytes) const {
        return budgets.hold_for_page(webview, page, bytes);
    }
};

// "256 MiB", or "1000 bytes" for an amount that is no whole number of MiB.
std::string byte_amount(std::size_t bytes);

}  // namespace shell
