#include "crm_theme.h"

#include "app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace veldorn {

CrmTheme::CrmTheme(QObject* parent) : QObject(parent), m_palette(lightPalette()) {
    m_animation.setDuration(kSwitchDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_palette = m_dark ? darkPalette() : lightPalette();
        Q_EMIT paletteChanged();
    });
}

CrmTheme* CrmTheme::instance() {
    static CrmTheme* theme = new CrmTheme(qApp);
    return theme;
}

CrmTheme* CrmTheme::create(QQmlEngine*, QJSEngine*) {
    auto* theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void CrmTheme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    // A switch in the middle of another continues from the blend on screen rather than jumping.
    const CrmPalette from = m_palette;
    m_animation.stop();
    disconnect(m_blendConnection);
    m_blendConnection =
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant& value) {
            m_palette = mixPalettes(from, m_dark ? darkPalette() : lightPalette(), value.toDouble());
            Q_EMIT paletteChanged();
        });
    Q_EMIT darkChanged();
    m_animation.start();
}

QString CrmTheme::fontFamily() const {
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Roboto"))
                                      ? QStringLiteral("Roboto")
                                      : QGuiApplication::font().family();
    return family;
}

QString CrmTheme::iconFontFamily() const {
    return veldorn::iconFontFamily();
}

} // namespace veldorn
