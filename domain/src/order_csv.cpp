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
    // The reader works on runs: between two characters that mean something (a quote, a comma, CR,
    // LF) the text is taken whole, and a field that is one plain run is made from the text at once.
    // Only a field with quotes or a CR in it is assembled piece by piece.
    std::vector<CsvRecord> records;
    // One record per line is the usual shape: reserving for it spares regrowing a large list.
    records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    CsvRecord record;
    std::string field;      // the assembled field, while `assembled`
    bool assembled = false; // the field so far is in `field` (quotes or a CR met), not one run
    bool inQuotes = false;
    std::size_t run = 0; // start of the run not yet taken into the field
    const char* const data = text.data();
    const std::size_t size = text.size();
    const auto endField = [&](std::size_t end) {
        if (assembled) {
            field.append(data + run, end - run);
            record.push_back(std::move(field));
            field.clear();
            assembled = false;
        } else {
            record.emplace_back(data + run, end - run);
        }
    };
    std::size_t i = 0;
    while (i < size) {
        if (inQuotes) {
            const void* quote = std::memchr(data + i, '"', size - i);
            if (!quote)
                break; // unclosed: reported below
            const auto q = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
            field.append(data + run, q - run);
            if (q + 1 < size && data[q + 1] == '"') {
                field += '"';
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
        switch (data[i]) {
        case '"':
            field.append(data + run, i - run);
            assembled = true;
            inQuotes = true;
            break;
        case ',':
            endField(i);
            break;
        case '\n': {
            endField(i);
            const std::size_t width = record.size();
            records.push_back(std::move(record));
            record = CsvRecord();
            record.reserve(width); // the next record is most likely as wide
            break;
        }
        default: // '\r', dropped outside quotes
            field.append(data + run, i - run);
            assembled = true;
        }
        run = ++i;
    }
    if (inQuotes)
        throw CsvError("Незакрытая кавычка в CSV");
    if ((assembled && !field.empty()) || run < size || !record.empty()) {
        endField(size);
        records.push_back(std::move(record));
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

std::string exportOrdersCsv(std::span<const Order> orders) {
    std::string out(kExportHeader);
    for (const Order& order : orders) {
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

CsvImportPlan planCsvImport(const CsvImportInput& input) {
    const auto records = input.records;
    if (records.size() < 2)
        return failure("Нет строк с заказами");

    std::vector<std::string> header;
    header.reserve(records[0].size());
    for (const std::string& cell : records[0])
        header.push_back(toLowerUtf8(fields::trimmed(cell)));

    std::array<std::size_t, kColumns.size()> columns{};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        auto found = std::find(header.begin(), header.end(), kColumns[c].russian);
        if (found == header.end())
            found = std::find(header.begin(), header.end(), kColumns[c].english);
        if (found == header.end())
            return failure("Не найдена колонка «" + std::string(kColumns[c].russian) + "»");
        columns[c] = static_cast<std::size_t>(found - header.begin());
    }

    TakenNumbers taken(input.takenNumbers.size() + records.size());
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
        kArenaBytesPerRow * std::min<std::size_t>(records.size(), kArenaFirstBlockRows),
        LargeBlockResource::instance());

    CsvImportPlan plan;
    plan.orders.reserve(records.size() - 1);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const CsvRecord& record = records[i];
        const auto value = [&](ColumnIndex column) -> std::string_view {
            const std::size_t index = columns[column];
            return index < record.size() ? fields::trimmed(record[index]) : std::string_view();
        };
        if (std::all_of(record.begin(), record.end(),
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

} // namespace veldorn
