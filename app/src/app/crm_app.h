#pragma once

#include "crm_api.h"
#include "message_queue.h"
#include "update_service.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace veldorn {

// The root application object: it lives as long as the application, holds the one backend client,
// owns the dark-theme flag (every start is light) and the window's message bar.
class CrmApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    Q_PROPERTY(veldorn::CrmApi* api READ api CONSTANT)
    Q_PROPERTY(veldorn::updates::UpdateService* updateService READ updateService CONSTANT)
    Q_PROPERTY(veldorn::MessageQueue* messages READ messages CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    // `api` and `updateService` must outlive this object. The first CrmApp made becomes the one QML
    // sees. Without an update service the update gate checks nothing.
    explicit CrmApp(CrmApi* api, updates::UpdateService* updateService = nullptr, QObject* parent = nullptr);
    ~CrmApp() override;
    static CrmApp* create(QQmlEngine*, QJSEngine*);
    static CrmApp* instance();

    [[nodiscard]] bool isDark() const { return m_isDark; }
    [[nodiscard]] CrmApi* api() const { return m_api; }
    [[nodiscard]] updates::UpdateService* updateService() const { return m_updateService; }
    [[nodiscard]] MessageQueue* messages() { return &m_messages; }
    [[nodiscard]] QString title() const { return QStringLiteral("CRM Veldorn"); }

    // The theme switch handed down to the screens.
    Q_INVOKABLE void toggleTheme();

Q_SIGNALS:
    void isDarkChanged();

private:
    CrmApi* m_api;
    updates::UpdateService* m_updateService;
    bool m_isDark = false;
    MessageQueue m_messages;
};

} // namespace veldorn
