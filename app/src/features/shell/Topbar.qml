import QtQuick
import Veldorn.Shell
import QtQuick.Controls.Basic
import Veldorn.Ui

// The top bar: menu (narrow), titles, the order search (wide, orders only), refresh, theme, profile.
Rectangle {
    id: bar
    property bool wide: true
    property string organizationName
    property string section
    property string userName
    property string email
    property bool isDark: false
    property bool searchEnabled: false
    property string searchText
    // A save runs: a turning ring (and, when wide, its words) before the buttons.
    property bool saving: false
    readonly property alias searchField: search
    signal menuRequested()
    signal refresh()
    signal toggleTheme()
    signal signOut()
    signal searchEdited(string text)
    objectName: "topbar"
    height: wide ? 68 : 62
    color: CrmTheme.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: CrmTheme.outline }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: bar.wide ? 24 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        CrmIconButton {
            objectName: "menuButton"
            visible: !bar.wide
            outlined: false
            iconGlyph: CrmIcons.menu
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.menuRequested()
        }
        // In the wide layout the titles keep one width, so the search box after them does not move
        // when the organisation's name arrives or the section changes.
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: bar.wide ? 240 : implicitWidth
            spacing: 2
            CrmText {
                objectName: "topbarOrganization"
                visible: bar.wide
                text: bar.organizationName.toUpperCase()
                color: CrmTheme.primary
                textStyle: CrmText.Caption
                strong: true
                font.letterSpacing: 1.6
                width: Math.min(implicitWidth, 240)
                elide: Text.ElideRight
            }
            CrmText {
                objectName: "topbarSection"
                text: bar.section
                textStyle: CrmText.Title
                strong: true
                width: bar.wide ? Math.min(implicitWidth, 240) : implicitWidth
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        id: searchBox
        objectName: "topbarSearch"
        visible: bar.wide && bar.searchEnabled
        anchors.left: leading.right
        anchors.leftMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(580, trailing.x - x - 16))
        height: 40
        radius: CrmTheme.fieldRadius
        color: CrmTheme.surface
        border.width: 1
        border.color: search.activeFocus ? CrmTheme.primary : CrmTheme.outline
        CrmIcon {
            id: searchIcon
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            glyph: CrmIcons.search
            color: CrmTheme.onSurfaceVariant
        }
        TextField {
            id: search
            objectName: "topbarSearchField"
            anchors.left: searchIcon.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 8
            background: null
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: 14
            placeholderText: "Найти заказ, клиента или устройство"
            placeholderTextColor: CrmTheme.onSurfaceVariant
            selectionColor: CrmTheme.primary
            text: bar.searchText
            onTextEdited: bar.searchEdited(text)
            // Escape hands the keys back to the page (the board scrolls with them again).
            Keys.onEscapePressed: bar.forceActiveFocus()
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: bar.wide ? 24 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Row {
            objectName: "savingIndicator"
            // Its place is kept when no save runs, so nothing beside it moves when one starts.
            opacity: bar.saving ? 1 : 0
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 4
            CrmSpinner { size: 20; running: bar.saving; anchors.verticalCenter: parent.verticalCenter }
            CrmText {
                visible: bar.wide
                text: "Сохранение…"
                muted: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        CrmIconButton {
            objectName: "refreshButton"
            iconGlyph: CrmIcons.refresh
            tooltip: "Обновить"
            onClicked: bar.refresh()
        }
        CrmIconButton {
            objectName: "topbarThemeButton"
            iconGlyph: bar.isDark ? CrmIcons.sun : CrmIcons.moon
            tooltip: bar.isDark ? "Светлая тема" : "Тёмная тема"
            onClicked: bar.toggleTheme()
        }
        AbstractButton {
            id: profile
            objectName: "profileButton"
            height: 40
            implicitWidth: profileRow.implicitWidth + 12
            hoverEnabled: true
            CrmToolTip {
                objectName: "toolTip"
                text: "Профиль"
                visible: profile.hovered && !menu.visible
            }
            background: Rectangle {
                radius: 20
                color: profile.hovered ? CrmContextColors.crmSoftSurface : "transparent"
            }
            contentItem: Row {
                id: profileRow
                spacing: 8
                leftPadding: 5
                Avatar { name: bar.userName; size: 30; anchors.verticalCenter: parent.verticalCenter }
                CrmText {
                    visible: bar.wide
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.userName
                    textStyle: CrmText.Body
                    font.weight: Font.DemiBold
                }
                CrmIcon {
                    visible: bar.wide
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: CrmIcons.arrowDown
                    color: CrmTheme.onSurfaceVariant
                }
            }
            onClicked: menu.open()

            Menu {
                id: menu
                objectName: "profileMenu"
                y: profile.height + 8
                x: profile.width - width
                width: 260
                padding: 6
                background: Item {
                    implicitWidth: 260
                    // A ring of the page's colour around the menu, so nothing behind it shows at its
                    // edges or in its rounded corners.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: CrmTheme.cardRadius + 4
                        color: CrmTheme.pageBackground
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: CrmTheme.cardRadius
                        color: CrmTheme.surface
                        border.width: 1
                        border.color: CrmTheme.outline
                    }
                }
                MenuItem {
                    enabled: false
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    contentItem: Column {
                        spacing: 3
                        CrmText {
                            width: parent.width
                            text: bar.userName
                            textStyle: CrmText.Body
                            strong: true
                            elide: Text.ElideRight
                        }
                        CrmText {
                            width: parent.width
                            text: bar.email
                            muted: true
                            textStyle: CrmText.Small
                            elide: Text.ElideRight
                        }
                    }
                    background: null
                }
                MenuSeparator {
                    topPadding: 4
                    bottomPadding: 4
                    contentItem: Rectangle { implicitHeight: 1; color: CrmTheme.divider }
                }
                MenuItem {
                    id: logoutItem
                    objectName: "logoutItem"
                    text: "Выйти"
                    property string value: "logout"
                    implicitHeight: 40
                    leftPadding: 12
                    rightPadding: 12
                    contentItem: Row {
                        spacing: 10
                        CrmIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: CrmIcons.logout
                            size: 18
                            color: CrmTheme.onSurfaceVariant
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: logoutItem.text
                            color: CrmTheme.onSurface
                            font.family: CrmTheme.fontFamily
                            font.pixelSize: 14
                        }
                    }
                    background: Rectangle {
                        color: logoutItem.highlighted ? CrmTheme.primaryContainer : "transparent"
                        radius: 6
                    }
                    onTriggered: bar.signOut()
                }
            }
        }
    }
}
