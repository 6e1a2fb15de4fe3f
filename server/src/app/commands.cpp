#include "app/commands.h"

#include "app/config.h"
#include "app/log_writer.h"
#include "app/server_app.h"
#include "core/secrets.h"
#include "mail/mailer.h"
#include "storage/sqlite_backup.h"
#include "storage/store.h"
#include "veldorn/domain/date_time.h"
#include "veldorn/domain/format_error.h"
#include "veldorn/domain/workspace.h"
#include "workspace/save_body.h"
#include "workspace/snapshot_check.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#ifdef VELDORN_SERVER_HAS_UPDATES
#include "updates/updates_command.h"
#endif

namespace veldorn::server {
namespace {

std::string usage() {
    return "Usage: veldorn-server [COMMAND] [OPTIONS]\n\n"
           "Commands:\n"
           "  serve                          run the server (the default)\n"
           "  migrate                        bring the database schema up to date\n"
           "  check-snapshot FILE            check a workspace document with the client's load rules\n"
           "  list-organizations             list organisations with their booking pages\n"
           "  suspend ORG | resume ORG       make an organisation read-only, or writable again\n"
           "  list-versions ORG              list the kept versions of an organisation's workspace\n"
           "  restore-version ORG VERSION    make an earlier version the current one (as a new version)\n"
           "  backup FILE                    copy the SQLite database to FILE, also while the server runs\n"
           "  restore FILE                   put a backup in place of the SQLite database; the server must\n"
           "                                 be stopped (the old file is kept as DATABASE.before-restore)\n"
#ifdef VELDORN_SERVER_HAS_UPDATES
           "  updates ...                    manage the update feed (updates --help)\n"
#endif
           "  help, --help                   this text\n"
           "\nORG is an organisation id, its booking slug or a member's e-mail. PostgreSQL databases are\n"
           "backed up with pg_dump and restored with pg_restore.\n"
           "\nOptions (each also read from the environment variable in brackets; the flag wins):\n" +
           configHelp() +
           "\nExit codes: 0 done, 1 failed or refused, 2 wrong usage (check-snapshot: the file is not "
           "JSON).\n"
           "GET /healthz answers while the process runs; GET /readyz answers 200 while the database does,\n"
           "503 otherwise.\n";
}

// What the log may say about the database: never a password inside a URL.
std::string describeDatabase(const std::string& url) {
    if (url.starts_with("postgres"))
        return "PostgreSQL";
    return url;
}

std::unique_ptr<Store> openStore(const Config& config) {
    if (!config.databaseUrl.starts_with("postgres")) {
        std::error_code error;
        std::filesystem::create_directories(config.dataDir, error);
    }
    auto store = Store::open(config.databaseUrl, config.threads + 2);
    store->migrate();
    return store;
}

int serve(const Config& config, std::ostream& err) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked in every thread started from here on; one thread waits for them and stops the server.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Declared first so that it outlives everything that logs, and writes out the last lines.
    auto logWriter = std::make_shared<LogWriter>(stdout);
    const auto logLine = [logWriter](const std::string& line) { logWriter->write(line); };

    auto services = std::make_shared<Services>();
    services->config = config;
    services->store = openStore(config);
    services->clock = std::make_shared<SystemClock>();
    services->log = logLine;
    std::shared_ptr<Mailer> transport;
    if (config.smtpUrl.empty()) {
        transport = std::make_shared<OutboxMailer>(config.outboxDir(), config.mailFrom, logLine);
    } else {
        transport = std::make_shared<SmtpMailer>(config.smtpUrl, config.mailFrom);
    }
    services->mailer = std::make_shared<MailQueue>(transport, logLine);

