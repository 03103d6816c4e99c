// The resources group ("close" frees one resource of the caller's web
// view) and how the other groups take a resource from a call's arguments.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result/result.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/command_group.hpp"
#include "shell/bridge/resource_table.hpp"

namespace shell {

class ResourcesGroup final : public CommandGroup {
public:
    explicit ResourcesGroup(ResourceTable& resources) : resources_(resources) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    ResourceTable& resources_;
};

namespace detail {

nlohmann::json no_resource(const PageCall& call, ResourceId id);
nlohmann::json wrong_resource(const PageCall& call, ResourceId id, const Resource& got, std::string_view wanted);

}  // namespace detail

// The caller's resource of kind T named by the argument `key`; `wanted`
// names T in the error text ("an image").
template <class T>
result::Result<std::shared_ptr<T>, nlohmann::json> resource_argument(const PageCall& call,
                                                                     const ResourceTable& resources,
                                                                     std::string_view key, std::string_view wanted) {
    auto id = argument<std::uint64_t>(call, key);
    if (!id) return result::err(std::move(id).error());
    auto found = resources.get(call.caller().webview_label, id.value());
    if (!found) return result::err(detail::no_resource(call, id.value()));
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) return result::err(detail::wrong_resource(call, id.value(), *found, wanted));
    return typed;
}

}  // namespace shell
