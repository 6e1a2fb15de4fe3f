#include "booking/public_offer.h"
#include "storage/store.h"
#include "storage/workspace_rows.h"

namespace veldorn::server {

std::optional<WorkspaceRecord> Store::loadWorkspace(const std::string& orgId) {
    auto c = connection();
    // A version stored whole (a whole-document save, a restore, a new organisation) is answered with
    // its bytes as they were sent; one made by record operations is assembled from the rows.
    for (int attempt = 0;; ++attempt) {
        auto result =
            c->query("SELECT w.version, v.snapshot FROM workspaces w "
                     "LEFT JOIN workspace_versions v ON v.org_id = w.org_id AND v.version = w.version "
                     "WHERE w.org_id = ?",
                     {orgId});
        if (result.rows.empty())
            return std::nullopt;
        auto& row = result.rows[0];
        const std::int64_t version = row.integer(0);
        if (!row.isNull(1))
            return WorkspaceRecord{version, row.takeText(1)};
        // The rows and the version must be of one moment: unchanged version after the reading means no
        // operation committed in between. Under a stream of operations the last attempt takes the lock.
        const bool locked = attempt >= 3;
        if (locked) {
            return db::inTransaction(*c, true, [&] {
                const auto held = c->query(
                    "UPDATE workspaces SET version = version WHERE org_id = ? RETURNING version", {orgId});
                return WorkspaceRecord{held.rows.at(0).integer(0), rows::assembleDocument(*c, orgId)};
            });
        }
        std::string document = rows::assembleDocument(*c, orgId);
        const auto after = c->query("SELECT version FROM workspaces WHERE org_id = ?", {orgId});
        if (!after.rows.empty() && after.rows[0].integer(0) == version)
            return WorkspaceRecord{version, std::move(document)};
    }
}

std::optional<BookingPageRecord> Store::findBookingPage(const std::string& slug) {
    auto c = connection();
    const auto result = c->query("SELECT o.id, o.suspended, w.version FROM organizations o "
                                 "LEFT JOIN workspaces w ON w.org_id = o.id WHERE o.slug = ?",
                                 {slug});
    if (result.rows.empty())
        return std::nullopt;
    const auto& row = result.rows[0];
    return BookingPageRecord{row.text(0), row.boolean(1),
                             row.isNull(2) ? std::nullopt : std::optional(row.integer(2))};
}

std::optional<PublicOfferRecord> Store::loadPublicOffer(const std::string& orgId) {
    {
        auto c = connection();
        auto result = c->query("SELECT version, public_offer FROM workspaces WHERE org_id = ?", {orgId});
        if (result.rows.empty())
            return std::nullopt;
        auto& row = result.rows[0];
        if (!row.isNull(1))
            return PublicOfferRecord{row.integer(0), row.takeText(1)};
    }
    // A version stored before the page's part was kept beside it: derived once, kept for the next view.
    const auto workspace = loadWorkspace(orgId);
    if (!workspace)
        return std::nullopt;
    PublicOfferRecord offer{workspace->version, booking::publicOfferRecord(workspace->snapshot)};
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query("UPDATE workspaces SET public_offer = ? "
                 "WHERE org_id = ? AND version = ? AND public_offer IS NULL",
                 {std::string_view(offer.record), orgId, offer.version});
    });
    return offer;
}

SaveResult Store::saveWorkspace(const std::string& orgId, std::int64_t expectedVersion,
                                std::string_view snapshot, const std::string& savedBy, std::int64_t now,
                                std::int64_t keep) {
    const std::string offer = booking::publicOfferRecord(snapshot);
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        // The version check and the bump are one statement: two saves under the same version cannot
        // both match, whatever the interleaving.
        const auto bumped = c->query("UPDATE workspaces SET version = version + 1, public_offer = ? "
                                     "WHERE org_id = ? AND version = ? RETURNING version",
                                     {std::string_view(offer), orgId, expectedVersion});
        if (bumped.rows.empty()) {
            const auto current = c->query("SELECT version FROM workspaces WHERE org_id = ?", {orgId});
            if (current.rows.empty())
                return SaveResult{SaveResult::Outcome::Missing, 0};
            return SaveResult{SaveResult::Outcome::Stale, current.rows[0].integer(0)};
        }
        const std::int64_t version = bumped.rows[0].integer(0);
        c->query("INSERT INTO workspace_versions (org_id, version, snapshot, saved_at, saved_by) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {orgId, version, snapshot, now, savedBy});
        // Catch-up from before a whole document needs the whole document.
        rows::replaceRows(*c, orgId, snapshot);
        c->query("UPDATE workspaces SET log_since = ? WHERE org_id = ?", {version, orgId});
        if (keep > 0 && version > keep)
            c->query("DELETE FROM workspace_versions WHERE org_id = ? AND version <= ?",
                     {orgId, version - keep});
        return SaveResult{SaveResult::Outcome::Saved, version};
    });
}

std::vector<VersionInfo> Store::listVersions(const std::string& orgId) {
    auto c = connection();
    std::vector<VersionInfo> out;
    for (const auto& row :
         c->query("SELECT version, saved_at, saved_by, LENGTH(snapshot) FROM workspace_versions "
                  "WHERE org_id = ? ORDER BY version DESC",
                  {orgId})
             .rows)
        out.push_back({row.integer(0), row.integer(1), row.text(2), row.integer(3)});
    return out;
}

std::optional<std::string> Store::loadVersion(const std::string& orgId, std::int64_t version) {
    auto c = connection();
    auto result = c->query("SELECT snapshot FROM workspace_versions WHERE org_id = ? AND version = ?",
                           {orgId, version});
    if (result.rows.empty())
        return std::nullopt;
    return result.rows[0].takeText(0);
}

std::optional<std::int64_t> Store::restoreVersion(const std::string& orgId, std::int64_t version,
                                                  const std::string& savedBy, std::int64_t now,
                                                  std::int64_t keep) {
    auto c = connection();
    return db::inTransaction(*c, true, [&]() -> std::optional<std::int64_t> {
        auto old = c->query("SELECT snapshot FROM workspace_versions WHERE org_id = ? AND version = ?",
                            {orgId, version});
        if (old.rows.empty())
            return std::nullopt;
        const std::string snapshot = old.rows[0].takeText(0);
        const std::string offer = booking::publicOfferRecord(snapshot);
        const auto bumped = c->query("UPDATE workspaces SET version = version + 1, public_offer = ? WHERE "
                                     "org_id = ? RETURNING version",
                                     {std::string_view(offer), orgId});
        if (bumped.rows.empty())
            return std::nullopt;
        const std::int64_t next = bumped.rows[0].integer(0);
        c->query("INSERT INTO workspace_versions (org_id, version, snapshot, saved_at, saved_by) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {orgId, next, std::string_view(snapshot), now, savedBy});
        rows::replaceRows(*c, orgId, snapshot);
        c->query("UPDATE workspaces SET log_since = ? WHERE org_id = ?", {next, orgId});
        if (keep > 0 && next > keep)
            c->query("DELETE FROM workspace_versions WHERE org_id = ? AND version <= ?",
                     {orgId, next - keep});
        return next;
    });
}

} // namespace veldorn::server
