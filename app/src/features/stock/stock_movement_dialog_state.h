#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <cstdint>
#include <veldorn/domain/json.h>
#include <veldorn/domain/stock.h>

namespace veldorn {

// The dialog that records a movement of one catalogue item: the kind, the amount checked against the
// item's quantity and reserve, a receipt's optional new cost and the reason. Made only for an item
// whose amounts are numbers.
class StockMovementDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by StockSectionState")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString stockLine READ stockLine CONSTANT)
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY kindChanged)
    Q_PROPERTY(QString amountLabel READ amountLabel NOTIFY kindChanged)
    Q_PROPERTY(bool takesCost READ takesCost NOTIFY kindChanged)
    Q_PROPERTY(QString amount MEMBER m_amount NOTIFY textsChanged)
    Q_PROPERTY(QString cost MEMBER m_cost NOTIFY textsChanged)
    Q_PROPERTY(QString reason MEMBER m_reason NOTIFY textsChanged)
    Q_PROPERTY(QString amountError READ amountError NOTIFY validationChanged)
    Q_PROPERTY(QString costError READ costError NOTIFY validationChanged)
    Q_PROPERTY(QString reasonError READ reasonError NOTIFY validationChanged)

public:
    explicit StockMovementDialogState(json::object item, QObject* parent = nullptr);

    [[nodiscard]] const json::object& item() const { return m_item; }
    // The dialog on a newer version of its item (someone else moved it meanwhile), with what was typed.
    [[nodiscard]] StockMovementDialogState* rebasedOn(json::object newer, QObject* parent) const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString stockLine() const;
    [[nodiscard]] QStringList kindLabels() const;
    [[nodiscard]] int kindIndex() const { return m_kindIndex; }
    // Another kind validates the form again at once: the amount's bounds change with it.
    void setKindIndex(int index);
    [[nodiscard]] QString kind() const;
    [[nodiscard]] QString amountLabel() const;
    [[nodiscard]] bool takesCost() const { return kind() == QLatin1String("receipt"); }
    [[nodiscard]] QString amountError() const { return m_amountError; }
    [[nodiscard]] QString costError() const { return m_costError; }
    [[nodiscard]] QString reasonError() const { return m_reasonError; }
    // The item's quantity and reserve as whole numbers (a fraction cut toward zero).
    [[nodiscard]] std::int64_t quantity() const { return m_quantity; }
    [[nodiscard]] std::int64_t reserved() const { return m_reserved; }

    void setTexts(const QString& amount, const QString& cost, const QString& reason);
    Q_INVOKABLE bool validate();
    // The movement as typed. Call only after validate() returned true.
    [[nodiscard]] stock::StockChange change() const;

Q_SIGNALS:
    void kindChanged();
    void textsChanged();
    void validationChanged();

private:
    json::object m_item;
    std::int64_t m_quantity = 0, m_reserved = 0;
    int m_kindIndex = 0;
    QString m_amount = QStringLiteral("1"), m_cost, m_reason;
    QString m_amountError, m_costError, m_reasonError;
};

} // namespace veldorn
