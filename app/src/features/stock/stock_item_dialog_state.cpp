/*
 * Checks the texts typed for a new stock item and turns them into the JSON object to store.
 * validate() fills one error slot per checked field and then notifies the view. buildItem() parses
 * the same texts again with the same parsers, so its result is meaningful only for texts that have
 * just passed.
 */
#include "stock_item_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <algorithm>
#include <veldorn/domain/money.h>
#include <veldorn/domain/stock.h>

namespace veldorn {

namespace stockFieldRules {

QString integerError(const QString& text) {
    const auto value = stock::parseWholeNumber(text.toStdString());
    return value && *value >= 0 ? QString() : QStringLiteral("Целое число от 0");
}

QString moneyError(const QString& text) {
    // Tests whether a value was parsed, not the value itself, so a parsed zero passes.
    return parseRoubles(text.toStdString()) ? QString() : QStringLiteral("Укажите сумму от 0");
}

} // namespace stockFieldRules

StockItemDialogState::StockItemDialogState(QObject* parent) : QObject(parent) {}

// Keeps the order of kItemKinds, because buildItem() uses the chosen index on that same table.
QStringList StockItemDialogState::kindLabels() const {
    QStringList labels;
    for (const auto& kind : stock::kItemKinds)
        labels.append(toQString(kind.label));
    return labels;
}

bool StockItemDialogState::validate() {
    // The slot numbers are fixed by the header's error getters; moving one here shows its message
    // under another field.
    m_errors[0] = dialogRules::fieldError(m_name, 2);
    m_errors[1] = dialogRules::fieldError(m_category, 1);
    m_errors[2] = stockFieldRules::integerError(m_quantity);
    m_errors[3] = stockFieldRules::integerError(m_reorderPoint);
    m_errors[4] = stockFieldRules::moneyError(m_cost);
    m_errors[5] = stockFieldRules::moneyError(m_price);
    Q_EMIT validationChanged();
    for (const QString& error : m_errors)
        if (!error.isEmpty())
            return false;
    return true;
}

json::object StockItemDialogState::buildItem(DateTime now) const {
    const std::string stamp = std::to_string(now.micros);
    // The sku has no error slot, so it may be empty here.
    const std::string sku = m_sku.trimmed().toStdString(), name = m_name.trimmed().toStdString(),
                      category = m_category.trimmed().toStdString();
    stock::NewStockItemFields fields;
    fields.stamp = stamp;
    fields.sku = sku;
    fields.name = name;
    // kindIndex is written without a check, so it is clamped before indexing: -1 becomes 0 and 7
    // becomes 2.
    fields.kind = stock::kItemKinds[static_cast<std::size_t>(std::clamp(m_kindIndex, 0, 2))].key;
    fields.category = category;
    fields.quantity = stock::parseWholeNumber(m_quantity.toStdString()).value_or(0);
    fields.reorderPoint = stock::parseWholeNumber(m_reorderPoint.toStdString()).value_or(0);
    fields.costKopecks = parseRoubles(m_cost.toStdString()).value_or(0);
    fields.priceKopecks = parseRoubles(m_price.toStdString()).value_or(0);
    return stock::newStockItem(fields);
}

} // namespace veldorn
