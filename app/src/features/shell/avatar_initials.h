#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace veldorn {

namespace shell {
// Up to two initials in upper case from the first two words of `name`; "П" when there are none.
[[nodiscard]] QString avatarInitials(const QString& name);
} // namespace shell

// The avatar's initials for QML.
class AvatarInitials : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString of(const QString& name) const { return shell::avatarInitials(name); }
};

} // namespace veldorn
