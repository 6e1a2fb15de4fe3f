#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace veldorn {

// The typed view of one order object of the snapshot. Texts are UTF-8 exactly as sent; they are views
// into `raw`, which every copy of the order keeps alive, so loading copies no text.
struct Order {
    std::string_view id;
    std::int64_t number = 0;
    std::string_view status;
    std::string_view clientName;
    std::string_view clientPhone;
    std::string_view device;
    std::string_view malfunction;
    DateTime createdAt;
    std::optional<DateTime> deadlineAt;
    std::string_view serialNumber;
    std::string_view technician;
    std::int64_t amountKopecks = 0; // the items' total when there are items, else the agreed amount
    std::int64_t paidKopecks = 0;
    // The whole order object. Immutable and shared with the document it came from.
    std::shared_ptr<const json::object> raw;

    // Validates in the fixed key order; the first failing rule raises FormatError.
    [[nodiscard]] static Order fromJson(const json::object& order);
    // Same, but shares `order` (which lives inside `owner`) instead of copying it.
    [[nodiscard]] static Order fromJson(const json::object& order, std::shared_ptr<const void> owner);
};

} // namespace veldorn
