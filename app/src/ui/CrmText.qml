import QtQuick
import Veldorn.Ui

// Text in the application's font at one step of the type scale; muted texts take the theme's muted
// colour. The sizes of the scale live here only.
Text {
    enum Style { Micro, Caption, Small, Label, Body, BodyLarge, Subtitle, Title, TitleLarge, Headline, Heading, Display, DisplayLarge }
    property int textStyle: CrmText.Body
    property bool muted: false
    property bool strong: false
    readonly property var sizes: [10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 26, 28, 30]

    color: muted ? CrmTheme.onSurfaceVariant : CrmTheme.onSurface
    font.family: CrmTheme.fontFamily
    font.pixelSize: sizes[textStyle]
    font.bold: strong
}
