#pragma once

#include "overview_rows.h"
#include "workspace_section.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace veldorn {

class WorkspaceSession;

struct OverviewMetric {
    QString label;
    QString value; // already formatted
    bool operator==(const OverviewMetric&) const = default;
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
    OverviewRows rows;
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
// Sections built from the snapshot document rather than the board's records: the document must be
// built before they are.
[[nodiscard]] bool readsDocument(Section::Key key);
} // namespace section_rules

} // namespace veldorn
