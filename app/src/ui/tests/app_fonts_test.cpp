#include "app_fonts.h"
#include "crm_theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace veldorn;

// The icons must not depend on a font installed on the user's machine: the library carries its own.
TEST(AppFonts, IconFontShipsInsideTheLibrary) {
    QFile font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QRawFont raw(font.readAll(), 20);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), "Material Icons");
    // Glyphs the screens use, from the first and the last of the font's ranges.
    for (char32_t glyph : {U'\ue85d', U'\ue8b6', U'\uf09b', U'\ueade'})
        EXPECT_TRUE(raw.supportsCharacter(glyph)) << std::hex << static_cast<unsigned>(glyph);

    installApplicationFont();
    EXPECT_EQ(CrmTheme::instance()->iconFontFamily(), raw.familyName());
    EXPECT_TRUE(QFontDatabase::families().contains(raw.familyName()));
}
