import QtQuick
import Veldorn.Orders
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Workspace

// The orders body: one vertical list that scrolls as a whole. Heading, figures, banners and the
// panel's head are its header; the orders (table rows from a panel width of 850, cards below) are its
// virtualised rows, so only the visible ones exist. Pulling it down refreshes, also when it is short.
ListView {
    id: board
    required property WorkspaceSession session
    required property OrdersBoardState boardState
    property real windowWidth: width
    readonly property real sideMargin: Breakpoints.pageMargin(windowWidth)
    readonly property real contentWidth_: Math.min(1500, width - 2 * sideMargin)
    readonly property real contentX_: (width - contentWidth_) / 2
    readonly property bool tableMode: contentWidth_ >= Breakpoints.boardTable
    readonly property real tableWidth: Math.max(TableColumns.minimumWidth, contentWidth_ - 2)
    readonly property var columnWidths: TableColumns.widthsFor(tableWidth)
    property real tableOffset: 0
    readonly property alias refreshing: pull.refreshing
    readonly property var boardSearchField: headerItem ? headerItem.searchField : null
    objectName: "ordersBoard"

    model: boardState.orders
    clip: true
    reuseItems: true
    cacheBuffer: 400
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    boundsMovement: Flickable.FollowBoundsBehavior
    ScrollBar.vertical: ScrollBar {}
    onTableModeChanged: tableOffset = 0
    onWidthChanged: tableOffset = Math.max(0, Math.min(tableOffset, tableWidth - (contentWidth_ - 2)))

    QtObject {
        id: pull
        property bool refreshing: false
        property bool armed: false
    }
    // Kept at the top while the user has not scrolled, so the heading stays whole when the layout
    // above the rows changes height (a wider window, a banner, an error).
    property bool pinnedTop: true
    onMovementEnded: pinnedTop = atYBeginning
    onDragStarted: pull.armed = false
    onContentYChanged: if (dragging && contentY - originY < -72) pull.armed = true
    onDragEnded: {
        if (pull.armed && !pull.refreshing) {
            pull.refreshing = true
            board.session.load()
        }
        pull.armed = false
    }
    Connections {
        target: board.session
        function onStateChanged() { if (!board.session.loading) pull.refreshing = false }
    }

    header: Item {
        id: head
        readonly property alias searchField: panelHeader.searchField
        width: board.width
        height: column.height
        onHeightChanged: if (board.pinnedTop) Qt.callLater(board.positionViewAtBeginning)
        Column {
            id: column
            x: board.contentX_
            width: board.contentWidth_
            topPadding: 20
            Item {
                width: parent.width
                height: pull.refreshing || pull.armed ? 44 : 0
                clip: true
                CrmSpinner { anchors.centerIn: parent; size: 26; running: pull.refreshing; objectName: "refreshIndicator"; visible: pull.refreshing || pull.armed }
            }
            PageHeading {
                width: parent.width
                createEnabled: board.session.canChange
                onCreate: board.boardState.createOrder()
            }
            Item { width: 1; height: 18 }
            Metrics {
                width: parent.width
                active: board.boardState.activeCount
                overdue: board.boardState.overdueCount
                ready: board.boardState.readyCount
                unpaid: board.boardState.unpaidCount
            }
            Item { width: 1; height: 14; visible: board.session.readOnly }
            ReadOnlyBanner { width: parent.width; visible: board.session.readOnly }
            Item { width: 1; height: 14; visible: board.session.error !== "" }
            InlineError { width: parent.width; visible: board.session.error !== ""; text: board.session.error }
            Item { width: 1; height: 18 }
            Rectangle {
                objectName: "ordersPanel"
                width: parent.width
                height: panelColumn.height
                color: CrmTheme.surface
                border.width: 1
                border.color: CrmTheme.outline
                radius: CrmTheme.cardRadius
                // Square bottom corners: the panel goes on in the rows below.
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 12; color: CrmTheme.surface }
                Rectangle { anchors.bottom: parent.bottom; width: 1; height: 12; color: CrmTheme.outline }
                Rectangle { anchors.bottom: parent.bottom; anchors.right: parent.right; width: 1; height: 12; color: CrmTheme.outline }
                Column {
                    id: panelColumn
                    width: parent.width
                    PanelHeader {
                        id: panelHeader
                        width: parent.width
                        totalCount: board.boardState.totalCount
                        searchText: board.boardState.searchText
                        statusFilter: board.boardState.statusFilter
                        onSearchEdited: (text) => board.boardState.searchText = text
                        onStatusChosen: (status) => board.boardState.statusFilter = status
                    }
                    Rectangle { width: parent.width; height: 1; color: CrmTheme.divider }
                    QuickFilters {
                        width: parent.width
                        selected: board.boardState.quickFilter
                        onChosen: (value) => board.boardState.quickFilter = value
                    }
                    Rectangle { width: parent.width; height: 1; color: CrmTheme.divider }
                    Item {
                        visible: board.tableMode && board.count > 0
                        width: parent.width
                        height: visible ? 40 : 0
                        clip: true
                        OrderTableHeader {
                            x: 1 - board.tableOffset
                            width: board.tableWidth
                            columnWidths: board.columnWidths
                        }
                    }
                    Item { width: 1; height: board.tableMode || board.count === 0 ? 0 : 12 }
                }
            }
        }
    }

    delegate: tableMode ? tableRow : cardRow

    Component {
        id: tableRow
        Item {
            id: rowHolder
            required property int index
            required property var model
            width: board.width
            height: 60
            PanelSides { x: board.contentX_; width: board.contentWidth_; height: parent.height }
            Item {
                x: board.contentX_ + 1
                width: board.contentWidth_ - 2
                height: parent.height
                clip: true
                OrderTableRow {
                    x: -board.tableOffset
                    width: board.tableWidth
                    columnWidths: board.columnWidths
                    index: rowHolder.index
                    number: rowHolder.model.number
                    createdText: rowHolder.model.createdText
                    status: rowHolder.model.status
                    statusLabel: rowHolder.model.statusLabel
                    deadlineText: rowHolder.model.deadlineText
                    overdue: rowHolder.model.overdue
                    clientName: rowHolder.model.clientName
                    clientPhone: rowHolder.model.clientPhone
                    device: rowHolder.model.device
                    malfunction: rowHolder.model.malfunction
                    technician: rowHolder.model.technician
                    amountText: rowHolder.model.amountText
                    paid: rowHolder.model.paid
                    onOpen: (row) => board.boardState.openOrder(row)
                }
            }
        }
    }

    Component {
        id: cardRow
        Item {
            id: cardHolder
            required property int index
            required property var model
            width: board.width
            height: card.height + 10
            PanelSides { x: board.contentX_; width: board.contentWidth_; height: parent.height }
            OrderCard {
                id: card
                x: board.contentX_ + 12
                width: board.contentWidth_ - 24
                index: cardHolder.index
                number: cardHolder.model.number
                status: cardHolder.model.status
                statusLabel: cardHolder.model.statusLabel
                deadlineText: cardHolder.model.deadlineText
                overdue: cardHolder.model.overdue
                clientName: cardHolder.model.clientName
                clientPhone: cardHolder.model.clientPhone
                device: cardHolder.model.device
                malfunction: cardHolder.model.malfunction
                amountText: cardHolder.model.amountText
                paid: cardHolder.model.paid
                onOpen: (row) => board.boardState.openOrder(row)
            }
        }
    }

    footer: Item {
        width: board.width
        height: foot.height + 32
        Rectangle {
            id: foot
            x: board.contentX_
            width: board.contentWidth_
            height: board.count === 0 ? empty.implicitHeight + 12 : (board.tableMode ? 12 : 14)
            color: CrmTheme.surface
            radius: CrmTheme.cardRadius
            border.width: 1
            border.color: CrmTheme.outline
            Rectangle { width: parent.width; height: 12; color: CrmTheme.surface }
            Rectangle { width: 1; height: 12; color: CrmTheme.outline }
            Rectangle { anchors.right: parent.right; width: 1; height: 12; color: CrmTheme.outline }
            EmptyOrders { id: empty; visible: board.count === 0; width: parent.width }
        }
    }

    ScrollBar {
        id: sideways
        objectName: "tableScrollBar"
        orientation: Qt.Horizontal
        visible: board.tableMode && board.tableWidth > board.contentWidth_ - 2
        parent: board
        x: board.contentX_
        width: board.contentWidth_
        anchors.bottom: parent.bottom
        size: (board.contentWidth_ - 2) / board.tableWidth
        position: board.tableOffset / board.tableWidth
        onPositionChanged: if (pressed || active) board.tableOffset = position * board.tableWidth
        policy: ScrollBar.AlwaysOn
    }
}
