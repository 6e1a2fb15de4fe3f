#include "shown_line.h"

#include <gtest/gtest.h>
#include <string>

using namespace veldorn;

namespace {

TEST(ShownLine, CutsWhatALineCannotShowAndNeverHalfACharacter) {
    const QString ellipsis(QChar(0x2026));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        QString text;
        qsizetype limit;
        QString shown;
    };
    const Case cases[] = {
        {"Сервис Плюс", 11, "Сервис Плюс"},
        {"Сервис Плюс", 6, "Сервис" + ellipsis},
        {"Сервис\nПлюс\r\n", 20, "Сервис Плюс  "},
        {QString("Плюс") + QChar::LineSeparator + "Минус", 20, "Плюс Минус"},
        {"ab" + smile + "cd", 3, "ab" + ellipsis}, // the cut falls inside the pair: it goes whole
        {"ab" + smile + "cd", 4, "ab" + smile + ellipsis},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownLine(c.text, c.limit), c.shown) << c.text.toStdString() << " / " << c.limit;
}

// A record's text of megabytes: the same line as from the whole text, made from its head alone.
TEST(ShownLine, ARecordTextOfMegabytesGivesTheSameLine) {
    for (const std::string unit : {"a", "я", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        std::string huge = unit;
        while (huge.size() < (4u << 20))
            huge += huge;
        const QString shown = shownLine(std::string_view(huge));
        EXPECT_EQ(shown, shownLine(QString::fromStdString(huge))) << unit;
        EXPECT_LE(shown.size(), kShownLineLength + 1);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter)) << unit;
    }
    EXPECT_EQ(shownLine(std::string_view("Сервис")), "Сервис");
}

} // namespace
