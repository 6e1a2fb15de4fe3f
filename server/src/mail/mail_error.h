#pragma once

#include <stdexcept>

namespace veldorn::server {

// A message could not be written or handed to the relay. The text is for the operator's log and never
// holds a password or a link from the message.
class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace veldorn::server
