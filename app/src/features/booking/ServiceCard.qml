import QtQuick
import Veldorn.Booking
import Veldorn.Ui

// One service of the booking settings, bound to its own card object (so a removed neighbour never
// hands it its texts).
CrmCard {
    id: card
    required property BookingServiceCard service
    property bool canRemove: false
    signal removeRequested()
    implicitHeight: cardColumn.implicitHeight + 24

    Column {
        id: cardColumn
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        Row {
            width: parent.width
            spacing: 8
            CrmSwitch {
                objectName: "serviceActive"
                anchors.verticalCenter: parent.verticalCenter
                checked: card.service.active
                onToggled: card.service.active = checked
            }
            CrmTextField {
                objectName: "serviceName"
                width: parent.width - 120
                label: "Услуга *"
                text: card.service.name
                errorText: card.service.nameError
                onTextChanged: card.service.name = text
            }
            CrmIconButton {
                objectName: "serviceRemove"
                anchors.verticalCenter: parent.verticalCenter
                iconGlyph: CrmIcons.close
                tooltip: "Удалить услугу"
                enabled: card.canRemove
                onClicked: card.removeRequested()
            }
        }
        Row {
            width: parent.width
            spacing: 8
            CrmTextField {
                objectName: "serviceDuration"
                width: (parent.width - 8) / 2
                label: "Длительность, мин. *"
                inputMethodHints: Qt.ImhDigitsOnly
                text: card.service.duration
                errorText: card.service.durationError
                onTextChanged: card.service.duration = text
            }
            CrmTextField {
                objectName: "servicePrice"
                width: (parent.width - 8) / 2
                label: "Цена, ₽ *"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: card.service.price
                errorText: card.service.priceError
                onTextChanged: card.service.price = text
            }
        }
    }
}
