#pragma once

#include "section_overview.h"
#include "section_rows_model.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veldorn {

// A section other than the orders, over the session's state: what the content area shows (a spinner,
// the error with retry, or the section's frame), the frame's header, figures and buttons, and its rows
// as a list model. Rebuilt whenever the workspace or a side record is replaced.
class SectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(ContentKind kind READ kind NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    // [{label, value}]
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY contentChanged)
    // [{label, icon, enabled}]
    Q_PROPERTY(QVariantList actions READ actions NOTIFY contentChanged)
    Q_PROPERTY(veldorn::SectionRowsModel* rows READ rows CONSTANT)

public:
    enum ContentKind {
        Loading = SectionContent::Loading,
        Error = SectionContent::Error,
        Overview = SectionContent::Overview,
    };
    Q_ENUM(ContentKind)

    explicit SectionState(QObject* parent = nullptr);

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] int section() const { return m_section; }
    void setSection(int section);

    [[nodiscard]] ContentKind kind() const { return static_cast<ContentKind>(m_content.kind); }
    [[nodiscard]] QString errorText() const { return m_content.errorText; }
    [[nodiscard]] QString icon() const { return m_content.overview.icon; }
    [[nodiscard]] QString title() const { return m_content.overview.title; }
    [[nodiscard]] QString subtitle() const { return m_content.overview.subtitle; }
    [[nodiscard]] QString emptyText() const { return m_content.overview.emptyText; }
    [[nodiscard]] QVariantList metrics() const;
    [[nodiscard]] QVariantList actions() const;
    [[nodiscard]] SectionRowsModel* rows() { return &m_rows; }

    // Runs what the row or the button stands for (commandRequested); nothing for an untappable row or
    // a disabled button.
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE void pressAction(int index);
    // The error view's retry: the session's load again.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void sessionChanged();
    void sectionChanged();
    void contentChanged();
    // A row or button of the section asks its owner to run `name` with `argument`.
    void commandRequested(const QString& name, const QVariant& argument);

private:
    void rebuild();
    QCoro::Task<> prepareDocument(std::shared_ptr<const OrderBoard> board);
    void rebuildSideRecords();
    void followState();
    void followTheme();

    QPointer<WorkspaceSession> m_session;
    int m_section = Section::Clients;
    SectionContent m_content;
    // Sections built on the board in hand, by section number.
    std::weak_ptr<const OrderBoard> m_builtOn;
    std::map<int, SectionContent> m_built;
    // The board whose document is being built off the UI thread.
    std::weak_ptr<const OrderBoard> m_preparing;
    SectionRowsModel m_rows;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace veldorn
