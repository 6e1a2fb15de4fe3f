#include "crm_app.h"

#include "crm_api.h"
#include "crm_theme.h"

namespace veldorn {

namespace {
QPointer<CrmApp> g_instance;
}

CrmApp::CrmApp(CrmApi* api, updates::UpdateService* updateService, QObject* parent)
    : QObject(parent), m_api(api), m_updateService(updateService) {
    if (!g_instance)
        g_instance = this;
    // Every start is light, whatever the theme was when the application last closed.
    CrmTheme::instance()->setDark(false);
}

CrmApp::~CrmApp() = default;

CrmApp* CrmApp::instance() {
    return g_instance;
}

CrmApp* CrmApp::create(QQmlEngine*, QJSEngine*) {
    Q_ASSERT(g_instance);
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void CrmApp::toggleTheme() {
    m_isDark = !m_isDark;
    CrmTheme::instance()->setDark(m_isDark);
    Q_EMIT isDarkChanged();
}

} // namespace veldorn
