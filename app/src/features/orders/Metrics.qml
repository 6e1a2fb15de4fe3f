import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// The four figures in one sideways-scrolling row: four cards from 900 wide, two from 520, else 174 each.
Flickable {
    id: metrics
    property int active
    property int overdue
    property int ready
    property int unpaid
    readonly property real cardWidth: width >= Breakpoints.split ? (width - 36) / 4 : width >= Breakpoints.pairs ? (width - 12) / 2 : 174
    objectName: "metrics"
    height: 98
    contentWidth: row.width
    contentHeight: 98
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    Row {
        id: row
        spacing: 12
        MetricCard { objectName: "metricActive"; width: metrics.cardWidth; label: "Активные"; value: metrics.active; tone: "#378FBA"; glyph: CrmIcons.wrench }
        MetricCard { objectName: "metricOverdue"; width: metrics.cardWidth; label: "Просрочены"; value: metrics.overdue; tone: "#D92D20"; glyph: CrmIcons.clock }
        MetricCard { objectName: "metricReady"; width: metrics.cardWidth; label: "Готовы"; value: metrics.ready; tone: "#079455"; glyph: CrmIcons.checkCircle }
        MetricCard { objectName: "metricUnpaid"; width: metrics.cardWidth; label: "Не оплачены"; value: metrics.unpaid; tone: "#DC6803"; glyph: CrmIcons.banknotes }
    }
}
