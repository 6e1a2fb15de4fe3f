/*
 * Tests the parts that work without a running server: option parsing, the snapshot check command
 * and mail rendering. Settings are parsed from argument lists and a fake environment, so the
 * process's real variables play no part. The snapshot and outbox tests do write to the system's
 * temporary folder and remove what they created. Expected texts and exit codes are compared
 * exactly, so rewording a message in the command means changing the table here.
 */
#include "app/commands.h"
#include "app/config.h"
#include "mail/mailer.h"
#include "order_fixtures.h"
#include "veldorn/domain/json.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace veldorn::server {
namespace {

// Stands in for the process environment. The lambda holds its own copy of the map, so it stays
// valid after the temporary passed in is gone. A name that is absent gives nullopt, which the
// parser can tell from a variable set to an empty text.
Environment environment(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST(ServerConfig, FlagsWinOverEnvironmentWhichWinsOverDefaults) {
    // With no arguments and no variables, every value comes from the defaults; the later checks
    // reuse this object for options added further down.
    const Config defaults = parseConfig({}, environment({}));
    EXPECT_EQ(defaults.listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.listenPort, 8787);
    EXPECT_EQ(defaults.databaseUrl, "sqlite:veldorn-data/veldorn.db");
    EXPECT_EQ(defaults.publicUrl, "http://127.0.0.1:8787");
    EXPECT_EQ(defaults.outboxDir(), "veldorn-data/outbox");
    EXPECT_FALSE(defaults.secureCookies());

    const Config fromEnv = parseConfig({}, environment({{"VELDORN_LISTEN", "0.0.0.0:9000"},
                                                        {"VELDORN_DATA_DIR", "/srv/v"},
                                                        {"VELDORN_BODY_LIMIT", "8M"}}));
    EXPECT_EQ(fromEnv.listenHost, "0.0.0.0");
    EXPECT_EQ(fromEnv.listenPort, 9000);
    // Derived from the data folder: only VELDORN_DATA_DIR was set, and the database path follows
    // it.
    EXPECT_EQ(fromEnv.databaseUrl, "sqlite:/srv/v/veldorn.db");
    EXPECT_EQ(fromEnv.publicUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(fromEnv.bodyLimit, 8u * 1024 * 1024);
    EXPECT_EQ(defaults.signUpsPerHour, 10);
    // Both sources are given and disagree, 500 against 20, so the result shows which one wins.
    EXPECT_EQ(parseConfig({"--sign-ups-per-hour", "500"}, environment({{"VELDORN_SIGN_UPS_PER_HOUR", "20"}}))
                  .signUpsPerHour,
              500);
    EXPECT_EQ(defaults.signUpsPerHourTotal, 200);
    EXPECT_EQ(parseConfig({}, environment({{"VELDORN_SIGN_UPS_PER_HOUR_TOTAL", "5000"}})).signUpsPerHourTotal,
              5000);
    EXPECT_GE(defaults.hashConcurrency, 2u);
    EXPECT_EQ(parseConfig({}, environment({{"VELDORN_HASH_CONCURRENCY", "1"}})).hashConcurrency, 1u);
    EXPECT_TRUE(defaults.trustedProxies.empty());
    // Kept canonical, so that the peer's own spelling of an address matches.
    EXPECT_EQ(parseConfig({}, environment({{"VELDORN_TRUSTED_PROXY", "127.0.0.1, ::FFFF:10.0.0.5 ,0:0::1"}}))
                  .trustedProxies,
              (std::vector<std::string>{"127.0.0.1", "10.0.0.5", "::1"}));
    // The flag replaces the variable's list as a whole; the two are not merged.
    EXPECT_EQ(parseConfig({"--trusted-proxy=10.1.1.1"}, environment({{"VELDORN_TRUSTED_PROXY", "127.0.0.1"}}))
                  .trustedProxies,
              (std::vector<std::string>{"10.1.1.1"}));
    EXPECT_EQ(defaults.connectionsPerAddress, 64u);
    EXPECT_EQ(parseConfig({"--connections-per-address", "8"}, environment({})).connectionsPerAddress, 8u);
    EXPECT_EQ(defaults.saveMemoryBytes, 1024u * 1024 * 1024);
    // The option counts in MiB and the field in bytes: 256 becomes 268435456.
    EXPECT_EQ(parseConfig({}, environment({{"VELDORN_SAVE_MEMORY_MIB", "256"}})).saveMemoryBytes,
              256u * 1024 * 1024);

    std::vector<std::string> positional;
    // Mixes both spellings, "--flag value" and "--flag=value", with plain words between them. The
    // words that belong to no flag, "ORG" and "7", come back in their order through the last
    // parameter.
    const Config fromFlags = parseConfig({"--data-dir", "/d", "ORG", "--public-url=https://crm.example.com/",
                                          "--database", "postgresql://u@h/db", "7"},
                                         environment({{"VELDORN_DATA_DIR", "/srv/v"}}), &positional);
    EXPECT_EQ(fromFlags.dataDir, "/d");
    EXPECT_EQ(fromFlags.databaseUrl, "postgresql://u@h/db");
    // The trailing slash is dropped, so paths can be appended to the URL without doubling it.
    EXPECT_EQ(fromFlags.publicUrl, "https://crm.example.com");
    // Follows from the https scheme of the public URL; the plain http default above gives false.
    EXPECT_TRUE(fromFlags.secureCookies());
    EXPECT_EQ(positional, (std::vector<std::string>{"ORG", "7"}));
}

TEST(ServerConfig, BadValuesAreRefused) {
    // Each entry is a whole argument list with one defect: a missing host, a port above 65535, a
    // URL without a scheme, a number out of range, or a flag with no value after it. The proxy
    // cases show that host names, address ranges and an empty last entry are refused rather than
    // skipped.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "8787"},
        {"--listen", "host:99999"},
        {"--public-url", "crm.example.com"},
        {"--body-limit", "lots"},
        {"--body-limit", "10"},
        {"--threads", "1"},
        {"--history-keep", "10"},
        {"--log-keep-days", "0"},
        {"--log-keep-days", "year"},
        {"--unknown", "x"},
        {"--data-dir"},
        {"--sign-ups-per-hour", "0"},
        {"--sign-ups-per-hour-total", "0"},
        {"--hash-concurrency", "0"},
        {"--trusted-proxy", "proxy.local"},
        {"--trusted-proxy", "127.0.0.1,"},
        {"--trusted-proxy", "10.0.0.0/8"},
        {"--connections-per-address", "0"},
        {"--save-memory-mib", "0"},
        {"--save-memory-mib", "1G"},
    };
    for (const auto& args : cases)
        EXPECT_THROW((void)parseConfig(args, environment({})), ConfigError) << args[0];
}

// check-snapshot runs the client's load rules on a file.
class CheckSnapshot : public ::testing::Test {
protected:
    // Writes the content to a file, runs the command on it and returns the exit code with
    // everything printed. Output and error text are joined, so the tests don't tell which stream a
    // message went to.
    std::pair<int, std::string> run(const std::string& content) {
        const auto path =
            std::filesystem::temp_directory_path() /
            ("veldorn-check-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(counter++) + ".json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the command opens it.
        std::ofstream(path) << content;
        std::ostringstream out, err;
        const int code = checkSnapshotCommand(path.string(), out, err);
        std::filesystem::remove(path);
        return {code, out.str() + err.str()};
    }
    int counter = 0;
};

TEST_F(CheckSnapshot, PrintsOrderCountOrTheFirstBrokenRule) {
    const json::object order = veldorn::testing::orderJson({});
    const std::string orderText = serializeJson(order);
    // Exit code 0 comes with the number of orders, 1 with the first rule that failed. Input may be
    // a bare document or a whole workspace answer; the latter has its version and readOnly flag
    // checked as well.
    const std::tuple<const char*, std::string, int, std::string> cases[] = {
        {"bare document", R"({"orders":[)" + orderText + "," + orderText + "]}", 0, "2\n"},
        {"workspace answer", veldorn::testing::workspaceAnswer(json::array{order}, 3, true), 0, "1\n"},
        {"answer with bad version", veldorn::testing::workspaceAnswer({}, 0), 1,
         "version must be a positive integer\n"},
        {"answer without readOnly", R"({"snapshot":{"orders":[]},"version":1})", 1,
         "readOnly must be a boolean\n"},
        {"no orders", R"({"catalog":[]})", 1, "snapshot.orders must be a list\n"},
        {"broken order", R"({"orders":[{"client":{}}]})", 1, "items must be a list\n"},
        {"not an object", "[1]", 1, "snapshot must be an object\n"},
    };
    for (const auto& [name, content, code, output] : cases) {
        const auto [actualCode, actualOutput] = run(content);
        EXPECT_EQ(actualCode, code) << name;
        EXPECT_EQ(actualOutput, output) << name;
    }
    // Broken past the snapshot, or inside it, is still not JSON.
    for (const std::string broken : {"{not json", "{\"orders\":[]} x", "{\"orders\":[\"\xff\"]}"})
        EXPECT_EQ(run(broken).first, 2) << broken;
    std::ostringstream out, err;
    // A file that can't be opened shares code 2 with text that isn't JSON.
    EXPECT_EQ(checkSnapshotCommand("/nonexistent/file.json", out, err), 2);
}

TEST(Mail, HeadersCannotBeInjectedAndBodyTravelsIntact) {
    // The recipient carries a CR LF pair and the subject a bare LF, the two ways a value could
    // start a header line of its own.
    const MailMessage message{"victim@example.com\r\nBcc: all@example.com", "Тема\nBcc: x@y",
                              "Строка 1\nСтрока 2\n.\n"};
    const std::string mail = renderMail("Veldorn <no-reply@example.com>", message, "id@veldorn");
    EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(mail.find("\nBcc:"), std::string::npos);
    // The CR and the LF each turn into a space, hence the two spaces before "Bcc:": the text
    // stays, but inside the To line.
    EXPECT_NE(mail.find("To: victim@example.com  Bcc: all@example.com\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
}

TEST(Mail, OutboxWritesOneCompleteFilePerMessage) {
    const auto folder = std::filesystem::temp_directory_path() / "veldorn-outbox-test";
    // Files left by an interrupted run would spoil the count below.
    std::filesystem::remove_all(folder);
    std::vector<std::string> log;
    OutboxMailer mailer(folder.string(), "Veldorn <no-reply@example.com>",
                        [&](const std::string& l) { log.push_back(l); });
    mailer.send({"a@example.com", "Тема", "Текст"});
    mailer.send({"b@example.com", "Тема", "Текст"});
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    // Directory order is unspecified, so only what both messages have in common is checked.
    for (const auto& file : files) {
        EXPECT_EQ(file.extension(), ".eml");
        std::ifstream in(file);
        std::string first;
        std::getline(in, first);
        // getline removes the LF and leaves the CR, which shows that lines end in CR LF.
        EXPECT_EQ(first, "From: Veldorn <no-reply@example.com>\r");
    }
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("mail written to " + folder.string()));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace veldorn::server
