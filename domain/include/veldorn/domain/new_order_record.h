#pragma once

#include "veldorn/domain/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldorn {

// What differs between the ways a new order enters the book (the new-order dialog, a CSV import);
// every other field of the record starts empty.
struct NewOrderFields {
    std::string_view stamp;     // identifier stamp: "order-" + stamp, "client-" + stamp
    std::string_view timestamp; // creation time, also the first update time
    std::int64_t number = 0;
    std::string_view status = "new";
    std::string_view clientName;
    std::string_view phone;
    std::string_view device;
    std::string_view serialNumber;
    std::string_view malfunction;
    std::int64_t agreedAmountKopecks = 0;
    std::string_view manager;
    std::string_view source;
    std::string_view location;
};

// The stored record of a new order, its keys in the document's order, built in `storage` (the default
// heap unless given: an import builds its many records in one arena).
[[nodiscard]] json::object newOrderRecord(const NewOrderFields& fields, json::storage_ptr storage = {});

} // namespace veldorn
