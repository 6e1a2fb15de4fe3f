#include "veldorn/domain/json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

using namespace veldorn;

TEST(Json, WritesCompactTextInHeldKeyOrder) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"b": 1, "a": [true, false, null], "c": {"z": "x", "y": -5}})",
         R"({"b":1,"a":[true,false,null],"c":{"z":"x","y":-5}})"},
        {R"(["кв\"о\\т\n\t\r\b\f\u0001\u001f/ü"])", R"(["кв\"о\\т\n\t\r\b\f\u0001\u001f/ü"])"},
        {R"([1.5, 0.1, 1e300, -2.5e-7, 18446744073709551615, -9223372036854775808])",
         R"([1.5,0.1,1e+300,-2.5e-07,18446744073709551615,-9223372036854775808])"},
        {R"({})", R"({})"},
        {R"([])", R"([])"},
    };
    for (const auto& [input, expected] : cases) {
        const json::value value = parseJson(input);
        EXPECT_EQ(serializeJson(value), expected) << input;
        EXPECT_EQ(parseJson(serializeJson(value)), value) << input; // reads back to the same value
    }
}

TEST(Json, StrictReading) {
    for (const char* bad : {"", "{", R"({"a":1,})", "[1,]", "// x\n1", "{'a':1}", "\"\xC3\x28\"", "NaN",
                            "[1] 2"})
        EXPECT_THROW((void)parseJson(bad), JsonSyntaxError) << bad;
    std::string deep(65, '[');
    deep += std::string(65, ']');
    EXPECT_THROW((void)parseJson(deep), JsonSyntaxError);
}

// The whole text is checked for UTF-8 before parsing; the verdict must be the library's strict one.
TEST(Json, Utf8CheckedAsStrictlyAsTheLibrary) {
    for (const char* bad : {"\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"",
                            "\"abcdefghijklmn\xFFop\"", "\"\xD0\"", "[\"ok\"]\xD0\x96"})
        EXPECT_THROW((void)parseJson(bad), JsonSyntaxError) << bad;
    EXPECT_EQ(parseJson("\"\xF0\x9F\x98\x80 Ёж \xE2\x82\xAC\"").get_string(), "\xF0\x9F\x98\x80 Ёж \xE2\x82\xAC");

    // Random strings over bytes that make valid and broken sequences alike.
    const unsigned char alphabet[] = {'a', ' ', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xD0,
                                      0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text = "\"";
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += char(alphabet[random() % std::size(alphabet)]);
        text += '"';
        json::parse_options strict;
        boost::system::error_code error;
        (void)json::parse(text, error, {}, strict);
        bool refused = false;
        try {
            (void)parseJson(text);
        } catch (const JsonSyntaxError&) {
            refused = true;
        }
        ASSERT_EQ(refused, bool(error)) << testing::PrintToString(text);
    }
}

#if defined(__linux__)
// Large documents live in mapped blocks that must go back whole when the document does: a parse that
// left part of a block mapped would grow the process by megabytes per load.
TEST(Json, LargeDocumentsGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
    std::string text = "[";
    for (int i = 0; i < 60000; ++i)
        text += (i ? "," : "") + std::string(R"({"name":"Мария Фёдорова","phone":"+7 914 878-93-50","n":)") +
                std::to_string(i) + "}";
    text += "]";
    const auto virtualPages = [] {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        return pages;
    };
    (void)parseJson(text); // first use sets up whatever stays for the process's life
    const std::size_t before = virtualPages();
    for (int round = 0; round < 40; ++round) {
        const json::value document = parseJson(text);
        ASSERT_EQ(document.as_array().size(), 60000u);
    }
    const std::size_t grownMiB = (virtualPages() - std::min(before, virtualPages())) * 4096 / (1 << 20);
    EXPECT_LT(grownMiB, 16u) << "the address space grew by " << grownMiB << " MiB over 40 parses";
}

// A large document's memory is kept for the next one: a later document must read the same whether
// it lands in fresh memory or in memory that held an earlier one, also with several threads parsing
// at once (the server does).
TEST(Json, LargeDocumentsReadTheSameInReusedMemory) {
    const auto documentText = [](int seed) {
        std::string text = "[";
        for (int i = 0; i < 40000; ++i)
            text += (i ? "," : "") + std::string(R"({"name":"Клиент )") + std::to_string(seed * 100000 + i) +
                    R"( с длинным именем","n":)" + std::to_string(seed - i) + "}";
        return text + "]";
    };
    const auto check = [&](int seed) {
        const std::string text = documentText(seed);
        const json::value expected = json::parse(text); // the library's own heap, never reused here
        for (int round = 0; round < 4; ++round)
            ASSERT_EQ(parseJson(text), expected) << "seed " << seed << ", round " << round;
    };
    std::vector<std::thread> threads;
    for (int seed = 1; seed <= 3; ++seed)
        threads.emplace_back(check, seed);
    for (auto& thread : threads)
        thread.join();
    check(4); // alone, straight after the others gave their memory back
}
#endif

TEST(Json, IntegralValues) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {"3", 3}, {"3.0", 3}, {"3e0", 3}, {"-0.0", 0}, {"3.5", std::nullopt}, {"\"3\"", std::nullopt},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt}, {"1e19", std::nullopt},
        {"null", std::nullopt}, {"true", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(integralValue(parseJson(text)), expected) << text;
}
