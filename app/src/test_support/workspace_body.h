#pragma once

#include "order_fixtures.h"

#include <QByteArray>

namespace veldorn::testing {

// The workspace answer as the scripted server sends it.
[[nodiscard]] inline QByteArray workspaceBody(const json::array& orders, std::int64_t version = 1,
                                              bool readOnly = false, json::object extra = {}) {
    return QByteArray::fromStdString(workspaceAnswer(orders, version, readOnly, std::move(extra)));
}

} // namespace veldorn::testing
