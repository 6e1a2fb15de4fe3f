// Qt Quick tests of the client's screens: real windows on the offscreen platform, clicked and typed
// into. The screens talk to a real CrmApi on a scripted loopback server.
#include "crm_api.h"
#include "crm_app.h"
#include "qml_test_server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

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
Q_IMPORT_QML_PLUGIN(Veldorn_AppPlugin)

// The system clipboard as the tests read and fill it (the screens' own export and import use it too).
class TestClipboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE QString text() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_server = new veldorn::testing::QmlTestServer(this);
        m_api = new veldorn::CrmApi(m_server->url(), this);
        m_app = new veldorn::CrmApp(m_api, nullptr, this);
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testServer"), m_server);
        engine->rootContext()->setContextProperty(QStringLiteral("testClipboard"), new TestClipboard(engine));
    }

private:
    veldorn::testing::QmlTestServer* m_server = nullptr;
    veldorn::CrmApi* m_api = nullptr;
    veldorn::CrmApp* m_app = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(veldorn_quick, Setup)

#include "quick_test_main.moc"
