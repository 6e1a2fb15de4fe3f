/*
 * Holds the profile texts while they are edited and turns them into the record to save. The
 * constructor fills them from the stored record, and the opened record and fallback name are kept
 * so that rebasedOn() can work out later which texts the user changed.
 */
#include "organization_profile_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <veldorn/domain/snapshot.h>

namespace veldorn {

OrganizationProfileDialogState::OrganizationProfileDialogState(const json::object& profile,
                                                               const QString& fallbackName, QObject* parent)
    : QObject(parent), m_opened(profile, json::storage_ptr()), m_fallbackName(fallbackName) {
    // mapString() gives trimmed text, and the fallback for a blank, missing or non-string value.
    const json::value record(profile, json::storage_ptr());
    const auto text = [&](std::string_view key, std::string_view fallback) {
        return toQString(snapshot::mapString(record, key, fallback));
    };
    m_name = text("name", fallbackName.toStdString());
    m_tagline = text("tagline", "Ремонт цифровой техники");
    m_address = text("address", "");
    m_phone = text("phone", "");
    m_workHours = text("workHours", "");
}

bool OrganizationProfileDialogState::validate() {
    const QString error = dialogRules::fieldError(m_name, 2);
    // The signal goes out only when the error text changes; the result is returned either way.
    if (error != m_nameError) {
        m_nameError = error;
        Q_EMIT validationChanged();
    }
    return error.isEmpty();
}

OrganizationProfileDialogState* OrganizationProfileDialogState::rebasedOn(const json::object& newer,
                                                                          const QString& fallbackName,
                                                                          QObject* parent) const {
    // Rebuilds the starting texts, fallbacks included, so an untouched fallback does not count as
    // typed.
    const OrganizationProfileDialogState opened(m_opened, m_fallbackName);
    // The new dialog's opened() is the newer record, so the next save is checked against that one.
    auto* rebased = new OrganizationProfileDialogState(newer, fallbackName, parent);
    using Field = QString OrganizationProfileDialogState::*;
    for (const Field field :
         {&OrganizationProfileDialogState::m_name, &OrganizationProfileDialogState::m_tagline,
          &OrganizationProfileDialogState::m_address, &OrganizationProfileDialogState::m_phone,
          &OrganizationProfileDialogState::m_workHours})
        if (this->*field != opened.*field)
            rebased->*field = this->*field;
    return rebased;
}

organization::Profile OrganizationProfileDialogState::profile() const {
    // The five strings are matched by position, so a swapped pair would still compile.
    return {m_name.toStdString(), m_tagline.toStdString(), m_address.toStdString(), m_phone.toStdString(),
            m_workHours.toStdString()};
}

} // namespace veldorn
