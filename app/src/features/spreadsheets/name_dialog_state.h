#pragma once

#include <QObject>
#include <QQmlEngine>

namespace veldorn {

// A dialog that asks for one name: its title, the field's label, the typed text and its rule (at least
// two characters after trimming). The owner keeps it until the save succeeds, so a failed save can
// show the same text again.
class NameDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the section that asks for a name")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    NameDialogState(QString title, QString label, QString initialText, QObject* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] QString error() const { return m_error; }

    // Checks the rule; a short name gets "Укажите название". True when it passes.
    Q_INVOKABLE bool validate();
    // The name as saved: the text trimmed.
    [[nodiscard]] QString name() const { return m_text.trimmed(); }

Q_SIGNALS:
    void textChanged();
    void errorChanged();

private:
    QString m_title, m_label, m_text, m_error;
};

} // namespace veldorn
