pragma Singleton
import QtQuick

// The pixel sizes of the type scale. CrmText takes them by its style; the board's rows, made by the
// hundred, use plain Text with these names, since a component per text costs a tenth of the first
// frame there.
QtObject {
    readonly property var sizes: [micro, caption, small, label, body, bodyLarge, subtitle, title, titleLarge,
        headline, heading, display, displayLarge]
    readonly property int micro: 10
    readonly property int caption: 11
    readonly property int small: 12
    readonly property int label: 13
    readonly property int body: 14
    readonly property int bodyLarge: 15
    readonly property int subtitle: 16
    readonly property int title: 17
    readonly property int titleLarge: 18
    readonly property int headline: 22
    readonly property int heading: 26
    readonly property int display: 28
    readonly property int displayLarge: 30
}
