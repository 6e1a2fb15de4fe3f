#pragma once

#include "storage/connection_pool.h"
#include "storage/lookup_batcher.h"
#include "storage/records.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veldorn::server {

struct Operation;

// The SQLite file a database URL names ("sqlite:PATH", "sqlite://PATH" or a bare path); none for
// PostgreSQL.
[[nodiscard]] std::optional<std::string> sqliteFileOf(const std::string& url);

// Every read and write of the server's data. Each operation is one statement or one transaction on
// a pooled connection; every query that touches an organisation's data is scoped by its id, which
// callers take from the session, never from the request.
class Store {
public:
    // `url`: "postgresql://..." / "postgres://..." for PostgreSQL, otherwise "sqlite:PATH" or a file path.
    static std::unique_ptr<Store> open(const std::string& url, std::size_t maxConnections);

    explicit Store(std::unique_ptr<db::ConnectionPool> pool);

    int migrate();
    [[nodiscard]] bool ping();
    [[nodiscard]] db::Dialect dialect() const { return m_pool->dialect(); }

    // Accounts and sessions
    [[nodiscard]] WriteOutcome createAccount(const NewAccount& account);
    [[nodiscard]] std::optional<UserRecord> findUserByEmail(const std::string& emailKey);
    void createSession(const std::string& tokenHash, const std::string& userId, std::int64_t now);
    [[nodiscard]] std::optional<SessionRecord> findSession(const std::string& tokenHash);
    void touchSession(const std::string& tokenHash, std::int64_t now);
    void deleteSession(const std::string& tokenHash);

    // Password reset: a new token revokes the user's older ones; using one sets the password and
    // ends every session of the user, all in one transaction.
    void createPasswordReset(const std::string& userId, const std::string& tokenHash, std::int64_t now,
                             std::int64_t expiresAt);
    [[nodiscard]] bool passwordResetUsable(const std::string& tokenHash, std::int64_t now);
    // The account's e-mail key when the token was usable.
    [[nodiscard]] std::optional<std::string> resetPassword(const std::string& tokenHash,
                                                           const std::string& passwordHash, std::int64_t now);

    // E-mail change: the new address takes effect only through the link sent to it. A new request
    // revokes the user's older ones. Confirming sets the address (unless the account's address moved
    // meanwhile), revokes every open reset link and other change of the user, and ends every session of
    // theirs but the one that asked, all in one transaction. None when the token is not usable;
    // EmailTaken when the address was taken meanwhile.
    void createEmailChange(const std::string& tokenHash, const EmailChange& change);
    [[nodiscard]] std::optional<EmailChange> findEmailChange(const std::string& tokenHash, std::int64_t now);
    [[nodiscard]] std::pair<WriteOutcome, ConfirmedEmailChange> confirmEmailChange(const std::string& tokenHash,
                                                                                 std::int64_t now);

    // Sliding-window counters for rate limits.
    [[nodiscard]] std::int64_t countEvents(const std::string& bucket, std::int64_t since);
    void addEvent(const std::string& bucket, std::int64_t at);
    // Adds an event only when fewer than `allowed` are newer than `since`, as one step: of requests
    // racing for the last place, one gets it. False when nothing was added.
    [[nodiscard]] bool takeEvent(const std::string& bucket, std::int64_t since, std::int64_t allowed,
                                 std::int64_t at);
    // Forgets the events of every bucket whose name starts with `bucketPrefix`.
    void clearEvents(const std::string& bucketPrefix);
    // The addresses an account has signed in from: remembered at each sign-in, known for `since` on.
    void rememberSignInSource(const std::string& emailKey, const std::string& source, std::int64_t now);
    [[nodiscard]] bool knownSignInSource(const std::string& emailKey, const std::string& source,
                                         std::int64_t since);

    // A random secret of the given name (32 bytes, hex), made by whichever instance asks first and
    // shared by every instance on the database.
    [[nodiscard]] std::string serverSecret(const std::string& name);

    // Organisations (the operator finds one by id, booking slug or a member's e-mail).
    [[nodiscard]] std::optional<OrganizationRecord> findOrganization(const std::string& key);
    [[nodiscard]] std::optional<OrganizationRecord> findOrganizationBySlug(const std::string& slug);
    [[nodiscard]] std::vector<OrganizationRecord> listOrganizations();
    [[nodiscard]] bool setSuspended(const std::string& orgId, bool suspended);

    // The public booking page reads only these: the organisation and version behind a link, then the
    // page's part of that version, taken out of the document when it was stored (or, for a version
    // stored before that was done, once from the document and kept).
    [[nodiscard]] std::optional<BookingPageRecord> findBookingPage(const std::string& slug);
    [[nodiscard]] std::optional<PublicOfferRecord> loadPublicOffer(const std::string& orgId);

