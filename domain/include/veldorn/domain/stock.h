#pragma once

#include "veldorn/domain/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The stock catalogue ("catalog") and its journal of movements ("stockMovements") in the snapshot
// document: the rules of a movement, the rows the section shows, and the changes it saves.
namespace veldorn::stock {

struct KindInfo {
    std::string_view key;
    std::string_view label;
};

// Item kinds in the order of the add dialog's list.
inline constexpr std::array<KindInfo, 3> kItemKinds{{
    {"part", "Запчасть"},
    {"product", "Товар"},
    {"consumable", "Расходник"},
}};

// Movement kinds in the order of the movement dialog's list.
inline constexpr std::array<KindInfo, 5> kMovementKinds{{
    {"receipt", "Приход"},
    {"writeoff", "Списание"},
    {"reserve", "Резерв"},
    {"release", "Снять резерв"},
    {"inventory", "Инвентаризация"},
}};

// The amount field's label: the counted quantity for an inventory, a quantity otherwise.
[[nodiscard]] std::string_view amountLabel(std::string_view kind);

// A stored number as a whole number, a fraction cut toward zero; none for anything else and for a
// number beyond 64 bits.
[[nodiscard]] std::optional<std::int64_t> wholeNumber(const json::value& value);
// Typed digits (an optional sign, no fraction, no blanks around after trimming) as a 64-bit integer;
// none for anything else, including a number that does not fit.
[[nodiscard]] std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// Quantity at or below the reorder point, both numbers; reserved units play no part.
[[nodiscard]] bool stockIsLow(const json::value& item);

// The item's quantity, reserved quantity and cost all read as whole numbers: only such an item can
// be moved (a movement reads all three), so only its row can be tapped.
[[nodiscard]] bool stockIsMovable(const json::value& item);

struct StockRowTexts {
    std::string title;
    std::string subtitle;
};
// The section row of one catalogue entry; an entry that is not an object reads as an empty one.
[[nodiscard]] StockRowTexts stockRow(const json::value& item);

// The movement dialog's result.
struct StockChange {
    std::string kind;
    std::int64_t amount = 0;
    std::string reason;
    std::optional<std::int64_t> unitCostKopecks; // a receipt's new cost price, when one was typed
};

// The refusal of a movement the stored item cannot take.
class StockOperationError : public std::runtime_error {
public:
    StockOperationError() : std::runtime_error("Недопустимое складское движение") {}
};

// The amount field of the movement dialog for `kind` over an item with `quantity` and `reserved`:
// the message of the first rule it breaks, empty when it passes.
[[nodiscard]] std::string validateAmount(std::string_view kind, std::string_view text, std::int64_t quantity,
                                         std::int64_t reserved);

struct StockOperationResult {
    json::object item;     // the item after the movement, every other key kept in its place
    json::object movement; // the journal record
};

// The movement `change` applied to `item` by `employee` at `occurredAt`, the record's identifier made
// from `stamp`. Raises StockOperationError when the item cannot take it (the amounts after it would be
// negative, the reserve above the quantity, a number would not fit, the item is not movable).
[[nodiscard]] StockOperationResult applyStockOperation(std::string_view employee, const json::object& item,
                                                       std::string_view occurredAt, const StockChange& change,
                                                       std::string_view stamp);

// What the add dialog took.
struct NewStockItemFields {
    std::string_view stamp;
    std::string_view sku;
    std::string_view name;
    std::string_view kind;
    std::string_view category;
    std::int64_t quantity = 0;
    std::int64_t reorderPoint = 0;
    std::int64_t costKopecks = 0;
    std::int64_t priceKopecks = 0;
};
[[nodiscard]] json::object newStockItem(const NewStockItemFields& fields);

// The document with `item` first in the catalogue.
[[nodiscard]] json::object addStockItem(const json::object& document, json::object item);
// The document after moving `item` (as its row showed it): every catalogue object with its "id"
// replaced by the moved item, the movement first in the journal. Raises StockOperationError as
// applyStockOperation does.
[[nodiscard]] json::object changeStockItem(const json::object& document, const json::object& item,
                                           const StockChange& change, std::string_view employee,
                                           std::string_view occurredAt, std::string_view stamp);

} // namespace veldorn::stock
