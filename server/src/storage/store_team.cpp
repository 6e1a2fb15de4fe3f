#include "core/secrets.h"
#include "core/text.h"
#include "storage/store.h"

namespace veldorn::server {
namespace {

Member memberFrom(const db::Row& r) {
    return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.boolean(5)};
}

Branch branchFrom(const db::Row& r) {
    return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.boolean(5)};
}

constexpr const char* kMemberColumns = "SELECT id, name, email, phone, role, active FROM users ";

// Invitations sent before their inviter was switched off are revoked then; this also holds for any
// that escaped that, whoever changed the inviter's row.
constexpr const char* kInviterMayInvite =
    "EXISTS (SELECT 1 FROM users inviter WHERE inviter.id = invitations.invited_by AND "
    "inviter.org_id = invitations.org_id AND inviter.active = 1 AND inviter.role IN ('owner', 'admin'))";

} // namespace

std::vector<Member> Store::listMembers(const std::string& orgId) {
    auto c = connection();
    std::vector<Member> out;
    // The owner first, then everyone in the order they joined.
    for (const auto& row :
         c->query(std::string(kMemberColumns) +
                      "WHERE org_id = ? ORDER BY CASE WHEN role = 'owner' THEN 0 ELSE 1 END, "
                      "created_at, id",
                  {orgId})
             .rows)
        out.push_back(memberFrom(row));
    return out;
}

std::optional<Member> Store::findMember(const std::string& orgId, const std::string& memberId) {
    auto c = connection();
    const auto result =
        c->query(std::string(kMemberColumns) + "WHERE org_id = ? AND id = ?", {orgId, memberId});
    if (result.rows.empty())
        return std::nullopt;
    return memberFrom(result.rows[0]);
}

WriteOutcome Store::updateMember(const std::string& orgId, const std::string& memberId,
                                 const MemberChanges& ch) {
    auto c = connection();
    try {
        return db::inTransaction(*c, true, [&] {
            if (c->query("SELECT 1 FROM users WHERE org_id = ? AND id = ?", {orgId, memberId}).rows.empty())
                return WriteOutcome::NotFound;
            if (ch.name)
                c->query("UPDATE users SET name = ? WHERE org_id = ? AND id = ?",
                         {*ch.name, orgId, memberId});
            if (ch.email) {
                const std::string key = text::emailKey(*ch.email);
                c->query("UPDATE users SET email = ?, email_key = ? WHERE org_id = ? AND id = ?",
                         {*ch.email, key, orgId, memberId});
            }
            if (ch.phone)
                c->query("UPDATE users SET phone = ? WHERE org_id = ? AND id = ?",
                         {*ch.phone, orgId, memberId});
            if (ch.role)
                c->query("UPDATE users SET role = ? WHERE org_id = ? AND id = ?",
                         {*ch.role, orgId, memberId});
            if (ch.active) {
                c->query("UPDATE users SET active = ? WHERE org_id = ? AND id = ?",
                         {std::int64_t{*ch.active ? 1 : 0}, orgId, memberId});
                // Switching off ends the member's sessions for good: switched on again, they sign in anew.
                if (!*ch.active)
                    c->query("DELETE FROM sessions WHERE user_id = ?", {memberId});
            }
            // An invitation carries its inviter's authority: once they lose it, what they sent is void.
            if ((ch.active && !*ch.active) || (ch.role && *ch.role != "owner" && *ch.role != "admin"))
                c->query("UPDATE invitations SET state = 'revoked' "
                         "WHERE org_id = ? AND invited_by = ? AND state = 'open'",
                         {orgId, memberId});
            return WriteOutcome::Done;
        });
    } catch (const db::UniqueViolation&) {
        return WriteOutcome::EmailTaken;
    }
}

std::vector<Branch> Store::listBranches(const std::string& orgId) {
    auto c = connection();
    std::vector<Branch> out;
    for (const auto& row : c->query("SELECT id, name, address, phone, work_hours, active FROM branches "
                                    "WHERE org_id = ? ORDER BY created_at, id",
                                    {orgId})
                               .rows)
        out.push_back(branchFrom(row));
    return out;
}

void Store::createBranch(const std::string& orgId, const Branch& b, std::int64_t now) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query("INSERT INTO branches (id, org_id, name, address, phone, work_hours, active, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {b.id, orgId, b.name, b.address, b.phone, b.workHours, std::int64_t{b.active ? 1 : 0}, now});
    });
}

