#include "veldorn/domain/order_search.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/unicode_case.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldorn {
namespace {

void appendJoined(std::string& out, const Order& order) {
    out += std::to_string(order.number);
    for (const std::string_view* field : {&order.clientName, &order.clientPhone, &order.device, &order.serialNumber,
                                     &order.malfunction}) {
        out += ' ';
        appendLowerUtf8(out, *field);
    }
}

// Finds `needle` (2+ bytes) in text[from, size). Compares two of its bytes at 16 positions at a time
// and verifies candidates, which is several times faster than a general memmem on this kind of text
// (a byte pair rarely matches, while UTF-8 lead bytes and spaces are everywhere, so those are avoided).
std::size_t find(std::string_view text, std::size_t from, std::string_view needle) {
    const std::size_t n = needle.size();
    if (n == 1) {
        const void* hit = std::memchr(text.data() + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
    std::size_t i = from;
#if defined(__SSE2__)
    auto common = [](char c) { return c == ' ' || c == '\xD0' || c == '\xD1'; };
    std::size_t a = 0, b = n - 1;
    while (a < n - 1 && common(needle[a]))
        ++a;
    while (b > a + 1 && common(needle[b]))
        --b;
    if (a >= b)
        a = 0, b = n - 1;
    const __m128i first = _mm_set1_epi8(needle[a]);
    const __m128i second = _mm_set1_epi8(needle[b]);
    while (i + b + 16 <= text.size()) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + b));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second))));
        while (mask) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (at + n <= text.size() && std::memcmp(text.data() + at, needle.data(), n) == 0)
                return at;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    if (i + n > text.size())
        return std::string_view::npos;
    const void* hit = memmem(text.data() + i, text.size() - i, needle.data(), n);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

} // namespace

std::string orderSearchText(const Order& order) {
    std::string out;
    appendJoined(out, order);
    return out;
}

std::string normalizeSearchTerm(std::string_view typed) { return toLowerUtf8(fields::trimmed(typed)); }

OrderSearchIndex::OrderSearchIndex(std::span<const Order> orders) {
    std::size_t estimate = 0;
    for (const Order& order : orders)
        estimate += 26 + order.clientName.size() + order.clientPhone.size() + order.device.size() +
                    order.serialNumber.size() + order.malfunction.size();
    m_text.reserve(estimate);
    m_starts.reserve(orders.size() + 1);
    for (const Order& order : orders) {
        m_starts.push_back(static_cast<std::uint32_t>(m_text.size()));
        appendJoined(m_text, order);
        if (m_text.size() > UINT32_MAX)
            throw std::length_error("order search text exceeds 4 GiB");
    }
    m_starts.push_back(static_cast<std::uint32_t>(m_text.size()));
}

std::string_view OrderSearchIndex::textOf(std::size_t index) const {
    return std::string_view(m_text).substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
}

std::vector<bool> OrderSearchIndex::matches(std::string_view term) const {
    const std::size_t count = size();
    if (term.empty())
        return std::vector<bool>(count, true);
    std::vector<bool> result(count, false);
    std::size_t pos = 0;
    while (pos + term.size() <= m_text.size()) {
        const std::size_t at = find(m_text, pos, term);
        if (at == std::string_view::npos)
            break;
        // The order whose text holds the first byte of the hit.
        const auto owner = static_cast<std::size_t>(
            std::upper_bound(m_starts.begin(), m_starts.end(), static_cast<std::uint32_t>(at)) - m_starts.begin() - 1);
        const std::size_t end = m_starts[owner + 1];
        if (at + term.size() <= end)
            result[owner] = true;
        // Any later hit inside this order either is redundant or crosses its end as well.
        pos = std::max(end, at + 1);
    }
    return result;
}

} // namespace veldorn
