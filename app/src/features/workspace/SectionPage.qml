import QtQuick
import Veldorn.Ui
import Veldorn.Workspace

// A section other than the orders: a spinner while the first load runs, the error view with retry
// when there is no workspace, else the section's frame from the section table. A reload keeps the
// section on screen with the data in hand.
Item {
    id: page
    required property WorkspaceSession session
    required property int section
    property real windowWidth: width
    objectName: "sectionPage"

    CrmSpinner {
        anchors.centerIn: parent
        visible: page.session.loading && !page.session.hasWorkspace
    }
    ErrorState {
        anchors.fill: parent
        visible: !page.session.loading && !page.session.hasWorkspace
        text: page.session.error !== "" ? page.session.error : "Не удалось загрузить раздел"
        onRetry: page.session.load()
    }
    SectionFrame {
        anchors.fill: parent
        visible: page.session.hasWorkspace
        windowWidth: page.windowWidth
        glyph: CrmIcons[SectionCatalog.icon(page.section)]
        title: SectionCatalog.label(page.section)
        subtitle: SectionCatalog.subtitle(page.section)
        // The sections' own contents are not drawn yet; their empty texts come with them.
        emptyText: "В этом разделе пока нет данных"
    }
}
