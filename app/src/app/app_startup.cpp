#include "app_startup.h"

#include "app_fonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

// The feature modules are static libraries inside App; their QML plugins are imported here so the
// engine finds them without any files on disk.
Q_IMPORT_QML_PLUGIN(Veldorn_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ApiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_OrdersPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_SectionsPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_SpreadsheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_StockPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_CashPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_TeamPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_BookingPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_WorkspacePagePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_UpdatePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_AppPlugin)

namespace veldorn {

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("CRM Veldorn"));
    QGuiApplication::setOrganizationName(QStringLiteral("Veldorn"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("veldorn.app"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    installApplicationFont();
}

bool loadMainWindow(QQmlApplicationEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Veldorn/App/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

} // namespace veldorn
