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
// bytes as they are in the text. Only what differs is written: a whole document that changes a few
// records of a large book writes those few (when the others keep their order).
void replaceRows(db::Connection& c, const std::string& orgId, std::string_view snapshot);

// The document as the rows hold it now.
[[nodiscard]] std::string assembleDocument(db::Connection& c, const std::string& orgId);

// Upgrade step: rows for every organisation's current version.
void fillFromCurrentVersions(db::Connection& c);

// A record body's fingerprint, kept beside it so that a whole-document save finds what changed without
// reading every body back (64-bit FNV-1a over the length and the bytes).
[[nodiscard]] std::int64_t bodyDigest(std::string_view body);

// `text` as a JSON string.
[[nodiscard]] std::string quoted(std::string_view text);

} // namespace veldorn::server::rows
