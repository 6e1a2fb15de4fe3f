#include "dialog_field_rules.h"

#include <veldorn/domain/money.h>

namespace veldorn::dialogRules {

std::optional<std::int64_t> amountKopecks(const QString& text) {
    return parseRoubles(text.toStdString());
}

QString fieldError(const QString& text, int minimumLength, bool validateAmount) {
    if (text.trimmed().size() < minimumLength)
        return QStringLiteral("Обязательное поле");
    if (validateAmount && !amountKopecks(text))
        return QStringLiteral("Укажите корректную сумму");
    return {};
}

QString optionalAmountError(const QString& text) {
    if (text.trimmed().isEmpty() || amountKopecks(text))
        return {};
    return QStringLiteral("Укажите корректную сумму");
}

QString amountFieldText(std::int64_t kopecks) {
    const bool negative = kopecks < 0;
    const auto magnitude =
        negative ? -static_cast<unsigned long long>(kopecks) : static_cast<unsigned long long>(kopecks);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace veldorn::dialogRules