WriteOutcome Store::updateBranch(const std::string& orgId, const std::string& branchId,
                                 const BranchChanges& ch) {
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        if (c->query("SELECT 1 FROM branches WHERE org_id = ? AND id = ?", {orgId, branchId}).rows.empty())
            return WriteOutcome::NotFound;
        const auto set = [&](const char* column, const std::optional<std::string>& value) {
            if (value)
                c->query(std::string("UPDATE branches SET ") + column + " = ? WHERE org_id = ? AND id = ?",
                         {*value, orgId, branchId});
        };
        set("name", ch.name);
        set("address", ch.address);
        set("phone", ch.phone);
        set("work_hours", ch.workHours);
        if (ch.active)
            c->query("UPDATE branches SET active = ? WHERE org_id = ? AND id = ?",
                     {std::int64_t{*ch.active ? 1 : 0}, orgId, branchId});
        return WriteOutcome::Done;
    });
}

std::vector<Invitation> Store::listOpenInvitations(const std::string& orgId, std::int64_t now) {
    auto c = connection();
    std::vector<Invitation> out;
    for (const auto& r :
         c->query("SELECT id, org_id, email, role, created_at, expires_at FROM invitations "
                  "WHERE org_id = ? AND state = 'open' AND expires_at > ? ORDER BY created_at, id",
                  {orgId, now})
             .rows)
        out.push_back({r.text(0), r.text(1), r.text(2), r.text(3), r.integer(4), r.integer(5)});
    return out;
}

void Store::createInvitation(const Invitation& inv, const std::string& emailKey, const std::string& tokenHash,
                             const std::string& invitedBy) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query(
            "UPDATE invitations SET state = 'revoked' WHERE org_id = ? AND email_key = ? AND state = 'open'",
            {inv.orgId, emailKey});
        c->query("INSERT INTO invitations (id, org_id, email, email_key, role, token_hash, invited_by, "
                 "created_at, "
                 "expires_at, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'open')",
                 {inv.id, inv.orgId, inv.email, emailKey, inv.role, tokenHash, invitedBy, inv.createdAt,
                  inv.expiresAt});
    });
}

std::optional<Invitation> Store::findOpenInvitation(const std::string& tokenHash, std::int64_t now) {
    auto c = connection();
    const auto result = c->query("SELECT id, org_id, email, role, created_at, expires_at FROM invitations "
                                 "WHERE token_hash = ? AND state = 'open' AND expires_at > ? AND " +
                                     std::string(kInviterMayInvite),
                                 {tokenHash, now});
    if (result.rows.empty())
        return std::nullopt;
    const auto& r = result.rows[0];
    return Invitation{r.text(0), r.text(1), r.text(2), r.text(3), r.integer(4), r.integer(5)};
}

WriteOutcome Store::revokeInvitation(const std::string& orgId, const std::string& invitationId) {
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        const auto revoked = c->query("UPDATE invitations SET state = 'revoked' "
                                      "WHERE org_id = ? AND id = ? AND state = 'open' RETURNING id",
                                      {orgId, invitationId});
        return revoked.rows.empty() ? WriteOutcome::NotFound : WriteOutcome::Done;
    });
}

std::pair<WriteOutcome, std::string> Store::acceptInvitation(const std::string& tokenHash,
                                                             const std::string& name,
                                                             const std::string& passwordHash,
                                                             std::int64_t now) {
    auto c = connection();
    try {
        return db::inTransaction(*c, true, [&]() -> std::pair<WriteOutcome, std::string> {
            const auto claimed = c->query("UPDATE invitations SET state = 'accepted' "
                                          "WHERE token_hash = ? AND state = 'open' AND expires_at > ? AND " +
                                              std::string(kInviterMayInvite) +
                                              " RETURNING org_id, email, email_key, role",
                                          {tokenHash, now});
            if (claimed.rows.empty())
                return {WriteOutcome::Invalid, {}};
            const auto& r = claimed.rows[0];
            const std::string userId = "member-" + secrets::randomHex(12);
            c->query(
                "INSERT INTO users (id, org_id, email, email_key, name, phone, role, active, password_hash, "
                "created_at) VALUES (?, ?, ?, ?, ?, '', ?, 1, ?, ?)",
                {userId, r.text(0), r.text(1), r.text(2), name, r.text(3), passwordHash, now});
            return {WriteOutcome::Done, userId};
        });
    } catch (const db::UniqueViolation&) {
        return {WriteOutcome::EmailTaken, {}};
    }
}

} // namespace veldorn::server
