#pragma once

#include <functional>
#include <string_view>

// Walking JSON text by its structure alone, without building anything: where each member's value of
// an object, or each element of an array, lies in the text. Only the structure needed to find the
// values is looked at, so a text this accepts may still be broken inside a value; a strict reading of
// the values taken from it stays the judge of their syntax.
namespace veldorn::server::jsonscan {

// Calls `visit` with each member's decoded key and its value's text, in text order. False when `text`
// (blanks around it allowed) is not one object or its structure is broken; when `visit` answers false
// the walk stops there, and the rest of the text is taken as it is.
[[nodiscard]] bool
forEachMember(std::string_view text,
              const std::function<bool(std::string_view key, std::string_view value)>& visit);

// The same for the elements of an array.
[[nodiscard]] bool forEachElement(std::string_view text,
                                  const std::function<bool(std::string_view value)>& visit);

} // namespace veldorn::server::jsonscan
