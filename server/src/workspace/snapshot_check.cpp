#include "workspace/snapshot_check.h"

#include "veldorn/domain/workspace.h"

namespace veldorn::server {

CheckedSnapshot checkSnapshot(json::value&& snapshot) {
    // Same storage as the document, so moving it in is not a deep copy.
    json::object answer(snapshot.storage());
    answer.emplace("snapshot", std::move(snapshot));
    answer.emplace("version", 1);
    answer.emplace("readOnly", false);
    const Workspace workspace = Workspace::fromJson(std::move(answer));
    return {serializeJson(*workspace.snapshot()), workspace.orders.size()};
}

} // namespace veldorn::server
