// One call that a page made through the bridge, as command handlers
// receive it: the command name, the payload, who called, and the slot for
// the answer. Copies share the call's hold on its document's budget, which
// goes back when the last of them goes: a call counts against its page as
// long as a handler keeps its arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_handle.hpp"
#include "shell/bridge/answer.hpp"
#include "shell/bridge/page_budget.hpp"
#include "shell/webview_address.hpp"

namespace shell {

struct AllowedEntry;

// A JSON value (normally an object of named arguments) or raw bytes.
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, Bytes>;

// Where a call comes from. The origin is that of the document that made
// the call, which in a frame differs from the top page's.
struct Caller {
    std::string webview_label;
    std::string window_label;
    std::string origin;  // as the document reports it; "null" for opaque origins
    std::shared_ptr<const WebViewAddress> address;  // the web view's current address
    // The top-level document's origin where the backend knows it (the web
    // process's view, which a navigation changes only once it commits).
    std::optional<std::string> top_origin;
};

class PageCall {
public:
    PageCall(std::string command, Payload payload, Caller caller, Answer answer, AppHandle app,
             std::vector<const AllowedEntry*> access, BudgetHold hold = {})
        : command_(std::move(command)),
          payload_(std::move(payload)),
          caller_(std::move(caller)),
          answer_(std::move(answer)),
          app_(std::move(app)),
          access_(std::move(access)),
          hold_(std::make_shared<const BudgetHold>(std::move(hold))) {}

    // The name exactly as the page sent it.
    const std::string& command() const { return command_; }
    const Payload& payload() const { return payload_; }
    const Caller& caller() const { return caller_; }
    const WebViewAddress& webview() const { return *caller_.address; }
    const AppHandle& app() const { return app_; }
    const Answer& answer() const { return answer_; }
    // The entries of the access list that admitted the call; they belong
    // to the bridge, which outlives every call.
    const std::vector<const AllowedEntry*>& access() const { return access_; }
    // The call's hold on its page's budget, for work that outlives the call
    // without its arguments and is to count as under way meanwhile.
    const std::shared_ptr<const BudgetHold>& hold() const { return hold_; }

private:
    std::string command_;
    Payload payload_;
    Caller caller_;
    Answer answer_;
    AppHandle app_;
    std::vector<const AllowedEntry*> access_;
    std::shared_ptr<const BudgetHold> hold_;
};

}  // namespace shell
