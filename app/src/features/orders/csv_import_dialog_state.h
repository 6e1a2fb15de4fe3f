#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace veldorn {

// The CSV import dialog: the text it opened with (the clipboard's) and the text it confirms.
// A text field lays out all of its text before the dialog can appear, which takes seconds for a large
// export; such a text is shown only in part, read-only, and confirmed exactly as it came.
class CsvImportDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by OrdersBoardState")
    Q_PROPERTY(bool editable READ isEditable CONSTANT)
    Q_PROPERTY(QString shownText READ shownText CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)

public:
    explicit CsvImportDialogState(QString text, QObject* parent = nullptr);

    // The longest text, in UTF-16 units, that the dialog lets the user edit (about 4,800 exported
    // orders), and how much of a longer one it shows. The field lays out some two million characters a
    // second before its first frame (veldorn-client-bench): at this limit the dialog appears in about
    // 0.25 s and a keystroke takes about 5 ms, while a 100,000-order export would take over 5 s.
    static constexpr qsizetype kEditableLimit = 500'000;
    static constexpr qsizetype kShownLimit = 20'000;

    [[nodiscard]] bool isEditable() const { return m_editable; }
    // What the field starts with: the whole text when editable, else its first lines.
    [[nodiscard]] QString shownText() const;
    // Why a large text cannot be edited; empty when it can.
    [[nodiscard]] QString note() const;

    // The text the import reads: as opened, or as edited; never trimmed.
    [[nodiscard]] QString text() const { return m_text; }
    // The field's text when the user confirms. Ignored for a text too large to edit.
    Q_INVOKABLE void setEditedText(const QString& text);

private:
    QString m_text;
    bool m_editable; // decided by the text the dialog opened with
};

} // namespace veldorn
