#include "veldorn/domain/json.h"

#include "field_view.h"
#include "large_block_resource.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldorn {

namespace {

json::value parseOn(std::string_view text, json::storage_ptr storage) {
    // UTF-8 is checked over the whole text first: a word-at-a-time pass is several times faster than
    // the parser's own per-string check, which is then switched off (escapes are still checked).
    if (!utf8::isValid(text))
        throw JsonSyntaxError("Invalid JSON: text is not valid UTF-8");
    json::parse_options options;
    options.max_depth = 64; // records nest a handful of levels; deeper input is hostile
    options.allow_invalid_utf8 = true;
    boost::system::error_code error;
    json::value value = json::parse(text, error, std::move(storage), options);
    if (error)
        throw JsonSyntaxError("Invalid JSON: " + error.message());
    return value;
}

// The arena's first block is sized from the text so that a large document lands in a few huge-page
// mappings instead of a chain of doubling blocks.
std::size_t firstBlockSize(std::string_view text) { return std::max<std::size_t>(1024, text.size() * 2); }

} // namespace

json::value parseJson(std::string_view text) {
    // A monotonic arena makes parsing a large document several times faster; the document is
    // immutable once parsed, so the arena never grows afterwards and goes away with the document.
    return parseOn(text, json::make_shared_resource<json::monotonic_resource>(firstBlockSize(text),
                                                                               LargeBlockResource::instance()));
}

namespace {

// A parsed document with its arena. Its nodes hold a plain pointer to the arena: they carry no
// reference counts, and freeing the tree is a no-op for each node; the arena goes with the holder.
struct DocumentHolder {
    // Parsed in place: assigning into a value would copy the tree into the value's own storage.
    explicit DocumentHolder(std::string_view text)
        : arena(firstBlockSize(text), LargeBlockResource::instance()),
          root(parseOn(text, json::storage_ptr(&arena))) {}
    json::monotonic_resource arena;
    const json::value root; // declared after the arena, so it goes first
};

} // namespace

std::shared_ptr<const json::value> parseDocument(std::string_view text) {
    auto holder = std::make_shared<const DocumentHolder>(text);
    return std::shared_ptr<const json::value>(holder, &holder->root);
}

namespace {

constexpr std::size_t kLargeBuffer = std::size_t(8) << 20;

// What a byte of a string becomes when written: 1 (itself), 2 (a short escape) or 6 (\u00XX).
constexpr auto kWrittenLength = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = c < 0x20 ? 6 : 1;
    for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'})
        table[c] = 2;
    return table;
}();

// Index of the first byte at or after `i` that needs escaping ('"', '\\' or a control byte).
std::size_t nextEscape(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x); // x < 0x20
        const __m128i hit = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                               _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return i;
    }
    return s.size();
}

template <typename Number> std::size_t numberLength(Number n) {
    char digits[32];
    return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
}

// The exact length of what Writer writes for a value, so that a document is written once, straight
// into the string that holds it: no growing buffer copied as it grows and copied out at the end, and
// no second block of the document's size faulted in.
class Measure {
public:
    static std::size_t value(const json::value& v) {
        switch (v.kind()) {
        case json::kind::null:
            return 4;
        case json::kind::bool_:
            return v.get_bool() ? 4 : 5;
        case json::kind::int64:
            return numberLength(v.get_int64());
        case json::kind::uint64:
            return numberLength(v.get_uint64());
        case json::kind::double_:
            return std::isfinite(v.get_double()) ? numberLength(v.get_double()) : 4;
        case json::kind::string:
            return string(v.get_string());
        case json::kind::array: {
            const json::array& a = v.get_array();
            std::size_t n = 2 + (a.empty() ? 0 : a.size() - 1);
            for (const json::value& item : a)
                n += value(item);
            return n;
        }
        case json::kind::object:
            return object(v.get_object());
        }
        return 0;
    }
    static std::size_t object(const json::object& o) {
        std::size_t n = 2 + (o.empty() ? 0 : o.size() - 1);
        for (const json::key_value_pair& entry : o)
            n += string(entry.key()) + 1 + value(entry.value());
        return n;
    }
    static std::size_t string(std::string_view s) {
        std::size_t n = s.size() + 2;
        for (std::size_t i = nextEscape(s, 0); i < s.size(); i = nextEscape(s, i + 1))
            n += kWrittenLength[static_cast<unsigned char>(s[i])] - 1;
        return n;
    }
};

