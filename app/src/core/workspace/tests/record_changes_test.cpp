/*
 * Checks record_changes from both sides: between() must describe the step from one JSON document
 * to another as a list of changes, and apply() must carry such a list out on a document in place.
 * A table of small cases ties the two together, since a list made by between() is applied to the
 * held document and has to give the changed one. The apply() tests then use hand-written lists,
 * one that folds in order and several that must throw FormatError. The last test runs between() on
 * 5000 records to see that only the touched ones are named.
 */
#include "record_changes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <veldorn/domain/format_error.h>

using namespace veldorn;

namespace {

// Copies the parsed object into default storage by passing an explicit storage_ptr, so the result
// does not depend on the storage or the lifetime of the temporary that parseJson returned.
json::object documentOf(const char* text) {
    return json::object(parseJson(text).as_object(), json::storage_ptr());
}

// Each case: the held document, the changed one, and the changes expected between them (none when
// record changes cannot say it). Every expressible case must also round-trip: the changes applied
// to the held document give the changed one, key order of the lists included.
struct DiffCase {
    const char* name;
    const char* held;
    const char* changed;
    const char* expected; // a JSON list, or nullptr for "not expressible"
};

// An add puts its record at the front of the list, which explains both the order of the expected
// adds and some of the nullptr cases. Going from [a] to [n1,n2,a] takes n2 first, giving [n2,a],
// and then n1. Going from [a] to [a,n] cannot be said, because adding n would give [n,a]. Replace
// and remove entries carry the old record in "expect", and a key that was not held before has no
// "expect" at all.
const DiffCase kDiffCases[] = {
    {"nothing changed", R"({"orders":[{"id":"a","n":1}],"profile":{"x":1}})",
     R"({"orders":[{"id":"a","n":1}],"profile":{"x":1}})", "[]"},
    {"key order inside a record does not count", R"({"orders":[{"id":"a","n":1,"m":2}]})",
     R"({"orders":[{"m":2,"id":"a","n":1}]})", "[]"},
    {"one record replaced with what it was", R"({"orders":[{"id":"a","n":1},{"id":"b","n":2}]})",
     R"({"orders":[{"id":"a","n":1},{"id":"b","n":3}]})",
     R"([{"collection":"orders","action":"replace","id":"b","record":{"id":"b","n":3},"expect":{"id":"b","n":2}}])"},
    {"new records in front, last added first", R"({"orders":[{"id":"a"}]})",
     R"({"orders":[{"id":"n1"},{"id":"n2"},{"id":"a"}]})",
     R"([{"collection":"orders","action":"add","id":"n2","record":{"id":"n2"}},
         {"collection":"orders","action":"add","id":"n1","record":{"id":"n1"}}])"},
    {"a removed record with what it was", R"({"payments":[{"id":"a"},{"id":"b","sum":5},{"id":"c"}]})",
     R"({"payments":[{"id":"a"},{"id":"c"}]})",
     R"([{"collection":"payments","action":"remove","id":"b","expect":{"id":"b","sum":5}}])"},
    {"add, replace and a key set in one change",
     R"({"orders":[{"id":"a","s":"new"}],"cashboxes":[{"id":"k","balance":0}],"note":"x"})",
     R"({"orders":[{"id":"a","s":"paid"}],"cashboxes":[{"id":"k","balance":5}],"payments":[{"id":"p"}],"note":"y"})",
     R"([{"collection":"orders","action":"replace","id":"a","record":{"id":"a","s":"paid"},"expect":{"id":"a","s":"new"}},
         {"collection":"cashboxes","action":"replace","id":"k","record":{"id":"k","balance":5},"expect":{"id":"k","balance":0}},
         {"collection":"payments","action":"add","id":"p","record":{"id":"p"}},
         {"key":"note","action":"set","value":"y","expect":"x"}])"},
    {"a new key has nothing to expect", R"({"orders":[]})", R"({"orders":[],"bookingSettings":{"on":true}})",
     R"([{"key":"bookingSettings","action":"set","value":{"on":true}}])"},
    {"a list without ids is a key", R"({"tags":[1,2]})", R"({"tags":[1,2,3]})",
     R"([{"key":"tags","action":"set","value":[1,2,3],"expect":[1,2]}])"},
    {"a removed key", R"({"orders":[],"note":"x"})", R"({"orders":[]})", nullptr},
    {"records reordered", R"({"orders":[{"id":"a"},{"id":"b"}]})", R"({"orders":[{"id":"b"},{"id":"a"}]})",
     nullptr},
    {"a new record after the held ones", R"({"orders":[{"id":"a"}]})", R"({"orders":[{"id":"a"},{"id":"n"}]})",
     nullptr},
    {"a new id twice", R"({"orders":[]})", R"({"orders":[{"id":"n"},{"id":"n"}]})", nullptr},
    {"a held id twice", R"({"orders":[{"id":"a"},{"id":"b"},{"id":"a"}]})",
     R"({"orders":[{"id":"n"},{"id":"a"},{"id":"b"},{"id":"a"}]})", nullptr},
};

class RecordChangesDiff : public ::testing::TestWithParam<DiffCase> {};

