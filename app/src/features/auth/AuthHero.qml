import QtQuick
import Veldorn.Auth
import Qt5Compat.GraphicalEffects
import Veldorn.Ui

// The decorative panel of wide sign-in windows: fixed texts on a dark gradient with two soft glows.
Item {
    id: hero
    objectName: "authHero"
    clip: true

    LinearGradient {
        anchors.fill: parent
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#08080C" }
            GradientStop { position: 0.62; color: "#16111C" }
            GradientStop { position: 1.0; color: "#291021" }
        }
    }
    RadialGradient {
        x: -width * 0.35
        y: -height * 0.35
        width: Math.max(hero.width, hero.height) * 0.9
        height: width
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0xC9 / 255, 0x4E / 255, 0xA0 / 255, 0.24) }
            GradientStop { position: 0.5; color: "transparent" }
        }
    }
    RadialGradient {
        width: Math.max(hero.width, hero.height) * 0.8
        height: width
        x: hero.width - width * 0.6
        y: hero.height - height * 0.6
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0xD4 / 255, 0xA8 / 255, 0x55 / 255, 0.17) }
            GradientStop { position: 0.5; color: "transparent" }
        }
    }

    Column {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 70
        anchors.topMargin: 44
        anchors.rightMargin: 58
        anchors.bottomMargin: 44
        spacing: 0
        readonly property real middleHeight: middle.implicitHeight
        readonly property real gap: Math.max(24, (height - brand.height - middle.implicitHeight - footer.height) / 2)

        Row {
            id: brand
            spacing: 12
            BrandMark { size: 42; inset: 7 }
            CrmText {
                anchors.verticalCenter: parent.verticalCenter
                text: "CRM Veldorn"
                color: "#FFFFFF"
                textStyle: CrmText.TitleLarge
                strong: true
            }
        }
        Item { width: 1; height: content.gap }
        Column {
            id: middle
            width: parent.width
            spacing: 18
            CrmText {
                text: "CRM ДЛЯ СЕРВИСНЫХ ЦЕНТРОВ"
                color: "#E38BC6"
                textStyle: CrmText.Small
                strong: true
                font.letterSpacing: 2.4
            }
            Text {
                width: Math.min(parent.width, 650)
                text: "Заказы, клиенты и деньги в одном спокойном рабочем пространстве."
                color: "#FFFFFF"
                font.family: CrmTheme.fontFamily
                font.pixelSize: 50
                font.bold: true
                font.letterSpacing: -1.2
                lineHeight: 1.05
                wrapMode: Text.Wrap
            }
            CrmText {
                width: Math.min(parent.width, 620)
                text: "Каждый аккаунт получает отдельную защищённую CRM. Данные разных сервисов никогда не смешиваются."
                color: "#CBD5E1"
                textStyle: CrmText.Title
                wrapMode: Text.Wrap
                lineHeight: 1.3
            }
            Column {
                spacing: 10
                topPadding: 6
                Repeater {
                    model: ["Собственная база клиентов и заказов", "Кассы, документы, склад и отчёты",
                        "Доступ с компьютера и телефона"]
                    delegate: Row {
                        required property string modelData
                        spacing: 10
                        CrmIcon { glyph: CrmIcons.check; color: "#D4A855"; size: 20 }
                        CrmText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData
                            color: "#E2E8F0"
                            textStyle: CrmText.BodyLarge
                        }
                    }
                }
            }
        }
        Item { width: 1; height: content.gap }
        Row {
            id: footer
            spacing: 8
            CrmIcon { glyph: CrmIcons.shield; color: "#94A3B8"; size: 16 }
            CrmText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Пароли хешируются, сессии хранятся на сервере"
                color: "#94A3B8"
                textStyle: CrmText.Small
            }
        }
    }
}
