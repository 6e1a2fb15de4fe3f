#include "booking/public_offer.h"
#include "storage/store.h"
#include "storage/workspace_rows.h"
#include "veldorn/domain/format_error.h"
#include "workspace/operation_body.h"
#include "workspace/snapshot_check.h"

#include <unordered_set>

namespace veldorn::server {
namespace {

// Ends an operation without storing anything; carries the answer.
struct OperationRefusal {
    OperationResult result;
};

constexpr std::string_view kOrders = "orders";

[[noreturn]] void refuseInvalid(std::string rule) {
    OperationResult r;
    r.outcome = OperationResult::Outcome::Invalid;
    r.rule = std::move(rule);
    throw OperationRefusal{std::move(r)};
}

[[noreturn]] void refuseConflict(const RecordChange& change, std::int64_t current,
                                 std::optional<std::string> held) {
    OperationResult r;
    r.outcome = OperationResult::Outcome::Conflict;
    r.version = current;
    r.conflictIsKey = change.isKey;
    r.conflictName = change.name;
    r.conflictId = change.id;
    r.current = std::move(held);
    throw OperationRefusal{std::move(r)};
}

// Whether the stored text holds what the client expected: JSON equality, key order ignored.
bool factHolds(const json::value& expect, const std::optional<std::string>& stored) {
    if (!stored)
        return expect.is_null();
    return parseJson(*stored) == expect;
}

std::optional<std::string> firstText(db::Result result) {
    if (result.rows.empty() || result.rows[0].isNull(0))
        return std::nullopt;
    return result.rows[0].takeText(0);
}

// Removes the oldest few operations past their keeping time: bounded per save, and a log that has
// fallen behind catches up over the next saves. Only the oldest few are read (through the version
// index): filtering the whole log by time would read all of it on every save. Times follow versions
// (an instance's clock a little behind another's only delays pruning by a save or two).
void pruneOperationLog(db::Connection& c, const std::string& orgId, std::int64_t now, std::int64_t keepDays) {
    constexpr std::int64_t kPrunedPerSave = 16;
    const auto oldest = c.query(
        "SELECT version, applied_at FROM workspace_operations WHERE org_id = ? ORDER BY version LIMIT ?",
        {orgId, kPrunedPerSave});
    std::optional<std::int64_t> past;
    for (const auto& row : oldest.rows) {
        if (row.integer(1) >= now - keepDays * 86400)
            break;
        past = row.integer(0);
    }
    if (!past)
        return;
    const std::int64_t upTo = *past;
    c.query("DELETE FROM workspace_changes WHERE org_id = ? AND version <= ?", {orgId, upTo});
    c.query("DELETE FROM workspace_operations WHERE org_id = ? AND version <= ?", {orgId, upTo});
    c.query("UPDATE workspaces SET log_since = ? WHERE org_id = ? AND log_since < ?", {upTo, orgId, upTo});
}

class OperationApplier {
public:
    OperationApplier(db::Connection& c, const std::string& orgId, std::int64_t version)
        : m_c(c), m_org(orgId), m_version(version) {}

    void apply(const RecordChange& change) {
        if (change.isKey)
            setKey(change);
        else
            changeRecord(change);
    }

    // The load rules on what the changes wrote: the touched orders, and the profile when it was set.
    void checkTouched() const {
        if (m_orders.empty() && !m_profile)
            return;
        std::string doc = "{\"snapshot\":{\"orders\":[";
        for (std::size_t i = 0; i < m_orders.size(); ++i) {
            if (i > 0)
                doc += ',';
            doc += m_orders[i];
        }
        doc += ']';
        if (m_profile)
            doc.append(",\"organizationProfile\":").append(*m_profile);
        doc += "}}";
        try {
            (void)checkSentSnapshot(doc);
        } catch (const FormatError& e) {
            refuseInvalid(e.what());
        }
    }