// Runs once for each row of kDiffCases. A row without an expected list ends after checking that
// between() gave no value, because there is nothing to apply.
TEST_P(RecordChangesDiff, SaysTheChangeAndRoundTrips) {
    const DiffCase& c = GetParam();
    const json::object held = documentOf(c.held), changed = documentOf(c.changed);
    const std::optional<json::array> changes = record_changes::between(held, changed);
    if (!c.expected) {
        EXPECT_FALSE(changes.has_value());
        return;
    }
    // This has to stop the test on failure, as the lines below dereference the optional.
    ASSERT_TRUE(changes.has_value());
    // Comparing values rather than text ignores the order of keys inside an object but not the
    // order of array elements, so the sequence of the changes counts. The serialized list is
    // printed only on a mismatch.
    EXPECT_EQ(json::value(*changes), parseJson(c.expected)) << serializeJson(json::value(*changes));
    // apply() edits its argument, so it gets a copy and the const held document stays as it was.
    json::object applied(held, json::storage_ptr());
    record_changes::apply(applied, *changes);
    EXPECT_EQ(json::value(applied), json::value(changed)) << serializeJson(applied);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordChangesDiff, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "a new id twice" becomes a_new_id_twice. Names
                             // must stay distinct after this replacement, or the suite cannot
                             // register them.
                             std::string name = info.param.name;
                             // The cast to unsigned char is needed because std::isalnum is
                             // undefined for negative values, which a plain char can hold.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The server's feed: changes of several versions in a row, adds at the front, an added record
// replaced and removed again before the feed ends, keys set over collections it does not touch.
TEST(RecordChangesApply, FoldsAFeedOfSeveralVersionsInOrder) {
    // The orders go through [a,b], then [c,a,b] and [d,c,a,b] as records are added in front.
    // Replacing a and d leaves them in their places, removing b gives [d,c,a], and e comes and
    // goes. None of the entries has an "expect", so replace and remove must work without one.
    json::object document = documentOf(R"({"orders":[{"id":"a","n":1},{"id":"b","n":2}],"note":"x"})");
    const json::array feed = parseJson(R"([
        {"version":5,"collection":"orders","action":"add","id":"c","record":{"id":"c","n":3}},
        {"version":6,"collection":"orders","action":"replace","id":"a","record":{"id":"a","n":10}},
        {"version":6,"collection":"orders","action":"add","id":"d","record":{"id":"d","n":4}},
        {"version":7,"collection":"orders","action":"replace","id":"d","record":{"id":"d","n":40}},
        {"version":7,"collection":"orders","action":"remove","id":"b"},
        {"version":8,"collection":"orders","action":"add","id":"e","record":{"id":"e"}},
        {"version":8,"collection":"orders","action":"remove","id":"e"},
        {"version":9,"key":"note","action":"set","value":{"y":1}},
        {"version":9,"collection":"catalog","action":"add","id":"s","record":{"id":"s"}}
    ])")
                                .as_array();
    record_changes::apply(document, feed);
    // Compares text, not values, so the order of the top-level keys is checked too: "note" keeps
    // its place when its value is set, and "catalog", created by the first add to it, comes last.
    EXPECT_EQ(serializeJson(document),
              R"({"orders":[{"id":"d","n":40},{"id":"c","n":3},{"id":"a","n":10}],"note":{"y":1},)"
              R"("catalog":[{"id":"s"}]})");
}

TEST(RecordChangesApply, AChangeThatDoesNotFitIsRefused) {
    // In order: an id already held, an id that differs from its record's, a replace of an unknown
    // id, a replace that would change the id, a remove of an unknown id, an unknown action, a
    // collection whose value is a string, an action that does not suit a key, no action, and an
    // entry that is not an object.
    const char* broken[] = {
        R"([{"collection":"orders","action":"add","id":"a","record":{"id":"a"}}])",
        R"([{"collection":"orders","action":"add","id":"z","record":{"id":"y"}}])",
        R"([{"collection":"orders","action":"replace","id":"z","record":{"id":"z"}}])",
        R"([{"collection":"orders","action":"replace","id":"a","record":{"id":"b"}}])",
        R"([{"collection":"orders","action":"remove","id":"z"}])",
        R"([{"collection":"orders","action":"rename","id":"a"}])",
        R"([{"collection":"note","action":"add","id":"q","record":{"id":"q"}}])",
        R"([{"key":"note","action":"add","value":1}])",
        R"([{"collection":"orders","id":"a"}])",
        R"([7])",
    };
    // Each list gets a newly built document, so what one refused list did to its document cannot
    // affect the next.
    for (const char* changes : broken) {
        json::object document = documentOf(R"({"orders":[{"id":"a"}],"note":"x"})");
        EXPECT_THROW(record_changes::apply(document, parseJson(changes).as_array()), FormatError) << changes;
    }
}

// A large book where one record changed: every other record is compared and left out.
TEST(RecordChangesDiffLarge, OneEditAmongManyIsOneReplace) {
    json::array orders;
    // The ids run from o0 to o4999 and match the positions, which lets the edits below be made by
    // index.
    for (int i = 0; i < 5000; ++i)
        orders.push_back(json::object{{"id", "o" + std::to_string(i)}, {"number", i}, {"device", "phone"}});
    json::object held{{"orders", orders}};
    json::object changed(held);
    // The edit comes before the erase because positions still equal ids here. After the record at
    // position 10 is gone, position 4321 would hold o4322.
    changed["orders"].as_array()[4321].as_object()["device"] = "tablet";
    changed["orders"].as_array().erase(changed["orders"].as_array().begin() + 10);
    const auto changes = record_changes::between(held, changed);
    ASSERT_TRUE(changes.has_value());
    // Every record after o10 has moved up by one place, yet just two changes are expected: a shift
    // caused by a removal is not a change to the records that moved.
    ASSERT_EQ(changes->size(), 2u);
    EXPECT_EQ(changes->at(0).at("action"), "remove");
    EXPECT_EQ(changes->at(0).at("id"), "o10");
    EXPECT_EQ(changes->at(1).at("action"), "replace");
    EXPECT_EQ(changes->at(1).at("id"), "o4321");
    EXPECT_EQ(changes->at(1).at("record").at("device"), "tablet");
}

} // namespace
