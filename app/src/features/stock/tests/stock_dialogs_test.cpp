/*
 * Drives the add-item form and the movement form directly, without a session or a server. The
 * tests put texts in through properties or setters, call validate(), and then read either the
 * error properties or the values built by buildItem() and change(). Together they fix how typed
 * text becomes numbers: trimming, the comma as decimal mark, whole units, and money in kopecks.
 */
#include "stock_item_dialog_state.h"
#include "stock_movement_dialog_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;

namespace {

// The cases below fill these by position, so a reordered member would silently move texts to other
// fields.
struct ItemTexts {
    const char *name, *category, *quantity, *reorderPoint, *cost, *price;
};

// Sets the texts by property name, through Qt's property system. A name that is not declared would
// become a dynamic property without failing here, so these names must match the form's properties
// exactly.
void fill(StockItemDialogState& form, const ItemTexts& texts) {
    form.setProperty("name", texts.name);
    form.setProperty("category", texts.category);
    form.setProperty("quantity", texts.quantity);
    form.setProperty("reorderPoint", texts.reorderPoint);
    form.setProperty("cost", texts.cost);
    form.setProperty("price", texts.price);
}

// At most one field is wrong in each case, so a case also shows that the other five fields stay
// without an error.
TEST(StockItemDialog, EveryFieldRefusesWithItsOwnMessage) {
    struct Case {
        ItemTexts texts;
        const char* property; // the error that shows, or null when all pass
        const char* message;
    };
    // " Д " is three characters typed but one letter once trimmed, which is too short for a name.
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds;
    // 92233720368547758,08 comes to the same number when counted in kopecks.
    const Case cases[] = {
        {{"Дисплей", "Запчасти", "0", "0", "0", "0"}, nullptr, ""},
        {{" Д ", "Запчасти", "0", "0", "0", "0"}, "nameError", "Обязательное поле"},
        {{"Дисплей", "  ", "0", "0", "0", "0"}, "categoryError", "Обязательное поле"},
        {{"Дисплей", "Запчасти", "-1", "0", "0", "0"}, "quantityError", "Целое число от 0"},
        {{"Дисплей", "Запчасти", "1.5", "0", "0", "0"}, "quantityError", "Целое число от 0"},
        {{"Дисплей", "Запчасти", "0", "9223372036854775808", "0", "0"},
         "reorderPointError",
         "Целое число от 0"},
        {{"Дисплей", "Запчасти", "0", "0", "-1", "0"}, "costError", "Укажите сумму от 0"},
        {{"Дисплей", "Запчасти", "0", "0", "", "0"}, "costError", "Укажите сумму от 0"},
        // Kopecks beyond 64 bits are refused, not wrapped.
        {{"Дисплей", "Запчасти", "0", "0", "0", "92233720368547758,08"}, "priceError", "Укажите сумму от 0"},
    };
    for (const Case& c : cases) {
        // A new form for each case, so no error is left over from the case before.
        StockItemDialogState form;
        fill(form, c.texts);
        EXPECT_EQ(form.validate(), c.property == nullptr) << c.texts.name;
        for (const char* property :
             {"nameError", "categoryError", "quantityError", "reorderPointError", "costError", "priceError"})
            EXPECT_EQ(form.property(property).toString(),
                      c.property && std::string_view(c.property) == property ? c.message : "")
                << property << " " << c.texts.quantity;
    }
}

// Surrounding spaces are dropped from texts and numbers alike, and the id is "catalog-" followed
// by the microseconds of the time passed in.
TEST(StockItemDialog, BuildsTheItemWithKopecksRoundedAfterTheBinaryProduct) {
    StockItemDialogState form;
    // The category is preset before anything is typed.
    EXPECT_EQ(form.property("category").toString(), "Запчасти");
    fill(form, {" Клей ", " Расходники ", " 4 ", "2", "0,005", "1,005"});
    form.setProperty("kindIndex", 2);
    form.setProperty("sku", " A-1 ");
    ASSERT_TRUE(form.validate());
    const json::object item = form.buildItem(DateTime{1741167667123456});
    EXPECT_EQ(item.at("id"), "catalog-1741167667123456");
    EXPECT_EQ(item.at("name"), "Клей");
    EXPECT_EQ(item.at("category"), "Расходники");
    EXPECT_EQ(item.at("sku"), "A-1");
    EXPECT_EQ(item.at("kind"), "consumable");
    EXPECT_EQ(item.at("quantity"), 4);
    EXPECT_EQ(item.at("reorderPoint"), 2);
    // 0,005 × 100 is 0.5 and rounds up to 1 kopeck. 1,005 has no exact binary form: its product
    // with 100 is just under 100.5, so it rounds down to 100 and not to 101.
    EXPECT_EQ(item.at("costKopecks"), 1);
    EXPECT_EQ(item.at("priceKopecks"), 100);
}

json::object storedItem(const char* json) {
    return parseJson(json).as_object();
}

// One form goes through three kinds with its texts kept, so each change of kind judges an amount
// that was typed for the kind before.
TEST(StockMovementDialog, KindDecidesLabelBoundsAndWhetherTheCostCounts) {
    StockMovementDialogState form(
        storedItem(R"({"name":"Дисплей","quantity":10.7,"reserved":7,"costKopecks":1})"));
    EXPECT_EQ(form.title(), "Дисплей");
    EXPECT_EQ(form.stockLine(), "Остаток: 10 · резерв: 7"); // a stored fraction is cut
    EXPECT_EQ(form.kind(), "receipt");
    EXPECT_EQ(form.amountLabel(), "Количество *");
    form.setTexts("5", "150,50", "Поставка");
    ASSERT_TRUE(form.validate());
    stock::StockChange change = form.change();
    EXPECT_EQ(change.amount, 5);
    EXPECT_EQ(change.unitCostKopecks, 15050);
    EXPECT_EQ(change.reason, "Поставка");

    // Another kind validates at once; the cost text stays but only a receipt reads it.
    QSignalSpy validated(&form, &StockMovementDialogState::validationChanged);
    // A write-off may take only what is not reserved, 10 - 7 = 3, so the 5 still in the field is
    // refused without a call to validate().
    form.setKindIndex(1);
    EXPECT_EQ(validated.count(), 1);
    EXPECT_EQ(form.amountError(), "Доступно для списания: 3");
    form.setTexts("3", "150,50", "Ремонт");
    ASSERT_TRUE(form.validate());
    EXPECT_EQ(form.change().kind, "writeoff");
    EXPECT_EQ(form.change().unitCostKopecks, std::nullopt);

    // Here the amount is the counted stock itself and not a difference, so the 3 left from the
    // write-off is refused for being below the 7 reserved.
    form.setKindIndex(4);
    EXPECT_EQ(form.amountLabel(), "Фактический остаток *");
    EXPECT_EQ(form.amountError(), "Остаток не может быть меньше резерва: 7");
    form.setKindIndex(0);
    EXPECT_EQ(form.property("cost").toString(), "150,50");
}

TEST(StockMovementDialog, OptionalCostAndReasonRules) {
    StockMovementDialogState form(storedItem(R"({"quantity":1,"reserved":0,"costKopecks":1})"));
    // An item stored without a name gets the general title.
    EXPECT_EQ(form.title(), "Складское движение");
    form.setTexts("1", "дорого", "x");
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.costError(), "Укажите сумму от 0");
    EXPECT_EQ(form.reasonError(), "Обязательное поле");
    // Blanks count as no cost at all: the field passes and the change carries no value, not a
    // zero. Text that is there must be an amount, as "дорого" showed above.
    form.setTexts("1", "  ", "Приход");
    EXPECT_TRUE(form.validate());
    EXPECT_EQ(form.change().unitCostKopecks, std::nullopt);
}

} // namespace
