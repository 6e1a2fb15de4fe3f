#include "http/body_reader.h"

#include "http/gated_server.h"
#include "http/http_error.h"

#include <charconv>

namespace veldorn::server::http {
namespace {

// Reads the body through the library, counting it after any decoding; false when it stopped early.
bool readThroughLibrary(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit,
                        std::string& body, bool& tooLarge) {
    // A declared length (already held to the limit) is reserved at once: growing by doubling would
    // hold up to three times a large body's size while the last copy is made.
    const std::string declared = req.get_header_value("Content-Length");
    std::size_t length = 0;
    if (std::from_chars(declared.data(), declared.data() + declared.size(), length).ec == std::errc() &&
        length <= limit)
        body.reserve(length);
    return reader([&](const char* data, std::size_t size) {
        if (size > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
}

} // namespace

httplib::Server::HandlerWithContentReader withBody(std::size_t limit, BodyHandler handler) {
    return [limit, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        bool complete = true;
        // A body the connection gate read whole is taken as it lies in its buffer, without a copy.
        if (auto whole = GatedServer::takeBody()) {
            tooLarge = whole->size() > limit;
            body = std::move(*whole);
        } else {
            complete = readThroughLibrary(req, reader, limit, body, tooLarge);
        }
        // The rest of the body is never read, so it must not be taken for the next request.
        if (!complete || tooLarge)
            GatedServer::closeAfterAnswer(res);
        if (tooLarge)
            throw HttpError(413, "Слишком большой запрос: данные не помещаются в допустимый размер.");
        if (!complete)
            throw HttpError(400, "Некорректный запрос: тело запроса пришло не полностью.");
        // The library built this request as a mutable object and hands it on as const only by
        // convention; the body goes where its own reader would have put it.
        auto& filled = const_cast<httplib::Request&>(req);
        filled.body = std::move(body);
        if (filled.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
            httplib::detail::parse_query_text(filled.body, filled.params);
        handler(req, res);
    };
}

} // namespace veldorn::server::http
