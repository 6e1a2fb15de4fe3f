pragma Singleton
import QtQuick

// The widths at which the layouts change, named once.
QtObject {
    // The shell: fixed sidebar and top-bar search from here, drawer and bottom bar below.
    readonly property int shellWide: 980
    // Wider page margins, and the board's panel head on one row.
    readonly property int comfortable: 760
    // The board's orders as a table (by the panel's width) from here, as cards below.
    readonly property int boardTable: 850
    // The sign-in screen's hero beside the form from here; the board's four figures in one row.
    readonly property int split: 900
    // The board's figures two by two from here, one under another below.
    readonly property int pairs: 520
    // A page heading's button beside its titles from here, below them under it.
    readonly property int headingRow: 560
    // The side margin of a page's content at a window width.
    function pageMargin(windowWidth) { return windowWidth >= comfortable ? 24 : 12 }
}
