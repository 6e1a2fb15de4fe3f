/*
 * Holds the dialog's text and error and emits a change signal only when the value differs, so a
 * binding that writes back the same text does not loop.
 */
#include "name_dialog_state.h"

namespace veldorn {

NameDialogState::NameDialogState(QString title, QString label, QString initialText, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_label(std::move(label)), m_text(std::move(initialText)) {}

void NameDialogState::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

bool NameDialogState::validate() {
    // A passing name gives an empty error, which also clears an earlier message.
    const QString error = name().size() < 2 ? QStringLiteral("Укажите название") : QString();
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorChanged();
    }
    return error.isEmpty();
}

} // namespace veldorn
