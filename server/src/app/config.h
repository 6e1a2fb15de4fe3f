#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldorn::server {

// The machine's cores (at least 2): hashing is CPU-bound, more at once only queues for the cores.
[[nodiscard]] std::size_t defaultHashConcurrency();

// Run-time settings: each from its flag, else its environment variable, else the default.
struct Config {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8787;
    std::string dataDir = "veldorn-data";
    std::string databaseUrl;       // default: SQLite file veldorn.db in dataDir
    std::string publicUrl;         // default: http://listenHost:listenPort
    bool publicUrlDerived = false; // true when publicUrl is that default
    std::string smtpUrl;           // empty: e-mails go to dataDir/outbox as .eml files
    std::string mailFrom = "Veldorn <no-reply@veldorn.local>";
    // A 100,000-order workspace is about 82 MB; room for half as many again.
    std::size_t bodyLimit = 128u * 1024u * 1024u;
    std::size_t threads = 32;
    // Password hashes (19 MiB each) running at once; past it sign-in and the like get 503.
    std::size_t hashConcurrency = defaultHashConcurrency();
    // Connections open at once from one client address; past it a new one gets 503 at once.
    std::size_t connectionsPerAddress = 64;
    // Memory that concurrent saves reserve for their bodies (2.5 times each body), at most a quarter
    // of it (or what the largest save needs) per organisation; past it a save waits up to 2 s, then
    // gets 503 with Retry-After.
    std::size_t saveMemoryBytes = 1024u * 1024u * 1024u;
    // A request body must arrive within this plus one second per `bodyFloorRate` bytes of it: 512
    // kbit/s, the slowest uplink a shop's line still has, saves a large document in time, while a
    // client that trickles its body is cut off.
    std::int64_t bodyTimeBaseMillis = 10'000;
    std::size_t bodyFloorRate = 64u * 1024u;
    // A body that stops arriving for this long is cut off with 408 and gives back what it holds,
    // whatever its deadline: a pause of seconds on a live line is rare, a stalled body holds memory
    // and a thread for nothing.
    std::int64_t bodyIdleMillis = 10'000;
    std::int64_t historyKeep = 100;
    // Days the log of applied record operations is kept: the catch-up source and the records' history
    // (a year of a busy shop's work by default).
    std::int64_t logKeepDays = 365;
    // Accounts created from one source address an hour (a benchmark signing up many from one machine
    // raises it).
    std::int64_t signUpsPerHour = 10;
    // Accounts created from all addresses together an hour: many addresses (a botnet, an IPv6 block)
    // cannot make organisations without end either.
    std::int64_t signUpsPerHourTotal = 200;
    // Reverse proxies (canonical addresses) whose X-Forwarded-For names the client; see
    // http/client_address.h.
    std::vector<std::string> trustedProxies;
    // A desktop client stays open all day and signs in with "remember me": a session lives while it is
    // used at least once a month, and never longer than 90 days after sign-in.
    std::int64_t sessionIdleSeconds = 30 * 86400;
    std::int64_t sessionAbsoluteSeconds = 90 * 86400;

    [[nodiscard]] bool secureCookies() const { return publicUrl.starts_with("https://"); }
    [[nodiscard]] std::string outboxDir() const { return dataDir + "/outbox"; }
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Environment = std::function<std::optional<std::string>(const std::string&)>;
[[nodiscard]] Environment processEnvironment();

// Reads the flags among `args` (the rest are left in `positional`, in order).
[[nodiscard]] Config parseConfig(const std::vector<std::string>& args, const Environment& env,
                                 std::vector<std::string>* positional = nullptr);

// "64M", "512k", "1048576" -> bytes.
[[nodiscard]] std::optional<std::size_t> parseByteSize(const std::string& text);

[[nodiscard]] std::string configHelp();

} // namespace veldorn::server