    [[nodiscard]] bool offerTouched() const { return m_offerTouched; }
    [[nodiscard]] std::string numbers() const { return serializeJson(m_numbers); }

private:
    void setKey(const RecordChange& change) {
        auto row = m_c.query("SELECT is_collection, value FROM workspace_keys WHERE org_id = ? AND name = ?",
                             {m_org, change.name});
        if (!row.rows.empty() && row.rows[0].boolean(0))
            refuseInvalid(change.name + " is a list of records, changed record by record");
        std::optional<std::string> current;
        if (!row.rows.empty() && !row.rows[0].isNull(1))
            current = row.rows[0].takeText(1);
        if (change.expect && !factHolds(*change.expect, current))
            refuseConflict(change, m_version - 1, std::move(current));
        const std::string after = serializeJson(*change.value);
        if (row.rows.empty())
            m_c.query(
                "INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES "
                "(?, ?, (SELECT COALESCE(MAX(pos), -1) + 1 FROM workspace_keys WHERE org_id = ?), 0, ?)",
                {m_org, change.name, m_org, std::string_view(after)});
        else
            m_c.query("UPDATE workspace_keys SET value = ? WHERE org_id = ? AND name = ?",
                      {std::string_view(after), m_org, change.name});
        log(change, current, after);
        if (change.name == "bookingSettings" || change.name == "organizationProfile")
            m_offerTouched = true;
        if (change.name == "organizationProfile")
            m_profile = after;
    }

    void changeRecord(const RecordChange& change) {
        auto key = m_c.query("SELECT is_collection FROM workspace_keys WHERE org_id = ? AND name = ?",
                             {m_org, change.name});
        if (!key.rows.empty() && !key.rows[0].boolean(0))
            refuseInvalid(change.name + " is not a list of records");
        std::optional<std::string> current = firstText(
            m_c.query("SELECT body FROM workspace_records WHERE org_id = ? AND collection = ? AND id = ?",
                      {m_org, change.name, change.id}));
        const bool orders = change.name == kOrders;
        using Action = RecordChange::Action;
        if (change.action == Action::Add) {
            if (!m_added.insert(change.name + '\n' + change.id).second)
                refuseInvalid("duplicate id " + change.id + " in " + change.name);
            if (current)
                refuseConflict(change, m_version - 1, std::move(current));
        } else {
            if (!current || !factHolds(*change.expect, current))
                refuseConflict(change, m_version - 1, std::move(current));
        }
        if (change.action == Action::Remove) {
            m_c.query("DELETE FROM workspace_records WHERE org_id = ? AND collection = ? AND id = ?",
                      {m_org, change.name, change.id});
            log(change, current, std::nullopt);
            return;
        }

        json::value record(*change.value, json::storage_ptr());
        std::optional<std::int64_t> number;
        if (orders) {
            const json::value& given = valueAt(record.get_object(), "number");
            number = integralValue(given);
            if (change.action == Action::Add) {
                if (given.is_null() || (number && numberTaken(*number, change.id))) {
                    number = nextNumber();
                    record.get_object()["number"] = *number;
                    m_numbers[change.id] = *number;
                }
            } else if (number && number != integralValue(valueAt(change.expect->get_object(), "number")) &&
                       numberTaken(*number, change.id)) {
                // Only a number the change gives is checked: an order kept from before with a number
                // another order shares stays editable.
                refuseInvalid("order number " + std::to_string(*number) + " is taken by another order");
            }
        }
        const std::string after = serializeJson(record);
        const db::Param numberParam = number ? db::Param(*number) : db::Param(nullptr);
        if (change.action == Action::Add) {
            if (key.rows.empty())
                m_c.query("INSERT INTO workspace_keys (org_id, name, pos, is_collection, value) VALUES "
                          "(?, ?, (SELECT COALESCE(MAX(pos), -1) + 1 FROM workspace_keys WHERE org_id = ?), "
                          "1, NULL)",
                          {m_org, change.name, m_org});
            // Added records go first, as the client's lists are kept newest first.
            m_c.query(
                "INSERT INTO workspace_records (org_id, collection, id, pos, number, digest, body) VALUES "
                "(?, ?, ?, (SELECT COALESCE(MIN(pos), 0) - 1 FROM workspace_records "
                "WHERE org_id = ? AND collection = ?), ?, ?, ?)",
                {m_org, change.name, change.id, m_org, change.name, numberParam, rows::bodyDigest(after),
                 std::string_view(after)});
        } else {
            m_c.query("UPDATE workspace_records SET body = ?, number = ?, digest = ? "
                      "WHERE org_id = ? AND collection = ? AND id = ?",
                      {std::string_view(after), numberParam, rows::bodyDigest(after), m_org, change.name,
                       change.id});
        }
        log(change, current, after);
        if (orders)
            m_orders.push_back(after);
    }

