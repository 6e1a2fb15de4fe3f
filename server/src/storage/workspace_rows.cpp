#include "storage/workspace_rows.h"

#include "veldorn/domain/json.h"
#include "workspace/json_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veldorn::server::rows {
namespace {

struct RecordRow {
    std::string id;
    std::optional<std::int64_t> number;
    std::string_view body;
};

struct KeyRow {
    std::string name;
    std::string_view value;
    bool isCollection = false;
    std::vector<RecordRow> records;
};

// The text of a member's string value, decoded; none when it is not a string.
std::optional<std::string> rowStringValue(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    // Ids are plain text: taken as they are unless an escape needs decoding.
    if (text.find('\\') == std::string_view::npos)
        return std::string(text.substr(1, text.size() - 2));
    try {
        const json::value v = parseJson(text);
        if (v.is_string())
            return std::string(v.get_string());
    } catch (const JsonSyntaxError&) {
    }
    return std::nullopt;
}

std::optional<std::int64_t> rowIntegerValue(std::string_view text) {
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return std::nullopt;
    std::int64_t plain = 0;
    if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), plain);
        error == std::errc() && end == text.data() + text.size())
        return plain;
    try {
        return integralValue(parseJson(text));
    } catch (const JsonSyntaxError&) {
        return std::nullopt;
    }
}

// Fills `key.records` when the value is a collection; false otherwise.
bool readCollection(KeyRow& key) {
    if (!key.value.starts_with('['))
        return false;
    std::unordered_set<std::string> seen;
    bool collection = true;
    const bool whole = jsonscan::forEachElement(key.value, [&](std::string_view element) {
        RecordRow record{{}, std::nullopt, element};
        std::optional<std::string> id;
        // The walk stops once what is wanted is found: "id" (and an order's "number") come first.
        const bool numbered = key.name == "orders";
        bool idSeen = false;
        bool numberSeen = false;
        const bool object =
            jsonscan::forEachMember(element, [&](std::string_view name, std::string_view value) {
                if (name == "id") {
                    id = rowStringValue(value);
                    idSeen = true;
                } else if (numbered && name == "number") {
                    record.number = rowIntegerValue(value);
                    numberSeen = true;
                }
                return !(idSeen && (numberSeen || !numbered));
            });
        if (!object || !id || !seen.insert(*id).second) {
            collection = false;
            return false;
        }
        record.id = std::move(*id);
        key.records.push_back(std::move(record));
        return true;
    });
    if (!whole || !collection) {
        key.records.clear();
        return false;
    }
    return true;
}

// Rows per statement: one round trip for many rows on PostgreSQL, well inside both engines' bound on
// parameters.
constexpr std::size_t kRowsPerStatement = 400;

struct StoredRecord {
    std::int64_t pos = 0;
    std::int64_t digest = 0;
};

void insertRecordRows(db::Connection& c, const std::string& orgId, const KeyRow& key,
                      const std::vector<std::size_t>& which, const std::vector<std::int64_t>& positions) {
    for (std::size_t from = 0; from < which.size(); from += kRowsPerStatement) {
        const std::size_t to = std::min(which.size(), from + kRowsPerStatement);
        std::string sql =
            "INSERT INTO workspace_records (org_id, collection, id, pos, number, digest, body) VALUES ";
        std::vector<db::Param> params;
        params.reserve((to - from) * 7);
        for (std::size_t i = from; i < to; ++i) {
            sql += i == from ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
            const RecordRow& r = key.records[which[i]];
            params.emplace_back(std::string_view(orgId));
            params.emplace_back(std::string_view(key.name));
            params.emplace_back(std::string_view(r.id));
            params.emplace_back(positions[which[i]]);
            params.emplace_back(key.name == "orders" && r.number ? db::Param(*r.number) : db::Param(nullptr));
            params.emplace_back(bodyDigest(r.body));
            params.emplace_back(r.body);
        }
        c.query(sql, std::span<const db::Param>(params));
    }
}

