#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <functional>
#include <vector>
#include <veldorn/domain/json.h>

namespace veldorn {

// A dialog's list of records read from the document, each drawn through a card (the object its fields
// edit) under the role "card". A list view asks only for the rows it draws.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a dialog's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { CardRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int count() const { return rowCount(); }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

protected:
    [[nodiscard]] virtual QObject* cardObject(int row) const = 0;
};

// The records of a stored list with their cards made on the first ask, so opening a dialog over a
// hundred thousand of them costs one vector of pointers into the record, not a hundred thousand
// objects. The stored list must outlive the model and stay unchanged.
template <class Card>
class LazyCardList final : public CardListModel {
public:
    // The card of a stored record; `position` is the record's place in the stored list.
    using MakeCard = std::function<Card*(const json::object& record, int position, QObject* parent)>;

    // Rows for the objects of `stored` (an array; anything else gives no rows). Entries that are not
    // objects are skipped, but still count in the positions.
    LazyCardList(const json::value* stored, MakeCard make, QObject* parent)
        : CardListModel(parent), m_make(std::move(make)) {
        if (!stored || !stored->is_array())
            return;
        const json::array& list = stored->get_array();
        m_rows.reserve(list.size());
        int position = 0;
        for (const json::value& item : list) {
            if (item.is_object())
                m_rows.push_back({&item.get_object(), position, nullptr});
            ++position;
        }
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    // A row's card, made on the first ask (owned by the list).
    [[nodiscard]] Card* card(int row) const {
        Row& r = m_rows.at(static_cast<std::size_t>(row));
        if (!r.card)
            r.card = m_make(*r.stored, r.position, const_cast<LazyCardList*>(this));
        return r.card;
    }
    // A row's card when one has been made; null otherwise.
    [[nodiscard]] Card* madeCard(int row) const { return m_rows.at(static_cast<std::size_t>(row)).card; }
    // A row's record: its card's when made (edits write there), else the stored one.
    [[nodiscard]] const json::object& record(int row) const {
        const Row& r = m_rows.at(static_cast<std::size_t>(row));
        return r.card ? r.card->record() : *r.stored;
    }
    [[nodiscard]] json::array records() const {
        json::array list;
        list.reserve(m_rows.size());
        for (int row = 0; row < rowCount(); ++row)
            list.push_back(record(row));
        return list;
    }

    // Checks every row: a made card by its validate() (which shows its errors), the rest by
    // Card::passes on their records, making no card. The first row that fails, or -1.
    int firstFailing() {
        int first = -1;
        for (int row = 0; row < rowCount(); ++row) {
            const Row& r = m_rows[static_cast<std::size_t>(row)];
            const bool passes = r.card ? r.card->validate() : Card::passes(*r.stored);
            if (!passes && first < 0)
                first = row;
        }
        return first;
    }

    // A card made here (a new record) as the last row.
    void append(Card* card) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        card->setParent(this);
        m_rows.push_back({nullptr, -1, card});
        endInsertRows();
        Q_EMIT countChanged();
    }
    void removeAt(int row) {
        beginRemoveRows({}, row, row);
        const auto at = m_rows.begin() + row;
        if (at->card)
            at->card->deleteLater(); // a view may still hold it until its delegate goes
        m_rows.erase(at);
        endRemoveRows();
        Q_EMIT countChanged();
    }

protected:
    [[nodiscard]] QObject* cardObject(int row) const override { return card(row); }

private:
    struct Row {
        const json::object* stored; // null for a record added here
        int position;
        Card* card;
    };
    MakeCard m_make;
    mutable std::vector<Row> m_rows; // a card is made on a read, which changes nothing a reader sees
};

} // namespace veldorn
