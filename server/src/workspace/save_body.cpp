#include "workspace/save_body.h"

#include "veldorn/domain/json.h"

#include <cstddef>

namespace veldorn::server {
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
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c == '\\') {
                escaped = true;
                ++m_at;
            }
        }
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

} // namespace

std::optional<SaveBodyParts> locateSaveParts(std::string_view text) {
    Scanner scan(text);
    SaveBodyParts parts;
    scan.skipSpace();
    if (!scan.take('{'))
        return std::nullopt;
    scan.skipSpace();
    if (!scan.take('}')) {
        while (true) {
            scan.skipSpace();
            if (scan.atEnd() || scan.peek() != '"')
                return std::nullopt;
            const std::size_t keyFrom = scan.at();
            bool escaped = false;
            if (!scan.skipString(escaped))
                return std::nullopt;
            std::string_view key = scan.slice(keyFrom);
            std::string decoded;
            if (escaped) {
                try {
                    const json::value value = parseJson(key);
                    decoded = std::string(value.as_string());
                } catch (const JsonSyntaxError&) {
                    return std::nullopt;
                }
                key = decoded;
            } else {
                key = key.substr(1, key.size() - 2);
            }
            scan.skipSpace();
            if (!scan.take(':'))
                return std::nullopt;
            scan.skipSpace();
            const std::size_t valueFrom = scan.at();
            if (!scan.skipValue())
                return std::nullopt;
            if (key == "snapshot")
                parts.snapshot = scan.slice(valueFrom);
            else if (key == "version")
                parts.version = scan.slice(valueFrom);
            scan.skipSpace();
            if (scan.take('}'))
                break;
            if (!scan.take(','))
                return std::nullopt;
        }
    }
    scan.skipSpace();
    if (!scan.atEnd())
        return std::nullopt;
    return parts;
}

} // namespace veldorn::server
