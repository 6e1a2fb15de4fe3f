/*
 * Builds avatar initials by splitting a name at whitespace and taking the first character of up to
 * two words.
 */
#include "avatar_initials.h"

#include <QRegularExpression>

namespace veldorn::shell {

QString avatarInitials(const QString& name) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(whitespace, Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QString& word = words.at(i);
        // A character outside the basic plane takes two QChars; taking one would leave half a
        // surrogate pair.
        const qsizetype length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        initials += word.left(length).toUpper();
    }
    return initials.isEmpty() ? QStringLiteral("П") : initials;
}

} // namespace veldorn::shell
