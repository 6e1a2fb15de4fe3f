#include "storage/workspace_rows.h"

#include "veldorn/domain/json.h"
#include "workspace/json_scan.h"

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
    if (!text.starts_with('"'))
        return std::nullopt;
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
        const bool object = jsonscan::forEachMember(element, [&](std::string_view name, std::string_view value) {
            if (name == "id")
                id = rowStringValue(value);
            else if (name == "number")
                record.number = rowIntegerValue(value);
            return true;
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

// Rows per INSERT statement: one round trip for many rows on PostgreSQL, well inside both engines'
// bound on parameters.
constexpr std::size_t kRowsPerInsert = 400;

void insertRecords(db::Connection& c, const std::string& orgId, const KeyRow& key) {
    const std::string numberCollection = "orders";
    for (std::size_t from = 0; from < key.records.size(); from += kRowsPerInsert) {
        const std::size_t to = std::min(key.records.size(), from + kRowsPerInsert);
        std::string sql = "INSERT INTO workspace_records (org_id, collection, id, pos, number, body) VALUES ";
        std::vector<db::Param> params;
        params.reserve((to - from) * 6);
        for (std::size_t i = from; i < to; ++i) {
            sql += i == from ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
            const RecordRow& r = key.records[i];
            params.emplace_back(std::string_view(orgId));
            params.emplace_back(std::string_view(key.name));
            params.emplace_back(std::string_view(r.id));
            params.emplace_back(static_cast<std::int64_t>(i));
            if (key.name == numberCollection && r.number)
                params.emplace_back(*r.number);
            else
                params.emplace_back(nullptr);
            params.emplace_back(r.body);
        }
        c.query(sql, std::span<const db::Param>(params));
    }
}

} // namespace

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
    c.query("DELETE FROM workspace_records WHERE org_id = ?", {orgId});
    c.query("DELETE FROM workspace_keys WHERE org_id = ?", {orgId});
    std::int64_t pos = 0;
    for (KeyRow& key : keys) {
        key.isCollection = readCollection(key);
        if (key.isCollection) {
            c.query("INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES (?, ?, ?, 1, NULL)",
                    {orgId, key.name, pos++});
            insertRecords(c, orgId, key);
        } else {
            c.query("INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES (?, ?, ?, 0, ?)",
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
        auto records = c.query("SELECT body FROM workspace_records WHERE org_id = ? AND collection = ? ORDER BY pos",
                               {orgId, key.text(0)});
        out += '[';
        for (std::size_t i = 0; i < records.rows.size(); ++i) {
            if (i > 0)
                out += ',';
            out += records.rows[i].text(0);
        }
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
