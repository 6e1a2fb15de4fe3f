#include "veldorn/domain/snapshot.h"

#include <gtest/gtest.h>
#include <regex>

using namespace veldorn;

TEST(Snapshot, CopyOnWriteLeavesTheHeldDocumentAlone) {
    const json::object held =
        parseJson(R"({"orders": [{"id": "a", "n": 1}, 5, {"id": "b", "n": 2}, {"id": "a", "n": 3}],
        "catalog": 7, "unknownKey": {"x": [1, 2]}})")
            .as_object();
    const json::object before = held;

    json::object copy = snapshot::withKey(
        held, "orders", snapshot::replaceById(held, "orders", json::object{{"id", "a"}, {"n", 9}}));
    copy = snapshot::withKey(copy, "catalog",
                             snapshot::prepend(held, "catalog", json::object{{"id", "catalog-1"}}));
    copy = snapshot::withKey(copy, "stockMovements", json::array{});
    EXPECT_EQ(held, before);
    // Replaced keys keep their place; a key that was missing goes last.
    EXPECT_EQ(
        serializeJson(copy),
        R"({"orders":[{"id":"a","n":9},5,{"id":"b","n":2},{"id":"a","n":9}],"catalog":[{"id":"catalog-1"}],)"
        R"("unknownKey":{"x":[1,2]},"stockMovements":[]})");

    const json::array prepended = snapshot::prepend(held, "orders", json::object{{"id", "new"}});
    ASSERT_EQ(prepended.size(), 5u);
    EXPECT_EQ(prepended[0].as_object().at("id"), "new");
    EXPECT_EQ(prepended[1].as_object().at("id"), "a");
    EXPECT_TRUE(snapshot::list(held, "missing").empty());
    EXPECT_TRUE(snapshot::list(held, "catalog").empty());
}

TEST(Snapshot, MapStringAndIds) {
    const json::value map = parseJson(R"({"a": "  Текст ", "b": "   ", "c": 5})");
    EXPECT_EQ(snapshot::mapString(map, "a", "—"), "Текст");
    EXPECT_EQ(snapshot::mapString(map, "b", "—"), "—");
    EXPECT_EQ(snapshot::mapString(map, "c", "—"), "—");
    EXPECT_EQ(snapshot::mapString(json::value(3), "a", "—"), "—");

    const std::string first = snapshot::makeId("order-", snapshot::newStamp());
    std::string second;
    do
        second = snapshot::makeId("order-", snapshot::newStamp());
    while (second == first);
    EXPECT_TRUE(std::regex_match(first, std::regex("order-[0-9]{16,}")));
    EXPECT_TRUE(std::regex_match(second, std::regex("order-[0-9]{16,}")));
}

TEST(Snapshot, CopiesDoNotLiveInTheParsedDocumentsArena) {
    // Both readers of the answer keep their document in an arena of its own.
    const std::shared_ptr<const json::value> parsed =
        parseDocument(R"({"orders": [{"id": "a"}], "notes": "x"})");
    const json::object& held = parsed->as_object();
    const json::object copy =
        snapshot::withKey(held, "orders", snapshot::prepend(held, "orders", json::object{}));
    EXPECT_NE(copy.storage().get(), parsed->storage().get());
    EXPECT_EQ(copy.at("orders").storage().get(), json::storage_ptr().get());
    EXPECT_EQ(copy.at("orders").as_array()[1].as_object().storage().get(), json::storage_ptr().get());
    EXPECT_EQ(copy.at("notes").storage().get(), json::storage_ptr().get());
}
