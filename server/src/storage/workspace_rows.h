#pragma once

#include "storage/database.h"

#include <string>
#include <string_view>

// The current workspace document kept as rows: one per top-level key (in document order) and one per
// record of each collection (in collection order), so that a save writes only what it changes.
// A collection is a top-level array whose elements are all objects with a string "id", unique in it;
// any other top-level value is a key, kept whole.
namespace veldorn::server::rows {

// Replaces the organisation's rows with those of `snapshot` (checked JSON text). Records keep their
// bytes as they are in the text.
void replaceRows(db::Connection& c, const std::string& orgId, std::string_view snapshot);

// The document as the rows hold it now.
[[nodiscard]] std::string assembleDocument(db::Connection& c, const std::string& orgId);

// Upgrade step: rows for every organisation's current version.
void fillFromCurrentVersions(db::Connection& c);

// `text` as a JSON string.
[[nodiscard]] std::string quoted(std::string_view text);

} // namespace veldorn::server::rows
