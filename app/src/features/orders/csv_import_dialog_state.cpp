#include "csv_import_dialog_state.h"

namespace veldorn {

CsvImportDialogState::CsvImportDialogState(QString text, QObject* parent)
    : QObject(parent), m_text(std::move(text)), m_editable(m_text.size() <= kEditableLimit) {}

QString CsvImportDialogState::shownText() const {
    if (isEditable())
        return m_text;
    // Cut after a whole line, so the part shown does not end in the middle of a record.
    const qsizetype lineEnd = m_text.lastIndexOf(QLatin1Char('\n'), kShownLimit - 1);
    return m_text.left(lineEnd > 0 ? lineEnd + 1 : kShownLimit);
}

QString CsvImportDialogState::note() const {
    if (isEditable())
        return {};
    return QStringLiteral("Текст слишком большой, чтобы править его здесь: показано только начало. "
                          "Импортирован будет весь текст без изменений.");
}

void CsvImportDialogState::setEditedText(const QString& text) {
    if (isEditable())
        m_text = text;
}

} // namespace veldorn
