#include "order_display.h"

#include "qt_text.h"

#include <veldorn/domain/order_status.h>

namespace veldorn {

StatusColors statusPalette(std::string_view status, bool dark) {
    struct Row {
        std::string_view key;
        QRgb lightBackground, lightText, darkBackground, darkText;
    };
    static constexpr Row kRows[] = {
        {"new", 0xFEF3F2, 0xB42318, 0x3B2023, 0xFFA39C},
        {"diagnostics", 0xFFF6ED, 0xC4320A, 0x3A261D, 0xFF9C66},
        {"waiting_approval", 0xFFFAEB, 0xB54708, 0x3A301A, 0xFFC764},
        {"waiting_parts", 0xF4F3FF, 0x5925DC, 0x28233D, 0xBDB4FE},
        {"in_progress", 0xEFF8FF, 0x175CD3, 0x172F40, 0x84CAFF},
        {"ready", 0xECFDF3, 0x027A48, 0x16372A, 0x75E0A7},
        {"completed", 0xF2F4F7, 0x344054, 0x2D2934, 0xC8C0CF},
    };
    static constexpr Row kOther = {"", 0xF2F4F7, 0x667085, 0x2D2934, 0xC8C0CF};
    const Row* row = &kOther;
    for (const Row& candidate : kRows)
        if (candidate.key == status)
            row = &candidate;
    return dark ? StatusColors{QColor(row->darkBackground), QColor(row->darkText)}
                : StatusColors{QColor(row->lightBackground), QColor(row->lightText)};
}

QString fallbackText(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("Не указан") : text;
}

QStringList OrderDisplay::statusKeys() const {
    QStringList keys;
    for (const auto& status : kOrderStatuses)
        keys << toQString(status.key);
    return keys;
}

QStringList OrderDisplay::statusLabels() const {
    QStringList labels;
    for (const auto& status : kOrderStatuses)
        labels << toQString(status.label);
    return labels;
}

QColor OrderDisplay::statusBackground(const QString& status, bool dark) const {
    return statusPalette(status.toStdString(), dark).background;
}

QColor OrderDisplay::statusText(const QString& status, bool dark) const {
    return statusPalette(status.toStdString(), dark).text;
}

} // namespace veldorn
