import QtQuick
import Veldorn.Orders
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Workspace

// The orders body: one vertical list that scrolls as a whole. Heading, figures, banners and the
// panel's head are its header; the orders (table rows from a panel width of 850, cards below) are its
// virtualised rows, so only the visible ones exist. Pulling it down refreshes, also when it is short.
// It keeps its place when the list changes, scrolls with the page keys and Home/End whenever the focus
// is not in a text field, and the wide table scrolls sideways by wheel, trackpad or its own bar.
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
    readonly property bool tableOverflows: tableMode && tableWidth > contentWidth_ - 2
    readonly property real tableEnd: tableOverflows ? tableWidth - (contentWidth_ - 2) : 0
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
    ScrollBar.vertical: CrmScrollBar { objectName: "boardScrollBar" }
    onTableModeChanged: tableOffset = 0
    onTableEndChanged: tableOffset = Math.min(tableOffset, tableEnd)

    function scrollBy(dy) {
        const bottom = Math.max(originY, originY + contentHeight - height)
        contentY = Math.max(originY, Math.min(bottom, contentY + dy))
    }

    // Page keys, Home and End belong to a text field while it has the focus (Escape leaves it);
    // anywhere else on the page they move the board.
    readonly property bool keysFree: visible && !(Window.activeFocusItem instanceof TextInput)
                                     && !(Window.activeFocusItem instanceof TextEdit)
    Shortcut { sequences: [StandardKey.MoveToNextPage]; enabled: board.keysFree; onActivated: board.scrollBy(board.height - 60) }
    Shortcut { sequences: [StandardKey.MoveToPreviousPage]; enabled: board.keysFree; onActivated: board.scrollBy(60 - board.height) }
    Shortcut { sequences: ["Home", StandardKey.MoveToStartOfDocument]; enabled: board.keysFree; onActivated: board.positionViewAtBeginning() }
    Shortcut { sequences: ["End", StandardKey.MoveToEndOfDocument]; enabled: board.keysFree; onActivated: board.positionViewAtEnd() }

    // The rows stay where they are when the list changes under them: the model reports changed data
    // for rows that stay, and around a replacement this puts the first row on screen that is still
    // listed back where the first row on screen was. While the board's head is on screen the head
    // keeps its place instead. When no row on screen stays, the list starts at the top.
    QtObject {
        id: place
        property bool byHeader: true
        property real offset: 0
    }
    Connections {
        target: board.model
        function onRowsAboutToBeReplaced() {
            const head = board.headerItem
            place.byHeader = !head || board.contentY < head.y + head.height
            if (place.byHeader) {
                place.offset = head ? board.contentY - head.y : 0
                return
            }
            const x = board.width / 2
            const first = board.indexAt(x, board.contentY + 1)
            const lastOnScreen = board.indexAt(x, board.contentY + board.height - 1)
            if (first < 0)
                return
            board.model.markVisibleRows(first, lastOnScreen < 0 ? board.count - 1 : lastOnScreen)
            place.offset = board.itemAtIndex(first).y - board.contentY
        }
        function onRowsReplaced(anchorRow) {
            if (place.byHeader) {
                if (board.headerItem)
                    board.contentY = board.headerItem.y + place.offset
            } else if (anchorRow >= 0) {
                board.positionViewAtIndex(anchorRow, ListView.Beginning)
                board.contentY = board.itemAtIndex(anchorRow).y - place.offset
            }
            board.scrollBy(0)
        }
    }

    QtObject {
        id: pull
        property bool refreshing: false
        property bool armed: false
    }
    // Kept at the top while the user has not scrolled, so the heading stays whole when the layout
    // above the rows changes height (a wider window, a banner, an error).
    property bool pinnedTop: true
    // Asked for later, so a board that has been moved meanwhile stays where it went.
    function keepHeadWhole() {
        if (pinnedTop)
            positionViewAtBeginning()
    }
    onDragStarted: pull.armed = false
    onContentYChanged: {
        if (dragging && contentY - originY < -72)
            pull.armed = true
        pinnedTop = atYBeginning
    }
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
        onHeightChanged: if (board.pinnedTop) Qt.callLater(board.keepHeadWhole)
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
                        onImportRequested: board.boardState.importOrders()
                        onExportRequested: board.boardState.exportOrders()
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
            objectName: "ordersPanelFoot"
            height: board.count === 0 ? empty.implicitHeight + 12 : (board.tableMode ? 16 : 14)
            color: CrmTheme.surface
            radius: CrmTheme.cardRadius
            border.width: 1
            border.color: CrmTheme.outline
            // Square top corners where the rows end, rounded bottom ones with the border under them.
            Rectangle { width: parent.width; height: parent.height - parent.radius; color: CrmTheme.surface }
            Rectangle { width: 1; height: parent.height - parent.radius; color: CrmTheme.outline }
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height - parent.radius; color: CrmTheme.outline }
            EmptyOrders { id: empty; visible: board.count === 0; width: parent.width }
        }
    }

    // Sideways wheel over the table: a horizontal wheel or trackpad stroke, or the wheel with Shift.
    // Any other wheel goes on to the list.
    MouseArea {
        parent: board
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const head = board.headerItem
            const overTable = !head || board.contentY + wheel.y >= head.y + head.height - 40
            let dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 2
            let dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
            if ((wheel.modifiers & Qt.ShiftModifier) && dx === 0) {
                dx = dy
                dy = 0
            }
            wheel.accepted = board.tableOverflows && board.count > 0 && overTable && Math.abs(dx) > Math.abs(dy)
            if (wheel.accepted)
                board.tableOffset = Math.max(0, Math.min(board.tableEnd, board.tableOffset - dx))
        }
    }

    // The table's own bar: under the last row when the panel's end is on screen, else along the
    // bottom of the board.
    CrmScrollBar {
        id: sideways
        objectName: "tableScrollBar"
        orientation: Qt.Horizontal
        parent: board
        visible: board.tableOverflows && board.count > 0
        x: board.contentX_ + 1
        width: board.contentWidth_ - 2
        y: Math.min(board.height - height - 2, board.footerItem ? board.footerItem.y - board.contentY + 2 : board.height)
        size: (board.contentWidth_ - 2) / board.tableWidth
        position: board.tableOffset / board.tableWidth
        onPositionChanged: if (pressed || active) board.tableOffset = position * board.tableWidth
    }
}