    ServerApp app(services);
    const int port = app.bind();
    if (port < 0) {
        err << "veldorn-server: cannot listen on " << config.listenHost << ":" << config.listenPort << "\n";
        return 1;
    }
    logLine("veldorn-server listening on " + config.listenHost + ":" + std::to_string(port) +
            ", public address " + config.publicUrl + ", database " + describeDatabase(config.databaseUrl) +
            ", mail " +
            (config.smtpUrl.empty() ? "outbox " + config.outboxDir() : std::string("SMTP relay")));

    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        logLine("veldorn-server stopping");
        app.stop();
    });
    const bool served = app.run();
    if (signalWaiter.joinable()) {
        // Serving ended without a signal (it failed): wake the waiter so it can finish.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
        signalWaiter.join();
    }
    return served ? 0 : 1;
}

std::string isoTime(std::int64_t seconds) {
    return formatUtcTimestamp(DateTime{seconds * 1'000'000});
}

int withOrganization(const Config& config, const std::string& key, std::ostream& err,
                     const std::function<int(Store&, const OrganizationRecord&)>& work) {
    auto store = openStore(config);
    const auto org = store->findOrganization(key);
    if (!org) {
        err << "veldorn-server: no single organisation matches \"" << key << "\"\n";
        return 1;
    }
    return work(*store, *org);
}

} // namespace

