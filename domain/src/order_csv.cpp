#include "veldorn/domain/order_csv.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/money.h"
#include "veldorn/domain/new_order_record.h"
#include "veldorn/domain/order_status.h"
#include "veldorn/domain/unicode_case.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>

namespace veldorn {
namespace {

constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int64_t>::max();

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
    CsvRecord record;
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        switch (c) {
        case '"':
            inQuotes = true;
            break;
        case ',':
            record.push_back(std::move(field));
            field.clear();
            break;
        case '\n':
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            break;
        case '\r':
            break;
        default:
            field += c;
        }
    }
    if (inQuotes)
        throw CsvError("Незакрытая кавычка в CSV");
    if (!field.empty() || !record.empty()) {
        record.push_back(std::move(field));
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

    std::unordered_set<std::int64_t> taken(input.takenNumbers.begin(), input.takenNumbers.end());
    // None once the largest number in use is the largest 64-bit integer: nothing lies above it.
    std::optional<std::int64_t> nextFree = 1;
    for (std::int64_t number : input.takenNumbers) {
        if (number == kMaxNumber)
            nextFree.reset();
        else if (nextFree && number >= *nextFree)
            nextFree = number + 1;
    }

    const std::string stamp = std::to_string(input.now.micros);
    const std::string timestamp = formatUtcTimestamp(input.now);

    CsvImportPlan plan;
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
        if (!number || !taken.insert(*number).second)
            continue;

        const std::string_view statusCell = value(kStatus);
        const std::string_view status = isKnownStatus(statusCell) ? statusCell : std::string_view("new");
        const std::string rowStamp = stamp + "-" + std::to_string(i);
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
        plan.orders.push_back(newOrderRecord(fields));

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
