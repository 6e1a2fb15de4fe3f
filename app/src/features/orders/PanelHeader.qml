import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// Title with the total count, the search field, the status list and import/export: one row from 760
// wide, stacked below that.
Item {
    id: header
    property int totalCount
    property string searchText
    property string statusFilter
    readonly property bool oneRow: width >= Breakpoints.comfortable
    readonly property alias searchField: search
    signal searchEdited(string text)
    signal statusChosen(string status)
    signal importRequested()
    signal exportRequested()
    implicitHeight: oneRow ? 64 : 56 + 58 + 58 + 6

    Row {
        id: title
        x: 16
        y: header.oneRow ? (64 - height) / 2 : 12
        spacing: 10
        CrmText {
            text: "Заказы"
            textStyle: CrmText.TitleLarge
            strong: true
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            objectName: "countBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: countText.implicitWidth + 14
            height: 22
            radius: 11
            color: CrmTheme.primaryContainer
            CrmText {
                id: countText
                objectName: "countBadgeText"
                anchors.centerIn: parent
                text: header.totalCount
                color: CrmTheme.primary
                textStyle: CrmText.Small
                strong: true
            }
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: header.oneRow ? (64 - height) / 2 : 8
        spacing: 8
        CrmIconButton { objectName: "importButton"; iconGlyph: CrmIcons.upload; tooltip: "Импортировать"; onClicked: header.importRequested() }
        CrmIconButton { objectName: "exportButton"; iconGlyph: CrmIcons.download; tooltip: "Экспортировать"; onClicked: header.exportRequested() }
    }
    CrmTextField {
        id: search
        objectName: "boardSearch"
        width: header.oneRow ? 280 : header.width - 32
        x: header.oneRow ? statusList.x - width - 12 : 16
        y: header.oneRow ? 7 : 56
        placeholder: "Поиск по заказам"
        text: header.searchText
        input.leftPadding: 38
        input.onTextEdited: header.searchEdited(search.text)
        // Escape leaves the field for the header itself, so the page keys move the board again.
        leavesOnEscape: true
        onEscaped: header.forceActiveFocus()
        CrmIcon {
            x: 12
            y: 15
            glyph: CrmIcons.search
            color: CrmTheme.onSurfaceVariant
        }
    }
    CrmComboBox {
        id: statusList
        objectName: "statusList"
        width: header.oneRow ? 190 : header.width - 32
        height: 44
        x: header.oneRow ? buttons.x - width - 12 : 16
        y: header.oneRow ? 10 : 56 + 58
        model: ["Все статусы"].concat(OrderDisplay.statusLabels)
        currentIndex: header.statusFilter === "" ? 0 : OrderDisplay.statusKeys.indexOf(header.statusFilter) + 1
        onActivated: (index) => header.statusChosen(index === 0 ? "" : OrderDisplay.statusKeys[index - 1])
    }
}
