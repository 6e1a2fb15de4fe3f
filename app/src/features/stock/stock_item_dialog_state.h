#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/json.h>

namespace veldorn {

// The dialog that adds a catalogue item: its typed texts and kind, their validation and the item they
// make. The section keeps it until the save succeeds, so a failed save shows the same texts again.
class StockItemDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by StockSectionState")
    Q_PROPERTY(QString name MEMBER m_name NOTIFY textsChanged)
    Q_PROPERTY(QString category MEMBER m_category NOTIFY textsChanged)
    Q_PROPERTY(int kindIndex MEMBER m_kindIndex NOTIFY textsChanged)
    Q_PROPERTY(QString sku MEMBER m_sku NOTIFY textsChanged)
    Q_PROPERTY(QString quantity MEMBER m_quantity NOTIFY textsChanged)
    Q_PROPERTY(QString reorderPoint MEMBER m_reorderPoint NOTIFY textsChanged)
    Q_PROPERTY(QString cost MEMBER m_cost NOTIFY textsChanged)
    Q_PROPERTY(QString price MEMBER m_price NOTIFY textsChanged)
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)
    Q_PROPERTY(QString categoryError READ categoryError NOTIFY validationChanged)
    Q_PROPERTY(QString quantityError READ quantityError NOTIFY validationChanged)
    Q_PROPERTY(QString reorderPointError READ reorderPointError NOTIFY validationChanged)
    Q_PROPERTY(QString costError READ costError NOTIFY validationChanged)
    Q_PROPERTY(QString priceError READ priceError NOTIFY validationChanged)

public:
    explicit StockItemDialogState(QObject* parent = nullptr);

    [[nodiscard]] QStringList kindLabels() const;
    [[nodiscard]] QString nameError() const { return m_errors[0]; }
    [[nodiscard]] QString categoryError() const { return m_errors[1]; }
    [[nodiscard]] QString quantityError() const { return m_errors[2]; }
    [[nodiscard]] QString reorderPointError() const { return m_errors[3]; }
    [[nodiscard]] QString costError() const { return m_errors[4]; }
    [[nodiscard]] QString priceError() const { return m_errors[5]; }

    // Checks every field; each failing one gets its message. True when all pass.
    Q_INVOKABLE bool validate();
    // The item as saved, its identifier stamped with `now`. Call only after validate() returned true.
    [[nodiscard]] json::object buildItem(DateTime now) const;

Q_SIGNALS:
    void textsChanged();
    void validationChanged();

private:
    QString m_name, m_category = QStringLiteral("Запчасти"), m_sku;
    int m_kindIndex = 0;
    QString m_quantity = QStringLiteral("0"), m_reorderPoint = QStringLiteral("0");
    QString m_cost = QStringLiteral("0"), m_price = QStringLiteral("0");
    QString m_errors[6];
};

namespace stockFieldRules {
// A whole number from 0 that fits 64 bits, else "Целое число от 0".
[[nodiscard]] QString integerError(const QString& text);
// An amount in roubles from 0 whose kopecks fit 64 bits, else "Укажите сумму от 0".
[[nodiscard]] QString moneyError(const QString& text);
} // namespace stockFieldRules

} // namespace veldorn
