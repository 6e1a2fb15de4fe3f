/*
 * Spawns the server binary and learns its port by polling the log its output goes to: the child is
 * told to listen on port 0, so only that output names the port it got. Construction ends with a
 * known port or an exception, and destruction kills the process.
 */
#include "child_server.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace veldorn::server::testing {

ChildServer::ChildServer(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& logFile) {
    std::vector<std::string> all = {binary, "serve", "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must stay unchanged until posix_spawn
    // returns.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating matters: a listening line left by an earlier run would be read as this child's
    // port.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start the server binary");
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    // Up to 3000 waits of 10 ms, so about 30 seconds before giving up.
    for (int i = 0; i < 3000 && m_port <= 0; ++i) {
        std::ifstream in(logFile);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::smatch m;
        if (std::regex_search(text, m, listening))
            m_port = std::stoi(m[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_port <= 0) {
        // A throwing constructor never runs its destructor, so the child is ended here.
        kill();
        throw std::runtime_error("the server did not start; see " + logFile);
    }
}

ChildServer::~ChildServer() {
    kill();
}

void ChildServer::kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Reaps the zombie; the reset below makes a second call do nothing.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

std::size_t ChildServer::memory(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon keeps a field from matching a longer name that starts with it.
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024; // given in kB
    }
    return 0;
}

void ChildServer::resetPeakMemory() const {
    std::ofstream("/proc/" + std::to_string(m_pid) + "/clear_refs") << "5";
}

} // namespace veldorn::server::testing
