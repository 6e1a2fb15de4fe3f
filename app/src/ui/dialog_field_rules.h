#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The validation rules of the order dialogs' fields, shared with the dialogs of the other sections.
namespace veldorn::dialogRules {

// Kopecks of a typed amount: trimmed, "," read as ".", a finite decimal number >= 0. None otherwise.
[[nodiscard]] std::optional<std::int64_t> amountKopecks(const QString& text);

// The labelled dialog field: trimmed text shorter than minimumLength gives "Обязательное поле"; then,
// with validateAmount, a text that is not a valid amount gives "Укажите корректную сумму".
// Empty when the text is accepted.
[[nodiscard]] QString fieldError(const QString& text, int minimumLength, bool validateAmount = false);

// An amount that may be left blank (the new order's agreed amount).
[[nodiscard]] QString optionalAmountError(const QString& text);

// Kopecks as the editor's amount field shows them: two decimals, "." and no grouping (150000 → 1500.00).
[[nodiscard]] QString amountFieldText(std::int64_t kopecks);

} // namespace veldorn::dialogRules
