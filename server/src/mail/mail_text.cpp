/*
 * Prepares text for mail headers and bodies without ever failing: input that does not fit the
 * expected form comes back unchanged.
 */
#include "mail/mail_text.h"

#include <sodium.h>

namespace veldorn::server::mailtext {

std::string oneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

std::string base64(std::string_view data) {
    // The length macro counts a closing NUL, which the resize below cuts off: 3 bytes of data need
    // 5 here and leave 4 characters.
    std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string bareAddress(const std::string& from) {
    const auto open = from.find('<');
    const auto close = from.rfind('>');
    // For "A <a@b>" the brackets are at 2 and 6, giving 3 characters from 3.
    if (open != std::string::npos && close != std::string::npos && close > open)
        return from.substr(open + 1, close - open - 1);
    return from;
}

} // namespace veldorn::server::mailtext
