#include "order_operations.h"

#include "order_csv_exchange.h"
#include "save_conflict.h"

#include <veldorn/domain/snapshot.h>

namespace veldorn::order_operations {
namespace {

const QString kBadData = QStringLiteral("Сервер вернул некорректные данные");

const json::object& documentOf(const OrderBoard& held) {
    const std::shared_ptr<const json::object> document = held.workspace().snapshot();
    if (!document) // a workspace made by hand has nothing to change
        throw ApiException(kBadData);
    return *document;
}

const Order* findById(const OrderBoard& board, std::string_view id) {
    for (const Order& order : board.orders())
        if (order.id == id)
            return &order;
    return nullptr;
}

} // namespace

json::object withNewOrders(const json::object& document, const std::vector<json::object>& records) {
    const json::value* stored = document.if_contains("orders");
    if (!stored || !stored->is_array())
        throw ApiException(kBadData);
    const json::array& orders = stored->get_array();
    // Where the new records live (an import builds its records in one arena of their own): the new
    // document is made there too, rather than node by node on the heap. Only the saving worker
    // allocates in it.
    const json::storage_ptr storage = records.front().storage();
    json::array list(storage);
    list.reserve(records.size() + orders.size());
    for (const json::object& record : records)
        list.emplace_back(record);
    for (const json::value& entry : orders)
        list.push_back(entry);
    return snapshot::withKey(document, "orders", std::move(list), storage);
}

WorkspaceSession::BoardChange addOrder(std::function<json::object(std::int64_t number)> makeRecord) {
    return [makeRecord = std::move(makeRecord)](const OrderBoard& held) {
        const std::int64_t number = held.nextNumber();
        std::vector<json::object> records;
        records.push_back(makeRecord(number));
        const json::value* id = records.front().if_contains("id");
        const std::string orderId = id && id->is_string() ? std::string(id->get_string()) : std::string();
        // The server gives the number anew when another desk took it meanwhile; the message names
        // the one it gave.
        const QString numbered = QStringLiteral("Заказ №%1 сохранён");
        if (!id || !id->is_string())
            throw ApiException(kBadData);
        // The order is held already: an earlier press of this dialog was stored, its answer lost, and
        // the board has caught up with it since. Nothing is left to send; the message names the
        // number it was stored under.
        if (const Order* stored = findById(held, orderId))
            return WorkspaceSession::ChangeOutcome{{}, numbered.arg(stored->number), orderId, numbered,
                                                   json::array()};
        // One record added: said as such, the held document is not copied.
        json::array changes;
        changes.push_back(json::object{{"collection", "orders"}, {"action", "add"}, {"id", *id},
                                       {"record", records.front()}});
        return WorkspaceSession::ChangeOutcome{{}, numbered.arg(number), orderId, numbered, std::move(changes)};
    };
}

WorkspaceSession::BoardChange editOrder(Order original, std::function<json::object()> buildRecord) {
    return [original = std::move(original), buildRecord = std::move(buildRecord)](const OrderBoard& held) {
        const Order* found = findById(held, original.id);
        const auto now = found ? found->raw() : nullptr;
        const auto then = original.raw();
        if (now && then && *now != *then) {
            // The order already is what this edit makes of it, but for the time stamp: an earlier
            // sending of this very edit was stored and its answer lost, and the board has caught up
            // with it since. That is our own change, not another employee's: nothing is left to send.
            json::object made = buildRecord();
            json::object stored(*now, json::storage_ptr());
            made.erase("updatedAt");
            stored.erase("updatedAt");
            if (made == stored)
                return WorkspaceSession::ChangeOutcome{
                    {}, QStringLiteral("Заказ №%1 обновлён").arg(original.number), {}, {}, json::array()};
        }
        if (!now || !then || *now != *then)
            throw SaveConflict(QStringLiteral("Заказ №%1 тем временем изменил другой сотрудник: "
                                              "проверьте его и сохраните ещё раз")
                                   .arg(original.number));
        json::object record = buildRecord();
        // One record replaced, relying on it as the dialog opened it: the held document is not copied.
        json::array changes;
        changes.push_back(json::object{{"collection", "orders"}, {"action", "replace"}, {"id", original.id},
                                       {"record", std::move(record)}, {"expect", *now}});
        return WorkspaceSession::ChangeOutcome{{}, QStringLiteral("Заказ №%1 обновлён").arg(original.number), {}, {},
                                               std::move(changes)};
    };
}

WorkspaceSession::BoardChange importOrders(CsvImport import, std::shared_ptr<const OrderBoard> plannedOn,
                                           std::vector<json::object> planned, QString message) {
    auto records = std::make_shared<const std::vector<json::object>>(std::move(planned));
    // Only compared, never read: the planned-on board is not kept alive by a save that outlives it.
    const std::weak_ptr<const OrderBoard> planned_on = plannedOn;
    return [import = std::move(import), planned_on, records, message](const OrderBoard& held) {
        if (planned_on.lock().get() == &held)
            return WorkspaceSession::ChangeOutcome{withNewOrders(documentOf(held), *records), message};
        CsvImportPlan plan =
            planBoardCsvImport(held, *import.text, import.now, import.manager, import.location);
        if (plan.outcome != CsvImportPlan::Outcome::Import)
            throw ApiException(QString::fromStdString(plan.message));
        return WorkspaceSession::ChangeOutcome{withNewOrders(documentOf(held), plan.orders),
                                               QString::fromStdString(plan.message)};
    };
}

} // namespace veldorn::order_operations