void deleteRecordRows(db::Connection& c, const std::string& orgId, const std::string& collection,
                      const std::vector<std::string>& ids) {
    for (std::size_t from = 0; from < ids.size(); from += kRowsPerStatement) {
        const std::size_t to = std::min(ids.size(), from + kRowsPerStatement);
        std::string sql = "DELETE FROM workspace_records WHERE org_id = ? AND collection = ? AND id IN (";
        std::vector<db::Param> params{std::string_view(orgId), std::string_view(collection)};
        for (std::size_t i = from; i < to; ++i) {
            sql += i == from ? "?" : ", ?";
            params.emplace_back(std::string_view(ids[i]));
        }
        sql += ')';
        c.query(sql, std::span<const db::Param>(params));
    }
}

// Brings one collection's rows to the document's. When the records kept keep their order and the new
// ones all come first (a whole-document save after a few additions, edits and removals), kept records
// keep their positions and only what changed is written; otherwise every row is written again.
void replaceCollection(db::Connection& c, const std::string& orgId, const KeyRow& key) {
    std::unordered_map<std::string, StoredRecord> stored;
    for (const auto& row :
         c.query("SELECT id, pos, digest FROM workspace_records WHERE org_id = ? AND collection = ?",
                 {orgId, key.name})
             .rows)
        stored.emplace(row.text(0), StoredRecord{row.integer(1), row.integer(2)});

    bool inOrder = true;
    bool keptSeen = false;
    std::int64_t lastPos = 0;
    std::size_t newFirst = 0;
    for (const RecordRow& r : key.records) {
        const auto it = stored.find(r.id);
        if (it == stored.end()) {
            inOrder = inOrder && !keptSeen;
            ++newFirst;
        } else {
            inOrder = inOrder && (!keptSeen || it->second.pos > lastPos);
            keptSeen = true;
            lastPos = it->second.pos;
        }
    }
    std::vector<std::int64_t> positions(key.records.size());
    std::vector<std::size_t> inserted;
    if (!inOrder) {
        c.query("DELETE FROM workspace_records WHERE org_id = ? AND collection = ?", {orgId, key.name});
        for (std::size_t i = 0; i < key.records.size(); ++i) {
            positions[i] = static_cast<std::int64_t>(i);
            inserted.push_back(i);
        }
        insertRecordRows(c, orgId, key, inserted, positions);
        return;
    }
    std::int64_t firstKept = 0;
    for (const RecordRow& r : key.records)
        if (const auto it = stored.find(r.id); it != stored.end()) {
            firstKept = it->second.pos;
            break;
        }
    std::unordered_set<std::string_view> present;
    for (std::size_t i = 0; i < key.records.size(); ++i) {
        const RecordRow& r = key.records[i];
        present.insert(r.id);
        const auto it = stored.find(r.id);
        if (it == stored.end()) {
            positions[i] = firstKept - static_cast<std::int64_t>(newFirst - i);
            inserted.push_back(i);
        } else if (it->second.digest != bodyDigest(r.body)) {
            c.query("UPDATE workspace_records SET body = ?, number = ?, digest = ? "
                    "WHERE org_id = ? AND collection = ? AND id = ?",
                    {r.body, key.name == "orders" && r.number ? db::Param(*r.number) : db::Param(nullptr),
                     bodyDigest(r.body), orgId, key.name, r.id});
        }
    }
    std::vector<std::string> gone;
    for (const auto& [id, record] : stored)
        if (!present.contains(id))
            gone.push_back(id);
    deleteRecordRows(c, orgId, key.name, gone);
    insertRecordRows(c, orgId, key, inserted, positions);
}

} // namespace

std::int64_t bodyDigest(std::string_view body) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (std::size_t n = body.size(), i = 0; i < 8; ++i, n >>= 8)
        mix(static_cast<unsigned char>(n & 0xff));
    for (const char ch : body)
        mix(static_cast<unsigned char>(ch));
    return static_cast<std::int64_t>(hash);
}

std::string quoted(std::string_view text) {
    return serializeJson(json::value(json::string(text)));
}

