/*
 * Turns a team record into the figures, rows and buttons of the team section. Members, branches
 * and invitations share one list of rows, but each row's command carries a position in its own
 * source list. Missing or blank texts are replaced through textOr, and a row gets a command only
 * when its record was an object with a non-empty id.
 */
#include "team_section.h"

#include "side_record_text.h"

namespace veldorn {

namespace {

// A missing id and an empty one count alike: the row is shown but has no command.
bool hasId(const std::optional<std::string>& id) {
    return id && !id->empty();
}

} // namespace

// The role is trimmed before the label is looked up, so " x " and "x" give the same label.
QString shownRoleLabel(const std::optional<std::string>& role) {
    const QString code = textOr(role, toQString(kDefaultRole));
    return toQString(teamRoleLabel(code.toStdString()));
}

void fillTeam(SectionOverview& overview, const Team& team) {
    overview.metrics = {{QStringLiteral("Сотрудников"), QString::number(team.members.size())},
                        {QStringLiteral("Филиалов"), QString::number(team.branches.size())},
                        {QStringLiteral("Приглашений"), QString::number(team.invitations.size())}};
    overview.rows.reserve(team.members.size() + team.branches.size() + team.invitations.size());
    for (std::size_t i = 0; i < team.members.size(); ++i) {
        const TeamMember& m = team.members[i];
        // Only an active equal to true reads as "активен"; any other state of it is shown as
        // "отключён".
        const QString subtitle = textOr(m.email, QStringLiteral("Email не указан")) + QStringLiteral(" · ") +
                                 shownRoleLabel(m.role) + QStringLiteral(" · ") +
                                 (m.active == true ? QStringLiteral("активен") : QStringLiteral("отключён"));
        overview.rows.push_back(
            {textOr(m.name, QStringLiteral("Сотрудник")), subtitle, QStringLiteral("person"),
             section_rules::tapFor(m.isObject && hasId(m.id), kEditMemberCommand, static_cast<int>(i))});
    }
    // The index starts again from zero for each list. With three members the first branch is row 3
    // of the section, yet its command carries 0, its place in team.branches.
    for (std::size_t i = 0; i < team.branches.size(); ++i) {
        const TeamBranch& b = team.branches[i];
        overview.rows.push_back(
            {textOr(b.name, QStringLiteral("Филиал")), textOr(b.address, QStringLiteral("Адрес не указан")),
             QStringLiteral("dashboard"),
             section_rules::tapFor(b.isObject && hasId(b.id), kEditBranchCommand, static_cast<int>(i))});
    }
    for (std::size_t i = 0; i < team.invitations.size(); ++i) {
        const TeamInvitation& invitation = team.invitations[i];
        overview.rows.push_back(
            {textOr(invitation.email, QStringLiteral("Приглашение")),
             QStringLiteral("Ожидает принятия · ") + shownRoleLabel(invitation.role), QStringLiteral("mailCheck"),
             section_rules::tapFor(invitation.isObject && hasId(invitation.id), kRevokeInvitationCommand,
                                   static_cast<int>(i))});
    }
    overview.actions = {
        {QStringLiteral("Пригласить сотрудника"), QStringLiteral("person"),
         SectionCommand{kInviteCommand, {}}},
        {QStringLiteral("Добавить филиал"), QStringLiteral("add"), SectionCommand{kAddBranchCommand, {}}}};
}

} // namespace veldorn
