#include "veldorn/domain/order_search.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/unicode_case.h"

#include "cpu_features.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

// The two bytes of a needle (2+ bytes) compared first: a byte pair rarely matches by chance, while
// UTF-8 lead bytes of Cyrillic and spaces are everywhere, so those are avoided where possible.
std::pair<std::size_t, std::size_t> probeBytes(std::string_view needle) {
    const std::size_t n = needle.size();
    auto common = [](char c) { return c == ' ' || c == '\xD0' || c == '\xD1'; };
    std::size_t a = 0, b = n - 1;
    while (a < n - 1 && common(needle[a]))
        ++a;
    while (b > a + 1 && common(needle[b]))
        --b;
    if (a >= b)
        a = 0, b = n - 1;
    return {a, b};
}

// The first of the candidate positions i + k (bit k of `mask`) where the whole needle stands.
inline std::size_t firstMatch(std::string_view text, std::size_t i, unsigned mask, std::string_view needle) {
    for (; mask; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (at + needle.size() <= text.size() && std::memcmp(text.data() + at, needle.data(), needle.size()) == 0)
            return at;
    }
    return std::string_view::npos;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The probe at 32 positions at a time; advances `i` past what it has ruled out.
__attribute__((target("avx2"))) std::size_t scanAvx2(std::string_view text, std::size_t& i, std::string_view needle,
                                                     std::size_t a, std::size_t b) {
    const __m256i first = _mm256_set1_epi8(needle[a]);
    const __m256i second = _mm256_set1_epi8(needle[b]);
    while (i + b + 32 <= text.size()) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i + a));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i + b));
        auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, first), _mm256_cmpeq_epi8(y, second))));
        if (const std::size_t at = firstMatch(text, i, mask, needle); at != std::string_view::npos)
            return at;
        i += 32;
    }
    return std::string_view::npos;
}
#endif

// Finds `needle` in text[from, size): two of its bytes compared at many positions at once, candidates
// verified, which is several times faster than a general memmem on this kind of text.
std::size_t find(std::string_view text, std::size_t from, std::string_view needle) {
    const std::size_t n = needle.size();
    if (n == 1) {
        const void* hit = std::memchr(text.data() + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
    std::size_t i = from;
    const auto [a, b] = probeBytes(needle);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (cpu::hasAvx2()) {
        if (const std::size_t at = scanAvx2(text, i, needle, a, b); at != std::string_view::npos)
            return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[a]);
    const __m128i second = _mm_set1_epi8(needle[b]);
    while (i + b + 16 <= text.size()) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + b));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second))));
        if (const std::size_t at = firstMatch(text, i, mask, needle); at != std::string_view::npos)
            return at;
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

OrderSearchIndex::OrderSearchIndex(std::span<const Order> orders, const OrderSearchIndex& base,
                                   std::span<const std::int64_t> from) {
    if (from.size() != orders.size())
        throw std::invalid_argument("order search index: one source per order");
    m_text.reserve(base.m_text.size() + base.m_text.size() / 64 + 64);
    m_starts.reserve(orders.size() + 1);
    for (std::size_t i = 0; i < orders.size(); ++i) {
        m_starts.push_back(static_cast<std::uint32_t>(m_text.size()));
        if (from[i] >= 0)
            m_text += base.textOf(static_cast<std::size_t>(from[i]));
        else
            appendJoined(m_text, orders[i]);
        if (m_text.size() > UINT32_MAX)
            throw std::length_error("order search text exceeds 4 GiB");
    }
    m_starts.push_back(static_cast<std::uint32_t>(m_text.size()));
}

std::string_view OrderSearchIndex::textOf(std::size_t index) const {
    return std::string_view(m_text).substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
}

std::size_t OrderSearchIndex::ownerOf(std::size_t at, std::size_t from) const {
    // Hits come in increasing order, so the order holding this one is searched forward from the
    // last: in steps that double (a common term hits nearly every order, one step each), then by
    // halving within the last step.
    const std::size_t count = size();
    std::size_t lo = from; // m_starts[lo] <= at
    std::size_t step = 1;
    std::size_t hi = lo + 1;
    while (hi < count && m_starts[hi] <= at) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    hi = std::min(hi, count);
    const auto key = static_cast<std::uint32_t>(at);
    return static_cast<std::size_t>(std::upper_bound(m_starts.begin() + static_cast<std::ptrdiff_t>(lo) + 1,
                                                     m_starts.begin() + static_cast<std::ptrdiff_t>(hi), key) -
                                    m_starts.begin() - 1);
}

std::vector<bool> OrderSearchIndex::matches(std::string_view term) const {
    const std::size_t count = size();
    if (term.empty())
        return std::vector<bool>(count, true);
    std::vector<bool> result(count, false);
    std::size_t pos = 0;
    std::size_t owner = 0;
    while (pos + term.size() <= m_text.size()) {
        const std::size_t at = find(m_text, pos, term);
        if (at == std::string_view::npos)
            break;
        owner = ownerOf(at, owner);
        const std::size_t end = m_starts[owner + 1];
        if (at + term.size() <= end)
            result[owner] = true;
        // Any later hit inside this order either is redundant or crosses its end as well.
        pos = std::max(end, at + 1);
    }
    return result;
}

} // namespace veldorn
