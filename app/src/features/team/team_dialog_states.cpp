/*
 * Keeps what is typed in the invite, member and branch dialogs and turns it into the values to
 * send. A form copies the stored record when it is made, takes edits that announce changed(), and
 * writes its error texts in validate(), which announces validationChanged(). The values for
 * sending are built from the current texts without checking them, so validate() has to pass first.
 * Texts stay as typed in the form and are trimmed only when judged or sent.
 */
#include "team_dialog_states.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <veldorn/domain/email_address.h>
#include <veldorn/domain/json_fields.h>

namespace veldorn {

namespace {

// The server's rule: one mailbox address, judged trimmed as it is sent.
QString emailRule(const QString& email) {
    // An empty result means that the address passes; the callers test it with isEmpty().
    return isMailboxAddress(email.trimmed().toStdString()) ? QString()
                                                            : QStringLiteral("Укажите корректный email");
}

// A missing value and an empty one look the same from here on, so a member stored without a phone
// is sent with "phone" as an empty text.
QString storedText(const std::optional<std::string>& text) {
    return text ? toQString(*text) : QString();
}

json::string trimmedJson(const QString& text) {
    return json::string(text.trimmed().toStdString());
}

} // namespace

// Leaves m_index on a real entry whatever was stored. A missing or blank role selects the default
// one. A role that is not offered is appended and selected: after four offered codes it gets index
// 4.
RoleChoice::RoleChoice(const std::optional<std::string>& stored) {
    for (const std::string_view code : kAssignableRoles)
        m_codes.append(toQString(code));
    const QString code = stored && !fields::isBlank(*stored) ? toQString(*stored) : toQString(kDefaultRole);
    m_index = static_cast<int>(m_codes.indexOf(code));
    if (m_index < 0) {
        m_codes.append(code);
        m_index = static_cast<int>(m_codes.size()) - 1;
    }
}

// The labels keep the order of m_codes, so a position in the drop-down is also a position in the
// codes.
QStringList RoleChoice::labels() const {
    QStringList labels;
    for (const QString& code : m_codes)
        labels.append(toQString(teamRoleLabel(code.toStdString())));
    return labels;
}

// An index outside the list is ignored, such as the -1 a drop-down reports when nothing is
// selected. code() relies on this, because QStringList::at() needs a valid position.
void RoleChoice::setIndex(int index) {
    if (index >= 0 && index < m_codes.size())
        m_index = index;
}

QString RoleChoice::code() const {
    return m_codes.at(m_index);
}

TeamInviteDialogState::TeamInviteDialogState(QObject* parent) : QObject(parent), m_role(std::nullopt) {}

// changed() is sent even when the index was ignored, so a view reads back the role that is really
// selected.
void TeamInviteDialogState::setRoleIndex(int index) {
    m_role.setIndex(index);
    Q_EMIT changed();
}

void TeamInviteDialogState::setEmail(const QString& email) {
    m_email = email;
    Q_EMIT changed();
}

bool TeamInviteDialogState::validate() {
    m_emailError = emailRule(m_email);
    Q_EMIT validationChanged();
    return m_emailError.isEmpty();
}

// m_storedEmail is taken from m_email, so m_email has to stay declared before it in the class.
// Only a flag equal to true makes a member active, whereas a branch counts as active unless its
// flag equals false.
TeamMemberDialogState::TeamMemberDialogState(const TeamMember& member, bool canChangeAccess, bool isOwnRow,
                                             QObject* parent)
    : QObject(parent), m_name(storedText(member.name)), m_email(storedText(member.email)),
      m_phone(storedText(member.phone)), m_storedEmail(m_email.trimmed()), m_canChangeAccess(canChangeAccess),
      m_isOwnRow(isOwnRow), m_role(member.role), m_active(member.active == true) {}

// Compares trimmed texts, so added spaces alone are not a change and do not ask for a password.
bool TeamMemberDialogState::emailChanging() const {
    return m_email.trimmed() != m_storedEmail;
}

// Worked out anew at each call: typing the old address back removes the need for the password.
bool TeamMemberDialogState::passwordNeeded() const {
    return m_isOwnRow && emailChanging();
}

void TeamMemberDialogState::setPassword(const QString& password) {
    m_password = password;
    Q_EMIT changed();
}

void TeamMemberDialogState::setRoleIndex(int index) {
    m_role.setIndex(index);
    Q_EMIT changed();
}

void TeamMemberDialogState::setTexts(const QString& name, const QString& email, const QString& phone) {
    m_name = name;
    m_email = email;
    m_phone = phone;
    Q_EMIT changed();
}

// Fills all three errors before returning, so the user sees every wrong field at once. A member
// stored without an address must be given one, even if the field was not touched. The password is
// only checked for being present.
bool TeamMemberDialogState::validate() {
    m_errors[0] = dialogRules::fieldError(m_name, 2);
    // An address kept as it is stays whatever an older rule let in: the server takes it as no change.
    m_errors[1] = emailChanging() || m_storedEmail.isEmpty() ? emailRule(m_email) : QString();
    m_errors[2] = passwordNeeded() && m_password.isEmpty()
                      ? QStringLiteral("Введите текущий пароль, чтобы сменить свой email")
                      : QString();
    Q_EMIT validationChanged();
    return m_errors[0].isEmpty() && m_errors[1].isEmpty() && m_errors[2].isEmpty();
}

json::object TeamMemberDialogState::changes() const {
    json::object changes{
        {"name", trimmedJson(m_name)}, {"email", trimmedJson(m_email)}, {"phone", trimmedJson(m_phone)}};
    if (m_canChangeAccess) {
        changes["role"] = m_role.code().toStdString();
        changes["active"] = m_active;
    }
    // The same test as in validate(), so the password is sent in exactly the cases where it was
    // required. It is not trimmed, because spaces may be part of it.
    if (passwordNeeded())
        changes["password"] = m_password.toStdString();
    return changes;
}

// A null branch means a new one, which starts active. The texts are copied and the pointer is not
// kept, so the team may be reloaded while the dialog is open.
LocationDialogState::LocationDialogState(const TeamBranch* branch, QObject* parent)
    : QObject(parent), m_isNew(branch == nullptr), m_active(!branch || branch->active != false) {
    if (branch) {
        m_name = storedText(branch->name);
        m_address = storedText(branch->address);
        m_phone = storedText(branch->phone);
        m_workHours = storedText(branch->workHours);
    }
}

QString LocationDialogState::title() const {
    return m_isNew ? QStringLiteral("Новый филиал") : QStringLiteral("Филиал");
}

QString LocationDialogState::confirmText() const {
    return m_isNew ? QStringLiteral("Создать филиал") : QStringLiteral("Сохранить филиал");
}

void LocationDialogState::setTexts(const QString& name, const QString& address, const QString& phone,
                                   const QString& workHours) {
    m_name = name;
    m_address = address;
    m_phone = phone;
    m_workHours = workHours;
    Q_EMIT changed();
}

bool LocationDialogState::validate() {
    m_nameError = dialogRules::fieldError(m_name, 2);
    Q_EMIT validationChanged();
    return m_nameError.isEmpty();
}

// The four text keys are present even when their texts are empty; TeamOperations::submitLocation()
// reads them by name and counts on that.
json::object LocationDialogState::changes() const {
    json::object changes{{"name", trimmedJson(m_name)},
                         {"address", trimmedJson(m_address)},
                         {"phone", trimmedJson(m_phone)},
                         {"workHours", trimmedJson(m_workHours)}};
    if (!m_isNew)
        changes["active"] = m_active;
    return changes;
}

} // namespace veldorn
