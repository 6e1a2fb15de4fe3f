#pragma once

#include "order_form_state.h"

#include <QQmlEngine>
#include <functional>
#include <veldorn/domain/order.h>

namespace veldorn {

// The order editor: the order's texts and status as the user changes them, their validation and the
// changed record (a copy of the stored one, so keys the editor does not know survive).
class OrderEditorDialogState : public OrderFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by OrdersBoardState")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool readOnly READ isReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(int statusIndex READ statusIndex WRITE setStatusIndex NOTIFY statusChanged)
    Q_PROPERTY(bool amountFromItems READ amountFromItems CONSTANT)
    Q_PROPERTY(QString amountNote READ amountNote CONSTANT)

public:
    OrderEditorDialogState(Order order, bool readOnly, QObject* parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    // An open editor whose workspace turned read-only (a refresh ended) stays so: nothing can be saved.
    void makeReadOnly();
    [[nodiscard]] const Order& order() const { return m_order; }
    // The editor on a newer version of its order (someone else saved it meanwhile): what the user
    // changed here stays as typed, every other field shows the newer order.
    [[nodiscard]] OrderEditorDialogState* rebasedOn(Order newer, QObject* parent) const;
    // Position in the status list, or -1 for a status outside it.
    [[nodiscard]] int statusIndex() const;
    void setStatusIndex(int index);
    [[nodiscard]] QString status() const { return m_status; }
    // An order with items has their total as its amount: the field only shows it, and the stored
    // "agreedAmountKopecks" is saved back unchanged.
    [[nodiscard]] bool amountFromItems() const { return m_order.hasItems; }
    // What the amount field says under itself; empty when the amount is the user's to change.
    [[nodiscard]] QString amountNote() const;

    Q_INVOKABLE bool validate();
    // The stored record with the edited keys set and "updatedAt" = now. Call after validate().
    [[nodiscard]] json::object buildRecord(DateTime now) const;
    // The same, to be built later on any thread: the edited values are copied now. Reading the stored
    // record may first need the whole document read from its text, which the UI thread must not wait
    // for in a large workspace.
    [[nodiscard]] std::function<json::object()> recordBuilder(DateTime now) const;

Q_SIGNALS:
    void statusChanged();
    void readOnlyChanged();

private:
    Order m_order;
    bool m_readOnly;
    QString m_status;
};

} // namespace veldorn
