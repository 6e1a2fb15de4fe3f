#pragma once

#include "veldorn/domain/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldorn {

// The organisation's staff as the server's team answer gives it. Every list item is kept, whatever its
// form, because the section counts them all; an item that is not an object keeps only that fact. A key
// is read only when it holds its own kind (text as text, "active" as a boolean): a number where a text
// belongs reads as absent, never as its digits.
struct TeamMember {
    bool isObject = false;
    std::optional<std::string> id, name, email, phone, role;
    std::optional<bool> active; // none: missing or not a boolean
};

struct TeamBranch {
    bool isObject = false;
    std::optional<std::string> id, name, address, phone, workHours;
    std::optional<bool> active;
};

struct TeamInvitation {
    bool isObject = false;
    std::optional<std::string> id, email, role;
};

struct Team {
    std::vector<TeamMember> members;
    std::vector<TeamBranch> branches;
    std::vector<TeamInvitation> invitations;
    std::optional<std::string> actorMemberId; // the signed-in user's member id
    std::optional<std::string> bookingUrl;    // the organisation's public booking page

    // A missing key, or one that is not a list, is an empty list; an "actor" or "organization" that is
    // not an object has none of its keys.
    [[nodiscard]] static Team fromJson(const json::object& record);

    // Nobody changes the owner's role or access, nor their own.
    [[nodiscard]] bool canChangeAccess(const TeamMember& member) const;
    // The signed-in user's own row (their address changes only with their password).
    [[nodiscard]] bool isActor(const TeamMember& member) const;
};

// The codes offered when inviting or editing, in list order; the owner is never offered.
inline constexpr std::string_view kAssignableRoles[] = {"admin", "manager", "technician", "cashier"};
inline constexpr std::string_view kDefaultRole = "manager";

// The Russian label of a role code; any other code is itself.
[[nodiscard]] std::string teamRoleLabel(std::string_view code);

} // namespace veldorn
