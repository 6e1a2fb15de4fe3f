#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the outbox and the SMTP sender.
namespace veldorn::server::mailtext {

// The value with every CR and LF turned into a space, so it cannot start a new header or command.
[[nodiscard]] std::string oneLine(std::string value);

[[nodiscard]] std::string base64(std::string_view data);

// The address inside "Name <address>", or the whole text.
[[nodiscard]] std::string bareAddress(const std::string& from);

} // namespace veldorn::server::mailtext
