import QtQuick
import Veldorn.Orders
import Veldorn.Ui
import Veldorn.Workspace

// The orders section's title and subtitle with the "Новый заказ" button: beside the titles from the
// heading breakpoint, below them at full width under it.
Item {
    id: heading
    property bool createEnabled: true
    signal create()
    readonly property bool stacked: width < Breakpoints.headingRow
    implicitHeight: stacked ? titles.height + 14 + 42 : Math.max(titles.height, 42)

    Column {
        id: titles
        width: heading.stacked ? heading.width : heading.width - button.width - 16
        spacing: 4
        CrmText {
            text: SectionCatalog.label(Section.Orders)
            textStyle: CrmText.DisplayLarge
            strong: true
        }
        CrmText {
            width: parent.width
            text: SectionCatalog.subtitle(Section.Orders)
            muted: true
            textStyle: CrmText.Body
            wrapMode: Text.Wrap
        }
    }
    CrmButton {
        id: button
        objectName: "newOrderButton"
        text: "Новый заказ"
        iconGlyph: CrmIcons.add
        enabled: heading.createEnabled
        width: heading.stacked ? heading.width : Math.max(154, implicitWidth)
        height: 42
        x: heading.stacked ? 0 : heading.width - width
        y: heading.stacked ? titles.height + 14 : (heading.implicitHeight - height) / 2
        onClicked: heading.create()
    }
}
