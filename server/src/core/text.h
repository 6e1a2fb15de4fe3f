#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Checks on text that arrives from outside.
namespace veldorn::server::text {

[[nodiscard]] bool isValidUtf8(std::string_view text);
// Code points of valid UTF-8 (what a person counts as characters for the length rules).
[[nodiscard]] std::size_t characterCount(std::string_view text);
// Surrounding white space removed, as the client trims.
[[nodiscard]] std::string trim(std::string_view text);
// The key an e-mail address is unique by: trimmed and lower-cased.
[[nodiscard]] std::string emailKey(std::string_view email);
// True when the text holds a control character other than tab and line breaks.
[[nodiscard]] bool hasControlCharacters(std::string_view text);
// True when the text holds any control character at all: tab and line breaks too (names and
// addresses are one line).
[[nodiscard]] bool hasAnyControlCharacter(std::string_view text);

} // namespace veldorn::server::text