int checkSnapshotCommand(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "cannot read " << path << "\n";
        return 2;
    }
    // Read once into a buffer that already frames the text as a save body, so a bare snapshot is
    // checked in place rather than copied.
    constexpr std::string_view head = "{\"snapshot\":";
    std::string body(head);
    std::error_code sizeError;
    if (const auto size = std::filesystem::file_size(path, sizeError); !sizeError)
        body.reserve(head.size() + size + 1);
    for (char chunk[1 << 16]; file.read(chunk, sizeof chunk) || file.gcount() > 0;)
        body.append(chunk, static_cast<std::size_t>(file.gcount()));
    body.push_back('}');
    const std::string_view text = std::string_view(body).substr(head.size(), body.size() - head.size() - 1);
    try {
        const auto parts = locateSaveParts(text);
        std::size_t orders = 0;
        if (parts && parts->snapshot) {
            // A whole answer, as the client loads it.
            orders = Workspace::fromText(text, nullptr).orders.size();
        } else if (parts) {
            // A bare snapshot, as a save checks it.
            orders = checkSentSnapshot(body);
        } else {
            // Not an object, or not JSON: the strict reading tells which.
            try {
                (void)Workspace::fromText(text, nullptr);
            } catch (const JsonSyntaxError&) {
                throw;
            } catch (const FormatError&) {
            }
            throw FormatError("snapshot must be an object");
        }
        out << orders << "\n";
        return 0;
    } catch (const JsonSyntaxError& e) {
        err << path << " is not JSON: " << e.what() << "\n";
        return 2;
    } catch (const FormatError& e) {
        out << e.what() << "\n";
        return 1;
    }
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string command = "serve";
    std::vector<std::string> rest = args;
    if (!rest.empty() && !rest.front().starts_with("--")) {
        command = rest.front();
        rest.erase(rest.begin());
    }
    if (command == "help" || command == "--help" || (!rest.empty() && rest.front() == "--help")) {
        out << usage();
        return 0;
    }
    try {
        secrets::initialise();
        if (command == "check-snapshot") {
            if (rest.size() != 1) {
                err << "usage: veldorn-server check-snapshot FILE\n";
                return 2;
            }
            return checkSnapshotCommand(rest[0], out, err);
        }
#ifdef VELDORN_SERVER_HAS_UPDATES
        if (command == "updates")
            return updates::runUpdatesCommand(rest, out, err);
#endif
        std::vector<std::string> positional;
        const Config config = parseConfig(rest, processEnvironment(), &positional);
        const auto expect = [&](std::size_t n, const char* shape) {
            if (positional.size() != n) {
                err << "usage: veldorn-server " << command << " " << shape << "\n";
                return false;
            }
            return true;
        };
        if (command == "serve") {
            if (!expect(0, "[OPTIONS]"))
                return 2;
            return serve(config, err);
        }
        if (command == "migrate") {
            if (!expect(0, "[OPTIONS]"))
                return 2;
            auto store = Store::open(config.databaseUrl, 1);
            if (!config.databaseUrl.starts_with("postgres"))
                std::filesystem::create_directories(config.dataDir);
            out << "applied " << store->migrate() << " migration(s)\n";
            return 0;
        }
        if (command == "list-organizations") {
            if (!expect(0, "[OPTIONS]"))
                return 2;
            auto store = openStore(config);
            for (const auto& org : store->listOrganizations())
                out << org.id << "\t" << (org.suspended ? "suspended" : "active") << "\t" << org.ownerEmail
                    << "\t" << config.publicUrl << "/book/" << org.slug << "\n";
            return 0;
        }
        if (command == "suspend" || command == "resume") {
            if (!expect(1, "ORG"))
                return 2;
            return withOrganization(
                config, positional[0], err, [&](Store& store, const OrganizationRecord& org) {
                    (void)store.setSuspended(org.id, command == "suspend");
                    out << org.id << (command == "suspend" ? " suspended (read-only)\n" : " resumed\n");
                    return 0;
                });
        }
        if (command == "list-versions") {
            if (!expect(1, "ORG"))
                return 2;
            return withOrganization(config, positional[0], err,
                                    [&](Store& store, const OrganizationRecord& org) {
                                        out << "version\tsaved at\tsaved by\tbytes\n";
                                        for (const auto& v : store.listVersions(org.id))
                                            out << v.version << "\t" << isoTime(v.savedAt) << "\t"
                                                << v.savedBy << "\t" << v.bytes << "\n";
                                        return 0;
                                    });
        }
        if (command == "backup" || command == "restore") {
            if (!expect(1, "FILE [OPTIONS]"))
                return 2;
            const auto databaseFile = sqliteFileOf(config.databaseUrl);
            if (!databaseFile) {
                err << "veldorn-server: " << command << " copies SQLite databases; for PostgreSQL use "
                    << (command == "backup" ? "pg_dump --format=custom" : "pg_restore --clean") << "\n";
                return 2;
            }
            try {
                if (command == "backup") {
                    const int schema = db::backupSqlite(*databaseFile, positional[0]);
                    out << "backup of " << *databaseFile << " written to " << positional[0]
                        << " (schema version " << schema << ")\n";
                } else {
                    const auto restored = db::restoreSqlite(positional[0], *databaseFile);
                    out << positional[0] << " restored to " << *databaseFile << " (schema version "
                        << restored.schemaVersion << ")";
                    if (!restored.previousPath.empty())
                        out << "; the previous database is kept as " << restored.previousPath;
                    out << "\n";
                }
                return 0;
            } catch (const db::BackupError& e) {
                err << "veldorn-server: " << e.what() << "\n";
                return 1;
            }
        }
        if (command == "restore-version") {
            if (!expect(2, "ORG VERSION"))
                return 2;
            std::int64_t version = 0;
            try {
                version = std::stoll(positional[1]);
            } catch (const std::exception&) {
                err << "VERSION must be a number\n";
                return 2;
            }
            return withOrganization(
                config, positional[0], err, [&](Store& store, const OrganizationRecord& org) {
                    const auto next = store.restoreVersion(org.id, version, "operator", std::time(nullptr),
                                                           config.historyKeep);
                    if (!next) {
                        err << "version " << version << " is not kept for " << org.id << "\n";
                        return 1;
                    }
                    out << "version " << version << " of " << org.id << " restored as version " << *next
                        << "\n";
                    return 0;
                });
        }
        err << "veldorn-server: unknown command \"" << command << "\"\n\n" << usage();
        return 2;
    } catch (const ConfigError& e) {
        err << "veldorn-server: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "veldorn-server: " << e.what() << "\n";
        return 1;
    }
}

} // namespace veldorn::server
