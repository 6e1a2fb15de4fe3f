// A workspace read straight from the answer's text must read exactly as the parsed document does:
// the same records, the same first error, the same document when it is finally built.
#include "veldorn/domain/format_error.h"
#include "veldorn/domain/workspace.h"

#include <functional>
#include <gtest/gtest.h>

using namespace veldorn;

namespace {

const std::string kOrder = R"({"id": "order-1", "number": 7, "createdAt": "2025-03-05T09:41:07.123Z",
  "updatedAt": "2025-03-05T09:41:07.123Z", "status": "new", "deadlineAt": null,
  "client": {"id": "client-1", "name": "Анна", "phone": "+7 900 000-00-00", "email": ""},
  "device": "iPhone 12", "storageCapacity": "", "serialNumber": "SN1", "malfunction": "Не включается",
  "agreedAmountKopecks": 150000, "paidKopecks": 0, "manager": "Ольга", "technician": "", "location": "Veldorn",
  "items": [], "attachments": [{"id": {"deep": [1, {"name": 5}]}}]})";

std::string answer(const std::string& orders,
                   const std::string& rest = R"("version": 3, "readOnly": false)") {
    return R"({"snapshot": {"orders": [)" + orders + "]}, " + rest + "}";
}

// kOrder with `from` replaced by `to` (the first occurrence).
std::string orderWith(const std::string& from, const std::string& to) {
    std::string order = kOrder;
    const auto at = order.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return order.replace(at, from.size(), to);
}

// Everything a reading gives, or its error with the error's kind.
std::string reading(const std::function<Workspace()>& read) {
    try {
        const Workspace ws = read();
        std::string out = std::to_string(ws.version) + (ws.readOnly ? " ro " : " rw ") + ws.organizationName;
        for (const Order& o : ws.orders) {
            out += "\n" + std::string(o.id) + "|" + std::to_string(o.number) + "|" + std::string(o.status) +
                   "|" + std::string(o.clientName) + "|" + std::string(o.clientPhone) + "|" +
                   std::string(o.device) + "|" + std::string(o.malfunction) + "|" +
                   std::string(o.serialNumber) + "|" + std::string(o.technician) + "|" +
                   std::to_string(o.createdAt.micros) + "|" +
                   (o.deadlineAt ? std::to_string(o.deadlineAt->micros) : "none") + "|" +
                   std::to_string(o.amountKopecks) + (o.hasItems ? " items|" : "|") +
                   std::to_string(o.paidKopecks) + "|" + serializeJson(*o.raw());
        }
        return out + "\n" + serializeJson(*ws.snapshot());
    } catch (const JsonSyntaxError& e) {
        return std::string("syntax: ") + e.what();
    } catch (const FormatError& e) {
        return std::string("format: ") + e.what();
    }
}

std::string asDocument(const std::string& text) {
    return reading([&] {
        json::value value = parseJson(text);
        if (!value.is_object())
            throw FormatError("workspace answer must be an object");
        return Workspace::fromJson(std::move(value.get_object()));
    });
}

std::string asText(const std::string& text) {
    return reading([&] { return Workspace::fromText(text); });
}

} // namespace

