#include "veldorn/domain/order_csv.h"

#include <gtest/gtest.h>
#include <limits>

using namespace veldorn;

namespace {

using Records = std::vector<CsvRecord>;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const DateTime kNow{1741167667123456}; // 2025-03-05T09:41:07.123456Z

constexpr const char* kHeader = "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\n";

CsvImportPlan plan(std::string_view csv, std::vector<std::int64_t> taken = {}) {
    const Records records = parseCsv(csv);
    return planCsvImport({records, taken, kNow, "Ольга", "Мастерская"});
}

// Number, status and amount of each planned order: what the row rules decide.
struct Planned {
    std::int64_t number;
    std::string status;
    std::int64_t amount;
    bool operator==(const Planned&) const = default;
};

std::vector<Planned> summary(const CsvImportPlan& result) {
    std::vector<Planned> out;
    for (const json::object& order : result.orders)
        out.push_back({order.at("number").as_int64(), std::string(order.at("status").as_string()),
                       order.at("agreedAmountKopecks").as_int64()});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Planned& p) {
    return os << "{" << p.number << ", " << p.status << ", " << p.amount << "}";
}

} // namespace

TEST(OrderCsv, EscapesOnlyFieldsThatNeedIt) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"Иван Петров", "Иван Петров"},
        {"a,b", "\"a,b\""},
        {"14\" экран", "\"14\"\" экран\""},
        {"line\nnext", "\"line\nnext\""},
        {"cr\r", "\"cr\r\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(escapeCsv(text), escaped) << text;
}

TEST(OrderCsv, ParsesRecordsQuotesAndLineEnds) {
    const std::pair<std::string_view, Records> cases[] = {
        {"", {}},
        {"a,b", {{"a", "b"}}},
        {"a,b\n", {{"a", "b"}}},              // a final line break adds nothing
        {"a\r\n\r\nb", {{"a"}, {""}, {"b"}}}, // a blank line is one empty field
        {"a,", {{"a", ""}}},
        {"\"x,\"\"y\"\"\nz\r\",2\n3", {{"x,\"y\"\nz\r", "2"}, {"3"}}}, // quoted field spans lines
        {"ab\"c,d\"e,f", {{"abc,de", "f"}}},                           // quotes open anywhere in a field
        {"\"\"", {}}, // an empty field alone at the end adds no record, quoted or not
        {"Ж\"Ы\",Я", {{"ЖЫ", "Я"}}},
    };
    for (const auto& [text, records] : cases)
        EXPECT_EQ(parseCsv(text), records) << text;
}

TEST(OrderCsv, UnclosedQuoteFails) {
    for (std::string_view text : {"\"", "a,\"b\nc", "\"a\"\"", "x\"\"\""}) {
        try {
            (void)parseCsv(text);
            ADD_FAILURE() << text;
        } catch (const CsvError& error) {
            EXPECT_STREQ(error.what(), "Незакрытая кавычка в CSV");
        }
    }
}

TEST(OrderCsv, AmountsAsRoublesWithTwoDecimals) {
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {150000, "1500.00"},
        {123450, "1234.50"},
        {-5, "-0.05"},
        {-150001, "-1500.01"},
        {kMax, "92233720368547758.07"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& [kopecks, text] : cases)
        EXPECT_EQ(formatCsvAmount(kopecks), text) << kopecks;
}

TEST(OrderCsv, NumberCellIsSignedDecimalDigitsWithinSixtyFourBits) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"007", 7},
        {"9223372036854775807", kMax},
        {"9223372036854775808", std::nullopt}, // one past 64 bits is no number, not a wrapped one
        {"99999999999999999999999", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {"7.0", std::nullopt},
        {"0x10", std::nullopt},
        {"٣", std::nullopt}, // digits of other scripts are not decimal digits here
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(parseCsvOrderNumber(text), number) << text;
}

TEST(OrderCsv, AmountCellUnreadableCountsAsZero) {
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"1 234,50", 123450},
        {"1500.00", 150000},
        {"0,005", 1}, // half a kopeck rounds away from zero
        {"", 0},
        {"abc", 0},
        {"-5", 0},
        {"1e400", 0},
        {"92233720368547758.08", 0}, // kopecks beyond 64 bits
        {"1e300", 0},
    };
    for (const auto& [text, kopecks] : cases)
        EXPECT_EQ(parseCsvAmount(text), kopecks) << text;
}

