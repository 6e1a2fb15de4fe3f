#pragma once

#include "order_board.h"
#include "section_overview.h"

namespace veldorn {

// The commands of the cash section's buttons.
inline const QString kAddPaymentCommand = QStringLiteral("addPayment");
inline const QString kAddCashboxCommand = QStringLiteral("addCashbox");

// "Кассы и платежи": figures (payments, the money received over all orders), one untappable row per
// payment in list order, and the payment and cashbox buttons (the payment one even with no cashbox).
void fillCash(SectionOverview& overview, const OrderBoard& board);

} // namespace veldorn
