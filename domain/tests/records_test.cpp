#include "veldorn/domain/format_error.h"
#include "veldorn/domain/workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <functional>

using namespace veldorn;

namespace {

json::object validOrder() {
    return parseJson(R"({
      "id": "order-1", "number": 7, "createdAt": "2025-03-05T09:41:07.123Z",
      "updatedAt": "2025-03-05T09:41:07.123Z", "status": "new", "deadlineAt": null,
      "client": {"id": "client-1", "name": "Анна", "phone": "+7 900 000-00-00", "email": ""},
      "device": "iPhone 12", "storageCapacity": "", "serialNumber": "SN1", "malfunction": "Не включается",
      "completeness": "", "condition": "", "notes": "", "kind": "paid", "agreedAmountKopecks": 150000,
      "paidKopecks": 0, "manager": "Ольга", "technician": "", "source": "Прямой заказ", "location": "Veldorn",
      "deliveryRequired": false, "items": [], "attachments": []})")
        .as_object();
}

json::object answerWith(json::array orders) {
    json::object snapshot{{"orders", std::move(orders)}};
    return json::object{{"snapshot", std::move(snapshot)}, {"version", 3}, {"readOnly", false}};
}

template <class Read> std::string failureOf(Read read) {
    try {
        (void)read();
    } catch (const FormatError& error) {
        return error.what();
    }
    return "";
}

// The first broken rule, which must be the same whether the answer is read as a value, as a whole
// document or straight from its text (the client's load).
std::string failureOf(const json::object& answer) {
    const std::string text = serializeJson(answer);
    const std::string asValue = failureOf([&] { return Workspace::fromJson(answer); });
    const std::string asDocument = failureOf([&] { return Workspace::fromDocument(parseDocument(text)); });
    const std::string asText = failureOf([&] { return Workspace::fromText(text); });
    EXPECT_EQ(asValue, asDocument) << text;
    EXPECT_EQ(asValue, asText) << text;
    return asValue;
}

struct OrderCase {
    const char* name;
    std::function<void(json::object&)> change;
    const char* message;
};

} // namespace

TEST(WorkspaceRecords, ValidOrderParsesAllFields) {
    json::object order = validOrder();
    order["deadlineAt"] = "2025-04-01T00:00:00Z";
    order["unknownServerKey"] = 42;
    const Workspace ws = Workspace::fromJson(answerWith({order}));
    ASSERT_EQ(ws.orders.size(), 1u);
    const Order& o = ws.orders[0];
    EXPECT_EQ(o.id, "order-1");
    EXPECT_EQ(o.number, 7);
    EXPECT_EQ(o.clientName, "Анна");
    EXPECT_EQ(o.clientPhone, "+7 900 000-00-00");
    EXPECT_EQ(o.device, "iPhone 12");
    EXPECT_EQ(o.malfunction, "Не включается");
    EXPECT_EQ(o.serialNumber, "SN1");
    EXPECT_EQ(o.technician, "");
    EXPECT_EQ(o.amountKopecks, 150000);
    EXPECT_EQ(o.createdAt, parseIsoDateTime("2025-03-05T09:41:07.123Z"));
    EXPECT_EQ(o.deadlineAt, parseIsoDateTime("2025-04-01T00:00:00Z"));
    EXPECT_EQ(o.raw()->at("unknownServerKey"), json::value(42));
    EXPECT_EQ(ws.version, 3);
    EXPECT_FALSE(ws.readOnly);
    EXPECT_EQ(ws.organizationName, "Veldorn");
}

