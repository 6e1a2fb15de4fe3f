#pragma once

#include "order_board.h"
#include "order_picker_model.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>
#include <optional>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/json.h>

namespace veldorn {

// The new-payment dialog: direction, amount, cashbox (by name), method, basis and the order it is tied
// to, chosen in a searchable picker over the whole order book.
class PaymentEditorDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by CashSectionState")
    Q_PROPERTY(QStringList directionLabels READ directionLabels CONSTANT)
    Q_PROPERTY(QStringList methodLabels READ methodLabels CONSTANT)
    Q_PROPERTY(QStringList cashboxes READ cashboxes CONSTANT)
    Q_PROPERTY(QStringList cashboxLabels READ cashboxLabels CONSTANT)
    Q_PROPERTY(int directionIndex MEMBER m_directionIndex NOTIFY choicesChanged)
    Q_PROPERTY(int methodIndex MEMBER m_methodIndex NOTIFY choicesChanged)
    Q_PROPERTY(int cashboxIndex MEMBER m_cashboxIndex NOTIFY choicesChanged)
    Q_PROPERTY(QString amount MEMBER m_amount NOTIFY textsChanged)
    Q_PROPERTY(QString basis MEMBER m_basis NOTIFY textsChanged)
    Q_PROPERTY(QString orderLabel READ orderLabel NOTIFY choicesChanged)
    Q_PROPERTY(veldorn::OrderPickerModel* orders READ orders CONSTANT)
    Q_PROPERTY(QString amountError READ amountError NOTIFY validationChanged)
    Q_PROPERTY(QString basisError READ basisError NOTIFY validationChanged)

public:
    // `cashboxes`: the names offered, in list order (never empty); `board`: the orders to choose from.
    PaymentEditorDialogState(QStringList cashboxes, std::shared_ptr<const OrderBoard> board, QString employee,
                             QObject* parent = nullptr);

    [[nodiscard]] QStringList directionLabels() const;
    [[nodiscard]] QStringList methodLabels() const;
    [[nodiscard]] QStringList cashboxes() const { return m_cashboxes; }
    // The names as the list shows them, one line each (shownLine); the payment keeps the whole name.
    [[nodiscard]] QStringList cashboxLabels() const;
    [[nodiscard]] QString cashbox() const;
    [[nodiscard]] QString orderLabel() const;
    [[nodiscard]] std::optional<std::int64_t> orderNumber() const { return m_orderNumber; }
    [[nodiscard]] OrderPickerModel* orders() { return &m_orders; }
    [[nodiscard]] QString amountError() const { return m_amountError; }
    [[nodiscard]] QString basisError() const { return m_basisError; }

    void setTexts(const QString& amount, const QString& basis);
    // Ties the payment to the order of the picker's `row` (row 0: to no order).
    Q_INVOKABLE void chooseOrder(int row);
    Q_INVOKABLE bool validate();
    // The payment as saved, at `now`. Call only after validate() returned true.
    [[nodiscard]] json::object buildPayment(DateTime now) const;

Q_SIGNALS:
    void choicesChanged();
    void textsChanged();
    void validationChanged();

private:
    QStringList m_cashboxes;
    QString m_employee;
    OrderPickerModel m_orders;
    int m_directionIndex = 0, m_methodIndex = 0, m_cashboxIndex = 0;
    QString m_amount, m_basis;
    std::optional<std::int64_t> m_orderNumber;
    QString m_orderLabel;
    QString m_amountError, m_basisError;
};

} // namespace veldorn
