#pragma once

#include "qt_text.h"

#include <QString>
#include <string_view>

namespace veldorn {

// The most characters a one-line text from the document brings to a view: more than any window's
// line shows, few enough that laying it out costs nothing. The view elides to its width on top.
inline constexpr qsizetype kShownLineLength = 400;

// A text from the document as one line of a view shows it: line breaks as spaces, and cut to
// `limit` characters with "…" when longer, so a name of megabytes cannot stall the layout.
inline QString shownLine(QString text, qsizetype limit = kShownLineLength) {
    if (text.size() > limit) {
        qsizetype cut = limit;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        text.truncate(cut);
        text.append(QChar(0x2026));
    }
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// The same from a record's UTF-8 text, converting no more of it than can be shown.
inline QString shownLine(std::string_view utf8, qsizetype limit = kShownLineLength) {
    // A character is at most four bytes, and a cut inside one decodes to a replacement character
    // past the limit, which the cut above drops.
    const auto bytes = static_cast<std::size_t>(limit) * 4 + 4;
    return shownLine(toQString(utf8.substr(0, bytes)), limit);
}

} // namespace veldorn
