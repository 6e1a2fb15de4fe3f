import QtQuick
import Veldorn.Ui

// The small bold label above a form field.
CrmText {
    textStyle: CrmText.Label
    strong: true
}