TEST(OrderCsv, ImportFailures) {
    const std::string h = kHeader;
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "Нет строк с заказами"},
        {h, "Нет строк с заказами"},
        {"Номер,Статус,Клиент,Устройство,Неисправность,Сумма\n1,new,Анна,iPhone,Экран,0",
         "Не найдена колонка «телефон»"},
        // Only the first missing column in lookup order is named.
        {"Клиент,Телефон\nАнна,123456", "Не найдена колонка «номер»"},
        // A short row reads its missing cells as empty.
        {h + ",,Анна,+79000000000\n", "Строка 2: заполните обязательные поля"},
        // The blank line counts in the row's position; the good row before it does not save.
        {h + "1,new,Анна,+79000000000,iPhone,Экран,0\n\n2,new,Б,+79000000000,iPhone,Экран,0",
         "Строка 4: заполните обязательные поля"},
        // Lengths are characters: "Я" is two bytes but one character; a 5-digit phone is short.
        {h + "1,new,Я,+79000000000,iPhone,Экран,0", "Строка 2: заполните обязательные поля"},
        {h + "1,new,Анна,12345,iPhone,Экран,0", "Строка 2: заполните обязательные поля"},
        {h + "1,new,Анна,+79000000000,i,Экран,0", "Строка 2: заполните обязательные поля"},
        {h + "1,new,Анна,+79000000000,iPhone, Э ,0", "Строка 2: заполните обязательные поля"},
    };
    for (const auto& [csv, message] : cases) {
        const CsvImportPlan result = plan(csv);
        EXPECT_EQ(result.outcome, CsvImportPlan::Outcome::Failed) << csv;
        EXPECT_EQ(result.message, message) << csv;
        EXPECT_TRUE(result.orders.empty());
    }
}

TEST(OrderCsv, ImportRowRules) {
    const std::string h = kHeader;
    const std::string row = ",Анна,+79000000000,iPhone,Экран,";
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::int64_t> taken;
        std::vector<Planned> planned;
    };
    const Case cases[] = {
        {"empty numbers take consecutive next numbers",
         h + ",new" + row + "\n,new" + row,
         {3, 10},
         {{11, "new", 0}, {12, "new", 0}}},
        {"first order of an empty workspace is 1", h + ",new" + row, {}, {{1, "new", 0}}},
        {"a blank number after 50 takes 51",
         h + "50,new" + row + "\n,new" + row,
         {3},
         {{50, "new", 0}, {51, "new", 0}}},
        {"a lower number does not lower the next free one",
         h + "2,new" + row + "\n,new" + row,
         {9},
         {{2, "new", 0}, {10, "new", 0}}},
        {"repeated and taken numbers are skipped",
         h + "5,new" + row + "\n5,ready" + row + "\n9,new" + row,
         {9},
         {{5, "new", 0}}},
        {"signs and leading zeros",
         h + "+007,new" + row + "\n-4,new" + row,
         {},
         {{7, "new", 0}, {8, "new", 0}}},
        {"statuses are keys, exactly",
         h + "1,ready" + row + "\n2,Готов" + row + "\n3,READY" + row + "\n4, in_progress " + row,
         {},
         {{1, "ready", 0}, {2, "new", 0}, {3, "new", 0}, {4, "in_progress", 0}}},
        {"amounts",
         h + "1,new" + row + "\"1 234,50\"\n2,new" + row + "abc\n3,new" + row + "-5\n4,new" + row + " 0.5 ",
         {},
         {{1, "new", 123450}, {2, "new", 0}, {3, "new", 0}, {4, "new", 50}}},
        {"blank rows are skipped", h + "\n , ,\n1,new" + row + "\n\n", {}, {{1, "new", 0}}},
        {"quoted cells, CRLF",
         "\"Номер\",Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n"
         "\"1\",new,\"Иванов, \"\"ООО\"\"\",+79000000000,\"iPhone\n12\",Экран,\"1,50\"\r\n",
         {},
         {{1, "new", 150}}},
        // A number too large for 64 bits is no number: the row takes the next free one.
        {"number beyond 64 bits", h + "99999999999999999999,new" + row, {4}, {{5, "new", 0}}},
        // Kopecks beyond 64 bits are unreadable, so 0.
        {"amount beyond 64 bits", h + "1,new" + row + "\"92233720368547758,08\"", {}, {{1, "new", 0}}},
        // The largest 64-bit number in use leaves no next free number: rows without one are skipped.
        {"no free number above the largest taken",
         h + ",new" + row + "\n5,new" + row,
         {kMax},
         {{5, "new", 0}}},
        {"no free number above the largest imported",
         h + "9223372036854775807,new" + row + "\n,new" + row + "\n6,new" + row,
         {},
         {{kMax, "new", 0}, {6, "new", 0}}},
    };
    for (const Case& c : cases) {
        const CsvImportPlan result = plan(c.csv, c.taken);
        EXPECT_EQ(summary(result), c.planned) << c.name;
        EXPECT_EQ(result.outcome, CsvImportPlan::Outcome::Import) << c.name;
        EXPECT_EQ(result.message, "Импортировано заказов: " + std::to_string(c.planned.size())) << c.name;
    }
}

