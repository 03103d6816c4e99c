/*
 * Keeps a byte budget for each web view and hands out holds that return their bytes on
 * destruction. PageBudgets shares one ledger with every hold it makes, and one mutex guards the
 * ledger. Each web view's entry carries a page number; page_gone raises it and zeroes what is
 * held. A hold remembers the page number it was charged under, so a hold that outlives its page
 * gives nothing back to the next page's count.
 */
#include "shell/bridge/page_budget.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace shell {
namespace detail {

struct BudgetLedger {
    struct Page {
        std::uint64_t number = 0;
        std::size_t held = 0;
    };

    explicit BudgetLedger(std::size_t limit) : limit(limit) {}

    const std::size_t limit;
    std::mutex mutex;
    std::map<std::string, Page, std::less<>> pages;  // by web view

    // Creates the entry on first use with page 0 and nothing held; callers must already hold
    // mutex.
    Page& page_of(std::string_view webview) {
        auto it = pages.find(webview);
        if (it == pages.end()) it = pages.emplace(std::string(webview), Page{}).first;
        return it->second;
    }

    void give_back(std::string_view webview, std::uint64_t number, std::size_t bytes) {
        std::lock_guard lock(mutex);
        auto it = pages.find(webview);
        // Bytes go back only to the page they were taken from. After page_gone has raised the
        // number, an old hold's release leaves the new page's count alone.
        if (it != pages.end() && it->second.number == number) it->second.held -= bytes;
    }
};

}  // namespace detail

BudgetHold::BudgetHold(std::shared_ptr<detail::BudgetLedger> ledger, std::string webview, std::uint64_t page,
                       std::size_t bytes)
    : ledger_(std::move(ledger)), webview_(std::move(webview)), page_(page), bytes_(bytes) {}

BudgetHold::BudgetHold(BudgetHold&& other) noexcept
    : ledger_(std::move(other.ledger_)),
      webview_(std::move(other.webview_)),
      page_(other.page_),
      bytes_(std::exchange(other.bytes_, 0)) {}

BudgetHold& BudgetHold::operator=(BudgetHold&& other) noexcept {
    if (this != &other) {
        // The bytes this hold already had go back before it takes over the other's.
        release();
        ledger_ = std::move(other.ledger_);
        webview_ = std::move(other.webview_);
        page_ = other.page_;
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

BudgetHold::~BudgetHold() { release(); }

void BudgetHold::release() {
    if (ledger_ && bytes_ > 0) ledger_->give_back(webview_, page_, bytes_);
    ledger_.reset();
    bytes_ = 0;
}

PageBudgets::PageBudgets(std::size_t bytes_per_page)
    : ledger_(std::make_shared<detail::BudgetLedger>(bytes_per_page)) {}

result::Result<BudgetHold, std::string> PageBudgets::hold(std::string_view webview, std::size_t bytes) const {
    return hold_for_page(webview, current_page(webview), bytes);
}

result::Result<BudgetHold, std::string> PageBudgets::hold_for_page(std::string_view webview, std::uint64_t page,
                                                                   std::size_t bytes) const {
    std::lock_guard lock(ledger_->mutex);
    auto& current = ledger_->page_of(webview);
    // A caller that read the page number before page_gone ran is refused instead of charging the
    // new page.
    if (current.number != page) return result::err(page_gone_message());
    // Subtracting from the limit cannot overflow, since held never exceeds limit. With a limit of
    // 1000 and 900 held, a request for 150 is refused and one for 100 is taken.
    if (bytes > ledger_->limit - current.held) return result::err(budget_exceeded_message());
    current.held += bytes;
    return BudgetHold(ledger_, std::string(webview), page, bytes);
}

std::uint64_t PageBudgets::current_page(std::string_view webview) const {
    std::lock_guard lock(ledger_->mutex);
    auto it = ledger_->pages.find(webview);
    // A web view never seen counts as page 0, which matches the entry page_of would create, so
    // holds taken before any page_gone stay valid.
    return it == ledger_->pages.end() ? 0 : it->second.number;
}

void PageBudgets::page_gone(std::string_view webview) {
    std::lock_guard lock(ledger_->mutex);
    auto& page = ledger_->page_of(webview);
    ++page.number;
    // Zeroing held and changing the number under one lock means no old hold can take anything back
    // from the new page.
    page.held = 0;
}

std::size_t PageBudgets::held(std::string_view webview) const {
    std::lock_guard lock(ledger_->mutex);
    auto it = ledger_->pages.find(webview);
    return it == ledger_->pages.end() ? 0 : it->second.held;
}

std::size_t PageBudgets::bytes_per_page() const { return ledger_->limit; }

std::string PageBudgets::budget_exceeded_message() const {
    return "the page would hold more than " + byte_amount(ledger_->limit) +
           " (its pictures, menus, tray icons, listeners, calls under way and answers not yet read); close some "
           "first";
}

std::string page_gone_message() { return "the page that asked for it has gone"; }

std::string byte_amount(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    // Only whole mebibytes are shown in MiB: 2097152 gives "2 MiB", while 2097153 gives "2097153
    // bytes".
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace shell
