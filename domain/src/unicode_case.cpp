#include "veldorn/domain/unicode_case.h"

#include "unicode_lower_table.h"
#include "utf8.h"

#include <algorithm>

namespace veldorn {
namespace {

// Two-byte sequences (Latin-1 supplement to Cyrillic and Armenian) are most of the non-ASCII text a
// shop types, so they get a direct table: the lower-case form as its UTF-8 bytes, or none.
struct TwoByteTable {
    struct Entry {
        char bytes[4];
        unsigned char length; // 0: unchanged
    };
    Entry entries[0x800] = {};
    TwoByteTable() {
        for (std::size_t i = 0; i < detail::kLowerMappingCount; ++i) {
            const auto& mapping = detail::kLowerMappings[i];
            if (mapping.codePoint >= 0x800)
                break;
            const std::string_view lower(mapping.lowerUtf8);
            if (lower.size() <= sizeof(Entry::bytes)) {
                Entry& entry = entries[mapping.codePoint];
                lower.copy(entry.bytes, lower.size());
                entry.length = static_cast<unsigned char>(lower.size());
            }
        }
    }
};

const TwoByteTable& twoByteTable() {
    static const TwoByteTable table;
    return table;
}

const char* lowerOf(char32_t cp) {
    const auto* begin = detail::kLowerMappings;
    const auto* end = begin + detail::kLowerMappingCount;
    const auto* it = std::lower_bound(begin, end, cp,
                                      [](const detail::LowerMapping& m, char32_t c) { return m.codePoint < c; });
    return it != end && it->codePoint == cp ? it->lowerUtf8 : nullptr;
}

} // namespace

void appendLowerUtf8(std::string& out, std::string_view text) {
    const TwoByteTable& table = twoByteTable();
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
            ++i;
            continue;
        }
        const auto b0 = static_cast<unsigned char>(c);
        if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const auto& entry = table.entries[((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)];
            if (entry.length)
                out.append(entry.bytes, entry.length);
            else
                out.append(text.data() + i, 2);
            i += 2;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = utf8::decode(text, i, cp);
        if (len == 0) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (const char* lower = lowerOf(cp))
            out.append(lower);
        else
            out.append(text.substr(i, len));
        i += len;
    }
}

std::string toLowerUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendLowerUtf8(out, text);
    return out;
}

} // namespace veldorn
