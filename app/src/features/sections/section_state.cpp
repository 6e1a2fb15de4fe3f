#include "section_state.h"

#include "off_thread.h"
#include "workspace_session.h"

#include <QVariantMap>
#include <utility>

namespace veldorn {

SectionState::SectionState(QObject* parent) : QObject(parent) {}

void SectionState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    for (const auto& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_session = session;
    m_built.clear();
    if (session) {
        m_connections = {
            connect(session, &WorkspaceSession::workspaceChanged, this, &SectionState::rebuild),
            connect(session, &WorkspaceSession::teamChanged, this, &SectionState::rebuildSideRecords),
            connect(session, &WorkspaceSession::appointmentsChanged, this, &SectionState::rebuildSideRecords),
            connect(session, &WorkspaceSession::stateChanged, this, &SectionState::followState),
            connect(session, &WorkspaceSession::themeChanged, this, &SectionState::followTheme),
        };
    }
    Q_EMIT sessionChanged();
    rebuild();
}

void SectionState::setSection(int section) {
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
    rebuild();
}

void SectionState::followState() {
    // With a workspace in hand the section keeps drawing it (a reload or a save running changes
    // nothing on screen); the workspace's own replacement rebuilds it. Without one, the spinner and
    // the error follow the load.
    if (m_content.kind == SectionContent::Overview && m_session && m_session->hasWorkspace())
        return;
    rebuild();
}

// Only the settings show the theme; the other sections stay as built.
void SectionState::followTheme() {
    m_built.erase(Section::Settings);
    if (m_section == Section::Settings)
        rebuild();
}

void SectionState::rebuildSideRecords() {
    m_built.clear();
    rebuild();
}

// A section is built once per workspace (and side records) in hand and served from there when it is
// shown again: a hundred thousand orders cost one walk, not one per switch.
void SectionState::rebuild() {
    const std::shared_ptr<const OrderBoard> board = m_session ? m_session->board() : nullptr;
    if (!board || board != m_builtOn.lock()) {
        m_built.clear();
        m_builtOn = board;
    }
    const auto key = sections::fromInt(m_section);
    const bool cached = board && m_built.contains(m_section);
    const bool documentMissing = !cached && board && key && section_rules::readsDocument(*key) &&
                                 !board->workspace().snapshotIsBuilt();
    SectionContent content;
    if (cached)
        content = m_built.at(m_section);
    else if (m_session && !documentMissing)
        content = buildSection(*m_session, m_section);
    if (board && !cached && content.kind == SectionContent::Overview)
        m_built.emplace(m_section, content);
    // Without the document the spinner shows (the default content).
    m_content = std::move(content);
    m_rows.setRows(std::exchange(m_content.overview.rows, {}));
    Q_EMIT contentChanged();
    // Building a large book's document takes hundreds of milliseconds, so it is built off the UI
    // thread and the section drawn once it is there. Started last: when the document is ready at once,
    // the section is drawn from within this call.
    if (documentMissing)
        prepareDocument(board);
}

QCoro::Task<> SectionState::prepareDocument(std::shared_ptr<const OrderBoard> board) {
    if (m_preparing.lock() == board)
        co_return;
    m_preparing = board;
    QPointer<SectionState> self(this);
    auto build = [board] {
        (void)board->workspace().snapshot();
        return true;
    };
    board.reset();
    co_await runOffThread(std::move(build));
    if (!self)
        co_return;
    m_preparing.reset();
    // Whatever is in hand now (this board, or one that replaced it meanwhile) is drawn or prepared.
    rebuild();
}

QVariantList SectionState::metrics() const {
    QVariantList list;
    for (const OverviewMetric& metric : m_content.overview.metrics)
        list.append(
            QVariantMap{{QStringLiteral("label"), metric.label}, {QStringLiteral("value"), metric.value}});
    return list;
}

QVariantList SectionState::actions() const {
    QVariantList list;
    for (const OverviewAction& action : m_content.overview.actions)
        list.append(QVariantMap{{QStringLiteral("label"), action.label},
                                {QStringLiteral("icon"), action.icon},
                                {QStringLiteral("enabled"), action.onPressed.has_value()}});
    return list;
}

void SectionState::tapRow(int row) {
    const auto& rows = m_rows.rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    if (const auto tap = rows[static_cast<std::size_t>(row)].onTap)
        Q_EMIT commandRequested(tap->name, tap->argument);
}

void SectionState::pressAction(int index) {
    const auto& actions = m_content.overview.actions;
    if (index < 0 || index >= static_cast<int>(actions.size()))
        return;
    if (const auto& press = actions[static_cast<std::size_t>(index)].onPressed)
        Q_EMIT commandRequested(press->name, press->argument);
}

void SectionState::retry() {
    if (m_session)
        m_session->load();
}

} // namespace veldorn
