#pragma once

#include "veldorn/domain/json.h"
#include "veldorn/domain/workspace.h"

#include <QByteArray>
#include <memory>
#include <optional>

namespace veldorn::api {

// The body as UTF-8 bytes, read the way its content type says: UTF-8 for application/json without
// a charset, the declared charset when there is one, Latin-1 otherwise (an unknown charset too).
// UTF-8 bodies come back untouched, unvalidated: the JSON parser checks them. Gives none when the
// bytes are not text in the declared (non-UTF-8) charset.
[[nodiscard]] std::optional<QByteArray> bodyAsUtf8(const QByteArray& body, const QByteArray& contentType);

// Parses the body (releasing it first when it had to be re-encoded). Text that is not JSON, or
// not text in its declared charset, raises JsonSyntaxError.
[[nodiscard]] json::value parseBody(QByteArray body, const QByteArray& contentType);
// The workspace answer, read straight from the body's UTF-8 text, which the workspace then keeps
// (shared, not copied). Errors as parseBody's, and FormatError for a broken record rule.
[[nodiscard]] Workspace readWorkspaceBody(QByteArray body, const QByteArray& contentType);

} // namespace veldorn::api
