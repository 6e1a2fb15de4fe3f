#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <string>
#include <string_view>

// The client's CSV import as one call, for the benchmarks and the peak-memory helper: what happens
// between the confirmed text and the body sent to the server.
namespace veldorn::bench {

// The empty workspace an import lands in: a document with no orders, and its version.
[[nodiscard]] json::object emptyWorkspaceDocument();
constexpr std::int64_t kEmptyWorkspaceVersion = 1;

// Reads the text and plans the import under no taken numbers in one pass (planCsvTextImport), puts the new orders in front of the held
// document's (none) as the save does, and writes the save body {"snapshot":...,"version":...}.
// Gives "" when the import would save nothing, so a broken input cannot pass as a fast one.
[[nodiscard]] std::string importCsvSaveBody(std::string_view text, const json::object& held, DateTime now);

} // namespace veldorn::bench
