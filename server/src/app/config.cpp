#include "app/config.h"

#include "http/client_address.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <thread>

namespace veldorn::server {
namespace {

struct Option {
    const char* flag;
    const char* env;
    const char* help;
};

constexpr Option kOptions[] = {
    {"--listen", "VELDORN_LISTEN", "address:port to listen on (127.0.0.1:8787)"},
    {"--data-dir", "VELDORN_DATA_DIR", "folder for the SQLite file and the mail outbox (veldorn-data)"},
    {"--database", "VELDORN_DATABASE", "sqlite:PATH or postgresql://... (SQLite file in the data folder)"},
    {"--public-url", "VELDORN_PUBLIC_URL", "address users reach this server at, for links in e-mails"},
    {"--smtp-url", "VELDORN_SMTP_URL",
     "smtps://[user:pass@]host[:port], or smtp:// (STARTTLS); without it e-mails go to the outbox"},
    {"--mail-from", "VELDORN_MAIL_FROM", "sender of e-mails"},
    {"--body-limit", "VELDORN_BODY_LIMIT", "largest workspace save, default 128M"},
    {"--threads", "VELDORN_THREADS", "request threads (32)"},
    {"--connections-per-address", "VELDORN_CONNECTIONS_PER_ADDRESS",
     "connections open at once from one address; past it 503 (64)"},
    {"--save-memory-mib", "VELDORN_SAVE_MEMORY_MIB",
     "memory for saves at once, 2.5 times each body; past it a save waits 2 s, then 503 (1024)"},
    {"--hash-concurrency", "VELDORN_HASH_CONCURRENCY",
     "password hashes at once, 19 MiB each (the number of cores, at least 2)"},
    {"--history-keep", "VELDORN_HISTORY_KEEP",
     "workspace versions kept per organisation (100, at least 100)"},
    {"--log-keep-days", "VELDORN_LOG_KEEP_DAYS",
     "days the log of record changes is kept per organisation (365, at least 1)"},
    {"--sign-ups-per-hour", "VELDORN_SIGN_UPS_PER_HOUR", "accounts created from one address an hour (10)"},
    {"--sign-ups-per-hour-total", "VELDORN_SIGN_UPS_PER_HOUR_TOTAL",
     "accounts created from all addresses together an hour (200)"},
    {"--trusted-proxy", "VELDORN_TRUSTED_PROXY",
     "ADDR[,ADDR...]: reverse proxies whose X-Forwarded-For names the client (none)"},
};

std::optional<long long> parseInteger(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void apply(Config& config, const std::string& flag, const std::string& value) {
    if (flag == "--listen") {
        const auto colon = value.rfind(':');
        const auto port = colon == std::string::npos ? std::nullopt : parseInteger(value.substr(colon + 1));
        if (!port || *port < 0 || *port > 65535 || colon == 0)
            throw ConfigError("--listen expects HOST:PORT, got \"" + value + "\"");
        config.listenHost = value.substr(0, colon);
        if (config.listenHost.size() > 2 && config.listenHost.front() == '[' &&
            config.listenHost.back() == ']')
            config.listenHost = config.listenHost.substr(1, config.listenHost.size() - 2);
        config.listenPort = static_cast<int>(*port);
    } else if (flag == "--data-dir") {
        config.dataDir = value;
    } else if (flag == "--database") {
        config.databaseUrl = value;
    } else if (flag == "--public-url") {
        if (!value.starts_with("http://") && !value.starts_with("https://"))
            throw ConfigError("--public-url must start with http:// or https://");
        config.publicUrl = value;
        while (config.publicUrl.ends_with('/'))
            config.publicUrl.pop_back();
    } else if (flag == "--smtp-url") {
        config.smtpUrl = value;
    } else if (flag == "--mail-from") {
        config.mailFrom = value;
    } else if (flag == "--body-limit") {
        const auto size = parseByteSize(value);
        if (!size || *size < 1024)
            throw ConfigError("--body-limit expects a size of at least 1k, such as 64M");
        config.bodyLimit = *size;
    } else if (flag == "--threads") {
        const auto n = parseInteger(value);
        if (!n || *n < 2 || *n > 1024)
            throw ConfigError("--threads expects a number from 2 to 1024");
        config.threads = static_cast<std::size_t>(*n);
    } else if (flag == "--connections-per-address") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 100'000)
            throw ConfigError("--connections-per-address expects a number from 1 to 100000");
        config.connectionsPerAddress = static_cast<std::size_t>(*n);
    } else if (flag == "--save-memory-mib") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 1'048'576)
            throw ConfigError("--save-memory-mib expects a number of MiB from 1 to 1048576");
        config.saveMemoryBytes = static_cast<std::size_t>(*n) * 1024u * 1024u;
    } else if (flag == "--hash-concurrency") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 256)
            throw ConfigError("--hash-concurrency expects a number from 1 to 256");
        config.hashConcurrency = static_cast<std::size_t>(*n);
    } else if (flag == "--history-keep") {
        const auto n = parseInteger(value);
        if (!n || *n < 100)
            throw ConfigError("--history-keep expects a number of at least 100");
        config.historyKeep = *n;
    } else if (flag == "--log-keep-days") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 100'000)
            throw ConfigError("--log-keep-days expects a number from 1 to 100000");
        config.logKeepDays = *n;
    } else if (flag == "--sign-ups-per-hour") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 1'000'000)
            throw ConfigError("--sign-ups-per-hour expects a number from 1 to 1000000");
        config.signUpsPerHour = *n;
    } else if (flag == "--sign-ups-per-hour-total") {
        const auto n = parseInteger(value);
        if (!n || *n < 1 || *n > 1'000'000)
            throw ConfigError("--sign-ups-per-hour-total expects a number from 1 to 1000000");
        config.signUpsPerHourTotal = *n;
    } else if (flag == "--trusted-proxy") {
        config.trustedProxies.clear();
        for (std::size_t start = 0; start <= value.size();) {
            const auto comma = std::min(value.find(',', start), value.size());
            std::string item = value.substr(start, comma - start);
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            const auto address = http::canonicalAddress(item);
            if (!address)
                throw ConfigError("--trusted-proxy expects IP addresses separated by commas, got \"" + item +
                                  "\"");
            config.trustedProxies.push_back(*address);
            start = comma + 1;
        }
    }
}

} // namespace

