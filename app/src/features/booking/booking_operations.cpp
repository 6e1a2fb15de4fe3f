/*
 * Carries out the online-booking commands on a workspace session: copying or opening the booking
 * link, marking appointments read, and editing a status or the booking settings. run() maps a
 * command to its handler. An edit takes two steps: opening builds a form owned by this object and
 * requests its dialog, and a later submit reads the form, then drops it on success or requests the
 * dialog again on failure. The session, the form or this object may go away during an await, so
 * the coroutines hold them by QPointer and test them afterwards.
 */
#include "booking_operations.h"

#include "api_exception.h"
#include "booking_section.h"
#include "change_facts.h"
#include "crm_api.h"
#include "qt_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

BookingOperations::BookingOperations(QObject* parent) : QObject(parent) {}

void BookingOperations::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

bool BookingOperations::run(const QString& command, const QVariant& argument) {
    // copyLink, openLink, openStatus and openSettings use m_session without a check of their own,
    // so this test has to come first.
    if (!m_session)
        return false;
    if (command == kCopyBookingLinkCommand)
        copyLink(argument.toString());
    else if (command == kOpenBookingLinkCommand)
        openLink(argument.toString());
    else if (command == kMarkReadCommand)
        markAllRead();
    else if (command == kChangeAppointmentCommand)
        openStatus(argument.toInt());
    else if (command == kBookingSettingsCommand)
        openSettings();
    else
        return false;
    // True means the command was known, not that it succeeded: a handler may have declined, for
    // example on a read-only session, or may still be waiting for the server.
    return true;
}

void BookingOperations::copyLink(const QString& url) {
    if (url.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(url);
    m_session->showActionMessage(QStringLiteral("Ссылка на онлайн-запись скопирована"));
}

// Only a web address goes to the browser: the link comes from the server, and any other scheme would
// start whatever program the system ties to it.
void BookingOperations::openLink(const QString& url) {
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    // A link such as "mailto:a@b" stops here because of its scheme, and an empty text because it
    // has neither scheme nor host.
    if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        link.host().isEmpty()) {
        m_session->showActionMessage(QStringLiteral("Ссылка на онлайн-запись недоступна"));
        return;
    }
    if (!QDesktopServices::openUrl(link))
        m_session->showActionMessage(QStringLiteral("Не удалось открыть браузер"));
}

QCoro::Task<bool> BookingOperations::markAllRead() {
    QPointer<WorkspaceSession> session = m_session;
    if (!session || !session->api() || session->isReadOnly())
        co_return false;
    try {
        co_await session->api()->markAppointmentsRead();
    } catch (const std::exception& failure) {
        if (session)
            session->showActionMessage(errorText(failure));
        co_return false;
    }
    // The server has already accepted the change, so the result is true even when no session is
    // left to update.
    if (!session)
        co_return true;
    // Read after the await, so the update starts from the list as it is now and not as it was when
    // the request went out.
    std::vector<Appointment> list = session->appointments();
    for (Appointment& appointment : list)
        appointment.isRead = true;
    session->setAppointments(std::move(list));
    session->showActionMessage(QStringLiteral("Все онлайн-записи отмечены прочитанными"));
    co_return true;
}

// The position counts in the session's current list and is used only here. The id is stored for
// the submit, so a list that changes while the dialog is open cannot redirect the edit to another
// appointment.
void BookingOperations::openStatus(int position) {
    if (m_session->isReadOnly())
        return;
    const auto& list = m_session->appointments();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return;
    const Appointment& appointment = list[static_cast<std::size_t>(position)];
    // Both are dereferenced below: the form starts from the status and the request needs the id.
    if (!appointment.id || !appointment.status)
        return;
    if (m_statusForm)
        m_statusForm->deleteLater();
    m_statusForm = new AppointmentStatusDialogState(toQString(*appointment.status), this);
    m_appointmentId = toQString(*appointment.id);
    Q_EMIT formsChanged();
    Q_EMIT statusDialogRequested();
}

void BookingOperations::discardStatus() {
    if (m_statusForm)
        m_statusForm->deleteLater();
    // deleteLater only destroys the form once control is back in the event loop. Clearing the
    // pointer now makes a further submitStatus() find no form and return false.
    m_statusForm = nullptr;
    Q_EMIT formsChanged();
}

