#include "veldorn/domain/order_search.h"
#include "veldorn/domain/unicode_case.h"

#include <gtest/gtest.h>

#include <random>

using namespace veldorn;

namespace {

// An order whose texts live in its own raw object, as a loaded order's do.
Order makeOrder(std::int64_t number, std::string name, std::string phone, std::string device, std::string serial,
                std::string malfunction) {
    auto raw = std::make_shared<json::object>(json::object{
        {"name", name}, {"phone", phone}, {"device", device}, {"serial", serial}, {"malfunction", malfunction}});
    const auto view = [&](std::string_view key) { return std::string_view(raw->at(key).get_string()); };
    Order o;
    o.number = number;
    o.clientName = view("name");
    o.clientPhone = view("phone");
    o.device = view("device");
    o.serialNumber = view("serial");
    o.malfunction = view("malfunction");
    o.setRaw(std::move(raw));
    return o;
}

// What the board does without an index: join, lower-case, search, per order.
bool naiveMatch(const Order& o, std::string_view typed) {
    return orderSearchText(o).find(normalizeSearchTerm(typed)) != std::string::npos;
}

} // namespace

TEST(UnicodeCase, LowersCyrillicLatinAndSpecialCases) {
    EXPECT_EQ(toLowerUtf8("ЁЛКА Ёжик ABC é É ẞ"), "ёлка ёжик abc é é ß");
    EXPECT_EQ(toLowerUtf8("İ"), "i\xCC\x87"); // one code point becomes two
    EXPECT_EQ(toLowerUtf8("ΣΑΣ"), "σασ");
    EXPECT_EQ(toLowerUtf8("\xFF\xD0ok"), "\xFF\xD0ok"); // invalid bytes pass through
}

TEST(OrderSearch, MatchesJoinedFieldsButNeverAcrossOrders) {
    const std::vector<Order> orders = {
        makeOrder(12, "Анна Петрова", "+7 900", "iPhone 12", "", "Не включается"),
        makeOrder(3, "ИВАН", "8-800", "Samsung", "SN-77", "Разбит экран"),
        makeOrder(45, "Ольга", "555", "Xiaomi", "abc", "экран"),
    };
    const OrderSearchIndex index(orders);
    const std::vector<std::pair<const char*, std::vector<bool>>> cases = {
        {"", {true, true, true}},
        {"  АННА ", {true, false, false}},
        {"12 анна", {true, false, false}},         // number and name joined by one space
        {"иван 8-800", {false, true, false}},
        {"экран", {false, true, true}},
        {"включается3", {false, false, false}},     // end of one order + start of the next
        {"ается 3", {false, false, false}},
        {"sn-77 разбит", {false, true, false}},
        {"abc экран", {false, false, true}},
        {"nothing", {false, false, false}},
        {"5", {false, false, true}},
        {"0", {true, true, false}},
    };
    for (const auto& [term, expected] : cases)
        EXPECT_EQ(index.matches(normalizeSearchTerm(term)), expected) << term;
}

TEST(OrderSearch, AgreesWithNaiveSearchOnRandomData) {
    std::mt19937 rng(7);
    const std::vector<std::string> words = {"Анна", "анна", "ИВАН", "Ёж", "iPhone", "экран", "SN", "1", "12", " ",
                                            "ab", "Ba", "İ", "σ", "Σ"};
    auto text = [&] {
        std::string s;
        for (int i = rng() % 4; i > 0; --i)
            s += words[rng() % words.size()];
        return s;
    };
    std::vector<Order> orders;
    for (int i = 0; i < 300; ++i)
        orders.push_back(makeOrder(rng() % 200 + 1, text(), text(), text(), text(), text()));
    const OrderSearchIndex index(orders);
    for (int t = 0; t < 300; ++t) {
        const std::string term = text();
        const auto got = index.matches(normalizeSearchTerm(term));
        for (std::size_t i = 0; i < orders.size(); ++i)
            ASSERT_EQ(got[i], naiveMatch(orders[i], term)) << "term '" << term << "' order " << i;
    }
}
