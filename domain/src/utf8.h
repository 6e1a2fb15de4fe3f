#pragma once

#include <cstddef>
#include <string_view>

namespace veldorn::utf8 {

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the bytes there are not valid
// UTF-8 (overlong forms, surrogates, code points above U+10FFFF and cut sequences are all invalid).
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp);

// Whether the whole text is valid UTF-8, by the same rules as decode: 32 bytes at a time where the
// processor has AVX2, otherwise isValidPortable.
bool isValid(std::string_view text);

// The two ways isValid works, for the tests that hold them to the same answers.
bool isValidPortable(std::string_view text);
bool isValidAvx2(std::string_view text); // only where cpu::hasAvx2()

} // namespace veldorn::utf8
