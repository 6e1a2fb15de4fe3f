/*
 * Turns a stored JSON record of booking settings into editable fields, checks what was typed, and
 * builds the JSON record to save. Stored values are first read tolerantly into display texts, with
 * defaults where a value is missing or of the wrong kind. Service cards and day rows write
 * accepted edits into their own record copies, while the dialog keeps its own fields apart and
 * merges them in result(). save() runs the checks and has to give true before result() is used.
 * When the stored settings have changed meanwhile, rebasedOn() carries the edits over to a new
 * dialog state.
 */
#include "booking_settings_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace veldorn {

namespace {

const json::value* entryAt(const json::object& o, std::string_view key) {
    return o.if_contains(key);
}

// The whole part of a stored number; none when missing or not a number.
std::optional<std::int64_t> storedWhole(const json::object& o, std::string_view key) {
    // Fractions are cut toward zero, so a stored 45.9 reads as 45 and -1.5 as -1.
    const json::value* v = entryAt(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->as_int64();
    // An unsigned value above the int64 maximum fails this test and is not a double either, so it
    // ends as none instead of wrapping to a negative number.
    if (v->is_uint64() &&
        v->as_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(v->as_uint64());
    if (v->is_double()) {
        const double d = std::trunc(v->as_double());
        // The bound sits below 2^63 (about 9.22e18), which keeps the cast defined; infinities and
        // NaN are turned away by isfinite.
        if (std::isfinite(d) && std::abs(d) < 9.0e18)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The fallback stands in only for a missing or non-string value. A stored empty string is returned
// empty, so a day whose "start" is "" shows an empty field and not 10:00.
QString storedText(const json::object& o, std::string_view key, const QString& fallback = {}) {
    const json::value* v = entryAt(o, key);
    return v && v->is_string() ? toQString(v->as_string()) : fallback;
}

// A missing key, the number 1 or the string "true" all count as false here.
bool exactlyTrue(const json::object& o, std::string_view key) {
    const json::value* v = entryAt(o, key);
    return v && v->is_bool() && v->as_bool();
}

json::string trimmedJson(const QString& text) {
    return json::string(text.trimmed().toStdString());
}

const QString kWeekdays[] = {QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"),
                             QStringLiteral("Ср"), QStringLiteral("Чт"), QStringLiteral("Пт"),
                             QStringLiteral("Сб")};

// Both limits are inclusive, and text that does not parse gets the same message as a number out of
// range. With limits 1 and 180, "180" gives an empty string, while "181", "0" and "abc" give the
// message.
QString rangeError(const QString& text, std::int64_t low, std::int64_t high, const QString& message) {
    const auto value = bookingRules::wholeNumber(text);
    return value && *value >= low && *value <= high ? QString() : message;
}

// The texts a stored service or day shows in its fields (a wrong kind or a missing value shows the
// default). A card starts from them, and save() checks a service without a card by them.
QString shownDuration(const json::object& service) {
    // The kind is checked before the value, so a stored string "45" shows 60, while a stored 45
    // shows 45.
    const json::value* stored = entryAt(service, "durationMinutes");
    const auto minutes = stored && stored->is_number() ? storedWhole(service, "durationMinutes") : std::nullopt;
    return minutes ? QString::number(*minutes) : QStringLiteral("60");
}

QString shownPrice(const json::object& service) {
    return dialogRules::amountFieldText(storedWhole(service, "priceKopecks").value_or(0));
}

QString shownStart(const json::object& day) {
    return storedText(day, "start", QStringLiteral("10:00"));
}

QString shownEnd(const json::object& day) {
    return storedText(day, "end", QStringLiteral("19:00"));
}

// The errors of a service's name, duration and price; all empty when it passes.
std::array<QString, 3> serviceErrors(const QString& name, const QString& duration, const QString& price) {
    // The order name, duration, price is relied on by the card's error getters, which read the
    // array by index. The name is measured after trimming, so "  a  " counts as one character and
    // fails.
    return {name.trimmed().size() >= 2 ? QString() : QStringLiteral("Укажите название"),
            bookingRules::durationError(duration), bookingRules::priceError(price)};
}

bool noErrors(const std::array<QString, 3>& errors) {
    return std::all_of(errors.begin(), errors.end(), [](const QString& e) { return e.isEmpty(); });
}

} // namespace

namespace bookingRules {

// The pattern is stricter than toLongLong, which would also take a leading "+". " 45 " gives 45,
// "+45" and "4.5" give none, and a run of digits too long for 64 bits passes the pattern but is
// caught by the ok flag.
std::optional<std::int64_t> wholeNumber(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QString horizonError(const QString& text) {
    return rangeError(text, 1, 180, QStringLiteral("От 1 до 180 дней"));
}

QString durationError(const QString& text) {
    return rangeError(text, 15, 480, QStringLiteral("От 15 до 480 минут"));
}

QString priceError(const QString& text) {
    return dialogRules::amountKopecks(text) ? QString() : QStringLiteral("Сумма от 0");
}

} // namespace bookingRules

// The fields are read from m_record, not from the parameter, which has already been moved from.
// This depends on m_record being declared before them in the class, since members are initialized
// in declaration order.
BookingServiceCard::BookingServiceCard(json::object record, QObject* parent)
    : QObject(parent), m_record(std::move(record)), m_active(exactlyTrue(m_record, "active")),
      m_name(storedText(m_record, "name")), m_duration(shownDuration(m_record)), m_price(shownPrice(m_record)) {}

// Uses the same shown texts as the constructor, so the answer agrees with what validate() would
// give on a fresh, unedited card. If one of them changes its defaults, the other has to follow.
bool BookingServiceCard::passes(const json::object& record) {
    return noErrors(serviceErrors(storedText(record, "name"), shownDuration(record), shownPrice(record)));
}

QString BookingServiceCard::serviceId() const {
    return storedText(m_record, "id");
}

void BookingServiceCard::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    m_record["active"] = active;
    Q_EMIT changed();
}

void BookingServiceCard::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    // Only the record gets the trimmed name. m_name keeps the text as typed, so a space at the end
    // is not taken away while the user is still writing the next word.
    m_record["name"] = trimmedJson(name);
    Q_EMIT changed();
}

void BookingServiceCard::setDuration(const QString& duration) {
    if (duration == m_duration)
        return;
    m_duration = duration;
    // Text that is not a whole number leaves the last parsed value in the record: after 60, typing
    // "abc" keeps 60 there. validate() looks at the text and not at the record, so the error is
    // still reported.
    if (const auto minutes = bookingRules::wholeNumber(duration))
        m_record["durationMinutes"] = *minutes;
    Q_EMIT changed();
}

void BookingServiceCard::setPrice(const QString& price) {
    if (price == m_price)
        return;
    m_price = price;
    // As with the duration, an amount that does not parse leaves the record's previous price in
    // place until the text is accepted.
    if (const auto kopecks = dialogRules::amountKopecks(price))
        m_record["priceKopecks"] = *kopecks;
    Q_EMIT changed();
}

bool BookingServiceCard::validate() {
    m_errors = serviceErrors(m_name, m_duration, m_price);
    Q_EMIT validationChanged();
    return noErrors(m_errors);
}

BookingDayRow::BookingDayRow(json::object record, int position, QObject* parent)
    : QObject(parent), m_record(std::move(record)), m_enabled(exactlyTrue(m_record, "enabled")),
      m_start(shownStart(m_record)), m_end(shownEnd(m_record)) {
    // A weekday of the wrong kind or out of range is labelled by the day's position, and kept.
    const json::value* stored = entryAt(m_record, "weekday");
    const auto weekday = stored && stored->is_number() ? storedWhole(m_record, "weekday") : std::nullopt;
    // Index 0 is Sunday. A stored weekday of 1 gives "Пн" wherever the row stands, while a stored
    // 9 in the row at position 2 is labelled "Вт". The record itself is not touched.
    const std::int64_t shown = weekday && *weekday >= 0 && *weekday <= 6 ? *weekday : position;
    // A row past the seventh without a usable weekday has no name to show, so its position is
    // shown as a number; this also keeps the array index within 0 to 6.
    m_label = shown >= 0 && shown <= 6 ? kWeekdays[shown] : QString::number(shown);
}

void BookingDayRow::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_record["enabled"] = enabled;
    Q_EMIT changed();
}

void BookingDayRow::setStart(const QString& start) {
    if (start == m_start)
        return;
    m_start = start;
    m_record["start"] = trimmedJson(start);
    Q_EMIT changed();
}

void BookingDayRow::setEnd(const QString& end) {
    if (end == m_end)
        return;
    m_end = end;
    m_record["end"] = trimmedJson(end);
    Q_EMIT changed();
}

// Reads the times through the same defaults as the constructor, so a day with no stored times is
// judged by 10:00 and 19:00 and passes.
bool BookingDayRow::passes(const json::object& record) {
    return BookingSettingsDialogState::validateTime(shownStart(record)).isEmpty() &&
           BookingSettingsDialogState::validateTime(shownEnd(record)).isEmpty();
}

bool BookingDayRow::validate() {
    m_errors[0] = BookingSettingsDialogState::validateTime(m_start);
    m_errors[1] = BookingSettingsDialogState::validateTime(m_end);
    Q_EMIT validationChanged();
    return m_errors[0].isEmpty() && m_errors[1].isEmpty();
}

BookingSettingsDialogState::BookingSettingsDialogState(const json::object& settings, QObject* parent)
    // A copy in storage of its own: the stored record lives in the workspace's arena, which goes when a
    // refresh replaces the workspace while the dialog is open. It is also the record relied on until
    // a rebase brings a newer one.
    : QObject(parent), m_settings(std::make_shared<const json::object>(settings, json::storage_ptr())),
      m_reliedOn(m_settings) {
    const json::value* enabled = entryAt(settings, "enabled");
    // Booking counts as on unless the record holds an actual false, the reverse of services and
    // days, which are on only for an actual true.
    m_enabled = !(enabled && enabled->is_bool() && !enabled->as_bool());
    m_title = storedText(settings, "title");
    m_description = storedText(settings, "description");
    m_address = storedText(settings, "address");
    m_phone = storedText(settings, "phone");

    const json::value* horizon = entryAt(settings, "horizonDays");
    m_horizonMissing = horizon == nullptr;
    // Three cases are kept apart for result(). A missing horizon shows 30 and is written as 30; a
    // number shows its whole part and is written back as that; another kind shows 30 but stays as
    // stored until edited.
    m_storedHorizon = horizon && horizon->is_number() ? storedWhole(settings, "horizonDays") : std::nullopt;
    m_horizon = QString::number(m_storedHorizon.value_or(30));

    // An interval of the wrong kind shows 30, one outside the four shows as one more entry when it is a
    // positive number (else 30); either is saved as stored unless the user picks another.
    m_intervals = {15, 30, 60, 120};
    const json::value* interval = entryAt(settings, "slotIntervalMinutes");
    const auto storedInterval =
        interval && interval->is_number() ? storedWhole(settings, "slotIntervalMinutes") : std::nullopt;
    const auto isOffered = [](std::int64_t minutes) {
        return minutes == 15 || minutes == 30 || minutes == 60 || minutes == 120;
    };
    // A stored 60 selects index 2 and is not marked as kept. A stored 45 is appended as a fifth
    // entry, selected at index 4 and kept. A stored string "45" is kept too, but the list stays at
    // index 1, which is 30. A missing interval shows 30 and is not kept, so 30 gets written.
    m_intervalKept = interval != nullptr && !(storedInterval && isOffered(*storedInterval));
    if (storedInterval && !isOffered(*storedInterval) && *storedInterval > 0 &&
        *storedInterval <= std::numeric_limits<int>::max())
        m_intervals.append(static_cast<int>(*storedInterval));
    m_intervalIndex = 1;
    for (int i = 0; storedInterval && i < m_intervals.size(); ++i)
        if (m_intervals.at(i) == *storedInterval)
            m_intervalIndex = i;

    // Built from m_settings and not from the parameter, because the list goes on pointing into the
    // object after the constructor returns. The factory looks at m_checked when a card is made,
    // not now, so a card first drawn after a save attempt already carries its errors.
    m_services = new LazyCardList<BookingServiceCard>(
        entryAt(*m_settings, "services"),
        [this](const json::object& record, int, QObject* parent) {
            auto* card = new BookingServiceCard(record, parent);
            if (m_checked)
                card->validate();
            return card;
        },
        this);
    m_schedule = new LazyCardList<BookingDayRow>(
        entryAt(*m_settings, "schedule"),
        [this](const json::object& record, int position, QObject* parent) {
            auto* day = new BookingDayRow(record, position, parent);
            if (m_checked)
                day->validate();
            return day;
        },
        this);
    // canRemoveService depends on the row count, so adding or removing a row has to announce it
    // for the dialog to update.
    connect(m_services, &CardListModel::countChanged, this, &BookingSettingsDialogState::servicesChanged);
}

void BookingSettingsDialogState::setHorizon(const QString& horizon) {
    // A field writing back the text it already shows must not count as an edit, or a stored
    // horizon of the wrong kind would be overwritten with 30. Once set, the edited flag stays set
    // even if the old text is typed again.
    if (horizon == m_horizon)
        return;
    m_horizon = horizon;
    m_horizonEdited = true;
    Q_EMIT changed();
}

QStringList BookingSettingsDialogState::intervalLabels() const {
    QStringList labels;
    for (const int minutes : m_intervals)
        labels.append(QString::number(minutes) + QStringLiteral(" минут"));
    return labels;
}

void BookingSettingsDialogState::setIntervalIndex(int index) {
    // Besides unchanged choices this turns away -1 and indexes past the end, so m_intervalIndex
    // stays usable for at() in result().
    if (index < 0 || index >= m_intervals.size() || index == m_intervalIndex)
        return;
    m_intervalIndex = index;
    m_intervalEdited = true;
    Q_EMIT changed();
}

void BookingSettingsDialogState::setTexts(const QString& title, const QString& description,
                                          const QString& address, const QString& phone) {
    m_title = title;
    m_description = description;
    m_address = address;
    m_phone = phone;
    Q_EMIT changed();
}

void BookingSettingsDialogState::addService() {
    using namespace std::chrono;
    // The time in microseconds is only a starting point for the id. It is compared with the ids in
    // the list and counted up while taken: if service-100 exists, service-101 is tried next.
    // Removal finds services by id, so a new one must not share it.
    auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const auto taken = [&](const QString& id) {
        for (int row = 0; row < serviceCount(); ++row)
            if (storedText(m_services->record(row), "id") == id)
                return true;
        return false;
    };
    QString id = QStringLiteral("service-") + QString::number(micros);
    while (taken(id))
        id = QStringLiteral("service-") + QString::number(++micros);
    auto* card = new BookingServiceCard(json::object{{"id", id.toStdString()},
                                                     {"name", "Новая услуга"},
                                                     {"durationMinutes", 60},
                                                     {"priceKopecks", 0},
                                                     {"active", true}},
                                        nullptr);
    if (m_checked)
        card->validate();
    m_services->append(card);
}

void BookingSettingsDialogState::removeService(const QString& serviceId) {
    if (!canRemoveService())
        return;
    // Stops at the first match: rows after a removed one shift down, and if two services share an
    // id only the earlier one goes.
    for (int row = 0; row < serviceCount(); ++row) {
        if (storedText(m_services->record(row), "id") == serviceId) {
            m_services->removeAt(row);
            return;
        }
    }
}

bool BookingSettingsDialogState::save() {
    m_errors[0] = dialogRules::fieldError(m_title, 2);
    m_errors[1] = bookingRules::horizonError(m_horizon);
    // Set before the lists are scanned and not cleared afterwards, whatever the outcome. All
    // checks run before the return combines them, so one failing field does not hide the errors of
    // the others.
    m_checked = true;
    m_firstInvalidService = m_services->firstFailing();
    m_firstInvalidDay = m_schedule->firstFailing();
    Q_EMIT validationChanged();
    return m_errors[0].isEmpty() && m_errors[1].isEmpty() && serviceCount() > 0 && m_firstInvalidService < 0 &&
           m_firstInvalidDay < 0;
}

json::object BookingSettingsDialogState::result() const {
    // Starting from a copy of the opened record carries unknown keys through; the known ones are
    // then overwritten one by one.
    json::object settings = *m_settings;
    settings["enabled"] = m_enabled;
    settings["title"] = trimmedJson(m_title);
    settings["description"] = trimmedJson(m_description);
    settings["address"] = trimmedJson(m_address);
    settings["phone"] = trimmedJson(m_phone);
    // An untouched interval outside the offered four is skipped here, so the copy keeps its stored
    // form, for instance a string.
    if (m_intervalEdited || !m_intervalKept)
        settings["slotIntervalMinutes"] = m_intervals.at(m_intervalIndex);
    // A stored horizon of the wrong kind stays as it is unless the field was edited.
    if (m_horizonEdited || m_horizonMissing || m_storedHorizon)
        settings["horizonDays"] = bookingRules::wholeNumber(m_horizon).value_or(30);
    settings["services"] = m_services->records();
    settings["schedule"] = m_schedule->records();
    return settings;
}

BookingSettingsDialogState* BookingSettingsDialogState::rebasedOn(const json::object& newer,
                                                                  QObject* parent) const {
    // The record as this dialog would have saved it untouched, against the record as edited: the keys
    // that differ are the user's changes.
    const json::object opened = BookingSettingsDialogState(*m_settings).result();
    // The comparison uses the untouched dialog's result and not the raw record, because result()
    // normalizes. A stored title " Salon " comes out as "Salon" and a missing phone as "", and
    // neither may pass for an edit. If the title was changed here and the phone elsewhere, the
    // merged record has both changes.
    json::object merged = newer;
    for (const auto& [key, value] : result())
        if (const json::value* before = opened.if_contains(key); !before || *before != value)
            merged[key] = value;
    auto* rebased = new BookingSettingsDialogState(merged, parent);
    // The constructor has set this to the merged record, which mixes in unsaved edits. The save
    // has to rely on the record as it is actually stored, so a copy of the newer one replaces it.
    rebased->m_reliedOn = std::make_shared<const json::object>(newer, json::storage_ptr());
    return rebased;
}

QString BookingSettingsDialogState::validateTime(const QString& text) {
    // The text is matched without trimming, so " 10:00" and "9:00" are both refused.
    static const QRegularExpression time(QStringLiteral("^[0-9]{2}:[0-9]{2}$"));
    return time.match(text).hasMatch() ? QString() : QStringLiteral("ЧЧ:ММ");
}

} // namespace veldorn