void replaceRows(db::Connection& c, const std::string& orgId, std::string_view snapshot) {
    std::vector<KeyRow> keys;
    std::unordered_map<std::string, std::size_t> byName;
    const bool whole = jsonscan::forEachMember(snapshot, [&](std::string_view name, std::string_view value) {
        // The last of repeated keys wins, at the first one's place, as in a parsed document.
        const auto [it, added] = byName.emplace(std::string(name), keys.size());
        if (added)
            keys.push_back(KeyRow{std::string(name), value, false, {}});
        else
            keys[it->second].value = value;
        return true;
    });
    if (!whole)
        throw db::DatabaseError("the workspace document is not a JSON object");
    // Records of collections the document no longer has (or has as a plain value) go; the keys are
    // few and written again.
    std::vector<std::string> collections;
    for (KeyRow& key : keys)
        if ((key.isCollection = readCollection(key)))
            collections.push_back(key.name);
    for (const auto& row :
         c.query("SELECT name FROM workspace_keys WHERE org_id = ? AND is_collection = 1", {orgId}).rows)
        if (std::find(collections.begin(), collections.end(), row.text(0)) == collections.end())
            c.query("DELETE FROM workspace_records WHERE org_id = ? AND collection = ?",
                    {orgId, row.text(0)});
    c.query("DELETE FROM workspace_keys WHERE org_id = ?", {orgId});
    std::int64_t pos = 0;
    for (const KeyRow& key : keys) {
        if (key.isCollection) {
            c.query("INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES (?, ?, ?, "
                    "1, NULL)",
                    {orgId, key.name, pos++});
            replaceCollection(c, orgId, key);
        } else {
            c.query(
                "INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES (?, ?, ?, 0, ?)",
                {orgId, key.name, pos++, key.value});
        }
    }
}

std::string assembleDocument(db::Connection& c, const std::string& orgId) {
    auto keys = c.query("SELECT name, is_collection, value FROM workspace_keys WHERE org_id = ? ORDER BY pos",
                        {orgId});
    std::string out = "{";
    bool first = true;
    for (auto& key : keys.rows) {
        if (!first)
            out += ',';
        first = false;
        out += quoted(key.text(0));
        out += ':';
        if (!key.boolean(1)) {
            out += key.text(2);
            continue;
        }
        // Bodies go straight into the answer as they are read: a book of 80 MB is not held twice.
        const std::int64_t count =
            c.query("SELECT COUNT(*) FROM workspace_records WHERE org_id = ? AND collection = ?",
                    {orgId, key.text(0)})
                .rows.at(0)
                .integer(0);
        const std::size_t expected = out.size() + static_cast<std::size_t>(count) * 1024 + 64;
        if (expected > out.capacity())
            out.reserve(expected);
        out += '[';
        bool firstRecord = true;
        const std::array<db::Param, 2> params{std::string_view(orgId), std::string_view(key.text(0))};
        c.forEachText("SELECT body FROM workspace_records WHERE org_id = ? AND collection = ? ORDER BY pos",
                      std::span<const db::Param>(params), [&](std::string_view body) {
                          if (!firstRecord)
                              out += ',';
                          firstRecord = false;
                          out += body;
                      });
        out += ']';
    }
    out += '}';
    return out;
}

void fillFromCurrentVersions(db::Connection& c) {
    const auto orgs = c.query("SELECT org_id FROM workspaces ORDER BY org_id");
    for (const auto& org : orgs.rows) {
        const std::string orgId = org.text(0);
        auto current = c.query("SELECT w.version, v.snapshot FROM workspaces w "
                               "JOIN workspace_versions v ON v.org_id = w.org_id AND v.version = w.version "
                               "WHERE w.org_id = ?",
                               {orgId});
        if (current.rows.empty())
            continue;
        const std::string snapshot = current.rows[0].takeText(1);
        replaceRows(c, orgId, snapshot);
        // Catch-up from any earlier version needs the whole document.
        c.query("UPDATE workspaces SET log_since = version WHERE org_id = ?", {orgId});
    }
}

} // namespace veldorn::server::rows