QCoro::Task<bool> BookingOperations::submitStatus() {
    QPointer<BookingOperations> self(this);
    QPointer<WorkspaceSession> session = m_session;
    QPointer<AppointmentStatusDialogState> form = m_statusForm;
    if (!form || !session || !session->api())
        co_return false;
    // Copied before the await, because openStatus() may store another appointment's id while the
    // request runs.
    const QString id = m_appointmentId;
    const QString status = form->chosen();
    // Keeping the current status closes the dialog without a request, and the result is false as
    // nothing was saved.
    if (status == form->current()) {
        discardStatus();
        co_return false;
    }
    try {
        co_await session->api()->updateAppointment(id, status);
    } catch (const std::exception& failure) {
        if (session)
            session->showActionMessage(errorText(failure));
        // The form is kept, so the dialog comes back with the status that was chosen.
        if (self && form)
            Q_EMIT statusDialogRequested();
        co_return false;
    }
    // If a dialog for another appointment was opened during the request, m_statusForm is that
    // newer form and must stay.
    if (self && form && form == m_statusForm)
        discardStatus();
    if (!session)
        co_return true;
    std::vector<Appointment> list = session->appointments();
    const std::string idText = id.toStdString();
    for (Appointment& appointment : list) {
        if (appointment.id == idText) {
            appointment.status = status.toStdString();
            appointment.isRead = true;
        }
    }
    session->setAppointments(std::move(list));
    session->showActionMessage(QStringLiteral("Статус онлайн-записи обновлён"));
    co_return true;
}

void BookingOperations::openSettings() {
    if (!m_session->canChange())
        return;
    const auto snapshot = m_session->board()->workspace().snapshot();
    // A missing snapshot, a missing record and one that is not an object all end in the same
    // message, and no form is made.
    const json::value* record = snapshot ? snapshot->if_contains("bookingSettings") : nullptr;
    if (!record || !record->is_object()) {
        m_session->showActionMessage(QStringLiteral("Настройки онлайн-записи не загружены"));
        return;
    }
    if (m_settingsForm)
        m_settingsForm->deleteLater();
    m_settingsForm = new BookingSettingsDialogState(record->as_object(), this);
    Q_EMIT formsChanged();
    Q_EMIT settingsDialogRequested();
}

void BookingOperations::discardSettings() {
    if (m_settingsForm)
        m_settingsForm->deleteLater();
    m_settingsForm = nullptr;
    Q_EMIT formsChanged();
}

QCoro::Task<bool> BookingOperations::submitSettings() {
    QPointer<BookingOperations> self(this);
    QPointer<WorkspaceSession> session = m_session;
    QPointer<BookingSettingsDialogState> form = m_settingsForm;
    if (!form || !session)
        co_return false;
    // The two callbacks offer the ways on from here: show the dialog again or drop the form. When
    // admit() returns false, nothing is saved by this call.
    if (!DialogSave::admit(
            *session, [this] { Q_EMIT settingsDialogRequested(); }, [this] { discardSettings(); }))
        co_return false;
    json::object settings = form->result();
    // The settings replace the stored record whole, relying on it being as the dialog last saw it.
    WorkspaceSession::SnapshotChange change = [settings = std::move(settings),
                                               reliedOn = form->reliedOn()](const json::object& held) {
        // The record is looked up in the snapshot handed to the change, not in the one the dialog
        // was opened from, so the comparison sees edits made in between. A missing or non-object
        // record is passed as null.
        const json::value* stored = held.if_contains("bookingSettings");
        change_facts::requireUnchanged(stored && stored->is_object() ? &stored->get_object() : nullptr,
                                       reliedOn,
                                       QStringLiteral("Настройки онлайн-записи тем временем изменил другой "
                                                      "сотрудник: проверьте их и сохраните ещё раз"));
        return snapshot::withKey(held, "bookingSettings", settings);
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change),
                                                  QStringLiteral("Настройки онлайн-записи сохранены"));
    // Without this object there are no members left to update, and without the form nothing to
    // show again, so only the outcome is returned.
    if (!self || !form)
        co_return saved;
    if (saved) {
        // A settings form opened while the save ran is a different one and stays open.
        if (form == m_settingsForm)
            discardSettings();
        co_return saved;
    }
    // Back with what was typed. When someone else saved the settings meanwhile, the dialog comes back
    // over their record, so that saving again keeps what they changed and what was typed here.
    if (session && session->board() && session->board()->workspace().snapshot())
        if (const json::value* stored =
                session->board()->workspace().snapshot()->if_contains("bookingSettings");
            stored && stored->is_object() && stored->get_object() != form->reliedOn() &&
            form == m_settingsForm) {
            // The copy gets default storage of its own instead of the snapshot's memory resource.
            // The old form is still read by rebasedOn() and carry(), so it is released only after
            // both.
            m_settingsForm = form->rebasedOn(json::object(stored->get_object(), json::storage_ptr()), this);
            m_dialogSave.carry(form, m_settingsForm);
            form->deleteLater();
            Q_EMIT formsChanged();
        }
    Q_EMIT settingsDialogRequested();
    co_return saved;
}

} // namespace veldorn
