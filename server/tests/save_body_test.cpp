#include "workspace/save_body.h"

#include <gtest/gtest.h>
#include <string>

namespace veldorn::server {
namespace {

TEST(SaveBodyTest, LocatesTheTopLevelValuesPastNestedTextsThatLookLikeStructure) {
    struct Case {
        std::string text;
        std::string snapshot; // "-" when absent
        std::string version;
    };
    const Case cases[] = {
        {R"({"snapshot":{},"version":3})", "{}", "3"},
        {" \n{ \"version\" : -1.5e3 ,\t\"snapshot\" : {\"a\":[1,{\"b\":\"}]\"}]} }\r\n",
         R"({"a":[1,{"b":"}]"}]})", "-1.5e3"},
        // Quotes and backslashes inside strings, and keys inside the snapshot named like the top ones.
        {R"({"snapshot":{"s":"a\"}\\","version":9},"version":2})", R"({"s":"a\"}\\","version":9})", "2"},
        // An escaped key is the key it spells; the last of repeated keys wins.
        {R"({"snapshot":[],"snap\u0073hot":{"x":1},"version":true})", R"({"x":1})", "true"},
        {R"({"other":{"snapshot":{}}})", "-", "-"},
        {"{}", "-", "-"},
    };
    for (const auto& c : cases) {
        const auto parts = locateSaveParts(c.text);
        ASSERT_TRUE(parts) << c.text;
        EXPECT_EQ(parts->snapshot.value_or("-"), c.snapshot) << c.text;
        EXPECT_EQ(parts->version.value_or("-"), c.version) << c.text;
    }
}

TEST(SaveBodyTest, FindsNothingInTextsThatAreNotOneObject) {
    for (const std::string text :
         {"", "[]", "3", "{", R"({"snapshot":{})", R"({"snapshot":{}} {})", R"({"snapshot":"open)",
          R"({"snapshot" {}})", R"({snapshot:{}})", R"({"snapshot":{},})", R"({"a\q":1})", R"({"version":})"})
        EXPECT_FALSE(locateSaveParts(text)) << text;
}

} // namespace
} // namespace veldorn::server
