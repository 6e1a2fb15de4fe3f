#include "utf8.h"

#include "cpu_features.h"

#include <cstdint>
#include <cstring>

namespace veldorn::utf8 {

std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || i + len > text.size())
        return 0;
    cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isValid(std::string_view text) {
    return cpu::hasAvx2() ? isValidAvx2(text) : isValidPortable(text);
}

bool isValidPortable(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII (keys, numbers, punctuation) go eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            // Two-byte sequences (Cyrillic among them) are most of the non-ASCII text, so they are
            // checked inline; longer ones take the general decoder.
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return false;
            i += 2;
        } else {
            char32_t cp;
            const std::size_t len = decode(text, i, cp);
            if (len == 0)
                return false;
            i += len;
        }
    }
    return true;
}

} // namespace veldorn::utf8
