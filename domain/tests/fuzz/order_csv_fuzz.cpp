// Fuzz target for the orders' CSV: the reader on any text, the import's row rules on what it reads,
// and the export of what an import would add. Built with libFuzzer when the compiler offers it
// (-fsanitize=fuzzer), and as a corpus replay in the test suite otherwise. Every broken invariant
// aborts; the only exception allowed out of the reader is CsvError.
#include "utf8.h"
#include "veldorn/domain/json.h"
#include "veldorn/domain/order.h"
#include "veldorn/domain/order_csv.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Records = std::vector<veldorn::CsvRecord>;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const veldorn::CsvRecord kExportHeader{"Номер", "Статус", "Клиент", "Телефон", "Устройство", "Неисправность",
                                       "Сумма"};

[[noreturn]] void broken(const char* what) {
    std::cerr << "broken invariant: " << what << "\n";
    std::abort();
}
void check(bool holds, const char* what) {
    if (!holds)
        broken(what);
}

// The reader's rules one character at a time, as plainly as they can be written: whatever the
// reader does to be fast must give the same records.
bool referenceRecords(std::string_view text, Records& records) {
    veldorn::CsvRecord record;
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\n') {
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (inQuotes)
        return false;
    if (!field.empty() || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return true;
}

std::string joinEscaped(const Records& records) {
    std::string text;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r)
            text += "\r\n";
        for (std::size_t f = 0; f < records[r].size(); ++f) {
            if (f)
                text += ',';
            text += veldorn::escapeCsv(records[r][f]);
        }
    }
    return text;
}

// Numbers already in the workspace: none, a few small ones, the largest 64-bit number (no next free
// number), one below it, and the numbers the text itself uses (so that its rows collide).
std::vector<std::int64_t> takenNumbers(std::string_view text, const Records& records) {
    std::size_t hash = std::hash<std::string_view>{}(text);
    switch (hash % 5) {
    case 0:
        return {};
    case 1:
        return {1, 2, 3};
    case 2:
        return {kMax};
    case 3:
        return {7, kMax - 1};
    default: {
        std::vector<std::int64_t> taken;
        for (const veldorn::CsvRecord& record : records)
            if (!record.empty())
                if (const auto number = veldorn::parseCsvOrderNumber(record.front()))
                    taken.push_back(*number);
        return taken;
    }
    }
}

const veldorn::DateTime kNow{1741167667123456};

bool samePlan(const veldorn::CsvImportPlan& a, const veldorn::CsvImportPlan& b) {
    return a.outcome == b.outcome && a.message == b.message && a.orders == b.orders;
}

