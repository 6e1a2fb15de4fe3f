#include "veldorn/domain/stock.h"

#include <gtest/gtest.h>

using namespace veldorn;
using namespace veldorn::stock;

namespace {

json::object item(std::int64_t quantity, std::int64_t reserved, std::int64_t cost = 1000) {
    return parseJson(R"({"id":"catalog-1","sku":"A1","name":"Дисплей","quantity":)" +
                     std::to_string(quantity) + R"(,"reserved":)" + std::to_string(reserved) +
                     R"(,"costKopecks":)" + std::to_string(cost) + R"(,"custom":{"x":1}})")
        .as_object();
}

} // namespace

TEST(Stock, LowStockComparesQuantityWithReorderPointOnly) {
    struct Case {
        const char* item;
        bool low;
    };
    const Case cases[] = {
        {R"({"quantity":3,"reorderPoint":3,"reserved":3})", true},
        {R"({"quantity":4,"reorderPoint":3,"reserved":4})", false},
        {R"({"quantity":2.5,"reorderPoint":3})", true},
        {R"({"quantity":"1","reorderPoint":3})", false},
        {R"({"quantity":1})", false},
        {R"([1])", false},
        {R"({"quantity":9223372036854775807,"reorderPoint":9223372036854775806})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockIsLow(parseJson(c.item)), c.low) << c.item;
}

TEST(Stock, RowTextsAndWhetherTheItemCanBeMoved) {
    struct Case {
        const char* item;
        const char* title;
        const char* subtitle;
        bool movable;
    };
    const Case cases[] = {
        {R"({"name":" Дисплей ","quantity":10,"reserved":7,"costKopecks":0})", "Дисплей",
         "Остаток: 10 · резерв: 7", true},
        {R"({"name":"","quantity":3.0,"reserved":"x","costKopecks":5})", "Складская позиция",
         "Остаток: 3 · резерв: 0", false},
        {R"({"name":"Клей","quantity":2.5,"reserved":0,"costKopecks":1})", "Клей", "Остаток: 2.5 · резерв: 0",
         true},
        {R"({"name":"Клей","reserved":1,"costKopecks":1})", "Клей", "Остаток не указан", false},
        {R"({"quantity":1,"reserved":0})", "Складская позиция", "Остаток: 1 · резерв: 0", false},
        {R"({"quantity":1e300,"reserved":0,"costKopecks":1})", "Складская позиция",
         "Остаток: 1e+300 · резерв: 0", false},
        {R"("текст")", "Складская позиция", "Остаток не указан", false},
    };
    for (const Case& c : cases) {
        const json::value entry = parseJson(c.item);
        const StockRowTexts row = stockRow(entry);
        EXPECT_EQ(row.title, c.title) << c.item;
        EXPECT_EQ(row.subtitle, c.subtitle) << c.item;
        EXPECT_EQ(stockIsMovable(entry), c.movable) << c.item;
    }
}

TEST(Stock, ValidateAmountGivesTheFirstBrokenRule) {
    struct Case {
        const char* kind;
        const char* text;
        std::int64_t quantity, reserved;
        std::string message;
    };
    const Case cases[] = {
        {"receipt", "-1", 10, 7, "Введите целое число от 0"},
        {"receipt", "1.5", 10, 7, "Введите целое число от 0"},
        {"receipt", "", 10, 7, "Введите целое число от 0"},
        {"receipt", "9223372036854775808", 10, 7, "Введите целое число от 0"},
        {"receipt", " 3 ", 10, 7, ""},
        {"receipt", "0", 10, 7, "Количество должно быть больше нуля"},
        {"writeoff", "0", 10, 7, "Количество должно быть больше нуля"},
        {"reserve", "0", 10, 7, "Количество должно быть больше нуля"},
        {"release", "0", 10, 7, "Количество должно быть больше нуля"},
        {"writeoff", "5", 10, 7, "Доступно для списания: 3"},
        {"writeoff", "3", 10, 7, ""},
        {"reserve", "4", 10, 7, "Доступно для резерва: 3"},
        {"release", "8", 10, 7, "В резерве только 7"},
        {"release", "7", 10, 7, ""},
        {"inventory", "5", 10, 7, "Остаток не может быть меньше резерва: 7"},
        {"inventory", "10", 10, 7, "Фактический остаток не изменился"},
        {"inventory", "12", 10, 7, ""},
        {"inventory", "0", 3, 0, ""},
        {"inventory", "0", 0, 0, "Фактический остаток не изменился"},
        // Stored data that breaks the rules: the free quantity does not wrap.
        {"writeoff", "1", INT64_MIN, INT64_MAX, "Доступно для списания: -18446744073709551615"},
        {"reserve", "9223372036854775807", INT64_MAX, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateAmount(c.kind, c.text, c.quantity, c.reserved), c.message)
            << c.kind << " " << c.text;
}

TEST(Stock, EachKindMovesQuantityOrReserveAndRecordsTheCostAfter) {
    struct Case {
        const char* kind;
        std::int64_t amount;
        std::optional<std::int64_t> newCost;
        std::int64_t quantityAfter, reservedAfter, quantityDelta, reservedDelta, costAfter;
    };
    const Case cases[] = {
        {"receipt", 2, 15050, 12, 7, 2, 0, 15050},          {"receipt", 2, std::nullopt, 12, 7, 2, 0, 1000},
        {"writeoff", 3, 15050, 7, 7, -3, 0, 1000}, // only a receipt takes a new cost
        {"reserve", 3, std::nullopt, 10, 10, 0, 3, 1000},   {"release", 7, std::nullopt, 10, 0, 0, -7, 1000},
        {"inventory", 12, std::nullopt, 12, 7, 2, 0, 1000},
    };
    for (const Case& c : cases) {
        const StockOperationResult result =
            applyStockOperation("Анна", item(10, 7), "2025-03-05T09:41:07.123456Z",
                                {c.kind, c.amount, "Поставка", c.newCost}, "42");
        EXPECT_EQ(result.item.at("quantity"), c.quantityAfter) << c.kind;
        EXPECT_EQ(result.item.at("reserved"), c.reservedAfter) << c.kind;
        EXPECT_EQ(result.item.at("costKopecks"), c.costAfter) << c.kind;
        EXPECT_EQ(result.item.at("custom"), (json::object{{"x", 1}})) << c.kind;
        const json::object& m = result.movement;
        EXPECT_EQ(m.at("quantityDelta"), c.quantityDelta) << c.kind;
        EXPECT_EQ(m.at("reservedDelta"), c.reservedDelta) << c.kind;
        EXPECT_EQ(m.at("quantityAfter"), c.quantityAfter) << c.kind;
        EXPECT_EQ(m.at("reservedAfter"), c.reservedAfter) << c.kind;
        EXPECT_EQ(m.at("unitCostKopecks"), c.costAfter) << c.kind;
    }
    const StockOperationResult receipt = applyStockOperation(
        "Анна", item(10, 7), "2025-03-05T09:41:07.123456Z", {"receipt", 2, "Поставка"}, "42");
    EXPECT_EQ(
        serializeJson(receipt.movement),
        R"({"id":"movement-42","itemId":"catalog-1","itemName":"Дисплей",)"
        R"("occurredAt":"2025-03-05T09:41:07.123456Z","kind":"receipt","quantityDelta":2,"reservedDelta":0,)"
        R"("quantityAfter":12,"reservedAfter":7,"unitCostKopecks":1000,"reason":"Поставка","employee":"Анна"})");
    // Keys keep their places in the moved item.
    EXPECT_EQ(serializeJson(receipt.item), R"({"id":"catalog-1","sku":"A1","name":"Дисплей","quantity":12,)"
                                           R"("reserved":7,"costKopecks":1000,"custom":{"x":1}})");
}

TEST(Stock, MovementsTheStoredItemCannotTakeAreRefused) {
    struct Case {
        json::object item;
        const char* kind;
        std::int64_t amount;
    };
    const Case cases[] = {
        {item(5, 7), "receipt", 1}, // stored reserve above the quantity
        {item(10, 7), "writeoff", 4},
        {item(10, 7), "release", 8},
        {item(10, 7), "inventory", 6},
        {item(INT64_MAX, 0), "receipt", 1}, // would leave 64 bits
        {item(1, 0), "writeoff", INT64_MAX},
        {item(10, 7), "transfer", 1},
        {parseJson(R"({"quantity":"10","reserved":0,"costKopecks":1})").as_object(), "receipt", 1},
    };
    for (const Case& c : cases) {
        EXPECT_THROW((void)applyStockOperation("Анна", c.item, "t", {c.kind, c.amount, "x"}, "1"),
                     StockOperationError)
            << c.kind << " " << c.amount;
    }
    try {
        (void)applyStockOperation("Анна", item(5, 7), "t", {"receipt", 1, "x"}, "1");
    } catch (const StockOperationError& refusal) {
        EXPECT_STREQ(refusal.what(), "Недопустимое складское движение");
    }
}

TEST(Stock, NewItemAndMovementGoFirstAndTheMovedItemKeepsItsPlace) {
    const json::object held =
        parseJson(R"({"orders":[],"catalog":[{"id":"catalog-0","quantity":1},"x",)"
                  R"({"id":"catalog-1","name":"Дисплей","quantity":10,"reserved":7,"costKopecks":1000}],)"
                  R"("stockMovements":[{"id":"movement-0"}],"other":1})")
            .as_object();
    const json::object before = held;

    NewStockItemFields fields;
    fields.stamp = "9";
    fields.name = "Клей";
    fields.kind = "consumable";
    fields.category = "Расходники";
    fields.quantity = 4;
    fields.reorderPoint = 2;
    fields.costKopecks = 1;
    fields.priceKopecks = 100;
    const json::object added = addStockItem(held, newStockItem(fields));
    EXPECT_EQ(
        serializeJson(added.at("catalog").as_array()[0]),
        R"({"id":"catalog-9","sku":"","barcode":"","name":"Клей","kind":"consumable","category":"Расходники",)"
        R"("unit":"шт.","location":"Основной склад","supplier":"","quantity":4,"reserved":0,"reorderPoint":2,)"
        R"("costKopecks":1,"priceKopecks":100,"active":true})");
    EXPECT_EQ(added.at("catalog").as_array().size(), 4u);

    const json::object moved = changeStockItem(held, held.at("catalog").as_array()[2].as_object(),
                                               {"writeoff", 3, "Ремонт"}, "Анна", "t", "5");
    EXPECT_EQ(held, before);
    const json::array& catalog = moved.at("catalog").as_array();
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog[0], held.at("catalog").as_array()[0]);
    EXPECT_EQ(catalog[1], "x");
    EXPECT_EQ(catalog[2].as_object().at("quantity"), 7);
    const json::array& journal = moved.at("stockMovements").as_array();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].as_object().at("id"), "movement-5");
    EXPECT_EQ(journal[1].as_object().at("id"), "movement-0");
    // The document's keys keep their order.
    std::vector<std::string> keys;
    for (const auto& entry : moved)
        keys.emplace_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"orders", "catalog", "stockMovements", "other"}));
}

TEST(Stock, TypedWholeNumbers) {
    EXPECT_EQ(parseWholeNumber(" 12 "), 12);
    EXPECT_EQ(parseWholeNumber("+3"), 3);
    EXPECT_EQ(parseWholeNumber("-1"), -1);
    EXPECT_EQ(parseWholeNumber("9223372036854775807"), INT64_MAX);
    for (const char* text : {"", "++1", "1.0", "1e3", "9223372036854775808", "１", "1 000"})
        EXPECT_EQ(parseWholeNumber(text), std::nullopt) << text;
}