// A direct recursive writer into a buffer measured beforehand: several times faster than the
// library's resumable serializer on large documents, which matters because every save writes the
// whole snapshot.
class Writer {
public:
    explicit Writer(char* out) : m_out(out) {}
    [[nodiscard]] char* end() const { return m_out; }

    void value(const json::value& v) {
        switch (v.kind()) {
        case json::kind::null:
            raw("null", 4);
            break;
        case json::kind::bool_:
            v.get_bool() ? raw("true", 4) : raw("false", 5);
            break;
        case json::kind::int64:
            number(v.get_int64());
            break;
        case json::kind::uint64:
            number(v.get_uint64());
            break;
        case json::kind::double_:
            if (std::isfinite(v.get_double()))
                number(v.get_double()); // shortest form that reads back to the same double
            else
                raw("null", 4); // JSON has no infinities; the library writes these as null too
            break;
        case json::kind::string:
            string(v.get_string());
            break;
        case json::kind::array: {
            const json::array& a = v.get_array();
            *m_out++ = '[';
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i)
                    *m_out++ = ',';
                value(a[i]);
            }
            *m_out++ = ']';
            break;
        }
        case json::kind::object:
            object(v.get_object());
            break;
        }
    }

    void object(const json::object& o) {
        *m_out++ = '{';
        bool first = true;
        for (const json::key_value_pair& entry : o) {
            if (!first)
                *m_out++ = ',';
            first = false;
            string(entry.key());
            *m_out++ = ':';
            value(entry.value());
        }
        *m_out++ = '}';
    }

private:
    void raw(const char* text, std::size_t length) {
        std::memcpy(m_out, text, length);
        m_out += length;
    }
    template <typename Number> void number(Number n) {
        char digits[32];
        const std::size_t length =
            static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
        raw(digits, length);
    }

    void string(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        char* out = m_out;
        *out++ = '"';
        std::size_t run = 0;
        for (std::size_t i = nextEscape(s, 0); i < s.size(); i = nextEscape(s, i + 1)) {
            const auto c = static_cast<unsigned char>(s[i]);
            std::memcpy(out, s.data() + run, i - run);
            out += i - run;
            run = i + 1;
            *out++ = '\\';
            switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\f': *out++ = 'f'; break;
            case '\n': *out++ = 'n'; break;
            case '\r': *out++ = 'r'; break;
            case '\t': *out++ = 't'; break;
            default:
                *out++ = 'u', *out++ = '0', *out++ = '0', *out++ = kHex[c >> 4], *out++ = kHex[c & 15];
            }
        }
        std::memcpy(out, s.data() + run, s.size() - run);
        out += s.size() - run;
        *out++ = '"';
        m_out = out;
    }

    char* m_out;
};

// Measures, makes room in `out` (with a little more for the bytes that usually close a body after a
// document, so that they do not regrow a string of many megabytes), then writes in place.
template <typename Json, typename Write> void appendMeasured(std::string& out, const Json& json, std::size_t size,
                                                             Write write) {
    constexpr std::size_t kClosingRoom = 64;
    const std::size_t before = out.size();
    out.reserve(before + size + kClosingRoom);
    if (size >= kLargeBuffer) // a fault per 2 MiB rather than per 4 KiB of fresh memory
        adviseHugePages(out.data() + before, size);
    out.resize(before + size);
    Writer writer(out.data() + before);
    write(writer, json);
    if (writer.end() != out.data() + out.size())
        std::abort(); // measuring and writing disagree: memory past the string may be overwritten
}

} // namespace

void appendJson(std::string& out, const json::value& value) {
    appendMeasured(out, value, Measure::value(value), [](Writer& w, const json::value& v) { w.value(v); });
}

void appendJson(std::string& out, const json::object& object) {
    appendMeasured(out, object, Measure::object(object), [](Writer& w, const json::object& o) { w.object(o); });
}

std::string serializeJson(const json::value& value) {
    std::string out;
    appendJson(out, value);
    return out;
}

std::string serializeJson(const json::object& object) {
    std::string out;
    appendJson(out, object);
    return out;
}

std::optional<std::int64_t> integralValue(const json::value& value) {
    return integralValue(FieldView::of(value));
}

std::optional<double> numberValue(const json::value& value) { return numberValue(FieldView::of(value)); }

const json::value& valueAt(const json::object& object, std::string_view key) {
    static const json::value kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : it->value();
}

} // namespace veldorn
