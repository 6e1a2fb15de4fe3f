#include "app_fonts.h"

#include "crm_theme.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace veldorn {

void installApplicationFont() {
    (void)iconFontFamily();
    QFont font = QGuiApplication::font();
    font.setFamily(CrmTheme::instance()->fontFamily());
    QGuiApplication::setFont(font);
}

QString iconFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The resource is part of the build; the name is what the font calls itself.
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

} // namespace veldorn
