/*
 * Builds one section screen from the session in a fixed order: the spinner or error if there is no
 * workspace, else the frame from the section table, then that section's figures, rows and buttons,
 * then the read-only rule. The header texts set by frameOf come first, and a fill function adds to
 * the same overview. The booking link buttons are added after the read-only rule, which would
 * otherwise disable them.
 */
#include "section_overview.h"

#include "booking_section.h"
#include "cash_section.h"
#include "derived_sections.h"
#include "settings_section.h"
#include "spreadsheets_section.h"
#include "stock_section.h"
#include "team_section.h"
#include "workspace_session.h"

namespace veldorn {

namespace {

SectionOverview frameOf(const SectionInfo& info) {
    SectionOverview overview;
    overview.icon = info.icon;
    overview.title = info.label;
    overview.subtitle = info.subtitle;
    overview.emptyText = info.emptyText;
    return overview;
}

} // namespace

SectionOverview genericSectionOverview(const QString& title) {
    SectionOverview overview;
    overview.icon = QStringLiteral("dashboard");
    overview.title = title;
    overview.subtitle = QStringLiteral("Раздел CRM");
    overview.emptyText = QStringLiteral("В этом разделе пока нет данных");
    return overview;
}

namespace {

// The spinner or the error when there is no workspace to draw; none otherwise.
std::optional<SectionContent> withoutWorkspace(const WorkspaceSession& session) {
    // Checked before isLoading(), so a load running over a workspace in hand shows neither the
    // spinner nor an earlier error.
    if (session.hasWorkspace())
        return std::nullopt;
    SectionContent content;
    // The default kind is Loading, so untouched content is the spinner.
    if (session.isLoading())
        return content;
    content.kind = SectionContent::Error;
    content.errorText =
        session.error().isEmpty() ? QStringLiteral("Не удалось загрузить раздел") : session.error();
    return content;
}

} // namespace

SectionContent buildSection(const WorkspaceSession& session, int section) {
    if (const auto key = sections::fromInt(section))
        return buildSection(session, *key);
    if (auto content = withoutWorkspace(session))
        return *std::move(content);
    return {SectionContent::Overview, QString(), genericSectionOverview(QString())};
}

SectionContent buildSection(const WorkspaceSession& session, Section::Key key) {
    if (auto content = withoutWorkspace(session))
        return *std::move(content);
    // The Clients rows share ownership of this board through their maker, so they stay readable
    // after the session moves to another one.
    const auto board = session.board();
    SectionContent content;
    content.kind = SectionContent::Overview;
    content.overview = frameOf(sections::info(key));
    switch (key) {
    case Section::Clients:
        fillClients(content.overview, board);
        break;
    case Section::Reports:
        fillReports(content.overview, *board);
        break;
    case Section::Spreadsheets:
        fillSpreadsheets(content.overview, *board->workspace().snapshot());
        break;
    case Section::Settings:
        fillSettings(content.overview, *board->workspace().snapshot(), session.version(),
                     session.organizationName(), session.isDark());
        break;
    case Section::Stock:
        fillStock(content.overview, *board);
        break;
    case Section::Cash:
        fillCash(content.overview, *board);
        break;
    case Section::Team:
        fillTeam(content.overview, session.team());
        break;
    case Section::Booking:
        fillAppointments(content.overview, session.appointments());
        break;
    // The orders have a page of their own.
    case Section::Orders:
        break;
    }
    if (board->workspace().readOnly)
        section_rules::applyReadOnly(content.overview);
    if (key == Section::Booking)
        appendBookingLinkActions(content.overview, session.team().bookingUrl);
    return content;
}

namespace section_rules {

std::optional<SectionCommand> tapFor(bool itemIsObject, const QString& command, int position) {
    if (!itemIsObject)
        return std::nullopt;
    return SectionCommand{command, position};
}

void applyReadOnly(SectionOverview& overview) {
    for (OverviewAction& action : overview.actions)
        action.onPressed.reset();
    // On a made list this only sets a flag, so the cost does not grow with the number of clients.
    overview.rows.dropTaps();
}

bool readsDocument(Section::Key key) {
    // Keep in step with the cases of buildSection: SectionState builds the document off the UI
    // thread only for the keys named here. A section that reads snapshot() but is left out would
    // have it built during buildSection, on the UI thread.
    return key == Section::Spreadsheets || key == Section::Settings || key == Section::Stock ||
           key == Section::Cash;
}

} // namespace section_rules

} // namespace veldorn
