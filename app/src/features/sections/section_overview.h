#pragma once

#include "workspace_section.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace veldorn {

class WorkspaceSession;

// What a button press or a row tap asks of the section's owner: a command name the owning section
// knows, and its argument (for a row, the position of its item in the list it shows).
struct SectionCommand {
    QString name;
    QVariant argument;
    bool operator==(const SectionCommand&) const = default;
};

struct OverviewMetric {
    QString label;
    QString value; // already formatted
    bool operator==(const OverviewMetric&) const = default;
};

struct OverviewRow {
    QString title;
    QString subtitle;
    QString icon;                        // a glyph name of CrmIcons
    std::optional<SectionCommand> onTap; // none: the row cannot be tapped
};

struct OverviewAction {
    QString label;
    QString icon;
    std::optional<SectionCommand> onPressed; // none: shown disabled
};

// One section screen, made anew from the session's state.
struct SectionOverview {
    QString icon;
    QString title;
    QString subtitle;
    std::vector<OverviewMetric> metrics;
    std::vector<OverviewRow> rows;
    QString emptyText;
    std::vector<OverviewAction> actions;
};

// What the content area of a section shows.
struct SectionContent {
    enum Kind { Loading, Error, Overview };
    Kind kind = Loading;
    QString errorText;        // for Error
    SectionOverview overview; // for Overview
};

// The section `key` from the session's state, changing nothing: a spinner while the first load runs,
// the error with retry when there is no workspace, else the section on the data in hand (so a reload
// keeps it on screen).
[[nodiscard]] SectionContent buildSection(const WorkspaceSession& session, Section::Key key);
// The same by the key's number; a number in no row of the section table gets the generic frame.
[[nodiscard]] SectionContent buildSection(const WorkspaceSession& session, int section);

// The frame of a section that is in no row of the section table.
[[nodiscard]] SectionOverview genericSectionOverview(const QString& title);

namespace section_rules {
// A row shows one item of a list; only an object can be opened, any other item shows its fallback
// texts and cannot be tapped.
[[nodiscard]] std::optional<SectionCommand> tapFor(bool itemIsObject, const QString& command, int position);
// A read-only workspace changes nothing: every action is disabled and no row can be tapped.
void applyReadOnly(SectionOverview& overview);
} // namespace section_rules

} // namespace veldorn
