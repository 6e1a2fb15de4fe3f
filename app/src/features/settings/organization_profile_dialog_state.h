#pragma once

#include <QObject>
#include <QQmlEngine>
#include <veldorn/domain/json.h>
#include <veldorn/domain/organization_profile.h>

namespace veldorn {

// The profile dialog: the organisation's five texts as the user changes them, the name's rule and the
// record they make. It starts from the stored record, each blank text from its fallback.
class OrganizationProfileDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by SettingsState")
    Q_PROPERTY(QString name MEMBER m_name NOTIFY textsChanged)
    Q_PROPERTY(QString tagline MEMBER m_tagline NOTIFY textsChanged)
    Q_PROPERTY(QString address MEMBER m_address NOTIFY textsChanged)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY textsChanged)
    Q_PROPERTY(QString workHours MEMBER m_workHours NOTIFY textsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)

public:
    // `profile` is the stored record (an empty object when there is none); `fallbackName` the name the
    // workspace shows.
    OrganizationProfileDialogState(const json::object& profile, const QString& fallbackName,
                                   QObject* parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString tagline() const { return m_tagline; }
    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] QString phone() const { return m_phone; }
    [[nodiscard]] QString workHours() const { return m_workHours; }
    [[nodiscard]] QString nameError() const { return m_nameError; }

    // The name must keep two characters after trimming, else "Обязательное поле". True when it does.
    Q_INVOKABLE bool validate();
    // The five texts as saved (trimmed when made into the record).
    [[nodiscard]] organization::Profile profile() const;
    // The stored record the dialog opened on: a save relies on it being unchanged.
    [[nodiscard]] const json::object& opened() const { return m_opened; }
    // The dialog on a newer stored record (someone else saved it meanwhile): the texts the user changed
    // stay as typed, the others show the newer record.
    [[nodiscard]] OrganizationProfileDialogState*
    rebasedOn(const json::object& newer, const QString& fallbackName, QObject* parent) const;

Q_SIGNALS:
    void textsChanged();
    void validationChanged();

private:
    json::object m_opened;
    QString m_fallbackName;
    QString m_name, m_tagline, m_address, m_phone, m_workHours, m_nameError;
};

} // namespace veldorn
