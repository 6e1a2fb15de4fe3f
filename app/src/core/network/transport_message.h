#pragma once

#include <QNetworkReply>
#include <QString>

namespace veldorn {

// The Russian text a user sees when an exchange broke below HTTP: what went wrong and what to do.
// Qt's own description is English and names sockets, so it never reaches the screen.
[[nodiscard]] QString transportMessage(QNetworkReply::NetworkError error);

} // namespace veldorn