std::size_t defaultHashConcurrency() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value || !*value)
            return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::size_t> parseByteSize(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::size_t multiplier = 1;
    std::string digits = text;
    switch (text.back()) {
    case 'k':
    case 'K':
        multiplier = 1024;
        digits.pop_back();
        break;
    case 'm':
    case 'M':
        multiplier = 1024 * 1024;
        digits.pop_back();
        break;
    case 'g':
    case 'G':
        multiplier = 1024 * 1024 * 1024;
        digits.pop_back();
        break;
    default:
        break;
    }
    const auto n = parseInteger(digits);
    if (!n || *n <= 0 || static_cast<unsigned long long>(*n) > (1ULL << 40) / multiplier)
        return std::nullopt;
    return static_cast<std::size_t>(*n) * multiplier;
}

Config parseConfig(const std::vector<std::string>& args, const Environment& env,
                   std::vector<std::string>* positional) {
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            if (positional)
                positional->push_back(arg);
            continue;
        }
        std::string flag = arg;
        std::string value;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            flag = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else {
            if (i + 1 >= args.size())
                throw ConfigError(flag + " needs a value");
            value = args[++i];
        }
        bool known = false;
        for (const Option& option : kOptions)
            known = known || flag == option.flag;
        if (!known)
            throw ConfigError("unknown option " + flag);
        given[flag] = value;
    }

    Config config;
    for (const Option& option : kOptions) {
        if (const auto it = given.find(option.flag); it != given.end())
            apply(config, option.flag, it->second);
        else if (const auto value = env(option.env))
            apply(config, option.flag, *value);
    }
    if (config.databaseUrl.empty())
        config.databaseUrl = "sqlite:" + config.dataDir + "/veldorn.db";
    if (config.publicUrl.empty()) {
        const bool ipv6 = config.listenHost.find(':') != std::string::npos;
        const std::string host = config.listenHost == "0.0.0.0" ? "127.0.0.1"
                                 : ipv6                         ? "[" + config.listenHost + "]"
                                                                : config.listenHost;
        config.publicUrl = "http://" + host + ":" + std::to_string(config.listenPort);
        config.publicUrlDerived = true;
    }
    return config;
}

std::string configHelp() {
    std::string help;
    for (const Option& option : kOptions) {
        help += "  ";
        help += option.flag;
        const std::size_t width = std::string_view(option.flag).size();
        help += std::string(width < 30 ? 30 - width : 1, ' ');
        help += option.help;
        help += " [";
        help += option.env;
        help += "]\n";
    }
    return help;
}

} // namespace veldorn::server