TEST(WorkspaceRecords, EveryRuleHasItsMessage) {
    const std::vector<OrderCase> cases = {
        {"client missing", [](auto& o) { o.erase("client"); }, "client must be an object"},
        {"client a text", [](auto& o) { o["client"] = "Анна"; }, "client must be an object"},
        {"items missing", [](auto& o) { o.erase("items"); }, "items must be a list"},
        {"items null", [](auto& o) { o["items"] = nullptr; }, "items must be a list"},
        {"agreed missing even with items",
         [](auto& o) {
             o.erase("agreedAmountKopecks");
             o["items"] = json::array{json::object{{"quantity", 1}, {"priceKopecks", 5}}};
         },
         "agreedAmountKopecks must be a non-negative integer"},
        {"agreed fractional", [](auto& o) { o["agreedAmountKopecks"] = 1.5; },
         "agreedAmountKopecks must be a non-negative integer"},
        {"agreed negative", [](auto& o) { o["agreedAmountKopecks"] = -1; },
         "agreedAmountKopecks must be a non-negative integer"},
        {"agreed as text", [](auto& o) { o["agreedAmountKopecks"] = "3"; },
         "agreedAmountKopecks must be a non-negative integer"},
        {"agreed beyond 64 bits", [](auto& o) { o["agreedAmountKopecks"] = 1e19; },
         "agreedAmountKopecks must be a non-negative integer"},
        {"item not object", [](auto& o) { o["items"] = json::array{1}; }, "item must be an object"},
        {"item quantity 0",
         [](auto& o) { o["items"] = json::array{json::object{{"quantity", 0}, {"priceKopecks", 5}}}; },
         "item quantity must be positive"},
        {"item quantity text",
         [](auto& o) { o["items"] = json::array{json::object{{"quantity", "1"}, {"priceKopecks", 5}}}; },
         "item quantity must be positive"},
        {"item price fractional",
         [](auto& o) { o["items"] = json::array{json::object{{"quantity", 1}, {"priceKopecks", 5.5}}}; },
         "priceKopecks must be a non-negative integer"},
        {"bad item wins over missing id",
         [](auto& o) {
             o.erase("id");
             o["items"] = json::array{json::object{{"quantity", -1}, {"priceKopecks", 5}}};
         },
         "item quantity must be positive"},
        {"id blank", [](auto& o) { o["id"] = "   "; }, "id must be a non-empty string"},
        {"number zero", [](auto& o) { o["number"] = 0; }, "number must be a positive integer"},
        {"number fractional", [](auto& o) { o["number"] = 2.5; }, "number must be a positive integer"},
        {"number as text", [](auto& o) { o["number"] = "3"; }, "number must be a positive integer"},
        {"status missing", [](auto& o) { o.erase("status"); }, "status must be a non-empty string"},
        {"client name blanks", [](auto& o) { o["client"].as_object()["name"] = "   "; },
         "name must be a non-empty string"},
        {"client phone missing", [](auto& o) { o["client"].as_object().erase("phone"); },
         "phone must be a non-empty string"},
        {"device empty", [](auto& o) { o["device"] = ""; }, "device must be a non-empty string"},
        {"device only wide spaces", [](auto& o) { o["device"] = "\t\u00A0\u3000\u2028 \n"; },
         "device must be a non-empty string"},
        {"malfunction number", [](auto& o) { o["malfunction"] = 5; }, "malfunction must be a non-empty string"},
        {"createdAt blank", [](auto& o) { o["createdAt"] = " "; }, "createdAt must be a non-empty string"},
        {"createdAt not a date", [](auto& o) { o["createdAt"] = "вчера"; }, "createdAt must be an ISO date"},
        {"updatedAt not a date", [](auto& o) { o["updatedAt"] = "2025-13-01"; }, "updatedAt must be an ISO date"},
        {"deadline empty text", [](auto& o) { o["deadlineAt"] = ""; }, "deadlineAt must be an ISO date or null"},
        {"deadline number", [](auto& o) { o["deadlineAt"] = 5; }, "deadlineAt must be an ISO date or null"},
        {"storageCapacity missing", [](auto& o) { o.erase("storageCapacity"); },
         "storageCapacity must be a string"},
        {"serialNumber missing", [](auto& o) { o.erase("serialNumber"); }, "serialNumber must be a string"},
        {"manager null", [](auto& o) { o["manager"] = nullptr; }, "manager must be a string"},
        {"technician number", [](auto& o) { o["technician"] = 1; }, "technician must be a string"},
        {"location missing", [](auto& o) { o.erase("location"); }, "location must be a string"},
        {"paid fractional", [](auto& o) { o["paidKopecks"] = 1500.5; }, "paidKopecks must be a non-negative integer"},
        {"paid missing", [](auto& o) { o.erase("paidKopecks"); }, "paidKopecks must be a non-negative integer"},
    };
    for (const auto& c : cases) {
        json::object order = validOrder();
        c.change(order);
        EXPECT_EQ(failureOf(answerWith({validOrder(), order})), c.message) << c.name;
    }
}

