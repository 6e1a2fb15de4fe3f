#pragma once

#include "veldorn/domain/json.h"

#include <httplib.h>
#include <optional>
#include <string>
#include <string_view>

// Reading request bodies and writing JSON answers.
namespace veldorn::server::http {

void sendJson(httplib::Response& res, int status, const json::value& body);
void sendRawJson(httplib::Response& res, int status, std::string body);
void sendMessage(httplib::Response& res, int status, std::string_view message);

// The body as a JSON object; HttpError 400 with a Russian message when it is not JSON or not an object.
[[nodiscard]] json::object readObject(const httplib::Request& req);

// Field readers for request bodies: HttpError 400 when the kind is wrong.
[[nodiscard]] std::optional<std::string> optionalString(const json::object& body, std::string_view key);
[[nodiscard]] std::string requiredString(const json::object& body, std::string_view key);
// One line of text (names, e-mail addresses): any control character, tab and line breaks too, is 400.
[[nodiscard]] std::optional<std::string> optionalLine(const json::object& body, std::string_view key);
[[nodiscard]] std::string requiredLine(const json::object& body, std::string_view key);
[[nodiscard]] std::optional<bool> optionalBool(const json::object& body, std::string_view key);

} // namespace veldorn::server::http