    // Workspace document: compare-and-swap on the version, every accepted version kept in the history
    // (the newest `keep` of them). Each write also stores the booking page's part of the document.
    [[nodiscard]] std::optional<WorkspaceRecord> loadWorkspace(const std::string& orgId);
    [[nodiscard]] SaveResult saveWorkspace(const std::string& orgId, std::int64_t expectedVersion,
                                           std::string_view snapshot, const std::string& savedBy,
                                           std::int64_t now, std::int64_t keep);
    [[nodiscard]] std::vector<VersionInfo> listVersions(const std::string& orgId);
    [[nodiscard]] std::optional<std::string> loadVersion(const std::string& orgId, std::int64_t version);
    // Writes an earlier version as the new current one; none when that version is not kept.
    [[nodiscard]] std::optional<std::int64_t> restoreVersion(const std::string& orgId, std::int64_t version,
                                                             const std::string& savedBy, std::int64_t now,
                                                             std::int64_t keep);

    // Record operations: applied under the organisation's version lock, at most once per operation id,
    // each change's fact checked against the row it names. The log of changes is kept `logKeepDays`
    // days, pruned a little with each operation.
    [[nodiscard]] OperationResult applyOperation(const std::string& orgId, const Operation& operation,
                                                 const std::string& memberId, std::int64_t now,
                                                 std::int64_t logKeepDays);
    // A desk further behind than `maxVersions` is told to reload: the whole document (kept compressed per
    // version) costs less than a long run of changes built for it alone.
    static constexpr std::int64_t kCatchUpVersions = 1000;
    [[nodiscard]] ChangesResult changesSince(const std::string& orgId, std::int64_t since,
                                             std::int64_t maxVersions = kCatchUpVersions);

    // Team
    [[nodiscard]] std::vector<Member> listMembers(const std::string& orgId);
    [[nodiscard]] std::optional<Member> findMember(const std::string& orgId, const std::string& memberId);
    // Switching a member off also ends every session of theirs. Switching them off, or giving them a
    // role that does not manage the team, revokes the invitations they sent that are still open.
    [[nodiscard]] WriteOutcome updateMember(const std::string& orgId, const std::string& memberId,
                                            const MemberChanges& changes);
    [[nodiscard]] std::vector<Branch> listBranches(const std::string& orgId);
    void createBranch(const std::string& orgId, const Branch& branch, std::int64_t now);
    [[nodiscard]] WriteOutcome updateBranch(const std::string& orgId, const std::string& branchId,
                                            const BranchChanges& changes);
    [[nodiscard]] std::vector<Invitation> listOpenInvitations(const std::string& orgId, std::int64_t now);
    // Revokes older open invitations of the same address in the organisation.
    void createInvitation(const Invitation& invitation, const std::string& emailKey,
                          const std::string& tokenHash, const std::string& invitedBy);
    // An open invitation counts only while its inviter may still invite (active owner or admin).
    [[nodiscard]] std::optional<Invitation> findOpenInvitation(const std::string& tokenHash,
                                                               std::int64_t now);
    // Revokes an open invitation of the organisation; NotFound when there is none by that id.
    [[nodiscard]] WriteOutcome revokeInvitation(const std::string& orgId, const std::string& invitationId);
    // Creates the member and closes the invitation in one transaction. Done carries the new user id.
    [[nodiscard]] std::pair<WriteOutcome, std::string> acceptInvitation(const std::string& tokenHash,
                                                                        const std::string& name,
                                                                        const std::string& passwordHash,
                                                                        std::int64_t now);

    // Appointments
    [[nodiscard]] std::vector<Appointment> listAppointments(const std::string& orgId);
    std::int64_t markAllAppointmentsRead(const std::string& orgId);
    [[nodiscard]] bool updateAppointment(const std::string& orgId, const std::string& id,
                                         const std::string& status, std::optional<bool> isRead);
    // False when the slot is already taken by an appointment that is not cancelled.
    [[nodiscard]] bool createAppointment(const std::string& orgId, const Appointment& appointment);
    [[nodiscard]] std::vector<std::pair<std::string, std::string>>
    takenSlots(const std::string& orgId, const std::string& fromDate, const std::string& toDate);

private:
    db::ConnectionPool::Lease connection() { return m_pool->acquire(); }
    std::unordered_map<std::string, SessionRecord> findSessions(const std::vector<std::string>& tokenHashes);

    std::unique_ptr<db::ConnectionPool> m_pool;
    // PostgreSQL only: every request looks its session up, and one query for many of them costs the
    // database about what one costs. SQLite answers in-process, where there is nothing to save.
    std::unique_ptr<db::LookupBatcher<SessionRecord>> m_sessionLookups;
};

} // namespace veldorn::server