TEST(WorkspaceRecords, FrameRulesInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"version": 1, "readOnly": false})", "snapshot must be an object"},
        {R"({"snapshot": [], "version": 1, "readOnly": false})", "snapshot must be an object"},
        {R"({"snapshot": {}, "version": 1, "readOnly": false})", "snapshot.orders must be a list"},
        {R"({"snapshot": {"orders": {}}, "version": 1, "readOnly": false})", "snapshot.orders must be a list"},
        {R"({"snapshot": {"orders": [1]}, "version": 0, "readOnly": 1})", "order must be an object"},
        {R"({"snapshot": {"orders": []}, "version": 0})", "readOnly must be a boolean"},
        {R"({"snapshot": {"orders": []}, "version": 1, "readOnly": "false"})", "readOnly must be a boolean"},
        {R"({"snapshot": {"orders": [], "organizationProfile": {}}, "version": 0, "readOnly": true})",
         "name must be a string"},
        {R"({"snapshot": {"orders": []}, "version": 0, "readOnly": true})", "version must be a positive integer"},
        {R"({"snapshot": {"orders": []}, "version": 1.5, "readOnly": true})", "version must be a positive integer"},
        {R"({"snapshot": {"orders": []}, "version": "2", "readOnly": true})", "version must be a positive integer"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(failureOf(parseJson(text).as_object()), message) << text;
}

TEST(WorkspaceRecords, AmountsVersionAndOrganisationName) {
    json::object withItems = validOrder();
    withItems["agreedAmountKopecks"] = 999;
    withItems["items"] = json::array{json::object{{"quantity", 2}, {"priceKopecks", 1999}},
                                     json::object{{"quantity", 1.5}, {"priceKopecks", 101}},
                                     json::object{{"quantity", 0.5}, {"priceKopecks", 3}}};
    withItems["paidKopecks"] = 1500.0;
    json::object answer = answerWith({withItems, validOrder()});
    answer["version"] = 7.0;
    answer["snapshot"].as_object()["organizationProfile"] = json::object{{"name", "  Ремонт  "}};
    const Workspace ws = Workspace::fromJson(answer);
    EXPECT_EQ(ws.orders[0].amountKopecks, 3998 + 152 + 2);
    EXPECT_EQ(ws.orders[0].paidKopecks, 1500);
    EXPECT_TRUE(ws.orders[0].hasItems);
    EXPECT_EQ(ws.orders[1].amountKopecks, 150000);
    EXPECT_FALSE(ws.orders[1].hasItems);
    EXPECT_EQ(ws.version, 7);
    EXPECT_EQ(ws.organizationName, "Ремонт");

    for (const char* profile : {R"({"name": "   "})", R"("Ремонт")", "null"}) {
        json::object a = answerWith({});
        a["snapshot"].as_object()["organizationProfile"] = parseJson(profile);
        EXPECT_EQ(Workspace::fromJson(a).organizationName, "Veldorn") << profile;
    }
}

TEST(WorkspaceRecords, TextsKeptAsSentAndOptionalKeys) {
    json::object order = validOrder();
    order["client"].as_object()["name"] = "  Анна";
    order["device"] = "\u3000\u00A0Ноутбук";
    order["serialNumber"] = "";
    order.erase("deadlineAt");
    const Order parsed = Order::fromJson(order);
    EXPECT_EQ(parsed.clientName, "  Анна");
    EXPECT_EQ(parsed.device, "\u3000\u00A0Ноутбук");
    EXPECT_EQ(parsed.serialNumber, "");
    EXPECT_FALSE(parsed.deadlineAt.has_value());
}

