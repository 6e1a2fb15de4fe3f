#include "settings_state.h"

#include "change_facts.h"
#include "settings_section.h"

#include <veldorn/domain/organization_profile.h>

namespace veldorn {

SettingsState::SettingsState(QObject* parent) : QObject(parent) {}

void SettingsState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

bool SettingsState::run(const QString& name, const QVariant&) {
    if (name != kEditOrganizationProfileCommand)
        return false;
    editOrganizationProfile();
    return true;
}

void SettingsState::editOrganizationProfile() {
    if (!m_session || !m_session->canChange())
        return;
    if (m_profileForm)
        m_profileForm->deleteLater();
    const json::object& stored = organization::storedProfile(*m_session->board()->workspace().snapshot());
    m_profileForm = new OrganizationProfileDialogState(stored, m_session->organizationName(), this);
    Q_EMIT profileFormChanged();
    Q_EMIT profileDialogRequested();
}

// As the order dialogs do: a save refused before it is sent says why, and the dialog comes back with
// what was typed unless the workspace has turned read-only.
void SettingsState::acceptProfile() {
    if (!m_profileForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT profileDialogRequested(); }, [this] { discardProfile(); }))
        runAcceptProfile(m_profileForm);
}

void SettingsState::discardProfile() {
    if (m_profileForm)
        m_profileForm->deleteLater();
    m_profileForm = nullptr;
    Q_EMIT profileFormChanged();
}

QCoro::Task<> SettingsState::runAcceptProfile(QPointer<OrganizationProfileDialogState> form) {
    QPointer<SettingsState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    // The new profile replaces the stored one whole, relying on it being as the dialog opened it.
    WorkspaceSession::SnapshotChange change = [profile = form->profile(),
                                               opened = form->opened()](const json::object& held) {
        const json::object& stored = organization::storedProfile(held);
        change_facts::requireUnchanged(&stored, opened,
                                       QStringLiteral("Настройки организации тем временем изменил другой "
                                                      "сотрудник: проверьте их и сохраните ещё раз"));
        return organization::editOrganizationProfile(held, profile);
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change),
                                                  QStringLiteral("Настройки организации сохранены"));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_profileForm)
            discardProfile();
        co_return;
    }
    // Back with what was typed, on the profile as the workspace now holds it.
    if (form == m_profileForm && session && session->board() && session->board()->workspace().snapshot()) {
        const json::object& stored = organization::storedProfile(*session->board()->workspace().snapshot());
        if (stored != form->opened()) {
            m_profileForm = form->rebasedOn(stored, session->organizationName(), this);
            m_dialogSave.carry(form, m_profileForm);
            form->deleteLater();
            Q_EMIT profileFormChanged();
        }
    }
    Q_EMIT profileDialogRequested();
}

} // namespace veldorn
