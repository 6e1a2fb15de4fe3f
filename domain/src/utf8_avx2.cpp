// UTF-8 validation 32 bytes at a time with AVX2, for processors that have it (chosen at run time).
//
// Each byte is classified by three 16-entry tables: the high and low nibble of the byte before it
// and the high nibble of the byte itself. Every table entry is a set of error bits; a bit that
// survives in all three lookups marks an invalid pair of bytes (a lead byte not followed by a
// continuation, a continuation with nothing to continue, overlong forms, surrogates, values above
// U+10FFFF). The one bit that is not an error alone, "two continuation bytes in a row", is then
// matched against whether the byte two or three places back opened a three- or four-byte sequence.
#include "utf8.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace veldorn::utf8 {
namespace {

constexpr std::uint8_t kTooShort = 1 << 0;     // lead byte followed by a lead byte or ASCII
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF followed by 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1 followed by a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // continuation followed by a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(const std::uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// The 32 bytes before `input` in the stream shifted in by `n` (1..3) places.
template <int n> __attribute__((target("avx2"))) inline __m256i previous(__m256i input, __m256i before) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(before, input, 0x21), 16 - n);
}

struct Checker {
    __m256i byte1High, byte1Low, byte2High, lowNibble;
    __m256i previousBlock = _mm256_setzero_si256();
    __m256i error = _mm256_setzero_si256();

    __attribute__((target("avx2"))) Checker() {
        static constexpr std::uint8_t kByte1High[16] = {
            kTooLong,
            kTooLong,
            kTooLong,
            kTooLong,
            kTooLong,
            kTooLong,
            kTooLong,
            kTooLong,
            kTwoConts,
            kTwoConts,
            kTwoConts,
            kTwoConts,
            kTooShort | kOverlong2,
            kTooShort,
            kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
        };
        static constexpr std::uint8_t kByte1Low[16] = {
            kCarry | kOverlong3 | kOverlong2 | kOverlong4,
            kCarry | kOverlong2,
            kCarry,
            kCarry,
            kCarry | kTooLarge,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
        };
        static constexpr std::uint8_t kByte2High[16] = {
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooShort,
            kTooShort,
            kTooShort,
            kTooShort,
        };
        byte1High = table(kByte1High);
        byte1Low = table(kByte1Low);
        byte2High = table(kByte2High);
        lowNibble = _mm256_set1_epi8(0x0F);
    }

    __attribute__((target("avx2"))) __m256i highNibbles(__m256i v) const {
        return _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble);
    }

    __attribute__((target("avx2"))) void check(__m256i input) {
        const __m256i prev1 = previous<1>(input, previousBlock);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(byte1High, highNibbles(prev1)),
                             _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, lowNibble))),
            _mm256_shuffle_epi8(byte2High, highNibbles(input)));
        // 0x80 where this byte must continue a sequence opened two or three bytes back.
        const __m256i third =
            _mm256_subs_epu8(previous<2>(input, previousBlock), _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth =
            _mm256_subs_epu8(previous<3>(input, previousBlock), _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
        previousBlock = input;
    }

    __attribute__((target("avx2"))) bool failed() const { return !_mm256_testz_si256(error, error); }
};

} // namespace

__attribute__((target("avx2"))) bool isValidAvx2(std::string_view text) {
    Checker checker;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i + 32 <= text.size(); i += 32) {
        checker.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        if ((i & 0xFFFF) == 0 && checker.failed()) // an early answer for broken input, checked rarely
            return false;
    }
    // The tail padded with NUL bytes, at least one (a whole block of them when the text fills its
    // last block): a sequence cut at the end of the text is then followed by a byte that cannot
    // continue it.
    alignas(32) unsigned char tail[32] = {};
    if (text.size() > i) // an empty view may have no address at all
        std::memcpy(tail, p + i, text.size() - i);
    checker.check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    return !checker.failed();
}

} // namespace veldorn::utf8

#else

namespace veldorn::utf8 {
bool isValidAvx2(std::string_view) {
    return false;
}
} // namespace veldorn::utf8

#endif
