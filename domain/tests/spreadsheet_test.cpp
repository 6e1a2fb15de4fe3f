#include "veldorn/domain/organization_profile.h"
#include "veldorn/domain/spreadsheet.h"

#include <gtest/gtest.h>

using namespace veldorn;
using spreadsheet::CellPosition;

namespace {

struct CoordinateCase {
    const char* text;
    std::optional<CellPosition> expected;
};

} // namespace

TEST(Spreadsheet, ParsesCellCoordinates) {
    const CoordinateCase cases[] = {
        {"A1", CellPosition{0, 0}},
        {"a1", CellPosition{0, 0}},
        {" b2 ", CellPosition{1, 1}},
        {"\tC5\n", CellPosition{4, 2}},
        {"L30", CellPosition{29, 11}},
        {"Z1", CellPosition{0, 25}},
        {"AA1", CellPosition{0, 26}},
        {"AZ1", CellPosition{0, 51}},
        {"BA1", CellPosition{0, 52}},
        {"zz100", CellPosition{99, 701}},
        {"A0", std::nullopt},
        {"A01", std::nullopt},
        {"1A", std::nullopt},
        {"A-1", std::nullopt},
        {"A", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"A 1", std::nullopt},
        {"Ä1", std::nullopt},
        {"A1B", std::nullopt},
        {"A+1", std::nullopt},
        // The largest numbers that fit: row 9223372036854775807, column "CRPXNLSKVLJFHG".
        {"A9223372036854775807", CellPosition{9223372036854775806, 0}},
        {"CRPXNLSKVLJFHG1", CellPosition{0, 9223372036854775806}},
        // Beyond 64 bits: refused, not wrapped round into a small cell.
        {"A9223372036854775808", std::nullopt},
        {"A18446744073709551617", std::nullopt},
        {"CRPXNLSKVLJFHH1", std::nullopt},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", std::nullopt},
        {"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spreadsheet::parseCellCoordinate(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Spreadsheet, CellKeysShowAsCoordinatesAndBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"0:0", "A1"},
        {"4:2", "C5"},
        {"0:25", "Z1"},
        {"0:26", "AA1"},
        {"0:51", "AZ1"},
        {"0:52", "BA1"},
        {"10:0", "A11"},
        {"29:11", "L30"},
        {"0:701", "ZZ1"},
        {"0:702", "AAA1"},
        {"9223372036854775806:9223372036854775806", "CRPXNLSKVLJFHG9223372036854775807"},
        // Not a key: shown as stored.
        {"A1", "A1"},
        {"1", "1"},
        {"1:2:3", "1:2:3"},
        {"-1:0", "-1:0"},
        {"1:", "1:"},
        {":1", ":1"},
        {"1.5:0", "1.5:0"},
        {"", ""},
        {" 1:0", " 1:0"},
        {"99999999999999999999:0", "99999999999999999999:0"},
    };
    for (const auto& [key, coordinate] : cases) {
        EXPECT_EQ(spreadsheet::cellCoordinate(key), coordinate) << key;
        if (const auto position = spreadsheet::parseCellKey(key)) {
            EXPECT_EQ(spreadsheet::parseCellCoordinate(coordinate), position) << key;
            EXPECT_EQ(spreadsheet::cellKey(*position), key);
        }
    }
}

TEST(Spreadsheet, OnlyARecordWithAReadableFirstSheetOpens) {
    struct Case {
        const char* record;
        std::optional<std::pair<std::int64_t, std::int64_t>> size;
    };
    const Case cases[] = {
        {R"({"sheets":[{}]})", std::pair{30, 12}},
        {R"({"sheets":[{"rowCount":5,"columnCount":3.0}, 7]})", std::pair{5, 3}},
        {R"({"sheets":[{"rowCount":2.9}]})", std::pair{2, 12}},
        {R"({"sheets":[{"rowCount":1e300,"columnCount":18446744073709551615}]})",
         std::pair{INT64_MAX, INT64_MAX}},
        {R"({"sheets":[{"rowCount":-4}]})", std::pair{-4, 12}},
        {R"({"sheets":{"0":{}}})", std::nullopt},
        {R"({"sheets":[]})", std::nullopt},
        {R"({"sheets":[5, {}]})", std::nullopt},
        {R"({"sheets":[{"rowCount":"30"}]})", std::nullopt},
        {R"({"sheets":[{"columnCount":null}]})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"sheets":[{}]}])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto size = spreadsheet::openableSheetSize(parseJson(c.record));
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.record;
        if (size)
            EXPECT_EQ(std::pair(size->rowCount, size->columnCount), *c.size) << c.record;
    }
}

TEST(Spreadsheet, RowTitleAndFilledCells) {
    const std::tuple<const char*, const char*, std::size_t> cases[] = {
        {R"({"name":" Прайс ","title":"T","sheets":[{"cells":{"0:0":"a","1:0":""}},{"cells":{"0:1":"b"}}]})",
         "Прайс", 2},
        {R"({"name":"  ","title":" График ","sheets":[{"cells":[1]}]})", "График", 0},
        {R"({"title":5,"sheets":[7]})", "Таблица", 0},
        {R"("text")", "Таблица", 0},
    };
    for (const auto& [record, title, filled] : cases) {
        const json::value value = parseJson(record);
        EXPECT_EQ(spreadsheet::displayTitle(value), title) << record;
        EXPECT_EQ(spreadsheet::filledCellCount(value), filled) << record;
    }
}

TEST(Spreadsheet, AddAndEditKeepEverythingElseAsStored) {
    const json::object held = parseJson(R"({"orders":[],"spreadsheets":[{"id":"spreadsheet-1","x":1},3,
        {"id":"spreadsheet-2"}],"future":{"a":[1]}})")
                                  .as_object();
    const json::object before = held;
    const json::object created =
        spreadsheet::makeSpreadsheet("Прайс", "1741167667123456", DateTime{1741167667123456});
    EXPECT_EQ(
        serializeJson(created),
        R"({"id":"spreadsheet-1741167667123456","title":"Прайс","createdAt":"2025-03-05T09:41:07.123456Z",)"
        R"("updatedAt":"2025-03-05T09:41:07.123456Z","sheets":[{"id":"sheet-1741167667123456","name":"Лист 1",)"
        R"("rowCount":30,"columnCount":12,"cells":{},"styles":{},"merges":[]}]})");

    const json::object added = spreadsheet::addSpreadsheet(held, created);
    EXPECT_EQ(serializeJson(added),
              R"({"orders":[],"spreadsheets":[)" + serializeJson(created) +
                  R"(,{"id":"spreadsheet-1","x":1},3,{"id":"spreadsheet-2"}],"future":{"a":[1]}})");
    // A document whose "spreadsheets" is not a list starts a list.
    EXPECT_EQ(
        serializeJson(spreadsheet::addSpreadsheet(parseJson(R"({"spreadsheets":{}})").as_object(), created)),
        R"({"spreadsheets":[)" + serializeJson(created) + "]}");

    const json::object edited = spreadsheet::editSpreadsheet(
        held, parseJson(R"({"id":"spreadsheet-1","title":"Новое"})").as_object());
    EXPECT_EQ(serializeJson(edited),
              R"({"orders":[],"spreadsheets":[{"id":"spreadsheet-1","title":"Новое"},3,)"
              R"({"id":"spreadsheet-2"}],"future":{"a":[1]}})");
    EXPECT_EQ(held, before);
}

TEST(OrganizationProfile, SavedRecordHoldsExactlyTheFiveKeysTrimmed) {
    const json::object held =
        parseJson(R"({"organizationProfile":{"name":"Old","logo":"x.png","phone":"1"},"orders":[]})")
            .as_object();
    EXPECT_EQ(organization::storedProfile(held).at("logo"), "x.png");
    EXPECT_TRUE(organization::storedProfile(parseJson(R"({"organizationProfile":[1]})").as_object()).empty());

    const json::object saved = organization::editOrganizationProfile(
        held, {"  Мастер Плюс ", "Ремонт цифровой техники", " ул. Ленина, 1", "", "10–20 "});
    EXPECT_EQ(serializeJson(saved),
              R"({"organizationProfile":{"name":"Мастер Плюс","tagline":"Ремонт цифровой техники",)"
              R"("address":"ул. Ленина, 1","phone":"","workHours":"10–20"},"orders":[]})");
}