    bool numberTaken(std::int64_t number, const std::string& id) {
        return !m_c.query(
                       "SELECT 1 FROM workspace_records WHERE org_id = ? AND number = ? AND collection = ? "
                       "AND id <> ?",
                       {m_org, number, kOrders, id})
                    .rows.empty();
    }

    std::int64_t nextNumber() {
        return m_c
            .query("SELECT COALESCE(MAX(number), 0) + 1 FROM workspace_records WHERE org_id = ? "
                   "AND number IS NOT NULL AND collection = ?",
                   {m_org, kOrders})
            .rows.at(0)
            .integer(0);
    }

    void log(const RecordChange& change, const std::optional<std::string>& before,
             const std::optional<std::string>& after) {
        const auto param = [](const std::optional<std::string>& text) {
            return text ? db::Param(std::string_view(*text)) : db::Param(nullptr);
        };
        m_c.query("INSERT INTO workspace_changes (org_id, version, seq, is_key, name, record_id, action, "
                  "before_value, after_value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {m_org, m_version, m_seq++, std::int64_t{change.isKey ? 1 : 0}, change.name, change.id,
                   actionName(change.action), param(before), param(after)});
    }

    db::Connection& m_c;
    const std::string& m_org;
    const std::int64_t m_version;
    std::int64_t m_seq = 0;
    std::vector<std::string> m_orders;
    std::optional<std::string> m_profile;
    bool m_offerTouched = false;
    json::object m_numbers;
    std::unordered_set<std::string> m_added;
};

std::optional<OperationResult> appliedBefore(db::Connection& c, const std::string& orgId,
                                             const std::string& operationId) {
    auto prior =
        c.query("SELECT version, numbers FROM workspace_operations WHERE org_id = ? AND operation_id = ?",
                {orgId, operationId});
    if (prior.rows.empty())
        return std::nullopt;
    OperationResult r;
    r.outcome = OperationResult::Outcome::AlreadyApplied;
    r.version = prior.rows[0].integer(0);
    r.numbers = prior.rows[0].takeText(1);
    return r;
}

void refreshPublicOffer(db::Connection& c, const std::string& orgId) {
    const auto parts =
        c.query("SELECT name, value FROM workspace_keys WHERE org_id = ? AND is_collection = 0 "
                "AND name IN ('bookingSettings', 'organizationProfile')",
                {orgId});
    std::string doc = "{";
    for (const auto& row : parts.rows) {
        if (doc.size() > 1)
            doc += ',';
        doc.append(rows::quoted(row.text(0))).append(":").append(row.text(1));
    }
    doc += '}';
    const std::string offer = booking::publicOfferRecord(doc);
    c.query("UPDATE workspaces SET public_offer = ? WHERE org_id = ?", {std::string_view(offer), orgId});
}

} // namespace

