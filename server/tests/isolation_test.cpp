#include "test_support.h"

namespace veldorn::server::testing {
namespace {

// Two organisations on one server: whatever ids a member of B sends, A's data neither shows nor changes.
class IsolationTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { VELDORN_REQUIRE_BACKEND(GetParam()); }
};

TEST_P(IsolationTest, AnotherOrganisationsIdsReachNothing) {
    TestServer server(GetParam());
    ApiClient a = server.client();
    a.signUp("Алла", "alla@example.com");
    ApiClient b = server.client();
    b.signUp("Богдан", "bogdan@example.com");

    ASSERT_EQ(a.post("/api/team/locations", json::object{{"name", "Филиал А"}}).status, 201);
    ASSERT_EQ(
        a.post("/api/team/invitations", json::object{{"email", "staff-a@example.com"}, {"role", "manager"}})
            .status,
        201);
    const std::string orgA = server.store().findOrganization("alla@example.com")->id;
    ASSERT_TRUE(server.store().createAppointment(orgA, {"appointment-a", "new", false, "2026-01-05", "10:00",
                                                        "s", "Услуга", "Клиент А", "+7", "", 1}));
    json::object snapshotA = a.workspace().at("snapshot").as_object();
    snapshotA["orders"] = json::array{orderJson({.number = 1})};
    ASSERT_EQ(a.put("/api/v1/workspace", json::object{{"snapshot", snapshotA}, {"version", 1}}).status, 200);
    const json::object teamA = a.team();
    const std::string memberA(teamA.at("members").at(0).at("id").as_string());
    const std::string branchA(teamA.at("branches").at(0).at("id").as_string());
    const std::string workspaceBefore = a.get("/api/v1/workspace").body;
    const std::string teamBefore = a.get("/api/team").body;
    const std::string appointmentsBefore = a.get("/api/appointments").body;

    // B sees only its own data...
    EXPECT_EQ(b.workspace().at("snapshot").at("orders"), json::array{});
    EXPECT_EQ(b.team().at("members").as_array().size(), 1u);
    EXPECT_EQ(b.team().at("branches"), json::array{});
    EXPECT_EQ(b.team().at("invitations"), json::array{});
    EXPECT_EQ(b.get("/api/appointments").json().at("appointments"), json::array{});

    // ...and A's ids change nothing.
    EXPECT_EQ(b.patch("/api/team/members/" + memberA, json::object{{"name", "Взлом"}}).status, 404);
    EXPECT_EQ(b.patch("/api/team/locations/" + branchA, json::object{{"name", "Взлом"}}).status, 404);
    EXPECT_EQ(b.patch("/api/appointments/appointment-a", json::object{{"status", "cancelled"}}).status, 404);
    EXPECT_EQ(b.patch("/api/appointments", json::object{{"markAllRead", true}}).status, 200);
    // A version number that is current for A is stale for B's own document and never touches A's.
    EXPECT_EQ(b.put("/api/v1/workspace", json::object{{"snapshot", snapshotA}, {"version", 2}}).status, 409);
    // Request fields that could name an organisation are ignored.
    EXPECT_EQ(b.put("/api/v1/workspace?org=" + orgA,
                    json::object{{"snapshot", json::object{{"orders", json::array{}}}},
                                 {"version", 1},
                                 {"orgId", orgA}})
                  .status,
              200);

    EXPECT_EQ(a.get("/api/v1/workspace").body, workspaceBefore);
    EXPECT_EQ(a.get("/api/team").body, teamBefore);
    EXPECT_EQ(a.get("/api/appointments").body, appointmentsBefore);
}

INSTANTIATE_TEST_SUITE_P(Backends, IsolationTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
