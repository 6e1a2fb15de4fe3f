#include "workspace/json_scan.h"

#include "veldorn/domain/json.h"

#include <cstring>
#include <string>

namespace veldorn::server::jsonscan {
namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void skipSpace() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    [[nodiscard]] bool atEnd() const { return m_at >= m_text.size(); }
    [[nodiscard]] char peek() const { return m_text[m_at]; }
    bool take(char c) {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    [[nodiscard]] std::size_t at() const { return m_at; }
    [[nodiscard]] std::string_view slice(std::size_t from) const { return m_text.substr(from, m_at - from); }

    // Past a string whose opening quote is at the current position; false when it never closes.
    bool skipString(bool& escaped) {
        ++m_at;
        while (m_at < m_text.size()) {
            // Large documents are mostly text: jump to the next quote or backslash.
            const char* from = m_text.data() + m_at;
            const std::size_t left = m_text.size() - m_at;
            const char* quote = static_cast<const char*>(std::memchr(from, '"', left));
            const char* backslash =
                static_cast<const char*>(std::memchr(from, '\\', quote ? quote - from : left));
            if (backslash) {
                escaped = true;
                m_at = static_cast<std::size_t>(backslash - m_text.data()) + 2;
                continue;
            }
            if (!quote)
                break;
            m_at = static_cast<std::size_t>(quote - m_text.data()) + 1;
            return true;
        }
        m_at = m_text.size();
        return false;
    }

    // Past one value: containers by counting brackets outside strings, scalars up to a delimiter.
    bool skipValue() {
        if (atEnd())
            return false;
        bool escaped = false;
        if (peek() == '"')
            return skipString(escaped);
        if (peek() != '{' && peek() != '[') {
            const std::size_t from = m_at;
            while (m_at < m_text.size() &&
                   std::string_view(",}] \t\r\n").find(m_text[m_at]) == std::string_view::npos)
                ++m_at;
            return m_at > from;
        }
        std::size_t depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!skipString(escaped))
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return true;
            }
        }
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The members or elements of the container that `text` is, `open` and `close` being its brackets.
template <class Visit>
bool forEachItem(std::string_view text, char open, char close, bool keyed, Visit&& visit) {
    Scanner scan(text);
    scan.skipSpace();
    if (!scan.take(open))
        return false;
    scan.skipSpace();
    if (!scan.take(close)) {
        while (true) {
            scan.skipSpace();
            std::string_view key;
            std::string decoded;
            if (keyed) {
                if (scan.atEnd() || scan.peek() != '"')
                    return false;
                const std::size_t keyFrom = scan.at();
                bool escaped = false;
                if (!scan.skipString(escaped))
                    return false;
                key = scan.slice(keyFrom);
                if (escaped) {
                    try {
                        const json::value value = parseJson(key);
                        decoded = std::string(value.as_string());
                    } catch (const JsonSyntaxError&) {
                        return false;
                    }
                    key = decoded;
                } else {
                    key = key.substr(1, key.size() - 2);
                }
                scan.skipSpace();
                if (!scan.take(':'))
                    return false;
                scan.skipSpace();
            }
            const std::size_t valueFrom = scan.at();
            if (!scan.skipValue())
                return false;
            if (!visit(key, scan.slice(valueFrom)))
                return true;
            scan.skipSpace();
            if (scan.take(close))
                break;
            if (!scan.take(','))
                return false;
        }
    }
    scan.skipSpace();
    return scan.atEnd();
}

} // namespace

bool forEachMember(std::string_view text,
                   const std::function<bool(std::string_view key, std::string_view value)>& visit) {
    return forEachItem(text, '{', '}', true, visit);
}

bool forEachElement(std::string_view text, const std::function<bool(std::string_view value)>& visit) {
    return forEachItem(text, '[', ']', false,
                       [&visit](std::string_view, std::string_view value) { return visit(value); });
}

} // namespace veldorn::server::jsonscan
