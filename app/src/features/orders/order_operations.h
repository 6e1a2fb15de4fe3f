#pragma once

#include "workspace_session.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/order.h>

namespace veldorn::order_operations {

// The orders' changes as operations on the workspace they meet, each with the facts it relies on: the
// session applies them to the held workspace and, when someone saved first, to the newest one again.

// A new order relies on nothing; it takes the next free number of the workspace it meets, and the
// message names that number. `makeRecord` builds the record under a number on any thread.
[[nodiscard]] WorkspaceSession::BoardChange
addOrder(std::function<json::object(std::int64_t number)> makeRecord);

// An edited order relies on that order (by id) being exactly as it was when the dialog opened
// (`original`); otherwise the change is a SaveConflict. `buildRecord` gives the changed record.
[[nodiscard]] WorkspaceSession::BoardChange editOrder(Order original,
                                                      std::function<json::object()> buildRecord);

// An import's new orders, planned against `plannedOn`; on any other workspace the text is planned again
// with the same numbering and skipping rules against the orders found there, and an import left with
// nothing to add fails with the plan's message.
struct CsvImport {
    std::shared_ptr<const std::string> text;
    DateTime now;
    std::string manager;
    std::string location;
};
[[nodiscard]] WorkspaceSession::BoardChange importOrders(CsvImport import,
                                                         std::shared_ptr<const OrderBoard> plannedOn,
                                                         std::vector<json::object> planned, QString message);

// The held document with `records` in front of its orders. Raises ApiException when its "orders" is no list.
[[nodiscard]] json::object withNewOrders(const json::object& document,
                                         const std::vector<json::object>& records);

} // namespace veldorn::order_operations
