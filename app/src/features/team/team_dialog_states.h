#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>
#include <veldorn/domain/json.h>
#include <veldorn/domain/team.h>

namespace veldorn {

// The role drop-down of the team dialogs: the four offered roles by their labels, and a stored role
// outside them as one more entry labelled with its code, so it is sent back unchanged unless the user
// picks another.
class RoleChoice {
public:
    explicit RoleChoice(const std::optional<std::string>& stored);
    [[nodiscard]] QStringList labels() const;
    [[nodiscard]] int index() const { return m_index; }
    void setIndex(int index);
    [[nodiscard]] QString code() const;

private:
    QStringList m_codes;
    int m_index = 1;
};

// "Пригласить сотрудника": an e-mail and a role, which starts as the manager.
class TeamInviteDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TeamOperations")
    Q_PROPERTY(QString email MEMBER m_email NOTIFY changed)
    Q_PROPERTY(QStringList roleLabels READ roleLabels CONSTANT)
    Q_PROPERTY(int roleIndex READ roleIndex WRITE setRoleIndex NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)

public:
    explicit TeamInviteDialogState(QObject* parent = nullptr);
    [[nodiscard]] QStringList roleLabels() const { return m_role.labels(); }
    [[nodiscard]] int roleIndex() const { return m_role.index(); }
    void setRoleIndex(int index);
    [[nodiscard]] QString emailError() const { return m_emailError; }
    void setEmail(const QString& email);

    Q_INVOKABLE bool validate();
    [[nodiscard]] QString trimmedEmail() const { return m_email.trimmed(); }
    [[nodiscard]] QString role() const { return m_role.code(); }

Q_SIGNALS:
    void changed();
    void validationChanged();

private:
    QString m_email;
    RoleChoice m_role;
    QString m_emailError;
};

// "Сотрудник": name, e-mail and phone, and only when the access may be changed, the role and the
// access switch. Changing one's own address asks for the current password as well.
class TeamMemberDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TeamOperations")
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY changed)
    Q_PROPERTY(bool canChangeAccess READ canChangeAccess CONSTANT)
    Q_PROPERTY(QStringList roleLabels READ roleLabels CONSTANT)
    Q_PROPERTY(int roleIndex READ roleIndex WRITE setRoleIndex NOTIFY changed)
    Q_PROPERTY(bool active MEMBER m_active NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)
    Q_PROPERTY(bool emailChanging READ emailChanging NOTIFY changed)
    Q_PROPERTY(bool passwordNeeded READ passwordNeeded NOTIFY changed)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)

public:
    // `isOwnRow`: the member is the signed-in user.
    TeamMemberDialogState(const TeamMember& member, bool canChangeAccess, bool isOwnRow = false,
                          QObject* parent = nullptr);
    [[nodiscard]] bool canChangeAccess() const { return m_canChangeAccess; }
    [[nodiscard]] QStringList roleLabels() const { return m_role.labels(); }
    [[nodiscard]] int roleIndex() const { return m_role.index(); }
    void setRoleIndex(int index);
    [[nodiscard]] QString nameError() const { return m_errors[0]; }
    [[nodiscard]] QString emailError() const { return m_errors[1]; }
    [[nodiscard]] QString passwordError() const { return m_errors[2]; }
    // True when the address differs from the stored one: it then waits for the link sent to it.
    [[nodiscard]] bool emailChanging() const;
    // True when the user is changing their own address: the server takes it only with the password.
    [[nodiscard]] bool passwordNeeded() const;
    void setTexts(const QString& name, const QString& email, const QString& phone);
    void setActive(bool active) { m_active = active; }
    void setPassword(const QString& password);

    Q_INVOKABLE bool validate();
    // {"name", "email", "phone"} trimmed, then "role" and "active" only when the access may be changed,
    // and "password" (as typed) only when it is needed.
    [[nodiscard]] json::object changes() const;

Q_SIGNALS:
    void changed();
    void validationChanged();

private:
    QString m_name, m_email, m_phone;
    QString m_storedEmail, m_password;
    bool m_canChangeAccess;
    bool m_isOwnRow;
    RoleChoice m_role;
    bool m_active;
    QString m_errors[3];
};

// "Новый филиал" or "Филиал": the branch's four texts, and the active switch only when editing.
class LocationDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TeamOperations")
    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString address MEMBER m_address NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY changed)
    Q_PROPERTY(QString workHours MEMBER m_workHours NOTIFY changed)
    Q_PROPERTY(bool active MEMBER m_active NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)

public:
    // No branch: a new one.
    explicit LocationDialogState(const TeamBranch* branch, QObject* parent = nullptr);
    [[nodiscard]] bool isNew() const { return m_isNew; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString confirmText() const;
    [[nodiscard]] QString nameError() const { return m_nameError; }
    void setTexts(const QString& name, const QString& address, const QString& phone,
                  const QString& workHours);
    void setActive(bool active) { m_active = active; }

    Q_INVOKABLE bool validate();
    // {"name", "address", "phone", "workHours"} trimmed, and "active" only when editing.
    [[nodiscard]] json::object changes() const;

Q_SIGNALS:
    void changed();
    void validationChanged();

private:
    bool m_isNew;
    QString m_name, m_address, m_phone, m_workHours;
    bool m_active;
    QString m_nameError;
};

} // namespace veldorn
