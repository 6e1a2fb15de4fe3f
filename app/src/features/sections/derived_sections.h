#pragma once

#include "order_board.h"
#include "section_overview.h"

#include <memory>

namespace veldorn {

// The two sections derived from the orders alone, walked in the board's order (newest first).

// One client per phone text exactly as stored (not trimmed or normalised), shown with the name from
// their newest order; figures: clients and orders.
void fillClients(SectionOverview& overview, std::shared_ptr<const OrderBoard> board);

// Figures: all orders, active orders, the money received; one row per status with its count.
void fillReports(SectionOverview& overview, const OrderBoard& board);

} // namespace veldorn
