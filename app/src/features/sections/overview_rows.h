#pragma once

#include <QString>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace veldorn {

// What a button press or a row tap asks of the section's owner: a command name the owning section
// knows, and its argument (for a row, the position of its item in the list it shows).
struct SectionCommand {
    QString name;
    QVariant argument;
    bool operator==(const SectionCommand&) const = default;
};

struct OverviewRow {
    QString title;
    QString subtitle;
    QString icon;                        // a glyph name of CrmIcons
    std::optional<SectionCommand> onTap; // none: the row cannot be tapped
};

// The rows of a section's list. A short list holds its rows; a list over the whole order book (a
// hundred thousand clients) holds how to make row i, and makes its texts only when a row is read,
// so that building a section costs what finding its rows costs, not a string per row.
class OverviewRows {
public:
    using Maker = std::function<OverviewRow(std::size_t)>;

    OverviewRows() = default;
    OverviewRows(std::vector<OverviewRow> rows);
    OverviewRows(std::initializer_list<OverviewRow> rows);
    OverviewRows(std::size_t count, Maker maker);

    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] OverviewRow operator[](std::size_t i) const;
    // Tappable without making the row's texts.
    [[nodiscard]] bool isTappable(std::size_t i) const;

    void reserve(std::size_t count);
    // Appends to held rows; a made list becomes held rows first.
    void push_back(OverviewRow row);
    // No row can be tapped any longer.
    void dropTaps();

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = OverviewRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = OverviewRow;
        const_iterator(const OverviewRows* rows, std::size_t i) : m_rows(rows), m_i(i) {}
        OverviewRow operator*() const { return (*m_rows)[m_i]; }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_i == other.m_i; }

    private:
        const OverviewRows* m_rows;
        std::size_t m_i;
    };
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, m_count}; }

private:
    std::vector<OverviewRow> m_held;
    Maker m_maker;
    bool m_tapsDropped = false;
    std::size_t m_count = 0;
};

} // namespace veldorn