void checkPlan(const Records& records, const std::vector<std::int64_t>& taken, bool validUtf8) {
    const veldorn::DateTime now = kNow;
    const veldorn::CsvImportPlan plan = veldorn::planCsvImport({records, taken, now, "Ольга", "Мастерская"});
    using Outcome = veldorn::CsvImportPlan::Outcome;
    check(plan.outcome == Outcome::Import ? !plan.orders.empty() : plan.orders.empty(),
          "only an import carries orders");
    if (plan.outcome == Outcome::Failed) {
        check(!plan.message.empty(), "a failure says why");
        return;
    }
    if (plan.outcome == Outcome::NothingNew) {
        check(plan.message == "Новых заказов в CSV не найдено", "nothing-new message");
        return;
    }
    check(plan.message == "Импортировано заказов: " + std::to_string(plan.orders.size()), "import message");
    check(plan.orders.size() < records.size(), "at most one order per row after the header");

    std::set<std::int64_t> numbers(taken.begin(), taken.end());
    std::vector<veldorn::Order> orders;
    std::vector<std::int64_t> planned;
    for (const veldorn::json::object& record : plan.orders) {
        // The workspace's own record rules take every imported record; a FormatError escaping here
        // is a fault of the import.
        orders.push_back(veldorn::Order::fromJson(record));
        const std::int64_t number = orders.back().number;
        check(number >= 1, "numbers are positive");
        check(numbers.insert(number).second, "a number is neither taken nor given twice");
        planned.push_back(number);
    }

    // The body that would be saved reads back as the same records (when the text was UTF-8, as the
    // clipboard's always is: other bytes are carried as they are).
    if (validUtf8) {
        veldorn::json::array list;
        for (const veldorn::json::object& record : plan.orders)
            list.emplace_back(record);
        std::string body = "{\"snapshot\":";
        veldorn::appendJson(body, veldorn::json::object{{"orders", std::move(list)}});
        body += ",\"version\":1}";
        const veldorn::json::value read = veldorn::parseJson(body);
        const veldorn::json::array& readOrders = read.at("snapshot").at("orders").as_array();
        check(readOrders.size() == plan.orders.size(), "the body holds every order");
        for (std::size_t i = 0; i < readOrders.size(); ++i)
            check(readOrders[i].as_object() == plan.orders[i], "the body holds the records as built");
    }

    // Exporting what was imported writes its cells back, and importing that again finds nothing new.
    const std::string exported = veldorn::exportOrdersCsv(orders);
    const Records reread = veldorn::parseCsv(exported);
    check(reread.size() == orders.size() + 1 && reread.front() == kExportHeader, "export: header and rows");
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const veldorn::Order& o = orders[i];
        const veldorn::CsvRecord row{std::to_string(o.number),  std::string(o.status),
                                     std::string(o.clientName),  std::string(o.clientPhone),
                                     std::string(o.device),      std::string(o.malfunction),
                                     veldorn::formatCsvAmount(o.amountKopecks)};
        check(reread[i + 1] == row, "export: a row holds its order's cells");
    }
    std::vector<std::int64_t> takenAfter = taken;
    takenAfter.insert(takenAfter.end(), planned.begin(), planned.end());
    const veldorn::CsvImportPlan again = veldorn::planCsvImport({reread, takenAfter, now, "Ольга", "Мастерская"});
    check(again.outcome == Outcome::NothingNew, "an exported import imports nothing new");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Any text as one field comes back from its quoting unchanged.
    const Records alone = veldorn::parseCsv(veldorn::escapeCsv(text));
    check(text.empty() ? alone.empty() : alone == Records{{std::string(text)}}, "escapeCsv then parseCsv");

    Records expected;
    const bool closed = referenceRecords(text, expected);
    Records records;
    try {
        records = veldorn::parseCsv(text);
    } catch (const veldorn::CsvError& error) {
        check(!closed, "the reader fails only on an unclosed quote");
        check(std::string_view(error.what()) == "Незакрытая кавычка в CSV", "unclosed-quote message");
        // Every quote toggles quoting (a doubled one inside quotes toggles twice): an odd count.
        check(std::count(text.begin(), text.end(), '"') % 2 == 1, "an unclosed quote means an odd count");
        const veldorn::CsvImportPlan fromText = veldorn::planCsvTextImport({text, {}, kNow, "Ольга", "Мастерская"});
        check(fromText.outcome == veldorn::CsvImportPlan::Outcome::Failed &&
                  fromText.message == "Незакрытая кавычка в CSV" && fromText.orders.empty(),
              "the one-pass import fails on an unclosed quote first");
        return 0;
    }
    check(closed && records == expected, "the reader gives the reference's records");

    // Written back with quoting, the records read the same; only a last record that is one empty
    // field (a trailing blank line) is lost, as a final line break adds no record.
    Records written = records;
    if (!written.empty() && written.back() == veldorn::CsvRecord{""})
        written.pop_back();
    check(veldorn::parseCsv(joinEscaped(records)) == written, "records survive being written back");

    const bool validUtf8 = veldorn::utf8::isValid(text);
    const std::vector<std::int64_t> taken = takenNumbers(text, records);
    checkPlan(records, taken, validUtf8);
    // Reading and planning in one pass gives the plan that reading first and planning after does.
    check(samePlan(veldorn::planCsvTextImport({text, taken, kNow, "Ольга", "Мастерская"}),
                   veldorn::planCsvImport({records, taken, kNow, "Ольга", "Мастерская"})),
          "the one-pass import plans as reading then planning does");
    // The same rows under the export's header, so that the row rules run on most inputs.
    Records withHeader;
    withHeader.reserve(records.size() + 1);
    withHeader.push_back(kExportHeader);
    withHeader.insert(withHeader.end(), records.begin(), records.end());
    checkPlan(withHeader, taken, validUtf8);
    return 0;
}
