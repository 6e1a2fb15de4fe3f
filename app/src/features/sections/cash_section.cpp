/*
 * Combines two sources: the payments list of the snapshot document gives the rows and their count,
 * while the order board gives the money received. The two figures therefore need not agree, and a
 * missing document leaves the list empty while the sum is still asked of the board.
 */
#include "cash_section.h"

#include "qt_text.h"

#include <veldorn/domain/cash.h>
#include <veldorn/domain/money.h>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

void fillCash(SectionOverview& overview, const OrderBoard& board) {
    // Static, so the reference below has an empty array to bind to when there is no document; the
    // count is then 0.
    static const json::array kNone;
    const auto document = board.workspace().snapshot();
    const json::array& payments = document ? snapshot::list(*document, "payments") : kNone;
    std::vector<OverviewRow> rows;
    rows.reserve(payments.size());
    for (const json::value& entry : payments) {
        const cash::PaymentRowTexts texts = cash::paymentRow(entry);
        rows.push_back(
            {toQString(texts.title), toQString(texts.subtitle), QStringLiteral("banknotes"), std::nullopt});
    }
    // Received money is counted from the orders, as in the reports, not from the payments.
    overview.metrics = {{QStringLiteral("Платежей"), QString::number(payments.size())},
                        {QStringLiteral("Получено"), toQString(formatMoney(board.receivedKopecks()))}};
    overview.rows = OverviewRows(std::move(rows));
    overview.actions = {
        {QStringLiteral("Новый платёж"), QStringLiteral("addCard"), SectionCommand{kAddPaymentCommand, {}}},
        {QStringLiteral("Добавить кассу"), QStringLiteral("wallet"), SectionCommand{kAddCashboxCommand, {}}}};
}

} // namespace veldorn
