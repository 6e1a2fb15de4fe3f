#include "veldorn/domain/email_address.h"

#include "utf8.h"

namespace veldorn {
namespace {

constexpr std::size_t kMaxAddress = 254;
constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxLabel = 63;

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAtomSymbol(char c) {
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Dot-separated pieces, none empty; `valid` judges each piece.
template <typename Piece>
bool dotSeparated(std::string_view text, Piece valid) {
    while (true) {
        const auto dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        if (piece.empty() || !valid(piece))
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
    }
}

bool isAtom(std::string_view atom) {
    for (const char c : atom) {
        const auto u = static_cast<unsigned char>(c);
        if (!(isAsciiAlnum(u) || isAtomSymbol(c) || u >= 0x80))
            return false;
    }
    return true;
}

bool isLabel(std::string_view label) {
    if (label.size() > kMaxLabel || label.front() == '-' || label.back() == '-')
        return false;
    for (const char c : label) {
        const auto u = static_cast<unsigned char>(c);
        if (!(isAsciiAlnum(u) || c == '-' || u >= 0x80))
            return false;
    }
    return true;
}

} // namespace

bool isMailboxAddress(std::string_view address) {
    if (address.size() > kMaxAddress || !utf8::isValid(address))
        return false;
    const auto at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    // Bytes of 0x80 and up are only ever parts of letters here: the whole text is valid UTF-8, and the
    // control and blank characters beyond ASCII are refused below.
    for (std::size_t i = 0; i < address.size();) {
        if (static_cast<unsigned char>(address[i]) < 0x80) {
            ++i; // ASCII is judged by the rules of the parts below
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = utf8::decode(address, i, cp);
        if (length == 0 || (cp >= 0x80 && cp <= 0x9F) || cp == 0xA0 || cp == 0xAD || cp == 0x2028 ||
            cp == 0x2029 || cp == 0xFEFF || (cp >= 0x2000 && cp <= 0x200F) || cp == 0x3000)
            return false;
        i += length;
    }
    return local.size() <= kMaxLocalPart && dotSeparated(local, isAtom) &&
           domain.find('.') != std::string_view::npos && dotSeparated(domain, isLabel);
}

} // namespace veldorn
