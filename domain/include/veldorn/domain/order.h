#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace veldorn {

class WorkspaceText;

// The typed view of one order object of the snapshot. Texts are UTF-8 exactly as sent; they are views
// into the order's source (its document, or the answer's text), which every copy of the order keeps
// alive, so loading copies no text.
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
    bool hasItems = false; // the amount is then the items' total, whatever "agreedAmountKopecks" says

    // The whole order object, immutable and shared with the document it came from. An order read
    // straight from an answer's text has no document until one of its orders asks for it: the first
    // call builds the document from that text.
    [[nodiscard]] std::shared_ptr<const json::object> raw() const;
    // For an order made by hand (fixtures): `raw` must also own whatever the texts point into.
    void setRaw(std::shared_ptr<const json::object> raw);

    // Validates in the fixed key order; the first failing rule raises FormatError.
    [[nodiscard]] static Order fromJson(const json::object& order);
    // Same, but shares `order` (which lives inside `owner`) instead of copying it.
    [[nodiscard]] static Order fromJson(const json::object& order, std::shared_ptr<const void> owner);

private:
    friend class WorkspaceText;
    std::shared_ptr<const json::object> m_raw;
    std::shared_ptr<const WorkspaceText> m_text; // the answer's text, when read from it
    std::uint32_t m_index = 0;                    // this order's place in that answer's list
};

} // namespace veldorn
