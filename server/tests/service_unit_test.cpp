#include "app/server_app.h"
#include "core/secrets.h"
#include "test_certificate.h"
#include "test_support.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The service unit and the default environment file shipped in dist/, checked as systemd reads them,
// and the unit's command line run against the built executable.
namespace veldorn::server::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = VELDORN_SERVER_DIST_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The value of the unit's first `key=` line.
std::string unitValue(const std::string& unit, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(unit, m, std::regex("(^|\n)" + key + "=([^\n]*)")))
        return {};
    return m[2];
}

// "KEY=VALUE" pairs as systemd reads them from Environment= and EnvironmentFile (no quoting used).
void addAssignments(std::map<std::string, std::string>& env, const std::string& text, char separator) {
    std::stringstream items(text);
    for (std::string item; std::getline(items, item, separator);) {
        if (item.empty() || item.front() == '#')
            continue;
        const auto eq = item.find('=');
        if (eq != std::string::npos)
            env[item.substr(0, eq)] = item.substr(eq + 1);
    }
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("veldorn-unit-" + secrets::randomHex(8));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

TEST(ServiceUnit, SystemdAcceptsTheUnit) {
    if (!onPath("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed: the unit is not verified";
    Folder folder;
    std::string unit = readFile(kDist / "veldorn-server.service");
    for (const char* key : {"NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=yes",
                            "PrivateTmp=yes", "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX",
                            "Restart=on-failure", "StateDirectory=veldorn-server", "DynamicUser=yes"})
        EXPECT_NE(unit.find(std::string("\n") + key + "\n"), std::string::npos) << key;
    // Verified against the built executable: the packaged path does not exist here.
    const std::string installed = unitValue(unit, "ExecStart");
    ASSERT_TRUE(installed.starts_with("/usr/bin/veldorn-server ")) << installed;
    unit.replace(unit.find(installed), std::string_view("/usr/bin/veldorn-server").size(),
                 VELDORN_SERVER_BINARY);
    const fs::path copy = folder.path / "veldorn-server.service";
    std::ofstream(copy) << unit;

    const std::string command = "systemd-analyze verify '" + copy.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    for (char buffer[4096]; const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Any complaint about the unit is a fault, even one that does not fail the verification.
    EXPECT_EQ(output.find("veldorn-server.service"), std::string::npos) << output;
}

// The unit's command line, with the unit's environment and the default environment file, as the
// service starts it; ready once /readyz answers 200. Two settings are the test's own: the state folder
// (systemd would make /var/lib/veldorn-server) and the port (8787 may be taken on this machine).
TEST(ServiceUnit, CommandLineWithTheDefaultEnvironmentStartsAndIsReady) {
    Folder folder;
    const std::string unit = readFile(kDist / "veldorn-server.service");
    std::map<std::string, std::string> env;
    addAssignments(env, unitValue(unit, "Environment"), ' ');
    ASSERT_EQ(unitValue(unit, "EnvironmentFile"), "-/etc/default/veldorn-server");
    addAssignments(env, readFile(kDist / "veldorn-server.default"), '\n');
    EXPECT_EQ(env["VELDORN_DATA_DIR"], "/var/lib/veldorn-server");
    EXPECT_EQ(env["VELDORN_LISTEN"], "127.0.0.1:8787");
    EXPECT_EQ(env["VELDORN_TRUSTED_PROXY"], "127.0.0.1,::1");
    const fs::path state = folder.path / "veldorn-server";
    env["VELDORN_DATA_DIR"] = state.string();
    env["VELDORN_LISTEN"] = "127.0.0.1:0";

    std::vector<std::string> args;
    std::stringstream words(unitValue(unit, "ExecStart"));
    for (std::string word; words >> word;)
        args.push_back(word);
    ASSERT_EQ(args.at(0), "/usr/bin/veldorn-server");
    args[0] = VELDORN_SERVER_BINARY;

    // Built before fork(): the child only redirects its output and executes.
    std::vector<std::string> assignments;
    for (const auto& [name, value] : env)
        assignments.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& a : assignments)
        envp.push_back(a.data());
    envp.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    struct Stop {
        pid_t pid;
        int fd;
        ~Stop() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(fd);
        }
    } stop{child, out[0]};

    // The first line says where it listens; read whole lines, or the port is cut short.
    std::string log;
    std::smatch m;
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+),");
    for (char c; !std::regex_search(log, m, listening) && ::read(out[0], &c, 1) == 1;)
        log += c;
    ASSERT_TRUE(std::regex_search(log, m, listening)) << log;
    const int port = std::stoi(m[1]);

    httplib::Client client("127.0.0.1", port);
    const auto ready = client.Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200);
    EXPECT_EQ(ready->body, R"({"status":"ok"})");
    EXPECT_TRUE(fs::exists(state / "veldorn.db")) << "the data lives in the state folder";

    // The service manager's stop: SIGTERM, and a clean exit.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    stop.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The site's directives, comments dropped, one per entry ("name value...").
std::vector<std::string> nginxDirectives(const std::string& site) {
    std::vector<std::string> directives;
    std::stringstream lines(site);
    std::string text;
    for (std::string line; std::getline(lines, line);)
        text += line.substr(0, line.find('#')) + "\n";
    static const std::regex kDirective(R"(([a-z_0-9]+)\s+([^;{}]*);)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kDirective); it != std::sregex_iterator();
         ++it)
        directives.push_back((*it)[1].str() + " " + std::regex_replace((*it)[2].str(), std::regex(R"(\s+)"), " "));
    return directives;
}

// The shipped nginx site keeps slow clients in nginx: behind it the server sees one peer, which it
// does not cap, so a body passed on as it trickled in (request buffering off) held one of the
// server's connection threads per client, and 300 of them kept /healthz at 10 s. Checked as nginx
// itself reads the site (when nginx is installed), with the test's own certificate and folders.
TEST(NginxSite, BuffersBodiesCutsOffSlowClientsAndCapsEachClient) {
    const std::string site = readFile(kDist / "nginx-veldorn.conf");
    const std::vector<std::string> directives = nginxDirectives(site);
    const auto has = [&](const std::string& directive) {
        return std::find(directives.begin(), directives.end(), directive) != directives.end();
    };
    EXPECT_TRUE(has("proxy_request_buffering on"));
    EXPECT_FALSE(has("proxy_request_buffering off"));
    EXPECT_FALSE(has("proxy_buffering off"));
    EXPECT_TRUE(has("client_body_timeout 10s"));
    EXPECT_TRUE(has("client_header_timeout 10s"));
    EXPECT_TRUE(has("limit_conn_zone $binary_remote_addr zone=veldorn_per_client:10m"));
    EXPECT_TRUE(has("limit_conn veldorn_per_client " + std::to_string(Config{}.connectionsPerAddress)));
    EXPECT_TRUE(has("client_max_body_size " + std::to_string(Config{}.bodyLimit / (1024 * 1024)) + "m"));

    if (!onPath("nginx"))
        GTEST_SKIP() << "nginx is not installed: the site is not checked by nginx";
    Folder folder;
    const TestCertificate certificate = makeSelfSignedCertificate("crm.example.ru", "DNS:crm.example.ru");
    std::ofstream(folder.path / "cert.pem") << certificate.certificatePem;
    std::ofstream(folder.path / "key.pem") << certificate.privateKeyPem;
    std::string copy = site;
    for (const auto& [from, to] :
         {std::pair<std::string, fs::path>{"/etc/letsencrypt/live/crm.example.ru/fullchain.pem", "cert.pem"},
          {"/etc/letsencrypt/live/crm.example.ru/privkey.pem", "key.pem"}}) {
        ASSERT_NE(copy.find(from), std::string::npos) << from;
        copy.replace(copy.find(from), from.size(), (folder.path / to).string());
    }
    std::ofstream(folder.path / "site.conf") << copy;
    const std::string prefix = folder.path.string();
    std::ofstream(folder.path / "nginx.conf")
        << "pid " << prefix << "/nginx.pid;\nevents {}\nhttp {\n    access_log off;\n"
        << "    client_body_temp_path " << prefix << "/body;\n    proxy_temp_path " << prefix << "/proxy;\n"
        << "    fastcgi_temp_path " << prefix << "/fastcgi;\n    uwsgi_temp_path " << prefix << "/uwsgi;\n"
        << "    scgi_temp_path " << prefix << "/scgi;\n    include " << prefix << "/site.conf;\n}\n";
    const std::string command =
        "nginx -t -q -p '" + prefix + "' -c '" + prefix + "/nginx.conf' -e stderr 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    for (char buffer[4096]; const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "");
}

// Readiness follows the database, while the process answers /healthz whatever the database does.
TEST(Readiness, ReadyzIs503WhileTheDatabaseDoesNotAnswer) {
    auto services = std::make_shared<Services>();
    services->config.listenPort = 0;
    services->config.threads = 2;
    services->store = Store::open("sqlite:/nonexistent-folder/veldorn.db", 2);
    services->clock = std::make_shared<ManualClock>(1'767'225'600);
    services->mailer = std::make_shared<RecordingMailer>();
    services->log = [](const std::string&) {};
    ServerApp app(services);
    const int port = app.bind();
    ASSERT_GT(port, 0);
    std::thread serving([&] { app.run(); });
    for (int i = 0; i < 5000 && !app.http().is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    ApiClient client(port);
    const Reply ready = client.get("/readyz");
    EXPECT_EQ(ready.status, 503);
    EXPECT_EQ(ready.message(), "База данных недоступна.");
    EXPECT_EQ(client.get("/healthz").status, 200);
    app.stop();
    serving.join();
}

} // namespace
} // namespace veldorn::server::testing