TEST(WorkspaceRecords, OrderTotalBeyond64BitsIsRefused) {
    json::object order = validOrder();
    order["items"] = json::array{json::object{{"quantity", 4e18}, {"priceKopecks", 4}}};
    EXPECT_THROW((void)Order::fromJson(order), FormatError);
}

TEST(WorkspaceRecords, SnapshotAndRawAreIndependentOfTheInput) {
    json::object answer = answerWith({validOrder()});
    answer["snapshot"].as_object()["extra"] = json::object{{"kept", true}};
    const json::object original = answer;
    const Workspace ws = Workspace::fromJson(answer);
    answer["snapshot"].as_object()["extra"] = 1; // the caller's own value changes...
    EXPECT_EQ(ws.snapshot()->at("extra"), original.at("snapshot").at("extra")); // ...the workspace's does not
    EXPECT_EQ(ws.orders[0].raw().get(), &ws.snapshot()->at("orders").as_array()[0].as_object());
}

TEST(WorkspaceRecords, SortNewestFirstLeavesDocumentOrder) {
    json::array orders;
    for (const char* stamp : {"2025-01-02T00:00:00Z", "2025-03-01T00:00:00Z", "2024-12-31T23:59:59Z"}) {
        json::object o = validOrder();
        o["createdAt"] = stamp;
        o["id"] = stamp;
        orders.push_back(o);
    }
    Workspace ws = Workspace::fromJson(answerWith(orders));
    ws.sortOrdersNewestFirst();
    EXPECT_EQ(ws.orders[0].id, "2025-03-01T00:00:00Z");
    EXPECT_EQ(ws.orders[2].id, "2024-12-31T23:59:59Z");
    EXPECT_EQ(ws.snapshot()->at("orders").as_array()[0].as_object().at("id"), "2025-01-02T00:00:00Z");
}

// Orders read from a whole document point into it; any copy of an order keeps the document alive.
// Many orders in a shuffled order with shared time stamps: newest first, ties in document order.
TEST(WorkspaceRecords, SortNewestFirstKeepsTiesInDocumentOrder) {
    std::mt19937 random(11);
    json::array orders;
    std::vector<std::pair<std::string, std::string>> expected; // stamp, id
    for (int i = 0; i < 300; ++i) {
        json::object o = validOrder();
        const std::string stamp = "2025-0" + std::to_string(1 + random() % 9) + "-01T00:00:00Z";
        o["createdAt"] = stamp;
        o["id"] = "order-" + std::to_string(i);
        expected.emplace_back(stamp, "order-" + std::to_string(i));
        orders.push_back(o);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Workspace ws = Workspace::fromJson(answerWith(orders));
    ws.sortOrdersNewestFirst();
    ASSERT_EQ(ws.orders.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(ws.orders[i].id, expected[i].second) << "position " << i;
        ASSERT_EQ(ws.orders[i].raw()->at("id").as_string(), expected[i].second) << "position " << i;
    }
}

TEST(WorkspaceRecords, OrdersOfADocumentOutliveTheWorkspace) {
    Order kept;
    {
        const Workspace ws = Workspace::fromDocument(parseDocument(serializeJson(answerWith({validOrder()}))));
        ASSERT_EQ(ws.orders.size(), 1u);
        EXPECT_EQ(ws.version, 3);
        EXPECT_EQ(ws.orders[0].raw().get(), &ws.snapshot()->at("orders").as_array()[0].as_object());
        kept = ws.orders[0];
    }
    EXPECT_EQ(kept.clientName, "Анна");
    EXPECT_EQ(kept.malfunction, "Не включается");
    EXPECT_EQ(kept.raw()->at("device"), "iPhone 12");
}
