import QtQuick
import Veldorn.Shell
import Veldorn.Ui

// A circle with a light pink gradient and a thin white ring, showing the name's initials.
Rectangle {
    id: avatar
    property string name
    property real size: 36
    width: size
    height: size
    radius: size / 2
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: "#F1D6E9" }
        GradientStop { position: 1.0; color: "#E6B9D7" }
    }
    border.width: 2
    border.color: Qt.rgba(1, 1, 1, 0.18)
    CrmText {
        objectName: "initials"
        anchors.centerIn: parent
        text: AvatarInitials.of(avatar.name)
        color: "#7A1B5E"
        textStyle: CrmText.Caption
        font.weight: Font.ExtraBold
    }
}
