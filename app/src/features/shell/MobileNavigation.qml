import QtQuick
import Veldorn.Shell
import Veldorn.Ui
import Veldorn.Workspace

// The bottom bar of narrow windows: five destinations; "Ещё" stands for every section not among the
// first four.
Rectangle {
    id: bar
    required property ShellNavigation navigation
    objectName: "mobileNavigation"
    height: 68
    color: CrmTheme.surface
    Rectangle { width: parent.width; height: 1; color: CrmTheme.outline }
    readonly property int current: navigation.bottomBarSlot

    Row {
        anchors.fill: parent
        anchors.topMargin: 1
        Repeater {
            model: SectionCatalog.bottomBarLabels
            delegate: Item {
                id: destination
                required property int index
                required property string modelData
                readonly property bool highlighted: bar.current === index
                objectName: "mobileDestination:" + index
                width: bar.width / 5
                height: bar.height - 1
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 56
                    height: 30
                    radius: 15
                    color: destination.highlighted ? CrmTheme.primaryContainer : "transparent"
                    CrmIcon {
                        anchors.centerIn: parent
                        glyph: destination.index < 4
                               ? CrmIcons[SectionCatalog.icon(SectionCatalog.bottomBarSection(destination.index))]
                               : CrmIcons.moreHoriz
                        color: destination.highlighted ? CrmTheme.primary : CrmTheme.onSurfaceVariant
                    }
                }
                CrmText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 42
                    text: destination.modelData
                    color: destination.highlighted ? CrmTheme.primary : CrmTheme.onSurfaceVariant
                    textStyle: CrmText.Small
                    font.weight: destination.highlighted ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.navigation.chooseBottomBarSlot(destination.index)
                }
            }
        }
    }
}
