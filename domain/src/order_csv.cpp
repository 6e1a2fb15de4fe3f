#include "veldorn/domain/order_csv.h"

#include "large_block_resource.h"
#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/money.h"
#include "veldorn/domain/new_order_record.h"
#include "veldorn/domain/order_status.h"
#include "veldorn/domain/unicode_case.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace veldorn {
namespace {

constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int64_t>::max();
// A new order's record takes about 2 KiB of arena; the first block is sized for the rows up to a
// bound (rows that are skipped would leave a large block unused), later blocks grow from it.
constexpr std::size_t kArenaBytesPerRow = 2048;
constexpr std::size_t kArenaFirstBlockRows = 16384;

struct Column {
    std::string_view russian; // also the export header's spelling, capitalised
    std::string_view english;
};

// The order of lookup, which is also the order a missing column is reported in.
constexpr std::array<Column, 7> kColumns{{
    {"номер", "number"},
    {"статус", "status"},
    {"клиент", "client"},
    {"телефон", "phone"},
    {"устройство", "device"},
    {"неисправность", "malfunction"},
    {"сумма", "amount"},
}};
enum ColumnIndex { kNumber, kStatus, kClient, kPhone, kDevice, kMalfunction, kAmount };

// Characters the reader acts on outside quotes; every other byte is part of a field.
constexpr auto kMeaningful = [] {
    std::array<bool, 256> table{};
    table['"'] = table[','] = table['\r'] = table['\n'] = true;
    return table;
}();

constexpr std::string_view kExportHeader = "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма";

// Length as the user sees it: code points, not bytes (every byte that does not continue a sequence).
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void appendEscaped(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The numbers in use, as an open-addressing table: one block for the whole import instead of a node
// per number. Only numbers above zero are kept, as only those can be given to an order.
class TakenNumbers {
public:
    explicit TakenNumbers(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        resize(capacity);
    }
    // Marks `number` taken; false when it already was.
    bool insert(std::int64_t number) {
        if (number <= 0)
            return true;
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        return place(number);
    }

private:
    static constexpr std::int64_t kEmpty = 0;
    bool place(std::int64_t number) {
        const std::size_t mask = m_slots.size() - 1;
        // Fibonacci hashing (the product's top bits) spreads consecutive numbers, the usual case.
        std::size_t slot =
            static_cast<std::size_t>((static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15ull) >> m_shift);
        while (m_slots[slot] != kEmpty) {
            if (m_slots[slot] == number)
                return false;
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = number;
        ++m_count;
        return true;
    }
    void resize(std::size_t capacity) {
        m_slots.assign(capacity, kEmpty);
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(capacity));
        m_count = 0;
    }
    void grow() {
        std::vector<std::int64_t> old = std::move(m_slots);
        resize(old.size() * 2);
        for (std::int64_t number : old)
            if (number != kEmpty)
                place(number);
    }
    std::vector<std::int64_t> m_slots;
    unsigned m_shift = 60;
    std::size_t m_count = 0;
};

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The reader, one record at a time into a record that is reused: its strings keep their room from
// one record to the next, so a long text is read with hardly any allocation. It works on runs: between
// two characters that mean something (a quote, a comma, CR, LF) the text is appended whole.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : m_text(text) {}

    // The next record into `record`; false once the text is used up. Throws CsvError when the text
    // ends inside quotes.
    bool next(CsvRecord& record) {
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t i = m_pos;
        if (i >= size)
            return false;
        std::size_t count = 0; // fields of `record` in use
        const auto nextField = [&]() -> std::string& {
            if (count < record.size())
                record[count].clear();
            else
                record.emplace_back();
            return record[count];
        };
        std::string* field = &nextField();
        bool inQuotes = false;
        std::size_t run = i; // start of the run not yet appended to the field
        while (i < size) {
            if (inQuotes) {
                const void* quote = std::memchr(data + i, '"', size - i);
                if (!quote)
                    break; // unclosed: reported below
                const auto q = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                field->append(data + run, q - run);
                if (q + 1 < size && data[q + 1] == '"') {
                    *field += '"';
                    i = q + 2;
                } else {
                    inQuotes = false;
                    i = q + 1;
                }
                run = i;
                continue;
            }
            while (i < size && !kMeaningful[static_cast<unsigned char>(data[i])])
                ++i;
            if (i == size)
                break;
            field->append(data + run, i - run);
            switch (data[i]) {
            case '"':
                inQuotes = true;
                break;
            case ',':
                ++count;
                field = &nextField();
                break;
            case '\n':
                record.resize(count + 1);
                m_pos = i + 1;
                return true;
            default: // '\r', dropped outside quotes
                break;
            }
            run = ++i;
        }
        if (inQuotes)
            throw CsvError("Незакрытая кавычка в CSV");
        field->append(data + run, size - run);
        m_pos = size;
        // A last line of nothing (after the final line break, or only CRs) is no record.
        if (count == 0 && field->empty())
            return false;
        record.resize(count + 1);
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

CsvImportPlan failure(std::string message) {
    return {CsvImportPlan::Outcome::Failed, std::move(message), {}};
}

} // namespace

std::string escapeCsv(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::vector<CsvRecord> parseCsv(std::string_view text) {
    std::vector<CsvRecord> records;
    // One record per line is the usual shape: reserving for it spares regrowing a large list.
    records.reserve(lineCount(text));
    CsvReader reader(text);
    CsvRecord record;
    while (reader.next(record)) {
        const std::size_t width = record.size();
        records.push_back(std::move(record));
        record = CsvRecord();
        record.reserve(width); // the next record is most likely as wide
    }
    return records;
}

std::string formatCsvAmount(std::int64_t kopecks) {
    // Through the unsigned magnitude so that the most negative value has no overflow.
    const std::uint64_t magnitude = kopecks < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(kopecks)
                                                : static_cast<std::uint64_t>(kopecks);
    std::string out = kopecks < 0 ? "-" : "";
    out += std::to_string(magnitude / 100);
    const auto rest = static_cast<unsigned>(magnitude % 100);
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
    return out;
}

namespace {

void appendOrderRecord(std::string& out, const Order& order) {
    out += "\r\n";
    out += std::to_string(order.number); // digits only, never quoted
    out += ',';
    appendEscaped(out, order.status);
    out += ',';
    appendEscaped(out, order.clientName);
    out += ',';
    appendEscaped(out, order.clientPhone);
    out += ',';
    appendEscaped(out, order.device);
    out += ',';
    appendEscaped(out, order.malfunction);
    out += ',';
    out += formatCsvAmount(order.amountKopecks);
}

} // namespace

std::string exportOrdersCsv(std::span<const Order> orders) {
    std::string out(kExportHeader);
    for (const Order& order : orders)
        appendOrderRecord(out, order);
    return out;
}

std::string exportOrdersCsv(std::span<const Order> orders, std::span<const std::uint32_t> sequence) {
    std::string out(kExportHeader);
    for (const std::uint32_t position : sequence)
        appendOrderRecord(out, orders[position]);
    return out;
}

std::optional<std::int64_t> parseCsvOrderNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (kMaxNumber - digit) / 10)
            return std::nullopt; // beyond 64 bits: not a number at all
        value = value * 10 + digit;
    }
    if (negative || value == 0)
        return std::nullopt;
    return value;
}

