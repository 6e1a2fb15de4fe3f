#include "cpu_features.h"
#include "utf8.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace veldorn;

namespace {

// The JSON library's strict reading of the bytes as a string is the reference verdict.
bool libraryAccepts(const std::string& bytes) {
    boost::system::error_code error;
    (void)boost::json::parse("\"" + bytes + "\"", error);
    return !error;
}

void expectSameVerdicts(const std::string& bytes) {
    const bool expected = libraryAccepts(bytes);
    ASSERT_EQ(utf8::isValidPortable(bytes), expected) << testing::PrintToString(bytes);
    if (cpu::hasAvx2()) {
        ASSERT_EQ(utf8::isValidAvx2(bytes), expected) << testing::PrintToString(bytes);
    }
}

} // namespace

// Random byte strings long enough to cross several 32-byte blocks, over bytes that make valid and
// broken sequences alike (every lead byte class, every continuation range, bytes never valid).
TEST(Utf8, RandomBytesGetTheLibrarysVerdict) {
    const unsigned char alphabet[] = {'a',  ' ',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xD0,
                                      0xD1, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
    std::mt19937 random(3);
    for (int round = 0; round < 30000; ++round) {
        std::string bytes(random() % 130, 'a');
        for (char& c : bytes)
            c = char(alphabet[random() % std::size(alphabet)]);
        expectSameVerdicts(bytes);
    }
}

// Every sequence, good or broken, placed so that it straddles a block boundary, ends the text
// exactly at one, or sits inside long runs of ASCII and Cyrillic.
TEST(Utf8, SequencesAtBlockBoundaries) {
    EXPECT_TRUE(utf8::isValid(std::string_view())); // no address at all
    const std::string sequences[] = {
        "\xD0\x96",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\xEF\xBF\xBF",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xC2",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\x80",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xD0\x96\x96",
        "\xE2\x82\xAC\xAC",
        "\xF0\x9F\x98\x80\x80",
    };
    for (const std::string& filler : {std::string("a"), std::string("\xD0\xB6")}) {
        for (const std::string& sequence : sequences) {
            for (std::size_t at = 0; at < 70; ++at) {
                std::string bytes;
                while (bytes.size() < at)
                    bytes += filler;
                bytes += sequence;
                expectSameVerdicts(bytes);
                expectSameVerdicts(bytes + std::string(100, 'b'));
            }
        }
    }
}
