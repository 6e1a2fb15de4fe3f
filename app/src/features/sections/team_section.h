#pragma once

#include "section_overview.h"

#include <veldorn/domain/team.h>

namespace veldorn {

// Command names of the team section; the argument is the item's position in its list.
inline const QString kEditMemberCommand = QStringLiteral("editTeamMember");
inline const QString kEditBranchCommand = QStringLiteral("editLocation");
inline const QString kInviteCommand = QStringLiteral("inviteMember");
inline const QString kAddBranchCommand = QStringLiteral("addLocation");
inline const QString kRevokeInvitationCommand = QStringLiteral("revokeInvitation");

// Figures: members, branches, open invitations. Rows: every member, then every branch, then every
// invitation, in the record's order. Members and branches with a usable id can be opened; an
// invitation with one opens its revocation.
void fillTeam(SectionOverview& overview, const Team& team);

// The role a member or invitation shows: a missing or blank role counts as the manager.
[[nodiscard]] QString shownRoleLabel(const std::optional<std::string>& role);

} // namespace veldorn
