#pragma once

#include <QString>
#include <string_view>

namespace veldorn {

// Record texts are UTF-8 views; the screens show them as QString.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace veldorn
