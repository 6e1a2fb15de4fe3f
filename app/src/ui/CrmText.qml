import QtQuick
import Veldorn.Ui

// Text in the application's font at one step of the type scale (TypeScale); muted texts take the
// theme's muted colour.
Text {
    enum Style { Micro, Caption, Small, Label, Body, BodyLarge, Subtitle, Title, TitleLarge, Headline, Heading, Display, DisplayLarge }
    property int textStyle: CrmText.Body
    property bool muted: false
    property bool strong: false

    color: muted ? CrmTheme.onSurfaceVariant : CrmTheme.onSurface
    font.family: CrmTheme.fontFamily
    font.pixelSize: TypeScale.sizes[textStyle]
    font.bold: strong
}