TEST(WorkspaceFromText, ReadsExactlyAsTheParsedDocument) {
    const std::string good = kOrder;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"plain", answer(good + "," + orderWith("order-1", "order-2"))},
        {"escapes in texts and keys",
         answer(orderWith(R"("device": "iPhone 12")", R"("d\u0065vice": "iPhone \"12\"\n\u00ABПро\u00BB")"))},
        {"escaped client name", answer(orderWith(R"("name": "Анна")", R"("name": "\u0410нна\\")"))},
        {"keys in another order", R"({"readOnly": true, "version": 2.0, "snapshot": {"organizationProfile":
          {"name": "  Ремонт "}, "orders": [)" +
                                      good + "]}}"},
        {"items with totals",
         answer(orderWith(R"("items": [])", R"("items": [{"quantity": 1.5, "priceKopecks": 101, "x": [1]},
                                                         {"priceKopecks": 3.0, "quantity": 2}])"))},
        {"big and odd numbers", answer(orderWith(R"("number": 7)", R"("number": 18446744073709551615)"))},
        {"negative zero paid", answer(orderWith(R"("paidKopecks": 0)", R"("paidKopecks": -0.0)"))},
        {"deadline set", answer(orderWith(R"("deadlineAt": null)", R"("deadlineAt": "2025-04-01 10:00")"))},
        // Repeated keys: the last one wins at every level.
        {"snapshot twice",
         R"({"snapshot": {"orders": [1]}, "version": 3, "readOnly": false, "snapshot": {"orders": [)" + good +
             "]}}"},
        {"orders twice",
         R"({"snapshot": {"orders": [)" + good + R"(], "orders": 5}, "version": 3, "readOnly": false})"},
        {"orders twice, broken first",
         R"({"snapshot": {"orders": [{}], "orders": [)" + good + R"(]}, "version": 3, "readOnly": false})"},
        {"client twice", answer(orderWith(R"("client": {)", R"("client": {"name": 1}, "client": {)"))},
        {"client twice, second without a phone",
         answer(
             orderWith(R"("client": {)",
                       R"("client": {"name": "Анна", "phone": "1"}, "client": {"name": "Анна"}, "x": {)"))},
        {"client object then text", answer(orderWith(R"("device")", R"("client": "Анна", "device")"))},
        {"items twice", answer(orderWith(R"("items": [])", R"("items": [1], "items": [])"))},
        {"name twice", answer(orderWith(R"("name": "Анна")", R"("name": "Анна", "name": " ")"))},
        {"profile twice", R"({"snapshot": {"orders": [], "organizationProfile": {"name": 5},
                               "organizationProfile": {"name": "Ремонт"}}, "version": 1, "readOnly": false})"},
        // Errors: the first broken rule in the rules' order, a syntax error before any rule.
        {"bad second order", answer(good + "," + orderWith(R"("number": 7)", R"("number": 0)"))},
        {"two bad orders",
         answer(orderWith(R"("id": "order-1")", R"("id": "")") + "," + orderWith("\"new\"", "5"))},
        {"order not an object", answer(good + ", []")},
        {"bad order before bad version", answer(orderWith(R"("status": "new")", R"("status": null)"),
                                                R"("version": "1", "readOnly": false)")},
        {"bad profile name",
         R"({"snapshot": {"orders": [], "organizationProfile": {"name": [1]}}, "version": 1,
                                 "readOnly": false})"},
        {"syntax error after a broken order", answer(orderWith(R"("number": 7)", R"("number": 0)")) + ","},
        {"extra data", answer(good) + " []"},
        {"truncated", answer(good).substr(0, 200)},
        {"invalid UTF-8", answer(orderWith("Анна", "\xD0"))},
        {"deep ignored value",
         answer(orderWith(R"("attachments": [)", std::string(R"("attachments": [)") + std::string(50, '[') +
                                                     std::string(50, ']') + ","))},
        {"too deep in an ignored value",
         answer(orderWith(R"("attachments": [)", std::string(R"("attachments": [)") + std::string(70, '[') +
                                                     std::string(70, ']') + ","))},
        {"answer a list", "[]"},
        {"answer a text", R"("snapshot")"},
        {"empty text", ""},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(asText(text), asDocument(text)) << name;
}

TEST(WorkspaceFromText, DocumentIsBuiltOnFirstUseAndOutlivesTheWorkspace) {
    const std::string text = answer(orderWith(R"("createdAt": "2025)", R"("createdAt": "2024)") + "," +
                                    orderWith("order-1", "order-2"));
    Order kept;
    {
        Workspace ws = Workspace::fromText(text);
        ws.sortOrdersNewestFirst();
        ASSERT_EQ(ws.orders.size(), 2u);
        EXPECT_EQ(ws.orders[0].id, "order-2");
        const auto snapshot = ws.snapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(serializeJson(*snapshot), serializeJson(parseJson(text).at("snapshot")));
        // Each order's object is its own place in that one document, whatever the sort did.
        EXPECT_EQ(ws.orders[0].raw().get(), &snapshot->at("orders").as_array()[1].as_object());
        EXPECT_EQ(ws.orders[1].raw().get(), &snapshot->at("orders").as_array()[0].as_object());
        kept = ws.orders[1];
    }
    EXPECT_EQ(kept.id, "order-1");
    EXPECT_EQ(kept.malfunction, "Не включается");
    EXPECT_EQ(kept.raw()->at("device"), "iPhone 12");
}

TEST(WorkspaceFromText, AnOrderAloneBuildsTheDocumentFromItsText) {
    const auto owner = std::make_shared<std::string>(answer(kOrder));
    Order kept;
    {
        const Workspace ws = Workspace::fromText(*owner, owner);
        kept = ws.orders.at(0);
    }
    EXPECT_EQ(kept.raw()->at("attachments"), parseJson(R"([{"id": {"deep": [1, {"name": 5}]}}])"));
    EXPECT_EQ(kept.device, "iPhone 12");
    // A text without escapes is a view into the answer itself: loading copied nothing for it.
    EXPECT_TRUE(kept.device.data() >= owner->data() && kept.device.data() < owner->data() + owner->size());
}
