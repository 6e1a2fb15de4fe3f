#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace veldorn {

// "Статус онлайн-записи": the four statuses by their labels, starting at the current one. A current
// status outside them is one more entry labelled with its code, so it can be kept.
class AppointmentStatusDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BookingOperations")
    Q_PROPERTY(QStringList statusLabels READ statusLabels CONSTANT)
    Q_PROPERTY(int statusIndex READ statusIndex WRITE setStatusIndex NOTIFY changed)

public:
    explicit AppointmentStatusDialogState(const QString& current, QObject* parent = nullptr);
    [[nodiscard]] QStringList statusLabels() const;
    [[nodiscard]] int statusIndex() const { return m_index; }
    void setStatusIndex(int index);
    [[nodiscard]] QString current() const { return m_current; }
    [[nodiscard]] QString chosen() const { return m_codes.at(m_index); }

Q_SIGNALS:
    void changed();

private:
    QString m_current;
    QStringList m_codes;
    int m_index = 0;
};

} // namespace veldorn
