#include "csv_exchange.h"

#include "veldorn/domain/order_csv.h"
#include "veldorn/domain/snapshot.h"

namespace veldorn::bench {

json::object emptyWorkspaceDocument() {
    return json::object{{"orders", json::array{}}};
}

std::string importCsvSaveBody(std::string_view text, const json::object& held, DateTime now) {
    CsvImportPlan plan = planCsvTextImport({text, {}, now, "Ольга", "Сервисный центр «Веллдорн»"});
    if (plan.outcome != CsvImportPlan::Outcome::Import)
        return {};

    // New orders first, then the held ones, into a copy of the held document, all in the records' arena.
    const json::storage_ptr storage = plan.orders.front().storage();
    const json::array& existing = snapshot::list(held, "orders");
    json::array orders(storage);
    orders.reserve(plan.orders.size() + existing.size());
    for (json::object& record : plan.orders)
        orders.emplace_back(std::move(record));
    for (const json::value& entry : existing)
        orders.push_back(entry);
    const json::object document = snapshot::withKey(held, "orders", std::move(orders), storage);

    // As the backend client writes a save's body.
    std::string body = "{\"snapshot\":";
    appendJson(body, document);
    body += ",\"version\":";
    body += std::to_string(kEmptyWorkspaceVersion);
    body += '}';
    return body;
}

} // namespace veldorn::bench
