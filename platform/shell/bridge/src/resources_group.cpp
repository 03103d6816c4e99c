/*
 * Handles the page's close command for resources, and builds the two error answers other groups
 * give when a resource number is unknown or names a resource of another kind.
 */
#include "shell/bridge/resources_group.hpp"

#include "answering.hpp"

namespace shell {

namespace detail {

nlohmann::json no_resource(const PageCall& call, ResourceId id) {
    return command_error(call, "this page has no resource " + std::to_string(id) + ".");
}

nlohmann::json wrong_resource(const PageCall& call, ResourceId id, const Resource& got, std::string_view wanted) {
    return command_error(call, "resource " + std::to_string(id) + " is " + std::string(got.kind()) + ", not " +
                                   std::string(wanted) + ".");
}

}  // namespace detail

bool ResourcesGroup::handle(std::string_view command, const PageCall& call) {
    if (command != "close") return false;
    auto id = argument<std::uint64_t>(call, "rid");
    if (!id) return detail::reject_with(call, id.error());
    // The close goes under the caller's web view label, so a page can close only its own
    // resources. An unknown number is rejected, not ignored.
    if (!resources_.close(call.caller().webview_label, id.value()))
        return detail::reject_with(call, detail::no_resource(call, id.value()));
    return detail::resolve_with(call, nullptr);
}

}  // namespace shell