OperationResult Store::applyOperation(const std::string& orgId, const Operation& operation,
                                      const std::string& memberId, std::int64_t now,
                                      std::int64_t logKeepDays) {
    auto c = connection();
    c->begin(true);
    try {
        // The bump is the organisation's lock: on PostgreSQL it holds the row until the end of the
        // transaction, so every operation and whole-document save of the organisation waits here for the
        // one before, and then sees what it stored.
        const auto bumped = c->query(
            "UPDATE workspaces SET version = version + 1 WHERE org_id = ? RETURNING version", {orgId});
        if (bumped.rows.empty()) {
            c->rollback();
            return OperationResult{};
        }
        const std::int64_t version = bumped.rows[0].integer(0);
        if (auto prior = appliedBefore(*c, orgId, operation.id)) {
            c->rollback();
            return *prior;
        }
        OperationApplier applier(*c, orgId, version);
        for (const RecordChange& change : operation.changes)
            applier.apply(change);
        applier.checkTouched();
        if (applier.offerTouched())
            refreshPublicOffer(*c, orgId);
        OperationResult r;
        r.outcome = OperationResult::Outcome::Applied;
        r.version = version;
        r.numbers = applier.numbers();
        c->query("INSERT INTO workspace_operations (org_id, operation_id, version, member_id, applied_at, "
                 "numbers) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 {orgId, operation.id, version, memberId, now, std::string_view(r.numbers)});
        pruneOperationLog(*c, orgId, now, logKeepDays);
        c->commit();
        return r;
    } catch (OperationRefusal& refusal) {
        c->rollback();
        if (refusal.result.outcome == OperationResult::Outcome::Conflict) {
            // The number the client saw may be older than the lock's; tell the one it must rebase on.
            const auto now = c->query("SELECT version FROM workspaces WHERE org_id = ?", {orgId});
            if (!now.rows.empty())
                refusal.result.version = now.rows[0].integer(0);
        }
        return std::move(refusal.result);
    } catch (const db::UniqueViolation&) {
        c->rollback();
        // Another instance recorded the same operation id in between: it was applied once, there.
        if (auto prior = appliedBefore(*c, orgId, operation.id))
            return *prior;
        throw;
    } catch (...) {
        c->rollback();
        throw;
    }
}

ChangesResult Store::changesSince(const std::string& orgId, std::int64_t since, std::int64_t maxVersions) {
    auto c = connection();
    const auto head = c->query("SELECT version, log_since FROM workspaces WHERE org_id = ?", {orgId});
    ChangesResult r;
    if (head.rows.empty()) {
        r.reload = true;
        return r;
    }
    r.version = head.rows[0].integer(0);
    const std::int64_t logSince = head.rows[0].integer(1);
    if (since > r.version || since < logSince || r.version - since > maxVersions) {
        r.reload = true;
        return r;
    }
    if (since == r.version)
        return r;
    // An operation commits its changes with its version, so every change up to the version read is there.
    // Each change names the operation that made it: a desk whose answer was lost knows its own save.
    const auto changes =
        c->query("SELECT c.version, c.is_key, c.name, c.record_id, c.action, c.after_value, o.operation_id "
                 "FROM workspace_changes c "
                 "JOIN workspace_operations o ON o.org_id = c.org_id AND o.version = c.version "
                 "WHERE c.org_id = ? AND c.version > ? AND c.version <= ? ORDER BY c.version, c.seq",
                 {orgId, since, r.version});
    std::string out = "[";
    for (const auto& row : changes.rows) {
        if (out.size() > 1)
            out += ',';
        out.append("{\"version\":").append(row.text(0));
        out.append(",\"operationId\":").append(rows::quoted(row.text(6)));
        if (row.boolean(1)) {
            out.append(",\"key\":").append(rows::quoted(row.text(2)));
            out.append(",\"action\":\"set\",\"value\":").append(row.text(5));
        } else {
            out.append(",\"collection\":").append(rows::quoted(row.text(2)));
            out.append(",\"action\":").append(rows::quoted(row.text(4)));
            out.append(",\"id\":").append(rows::quoted(row.text(3)));
            if (!row.isNull(5))
                out.append(",\"record\":").append(row.text(5));
        }
        out += '}';
    }
    out += ']';
    // Pruned meanwhile: what was read may have a gap.
    const auto after = c->query("SELECT log_since FROM workspaces WHERE org_id = ?", {orgId});
    if (!after.rows.empty() && since < after.rows[0].integer(0)) {
        r.reload = true;
        return r;
    }
    r.changes = std::move(out);
    return r;
}

} // namespace veldorn::server
