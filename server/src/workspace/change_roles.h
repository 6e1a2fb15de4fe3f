#pragma once

#include <string_view>

namespace veldorn::server {

// Whether a member of `role` may change the collection or key `name` of the workspace.
[[nodiscard]] bool roleMayChange(std::string_view role, std::string_view name);

} // namespace veldorn::server
