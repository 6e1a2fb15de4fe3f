#pragma once

#include "mail/mail_error.h"
#include "mail/smtp_url.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldorn::server {

// Mails about the account itself (reset links, address confirmations and notices) leave before the
// rest (invitations), so no amount of the rest delays them.
enum class MailPriority { Other, Account };

struct MailMessage {
    std::string to; // one mailbox address; a sender refuses anything else
    std::string subject;
    std::string body; // plain text, UTF-8
    MailPriority priority = MailPriority::Other;
};

// The mail could not even be queued (the queue is full); nothing was sent.
class MailQueueFull : public MailError {
public:
    using MailError::MailError;
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const MailMessage& message) = 0;
};

// MailError unless the recipient is exactly one mailbox address (isMailboxAddress): a list or a
// forged header never reaches the relay or the outbox.
void requireOneRecipient(const MailMessage& message);

// The whole RFC 5322 message with CRLF line ends. Header values lose any line breaks, so nothing
// a user typed can add a header.
[[nodiscard]] std::string renderMail(const std::string& from, const MailMessage& message,
                                     const std::string& messageId);

// Writes each message as an .eml file into a folder (the default when no SMTP server is set).
class OutboxMailer final : public Mailer {
public:
    using Log = std::function<void(const std::string&)>;
    OutboxMailer(std::string folder, std::string from, Log log);
    void send(const MailMessage& message) override;

private:
    std::string m_folder;
    std::string m_from;
    Log m_log;
};

class TlsClientContext;

// Hands each message to a relay (see SmtpRelay for the address forms). The conversation is encrypted
// before any credentials or message are sent: smtps:// from the first byte, smtp:// by STARTTLS. A relay
// that offers no STARTTLS is used in plain text only when it is on this machine; any other is refused.
// Credentials go as AUTH PLAIN. caFile, when given, replaces the system's trusted certificates.
class SmtpMailer final : public Mailer {
public:
    SmtpMailer(const std::string& url, std::string from, const std::string& caFile = {});
    void send(const MailMessage& message) override;

private:
    SmtpRelay m_relay;
    std::string m_from;
    std::shared_ptr<const TlsClientContext> m_tls;
};

// Sends in the background, so that a request answers in the same time whether or not it sent mail.
// Account mails go first; each priority holds at most `capacity` messages waiting, past which send
// throws MailQueueFull, so a flood costs bounded memory and never pushes account mail back.
class MailQueue final : public Mailer {
public:
    using Log = std::function<void(const std::string&)>;
    static constexpr std::size_t kDefaultCapacity = 1000;
    MailQueue(std::shared_ptr<Mailer> inner, Log log, std::size_t capacity = kDefaultCapacity);
    ~MailQueue() override;
    void send(const MailMessage& message) override;
    // Blocks until everything queued so far has been handed over.
    void drain();

private:
    void run();

    std::shared_ptr<Mailer> m_inner;
    Log m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::size_t m_capacity;
    std::deque<MailMessage> m_account; // taken first
    std::deque<MailMessage> m_other;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Keeps every message in memory (tests).
class RecordingMailer final : public Mailer {
public:
    void send(const MailMessage& message) override;
    [[nodiscard]] std::vector<MailMessage> messages() const;

private:
    mutable std::mutex m_mutex;
    std::vector<MailMessage> m_messages;
};

} // namespace veldorn::server
