#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/json.h>

namespace veldorn {

// The dialog that creates a cashbox: its name and opening balance. A name that an existing cashbox
// already has is refused, since payments find their cashbox by name.
class CashboxDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by CashSectionState")
    Q_PROPERTY(QString name MEMBER m_name NOTIFY textsChanged)
    Q_PROPERTY(QString opening MEMBER m_opening NOTIFY textsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)
    Q_PROPERTY(QString openingError READ openingError NOTIFY validationChanged)

public:
    // `taken`: the names of the cashboxes held when the dialog opens, trimmed.
    explicit CashboxDialogState(QStringList taken, QObject* parent = nullptr);

    [[nodiscard]] QString nameError() const { return m_nameError; }
    [[nodiscard]] QString openingError() const { return m_openingError; }
    void setTaken(QStringList taken) { m_taken = std::move(taken); }
    void setTexts(const QString& name, const QString& opening);

    Q_INVOKABLE bool validate();
    // The cashbox as saved. Call only after validate() returned true.
    [[nodiscard]] json::object buildCashbox(DateTime now) const;
    [[nodiscard]] QString trimmedName() const { return m_name.trimmed(); }

Q_SIGNALS:
    void textsChanged();
    void validationChanged();

private:
    QStringList m_taken;
    QString m_name, m_opening = QStringLiteral("0");
    QString m_nameError, m_openingError;
};

} // namespace veldorn
