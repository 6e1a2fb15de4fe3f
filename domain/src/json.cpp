#include "veldorn/domain/json.h"

#include "field_view.h"
#include "large_block_resource.h"
#include "utf8.h"

#include <algorithm>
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

// A direct recursive writer into a raw buffer: several times faster than the library's resumable
// serializer on large documents, which matters because every save writes the whole snapshot.
class Writer {
public:
    // Writes into a malloc'd buffer that grows with realloc: large blocks are moved by remapping
    // pages rather than copying, and nothing is zero-filled first as a std::string resize would.
    Writer() = default;
    ~Writer() { std::free(m_buffer); }
    // A written document is mostly followed by the few bytes that close the body around it (a save's
    // version): room for them is kept, so that they do not regrow, and copy, a string of many megabytes.
    void appendTo(std::string& out) const {
        constexpr std::size_t kClosingRoom = 64;
        const std::size_t before = out.size();
        out.reserve(before + m_size + kClosingRoom);
        if (m_size >= kLargeBuffer)
            adviseHugePages(out.data() + before, m_size);
        out.append(m_buffer, m_size);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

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
            put('[');
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i)
                    put(',');
                value(a[i]);
            }
            put(']');
            break;
        }
        case json::kind::object:
            object(v.get_object());
            break;
        }
    }

    void object(const json::object& o) {
        put('{');
        bool first = true;
        for (const json::key_value_pair& entry : o) {
            if (!first)
                put(',');
            first = false;
            string(entry.key());
            put(':');
            value(entry.value());
        }
        put('}');
    }

private:
    char* reserve(std::size_t extra) {
        if (m_size + extra > m_capacity) {
            const std::size_t capacity = std::max({m_capacity * 2, m_size + extra, std::size_t{64 * 1024}});
            char* grown = static_cast<char*>(std::realloc(m_buffer, capacity));
            if (!grown)
                throw std::bad_alloc();
            // The part not yet written gets huge pages: a fault per 2 MiB rather than per 4 KiB is
            // much of the time of writing a large document into fresh memory.
            if (capacity >= kLargeBuffer)
                adviseHugePages(grown + m_size, capacity - m_size);
            m_buffer = grown;
            m_capacity = capacity;
        }
        return m_buffer + m_size;
    }
    void put(char c) {
        *reserve(1) = c;
        ++m_size;
    }
    void raw(const char* text, std::size_t length) {
        std::memcpy(reserve(length), text, length);
        m_size += length;
    }
    template <typename Number> void number(Number n) {
        char* begin = reserve(32);
        m_size += static_cast<std::size_t>(std::to_chars(begin, begin + 32, n).ptr - begin);
    }

    // Index of the first byte at or after `i` that needs escaping ('"', '\\' or a control byte).
    static std::size_t nextEscape(std::string_view s, std::size_t i) {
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

    void string(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        char* out = reserve(s.size() * 6 + 2); // worst case: every byte written as \u00XX
        char* const begin = out;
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
        m_size += static_cast<std::size_t>(out - begin);
    }

    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace

void appendJson(std::string& out, const json::value& value) {
    Writer writer;
    writer.value(value);
    writer.appendTo(out);
}

void appendJson(std::string& out, const json::object& object) {
    Writer writer;
    writer.object(object);
    writer.appendTo(out);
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
