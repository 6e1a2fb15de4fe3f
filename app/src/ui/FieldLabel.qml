import QtQuick
import Veldorn.Ui

// The small bold label above a form field.
Text {
    color: CrmTheme.onSurface
    font.family: CrmTheme.fontFamily
    font.pixelSize: 13
    font.bold: true
}
