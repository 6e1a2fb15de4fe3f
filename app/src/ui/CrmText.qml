import QtQuick
import Veldorn.Ui

// Text in the application's font at one step of the type scale; muted texts take the theme's muted
// colour. Sizes and weights live here only.
Text {
    id: label
    enum Style { Caption, Small, Label, Body, BodyLarge, Title, Heading, Display }
    property int textStyle: CrmText.Body
    property bool muted: false
    property bool strong: false
    readonly property var sizes: [11, 12, 13, 14, 15, 17, 26, 28]

    color: muted ? CrmTheme.onSurfaceVariant : CrmTheme.onSurface
    font.family: CrmTheme.fontFamily
    font.pixelSize: sizes[textStyle]
    font.bold: strong || textStyle >= CrmText.Title
}
