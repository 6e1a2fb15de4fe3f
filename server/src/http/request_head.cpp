#include "http/request_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace veldorn::server::http {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The line at `at` without its line break, and moves `at` past it; nullopt when no whole line is there.
std::optional<std::string_view> nextLine(std::string_view text, std::size_t& at) {
    const auto end = text.find('\n', at);
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    at = end + 1;
    return line;
}

} // namespace

RequestHead parseRequestHead(std::string_view head) {
    RequestHead parsed;
    std::size_t at = 0;
    const auto requestLine = nextLine(head, at);
    if (!requestLine)
        return parsed;
    const auto firstSpace = requestLine->find(' ');
    const auto secondSpace =
        requestLine->find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
    if (firstSpace != std::string_view::npos) {
        parsed.method = requestLine->substr(0, firstSpace);
        const std::string_view target = requestLine->substr(firstSpace + 1, secondSpace - firstSpace - 1);
        parsed.path = target.substr(0, target.find('?'));
    }
    while (const auto line = nextLine(head, at)) {
        if (line->empty())
            break;
        const auto colon = line->find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line->substr(0, colon);
        const std::string_view value = trimmed(line->substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            std::size_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error != std::errc() || end != value.data() + value.size() ||
                (parsed.contentLength && *parsed.contentLength != length))
                parsed.malformedLength = true;
            else
                parsed.contentLength = length;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            parsed.chunked = parsed.chunked || !equalsIgnoringCase(value, "identity");
        } else if (equalsIgnoringCase(name, "Content-Encoding")) {
            parsed.encoded = parsed.encoded || !equalsIgnoringCase(value, "identity");
        } else if (equalsIgnoringCase(name, "Cookie")) {
            if (!parsed.cookies.empty())
                parsed.cookies += "; ";
            parsed.cookies += value;
        } else if (equalsIgnoringCase(name, "Expect")) {
            parsed.expectsContinue = equalsIgnoringCase(value, "100-continue");
        }
    }
    return parsed;
}

ChunkScanner::State ChunkScanner::scan(std::string_view raw) {
    for (;;) {
        switch (m_step) {
        case Step::SizeLine: {
            std::size_t at = m_position;
            const auto line = nextLine(raw, at);
            if (!line)
                return raw.size() - m_position > 1024 ? State::Malformed : State::NeedMore;
            const std::string_view digits = trimmed(line->substr(0, line->find(';')));
            std::size_t size = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
                return State::Malformed;
            m_position = at;
            m_left = size;
            m_step = size == 0 ? Step::Trailer : Step::Data;
            break;
        }
        case Step::Data: {
            const std::size_t here = std::min(m_left, raw.size() - m_position);
            m_position += here;
            m_left -= here;
            m_decoded += here;
            if (m_left > 0)
                return State::NeedMore;
            m_step = Step::DataEnd;
            break;
        }
        case Step::DataEnd: {
            std::size_t at = m_position;
            const auto line = nextLine(raw, at);
            if (!line)
                return raw.size() - m_position > 2 ? State::Malformed : State::NeedMore;
            if (!line->empty())
                return State::Malformed;
            m_position = at;
            m_step = Step::SizeLine;
            break;
        }
        case Step::Trailer: {
            std::size_t at = m_position;
            const auto line = nextLine(raw, at);
            if (!line)
                return raw.size() - m_position > 8 * 1024 ? State::Malformed : State::NeedMore;
            m_position = at;
            if (line->empty())
                return State::Complete;
            break;
        }
        }
    }
}

} // namespace veldorn::server::http