std::int64_t parseCsvAmount(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            cleaned += c;
    // parseRoubles reads "," as "." and refuses what is not finite, negative or beyond 64 bits.
    return parseRoubles(cleaned).value_or(0);
}

namespace {

// What the two ways into the import share besides the records.
struct ImportSettings {
    std::span<const std::int64_t> takenNumbers;
    DateTime now;
    std::string_view manager;
    std::string_view location;
};

// The row rules over records given one at a time by `next` (a pointer, null after the last); a given
// record is read before the next is asked for. `rows` is how many records there are, at most.
template <typename Next> CsvImportPlan planRows(Next next, std::size_t rows, const ImportSettings& input) {
    const CsvRecord* first = next();
    if (!first)
        return failure("Нет строк с заказами");
    std::vector<std::string> header;
    header.reserve(first->size());
    for (const std::string& cell : *first)
        header.push_back(toLowerUtf8(fields::trimmed(cell)));
    const CsvRecord* record = next();
    if (!record)
        return failure("Нет строк с заказами");

    std::array<std::size_t, kColumns.size()> columns{};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        auto found = std::find(header.begin(), header.end(), kColumns[c].russian);
        if (found == header.end())
            found = std::find(header.begin(), header.end(), kColumns[c].english);
        if (found == header.end())
            return failure("Не найдена колонка «" + std::string(kColumns[c].russian) + "»");
        columns[c] = static_cast<std::size_t>(found - header.begin());
    }

