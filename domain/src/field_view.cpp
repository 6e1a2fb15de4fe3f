#include "field_view.h"

#include "veldorn/domain/format_error.h"
#include "veldorn/domain/json_fields.h"

#include <cmath>
#include <limits>
#include <string>

namespace veldorn {

FieldView FieldView::of(const json::value& value) {
    FieldView view;
    view.kind = value.kind();
    switch (value.kind()) {
    case json::kind::bool_:
        view.boolean = value.get_bool();
        break;
    case json::kind::int64:
        view.int64 = value.get_int64();
        break;
    case json::kind::uint64:
        view.uint64 = value.get_uint64();
        break;
    case json::kind::double_:
        view.number = value.get_double();
        break;
    case json::kind::string:
        view.text = value.get_string();
        break;
    default:
        break;
    }
    return view;
}

std::optional<std::int64_t> integralValue(const FieldView& value) {
    switch (value.kind) {
    case json::kind::int64:
        return value.int64;
    case json::kind::uint64:
        if (value.uint64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value.uint64);
    case json::kind::double_: {
        const double d = value.number;
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> numberValue(const FieldView& value) {
    switch (value.kind) {
    case json::kind::int64:
        return static_cast<double>(value.int64);
    case json::kind::uint64:
        return static_cast<double>(value.uint64);
    case json::kind::double_:
        return value.number;
    default:
        return std::nullopt;
    }
}

namespace rules {

void fail(std::string_view key, std::string_view rule) {
    std::string message(key);
    message += rule;
    throw FormatError(message);
}

std::string_view requiredText(const FieldView& value, std::string_view key) {
    if (value.kind != json::kind::string || fields::isBlank(value.text))
        fail(key, " must be a non-empty string");
    return value.text;
}

std::string_view anyText(const FieldView& value, std::string_view key) {
    if (value.kind != json::kind::string)
        fail(key, " must be a string");
    return value.text;
}

std::int64_t nonNegativeInt(const FieldView& value, std::string_view key) {
    const auto number = integralValue(value);
    if (!number || *number < 0)
        fail(key, " must be a non-negative integer");
    return *number;
}

std::int64_t positiveInt(const FieldView& value, std::string_view key) {
    const auto number = integralValue(value);
    if (!number || *number <= 0)
        fail(key, " must be a positive integer");
    return *number;
}

DateTime isoDate(const FieldView& value, std::string_view key) {
    const auto parsed = parseIsoDateTime(requiredText(value, key));
    if (!parsed)
        fail(key, " must be an ISO date");
    return *parsed;
}

std::optional<DateTime> isoDateOrNull(const FieldView& value, std::string_view key) {
    if (value.kind == json::kind::null)
        return std::nullopt;
    if (value.kind == json::kind::string)
        if (const auto parsed = parseIsoDateTime(value.text))
            return parsed;
    fail(key, " must be an ISO date or null");
}

} // namespace rules
} // namespace veldorn
