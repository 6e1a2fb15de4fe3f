/*
 * Gives one list interface to two kinds of rows: those stored in m_held and, while m_maker is set,
 * those made anew at each read. Positions are not checked here, so callers stay below size().
 */
#include "overview_rows.h"

namespace veldorn {

OverviewRows::OverviewRows(std::vector<OverviewRow> rows) : m_held(std::move(rows)), m_count(m_held.size()) {}

OverviewRows::OverviewRows(std::initializer_list<OverviewRow> rows)
    : OverviewRows(std::vector<OverviewRow>(rows)) {}

OverviewRows::OverviewRows(std::size_t count, Maker maker) : m_maker(std::move(maker)), m_count(count) {}

OverviewRow OverviewRows::operator[](std::size_t i) const {
    if (!m_maker)
        return m_held[i];
    OverviewRow row = m_maker(i);
    if (m_tapsDropped)
        row.onTap.reset();
    return row;
}

bool OverviewRows::isTappable(std::size_t i) const {
    if (!m_maker)
        return m_held[i].onTap.has_value();
    return !m_tapsDropped && m_maker(i).onTap.has_value();
}

void OverviewRows::reserve(std::size_t count) {
    m_held.reserve(count);
}

void OverviewRows::push_back(OverviewRow row) {
    if (m_maker) {
        std::vector<OverviewRow> held;
        held.reserve(m_count + 1);
        // The maker and the dropped-taps flag are cleared only after this copy: reading through
        // operator[] needs the first, and the second keeps removed taps removed. The row appended
        // afterwards keeps its own tap.
        for (std::size_t i = 0; i < m_count; ++i)
            held.push_back((*this)[i]);
        m_held = std::move(held);
        m_maker = nullptr;
        m_tapsDropped = false;
    }
    m_held.push_back(std::move(row));
    m_count = m_held.size();
}

void OverviewRows::dropTaps() {
    if (m_maker) {
        m_tapsDropped = true;
        return;
    }
    for (OverviewRow& row : m_held)
        row.onTap.reset();
}

} // namespace veldorn