    TakenNumbers taken(input.takenNumbers.size() + rows);
    for (std::int64_t number : input.takenNumbers)
        (void)taken.insert(number);
    // None once the largest number in use is the largest 64-bit integer: nothing lies above it.
    std::optional<std::int64_t> nextFree = 1;
    for (std::int64_t number : input.takenNumbers) {
        if (number == kMaxNumber)
            nextFree.reset();
        else if (nextFree && number >= *nextFree)
            nextFree = number + 1;
    }

    // Each row's stamp is the import's stamp, "-" and the row's index, written into one buffer.
    std::string rowStamp = std::to_string(input.now.micros) + "-";
    const std::size_t stampPrefix = rowStamp.size();
    const std::string timestamp = formatUtcTimestamp(input.now);

    // Every record of the import in one arena: tens of allocations per record become pointer bumps,
    // and freeing the records frees a few blocks.
    const json::storage_ptr arena = json::make_shared_resource<json::monotonic_resource>(
        kArenaBytesPerRow * std::min<std::size_t>(rows, kArenaFirstBlockRows),
        LargeBlockResource::instance());

    CsvImportPlan plan;
    for (std::size_t i = 1; record; ++i, record = next()) {
        const auto value = [&](ColumnIndex column) -> std::string_view {
            const std::size_t index = columns[column];
            return index < record->size() ? fields::trimmed((*record)[index]) : std::string_view();
        };
        if (std::all_of(record->begin(), record->end(),
                        [](const std::string& f) { return fields::isBlank(f); }))
            continue;

        const std::string_view clientName = value(kClient), phone = value(kPhone), device = value(kDevice),
                               malfunction = value(kMalfunction);
        if (characterCount(clientName) < 2 || characterCount(phone) < 6 || characterCount(device) < 2 ||
            characterCount(malfunction) < 2)
            return failure("Строка " + std::to_string(i + 1) + ": заполните обязательные поля");

        std::optional<std::int64_t> number = parseCsvOrderNumber(value(kNumber));
        if (!number)
            number = nextFree;
        if (!number || !taken.insert(*number))
            continue;

        const std::string_view statusCell = value(kStatus);
        const std::string_view status = isKnownStatus(statusCell) ? statusCell : std::string_view("new");
        rowStamp.resize(stampPrefix);
        rowStamp += std::to_string(i);
        NewOrderFields fields;
        fields.stamp = rowStamp;
        fields.timestamp = timestamp;
        fields.number = *number;
        fields.status = status;
        fields.clientName = clientName;
        fields.phone = phone;
        fields.device = device;
        fields.malfunction = malfunction;
        fields.agreedAmountKopecks = parseCsvAmount(value(kAmount));
        fields.manager = input.manager;
        fields.source = "Импорт CSV";
        fields.location = input.location;
        plan.orders.push_back(newOrderRecord(fields, arena));

        if (*number == kMaxNumber)
            nextFree.reset();
        else if (nextFree && *number >= *nextFree)
            nextFree = *number + 1;
    }

    if (plan.orders.empty())
        return {CsvImportPlan::Outcome::NothingNew, "Новых заказов в CSV не найдено", {}};
    plan.outcome = CsvImportPlan::Outcome::Import;
    plan.message = "Импортировано заказов: " + std::to_string(plan.orders.size());
    return plan;
}

} // namespace

CsvImportPlan planCsvImport(const CsvImportInput& input) {
    std::size_t k = 0;
    const auto next = [&]() -> const CsvRecord* { return k < input.records.size() ? &input.records[k++] : nullptr; };
    return planRows(next, input.records.size(), {input.takenNumbers, input.now, input.manager, input.location});
}

CsvImportPlan planCsvTextImport(const CsvTextImportInput& input) {
    // Every quote turns quoting on or off (a doubled one inside quotes twice), so the text ends inside
    // quotes exactly when it holds an odd number of them: known before any row is read, as it must be.
    if (std::count(input.text.begin(), input.text.end(), '"') % 2 != 0)
        return failure("Незакрытая кавычка в CSV");
    CsvReader reader(input.text);
    CsvRecord record;
    const auto next = [&]() -> const CsvRecord* { return reader.next(record) ? &record : nullptr; };
    return planRows(next, lineCount(input.text),
                    {input.takenNumbers, input.now, input.manager, input.location});
}

} // namespace veldorn
