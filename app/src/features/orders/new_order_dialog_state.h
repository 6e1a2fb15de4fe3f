#pragma once

#include "order_form_state.h"

#include <QQmlEngine>
#include <functional>
#include <optional>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/json.h>

namespace veldorn {

// The new-order dialog: six typed texts, their validation and the complete order record they make.
// The board keeps the object until the save succeeds, so a failed save can show the same texts again.
class NewOrderDialogState : public OrderFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by OrdersBoardState")
    Q_PROPERTY(int number READ number CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    NewOrderDialogState(std::int64_t number, QString manager, QString location, QObject* parent = nullptr);

    [[nodiscard]] int number() const { return static_cast<int>(m_number); }
    [[nodiscard]] std::int64_t orderNumber() const { return m_number; }
    [[nodiscard]] QString title() const;

    // Checks every field; each failing one gets its message. True when all pass.
    Q_INVOKABLE bool validate();
    // The order record as saved; `now` gives both the time stamps and the identifier stamp.
    // Call only after validate() returned true.
    [[nodiscard]] json::object buildRecord(DateTime now) const;
    // The same under any number, to be built later on any thread: the typed values are copied now.
    [[nodiscard]] std::function<json::object(std::int64_t number)> recordMaker(DateTime now) const;
    // The time of the first press of save, `now` at that press and the same at every press after it:
    // the order made from it keeps its identifier, so a save pressed again after a lost answer makes
    // the order the workspace may already hold, rather than a second one.
    [[nodiscard]] DateTime saveTime(DateTime now);

private:
    std::int64_t m_number;
    std::optional<DateTime> m_saveTime;
    QString m_manager, m_location;
};

} // namespace veldorn
