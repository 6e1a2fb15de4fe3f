#include "workspace/snapshot_check.h"

#include "veldorn/domain/workspace.h"

namespace veldorn::server {

std::size_t checkSentSnapshot(std::string_view text) {
    // No owner: the workspace is dropped before the text is.
    return Workspace::fromSentText(text, nullptr, 1, false).orders.size();
}

} // namespace veldorn::server
