#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Rows as the rest of the server sees them.
namespace veldorn::server {

struct NewAccount {
    std::string userId;
    std::string orgId;
    std::string slug;
    std::string email;
    std::string emailKey;
    std::string name;
    std::string passwordHash;
    std::string snapshot;
    std::int64_t now = 0;
};

struct UserRecord {
    std::string id;
    std::string orgId;
    std::string email;
    std::string name;
    std::string phone;
    std::string role;
    bool active = true;
    std::string passwordHash;
};

struct SessionRecord {
    std::string userId;
    std::string orgId;
    std::string role;
    std::string name;
    std::string email;
    bool userActive = true;
    bool orgSuspended = false;
    std::int64_t createdAt = 0;
    std::int64_t lastSeenAt = 0;
    // The organisation's current workspace version, read with the session so that a workspace load
    // (answered from the snapshot cache) costs one database round trip. None without a workspace.
    std::optional<std::int64_t> workspaceVersion;
};

struct OrganizationRecord {
    std::string id;
    std::string slug;
    bool suspended = false;
    std::int64_t createdAt = 0;
    std::string ownerEmail;
};

// The organisation behind a booking link, with its workspace's current version (none without one).
struct BookingPageRecord {
    std::string orgId;
    bool suspended = false;
    std::optional<std::int64_t> version;
};

// The booking page's part of a workspace version (booking/public_offer.h).
struct PublicOfferRecord {
    std::int64_t version = 0;
    std::string record;
};

struct WorkspaceRecord {
    std::int64_t version = 0;
    std::string snapshot;
};

struct SaveResult {
    enum class Outcome { Saved, Stale, Missing };
    Outcome outcome = Outcome::Missing;
    std::int64_t version = 0; // the new version when saved, the current one when stale
};

// The outcome of a record operation (workspace/operation_body.h).
struct OperationResult {
    enum class Outcome { Applied, AlreadyApplied, Conflict, Invalid, Missing };
    Outcome outcome = Outcome::Missing;
    // Applied/AlreadyApplied: the version that applied it; Conflict: the current version.
    std::int64_t version = 0;
    std::string numbers = "{}"; // JSON object: order id -> the number the server gave it
    // Conflict: the collection (or key) and record whose fact did not hold, and what is there now
    // (JSON text; none when there is no such record).
    bool conflictIsKey = false;
    std::string conflictName;
    std::string conflictId;
    std::optional<std::string> current;
    // Invalid: the rule the result would break.
    std::string rule;
};

// The changes after a version, or that the client must load the whole document.
struct ChangesResult {
    std::int64_t version = 0;
    bool reload = false;
    std::string changes = "[]"; // JSON array of the changes, oldest first
};

struct VersionInfo {
    std::int64_t version = 0;
    std::int64_t savedAt = 0;
    std::string savedBy;
    std::int64_t bytes = 0;
};

struct Member {
    std::string id;
    std::string name;
    std::string email;
    std::string phone;
    std::string role;
    bool active = true;
};

struct MemberChanges {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> role;
    std::optional<bool> active;
};

struct Branch {
    std::string id;
    std::string name;
    std::string address;
    std::string phone;
    std::string workHours;
    bool active = true;
};

struct BranchChanges {
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> phone;
    std::optional<std::string> workHours;
    std::optional<bool> active;
};

struct Invitation {
    std::string id;
    std::string orgId;
    std::string email;
    std::string role;
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
};

struct Appointment {
    std::string id;
    std::string status;
    bool isRead = false;
    std::string date; // YYYY-MM-DD, the shop's local date
    std::string time; // HH:MM
    std::string serviceId;
    std::string serviceName;
    std::string clientName;
    std::string clientPhone;
    std::string comment;
    std::int64_t createdAt = 0;
};

// An address change waiting for its confirmation link.
struct EmailChange {
    std::string userId;
    std::string oldEmailKey;
    std::string newEmail;
    std::string newEmailKey;
    std::string keepSessionHash; // empty when the change was made for another member
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
};

// What a confirmed change did, for the notice to the old address.
struct ConfirmedEmailChange {
    std::string userId;
    std::string name;
    std::string oldEmail;
    std::string newEmail;
};

enum class WriteOutcome { Done, NotFound, EmailTaken, Invalid };

} // namespace veldorn::server
