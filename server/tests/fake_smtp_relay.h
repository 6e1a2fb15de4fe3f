#pragma once

#include "test_certificate.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldorn::server::testing {

// A scripted SMTP relay for one connection, on a thread of its own. It accepts whatever it is sent and
// records every command line with whether TLS was up when it came.
class FakeSmtpRelay {
public:
    struct Options {
        bool implicitTls = false; // TLS from the first byte (smtps)
        bool offerStartTls = false;
        // Sends a forged reply in the same packet as the go-ahead for STARTTLS, still in plain text.
        bool injectAfterStartTls = false;
        std::string bindAddress = "127.0.0.1";
    };
    struct Command {
        std::string line;
        bool encrypted = false;
    };

    FakeSmtpRelay(Options options, TestCertificate certificate);
    ~FakeSmtpRelay();
    FakeSmtpRelay(const FakeSmtpRelay&) = delete;
    FakeSmtpRelay& operator=(const FakeSmtpRelay&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // Both wait until the connection has ended.
    [[nodiscard]] std::vector<Command> commands();
    // The message as it arrived after DATA, with dot-stuffing undone.
    [[nodiscard]] std::string message();

private:
    void run();

    Options m_options;
    TestCertificate m_certificate;
    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    std::string m_message;
    std::thread m_thread;
};

} // namespace veldorn::server::testing
