import QtQuick
import Veldorn.Shell
import Veldorn.Workspace
import QtQuick.Controls.Basic
import Veldorn.Ui

// The sidebar: brand, sections, "Настроить меню" and the signed-in user.
Rectangle {
    id: sidebar
    property string organizationName
    property string userName
    required property ShellNavigation navigation
    property bool inDrawer: false
    readonly property color mutedColor: CrmTheme.dark ? "#9A96A8" : CrmTheme.onSurfaceVariant
    signal signOut()
    signal closeDrawer()
    objectName: inDrawer ? "drawerSidebar" : "sidebar"

    color: CrmTheme.surface
    Rectangle {
        anchors.fill: parent
        visible: CrmTheme.dark
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#17131B" }
            GradientStop { position: 0.5; color: "#0A0A0F" }
            GradientStop { position: 1.0; color: "#0D0910" }
        }
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: CrmTheme.outline
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 16
        Row {
            width: parent.width
            spacing: 12
            BrandMark { size: 40; inset: 7 }
            Column {
                width: parent.width - 52
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                CrmText {
                    text: "CRM Veldorn"
                    textStyle: CrmText.Subtitle
                    strong: true
                }
                CrmText {
                    objectName: "sidebarOrganization"
                    width: parent.width
                    text: sidebar.organizationName
                    color: sidebar.mutedColor
                    textStyle: CrmText.Small
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: CrmTheme.outline }
    }

    Flickable {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        anchors.margins: 12
        contentHeight: items.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: items
            width: parent.width
            spacing: 5
            Repeater {
                model: SectionCatalog.keys
                delegate: SidebarItem {
                    required property int modelData
                    width: items.width
                    objectName: "sidebarItem:" + modelData
                    name: SectionCatalog.label(modelData)
                    glyph: CrmIcons[SectionCatalog.icon(modelData)]
                    selected: modelData === sidebar.navigation.section
                    badge: selected ? "12" : ""
                    mutedColor: sidebar.mutedColor
                    onTapped: {
                        if (sidebar.inDrawer)
                            sidebar.closeDrawer()
                        if (!selected)
                            sidebar.navigation.section = modelData
                    }
                }
            }
        }
    }

    Column {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 14
        CrmOutlinedButton {
            objectName: "tuneMenuButton"
            width: parent.width
            text: "Настроить меню"
            iconGlyph: CrmIcons.tune
            onClicked: {
                if (sidebar.inDrawer)
                    sidebar.closeDrawer()
                sidebar.navigation.section = Section.Settings
            }
        }
        Rectangle { width: parent.width; height: 1; color: CrmTheme.outline }
        Row {
            width: parent.width
            spacing: 10
            Avatar { name: sidebar.userName; size: 36; anchors.verticalCenter: parent.verticalCenter }
            Column {
                width: parent.width - 36 - 40 - 20
                anchors.verticalCenter: parent.verticalCenter
                CrmText {
                    objectName: "sidebarUserName"
                    width: parent.width
                    text: sidebar.userName
                    textStyle: CrmText.Label
                    strong: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                CrmText {
                    text: "Владелец"
                    color: sidebar.mutedColor
                    textStyle: CrmText.Small
                }
            }
            CrmIconButton {
                objectName: "sidebarSignOut"
                iconGlyph: CrmIcons.logout
                tooltip: "Выйти"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: sidebar.signOut()
            }
        }
    }
}