TEST(OrderCsv, ImportFindsColumnsByName) {
    const std::pair<std::string, Planned> cases[] = {
        {"AMOUNT,Malfunction,PHONE,client,DEVICE,STATUS,NUMBER\n12,Экран,+79000000000,Анна,iPhone,ready,4",
         {4, "ready", 1200}},
        {" ТЕЛЕФОН "
         ",Клиент,Сумма,Устройство,Неисправность,Статус,Номер\n+79000000000,Анна,1,iPhone,Экран,new,3",
         {3, "new", 100}},
        // Both names present: the Russian one wins, wherever it stands.
        {"number,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма,номер\n8,new,Анна,+79000000000,iPhone,"
         "Экран,0,2",
         {2, "new", 0}},
    };
    for (const auto& [csv, planned] : cases)
        EXPECT_EQ(summary(plan(csv)), std::vector<Planned>{planned}) << csv;
}

TEST(OrderCsv, ImportBuildsTheNewOrderRecord) {
    const CsvImportPlan result =
        plan(std::string(kHeader) +
             "\n12,in_progress,  Анна ,+7 900 000-00-00,iPhone 12,Не включается,\"1 500,5\"");
    ASSERT_EQ(result.orders.size(), 1u);
    EXPECT_EQ(
        serializeJson(result.orders[0]),
        R"({"id":"order-1741167667123456-2","number":12,"createdAt":"2025-03-05T09:41:07.123456Z",)"
        R"("updatedAt":"2025-03-05T09:41:07.123456Z","status":"in_progress","deadlineAt":null,)"
        R"("client":{"id":"client-1741167667123456-2","name":"Анна","phone":"+7 900 000-00-00","email":""},)"
        R"("device":"iPhone 12","storageCapacity":"","serialNumber":"","malfunction":"Не включается",)"
        R"("completeness":"","condition":"","notes":"","kind":"paid","agreedAmountKopecks":150050,)"
        R"("paidKopecks":0,"manager":"Ольга","technician":"","source":"Импорт CSV","location":"Мастерская",)"
        R"("deliveryRequired":false,"items":[],"attachments":[]})");
    // And the workspace's own rules take it.
    const Order order = Order::fromJson(result.orders[0]);
    EXPECT_EQ(order.amountKopecks, 150050);
}

TEST(OrderCsv, ExportThenImportFindsNothingNew) {
    EXPECT_EQ(exportOrdersCsv({}), "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма");

    const std::string source = "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n"
                               "12,ready,\"Иванов, \"\"ООО\"\"\",+79000000000,\"iPad\nAir\",Экран,1500.00\r\n"
                               "3,custom_status,Анна,+79000000001,iPhone,\"Не,включается\",0.05";
    const CsvImportPlan imported = plan(source);
    ASSERT_EQ(imported.orders.size(), 2u);
    std::vector<Order> orders;
    for (const json::object& record : imported.orders)
        orders.push_back(Order::fromJson(record));

    const std::string exported = exportOrdersCsv(orders);
    // Unknown statuses come in as "new"; everything else is written back as it was read.
    std::string expected = source;
    expected.replace(expected.find("custom_status"), 13, "new");
    EXPECT_EQ(exported, expected);

    const CsvImportPlan again = plan(exported, {12, 3});
    EXPECT_EQ(again.outcome, CsvImportPlan::Outcome::NothingNew);
    EXPECT_EQ(again.message, "Новых заказов в CSV не найдено");
    EXPECT_TRUE(again.orders.empty());
}

// Reading and planning in one pass must decide as reading the whole text first does; above all an
// unclosed quote anywhere wins over a failing row before it.
TEST(OrderCsv, OnePassImportPlansAsReadingFirst) {
    const std::string h = kHeader;
    const std::string good = "1,new,Анна,+79000000000,iPhone,\"Экран,\"\"битый\"\"\"\r\n";
    const std::string cases[] = {
        "",
        h,
        h + good + "\n,ready,Борис,+79000000001,iPad,Экран,\"1 500,50\"",
        h + good + good,
        h + "1,new,Я,+79000000000,iPhone,Экран,0\n2,new,\"Анна",
        "Клиент,Телефон\nАнна,123456",
        h + "\r\n\r\n , \n",
    };
    const std::vector<std::int64_t> taken{1, 7};
    for (const std::string& csv : cases) {
        CsvImportPlan expected;
        try {
            const Records records = parseCsv(csv);
            expected = planCsvImport({records, taken, kNow, "Ольга", "Мастерская"});
        } catch (const CsvError& error) {
            expected = {CsvImportPlan::Outcome::Failed, error.what(), {}};
        }
        const CsvImportPlan onePass = planCsvTextImport({csv, taken, kNow, "Ольга", "Мастерская"});
        EXPECT_EQ(onePass.outcome, expected.outcome) << csv;
        EXPECT_EQ(onePass.message, expected.message) << csv;
        EXPECT_EQ(onePass.orders, expected.orders) << csv;
    }
}
