#include "veldorn/domain/json_fields.h"

#include "field_view.h"

namespace veldorn::fields {
namespace {

// Length of the white-space code point that starts at text[i] (0 if none): the characters the UI
// toolkit's trimming removes (ASCII controls \t..\r, space, NEL, NBSP and the Unicode space separators).
std::size_t spaceAt(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    const unsigned char c = b(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0))
        return 2;
    if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) // U+1680
        return 3;
    if (c == 0xE2 && b(i + 1) == 0x80) {
        const unsigned char d = b(i + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) // U+2000..200A, 2028, 2029, 202F
            return 3;
    }
    if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) // U+205F
        return 3;
    if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) // U+3000
        return 3;
    return 0;
}

// Length of the white-space code point that ends just before text[end] (0 if none).
std::size_t spaceBefore(std::string_view text, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(text, end - len) == len)
            return len;
    return 0;
}

} // namespace

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size())
        if (const std::size_t n = spaceAt(text, begin))
            begin += n;
        else
            break;
    std::size_t end = text.size();
    while (end > begin)
        if (const std::size_t n = spaceBefore(text, end))
            end -= n;
        else
            break;
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) {
    // Blank means white space to the end; the first other code point answers it (most texts start
    // with a letter), so the tail is never scanned the way trimming does.
    std::size_t i = 0;
    while (i < text.size())
        if (const std::size_t n = spaceAt(text, i))
            i += n;
        else
            return false;
    return true;
}

const json::object& requiredMap(const json::object& object, std::string_view key) {
    const json::value& value = valueAt(object, key);
    if (!value.is_object())
        rules::fail(key, " must be an object");
    return value.get_object();
}

const json::string& requiredString(const json::object& object, std::string_view key) {
    const json::value& value = valueAt(object, key);
    (void)rules::requiredText(FieldView::of(value), key);
    return value.get_string();
}

const json::string& string(const json::object& object, std::string_view key) {
    const json::value& value = valueAt(object, key);
    (void)rules::anyText(FieldView::of(value), key);
    return value.get_string();
}

std::int64_t requiredNonNegativeInt(const json::object& object, std::string_view key) {
    return rules::nonNegativeInt(FieldView::of(valueAt(object, key)), key);
}

std::int64_t requiredInt(const json::object& object, std::string_view key) {
    return rules::positiveInt(FieldView::of(valueAt(object, key)), key);
}

DateTime requiredDateTime(const json::object& object, std::string_view key) {
    return rules::isoDate(FieldView::of(valueAt(object, key)), key);
}

std::optional<DateTime> optionalDateTime(const json::object& object, std::string_view key) {
    return rules::isoDateOrNull(FieldView::of(valueAt(object, key)), key);
}

std::optional<std::string> textIfString(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string(value->get_string());
}

std::optional<bool> flagIfBool(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    if (!value || !value->is_bool())
        return std::nullopt;
    return value->get_bool();
}

} // namespace veldorn::fields
