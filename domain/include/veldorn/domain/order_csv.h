#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"
#include "veldorn/domain/order.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The orders' CSV exchange through the clipboard: the export text, the reader and the import's rules.
namespace veldorn {

// A CSV text the reader cannot take; its message is the Russian text shown to the user.
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using CsvRecord = std::vector<std::string>;

// The field quoted when it holds ",", '"', CR or LF (quotes doubled inside), else unchanged.
[[nodiscard]] std::string escapeCsv(std::string_view text);

// Records of fields. LF ends a record, CR outside quotes is dropped, a quote opens quoting anywhere
// in a field, and a final line break adds no empty record. Throws CsvError on an unclosed quote.
[[nodiscard]] std::vector<CsvRecord> parseCsv(std::string_view text);

// Header plus one record per order in the order given (the caller passes the board's order, newest
// first), CRLF between records and none after the last.
[[nodiscard]] std::string exportOrdersCsv(std::span<const Order> orders);
// The same with the orders taken in the order of `sequence` (positions into `orders`), without
// copying them into that order first.
[[nodiscard]] std::string exportOrdersCsv(std::span<const Order> orders, std::span<const std::uint32_t> sequence);

// Kopecks as roubles with two decimals and ".", no grouping: 150000 -> "1500.00", -5 -> "-0.05".
[[nodiscard]] std::string formatCsvAmount(std::int64_t kopecks);

// A number cell as the import reads it: optional sign, then decimal digits only, greater than zero and
// within 64 bits. Anything else (blank, "1e3", "0x10", too many digits) is no number.
[[nodiscard]] std::optional<std::int64_t> parseCsvOrderNumber(std::string_view text);

// An amount cell: spaces removed, "," read as ".", then kopecks; unreadable, negative or beyond 64-bit
// kopecks gives 0.
[[nodiscard]] std::int64_t parseCsvAmount(std::string_view text);

struct CsvImportInput {
    std::span<const CsvRecord> records;         // parseCsv's result, header first
    std::span<const std::int64_t> takenNumbers; // numbers of the workspace's orders
    DateTime now;                               // taken once for the whole import
    std::string_view manager;                   // the signed-in user's name
    std::string_view location;                  // the organisation's name
};

struct CsvImportPlan {
    enum class Outcome { Failed, NothingNew, Import };
    Outcome outcome = Outcome::Failed;
    // The failure text, "Новых заказов в CSV не найдено" or "Импортировано заказов: N".
    std::string message;
    // New order records in CSV order (Import only). They are built in one arena that each of them keeps
    // alive (their storage()): a list made in that storage takes them without copying.
    std::vector<json::object> orders;
};

struct CsvTextImportInput {
    std::string_view text;                      // the confirmed text, as pasted
    std::span<const std::int64_t> takenNumbers; // numbers of the workspace's orders
    DateTime now;                               // taken once for the whole import
    std::string_view manager;                   // the signed-in user's name
    std::string_view location;                  // the organisation's name
};

// The import's row rules as a pure function: all or nothing, the first failing row ends it. A row
// without a usable number takes the next free one; when the largest number in use is already the
// largest 64-bit integer there is no next free number and such a row is skipped like a taken one.
[[nodiscard]] CsvImportPlan planCsvImport(const CsvImportInput& input);

// parseCsv and planCsvImport in one pass over the text: the same plan, without a list of every record
// (a large import's text is read a record at a time into one reused record). An unclosed quote fails
// the plan with "Незакрытая кавычка в CSV", as it would fail the reading before any row rule.
[[nodiscard]] CsvImportPlan planCsvTextImport(const CsvTextImportInput& input);

} // namespace veldorn
