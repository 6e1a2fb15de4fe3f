#include "http/json_io.h"

#include "core/text.h"
#include "http/http_error.h"

namespace veldorn::server::http {

void sendRawJson(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.set_content(std::move(body), "application/json");
}

void sendJson(httplib::Response& res, int status, const json::value& body) {
    sendRawJson(res, status, json::serialize(body));
}

void sendMessage(httplib::Response& res, int status, std::string_view message) {
    sendJson(res, status, json::object{{"message", message}});
}

json::object readObject(const httplib::Request& req) {
    json::value value;
    try {
        value = parseJson(req.body);
    } catch (const JsonSyntaxError&) {
        throw HttpError(400, "Некорректный запрос: тело должно быть JSON-объектом в UTF-8.");
    }
    if (!value.is_object())
        throw HttpError(400, "Некорректный запрос: тело должно быть JSON-объектом.");
    return std::move(value.as_object());
}

namespace {

std::optional<std::string> stringField(const json::object& body, std::string_view key) {
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (!it->value().is_string())
        throw HttpError(400, "Некорректный запрос: поле «" + std::string(key) + "» должно быть строкой.");
    return std::string(it->value().as_string());
}

} // namespace

std::optional<std::string> optionalString(const json::object& body, std::string_view key) {
    auto value = stringField(body, key);
    if (value && text::hasControlCharacters(*value))
        throw HttpError(400, "Некорректный запрос: поле «" + std::string(key) +
                                 "» содержит недопустимые символы.");
    return value;
}

std::string requiredString(const json::object& body, std::string_view key) {
    auto value = optionalString(body, key);
    if (!value)
        throw HttpError(400, "Некорректный запрос: не хватает поля «" + std::string(key) + "».");
    return *value;
}

std::optional<std::string> optionalLine(const json::object& body, std::string_view key) {
    auto value = stringField(body, key);
    if (value && text::hasAnyControlCharacter(*value))
        throw HttpError(400,
                        "Некорректный запрос: поле «" + std::string(key) +
                            "» не может содержать табуляцию, переводы строк и другие управляющие символы.");
    return value;
}

std::string requiredLine(const json::object& body, std::string_view key) {
    auto value = optionalLine(body, key);
    if (!value)
        throw HttpError(400, "Некорректный запрос: не хватает поля «" + std::string(key) + "».");
    return *value;
}

std::optional<bool> optionalBool(const json::object& body, std::string_view key) {
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (!it->value().is_bool())
        throw HttpError(400,
                        "Некорректный запрос: поле «" + std::string(key) + "» должно быть true или false.");
    return it->value().as_bool();
}

} // namespace veldorn::server::http
