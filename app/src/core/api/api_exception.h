#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace veldorn {

// The error of every failed exchange with the server. The message is shown to the user unchanged;
// the status is that of the failed response, or none when a successful answer was unusable.
class ApiException : public std::exception {
public:
    ApiException(QString message, std::optional<int> statusCode = std::nullopt);

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }
    // The message in UTF-8 and nothing else.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::string m_what;
};

// The failure of an exchange that broke below HTTP, so no answer arrived whole (no connection,
// refused, reset, timed out). Carries a short Russian description that says what to do.
class TransportError : public std::exception {
public:
    explicit TransportError(QString description);

    [[nodiscard]] const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

// The text a screen shows for a failure: the message of an ApiException, the description of a
// transport failure, a named kind before the message of a parse error, what() for anything else.
[[nodiscard]] QString errorText(const std::exception& error);

} // namespace veldorn
