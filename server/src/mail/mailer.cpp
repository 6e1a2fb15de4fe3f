/*
 * Renders mails and delivers them to a folder, to memory, or through a background queue that wraps
 * another Mailer. MailQueue::send only stores the message and wakes the thread in run, which
 * passes it to the inner mailer; an error there reaches the log, not the caller who queued it. The
 * queue's mutex guards both deques and the two flags, and m_wake and m_idle signal work arriving
 * and work finished.
 */
#include "mail/mailer.h"

#include "core/secrets.h"
#include "mail/mail_text.h"
#include "veldorn/domain/email_address.h"

#include <ctime>
#include <filesystem>
#include <fstream>

namespace veldorn::server {
namespace {

using mailtext::base64;
using mailtext::oneLine;

std::string rfc2822Date() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[64];
    // The time is taken in UTC, which is why the offset can be a fixed +0000.
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buffer;
}

} // namespace

void requireOneRecipient(const MailMessage& message) {
    if (!isMailboxAddress(message.to))
        throw MailError("the recipient is not one mailbox address; the mail is not sent");
}

std::string renderMail(const std::string& from, const MailMessage& message, const std::string& messageId) {
    std::string out;
    out += "From: " + oneLine(from) + "\r\n";
    out += "To: " + oneLine(message.to) + "\r\n";
    // Line breaks go before the encoding; afterwards they would be hidden inside the base64 and
    // come back when a reader decodes it.
    out += "Subject: =?UTF-8?B?" + base64(oneLine(message.subject)) + "?=\r\n";
    out += "Date: " + rfc2822Date() + "\r\n";
    out += "Message-ID: <" + messageId + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = base64(message.body);
    // MIME allows at most 76 characters in a base64 line. A 60-byte body encodes to 80 characters,
    // so it takes a line of 76 and one of 4.
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        out += encoded.substr(i, 76) + "\r\n";
    return out;
}

OutboxMailer::OutboxMailer(std::string folder, std::string from, Log log)
    : m_folder(std::move(folder)), m_from(std::move(from)), m_log(std::move(log)) {}

void OutboxMailer::send(const MailMessage& message) {
    requireOneRecipient(message);
    std::error_code error;
    // A failure here is not checked, as it shows when the file below cannot be opened.
    std::filesystem::create_directories(m_folder, error);
    const std::string id = std::to_string(std::time(nullptr)) + "-" + secrets::randomHex(8);
    const std::string path = m_folder + "/" + id + ".eml";
    const std::string temporary = path + ".tmp";
    {
        // The block closes the file before it is renamed, and the flush makes a failed write show
        // in the stream's state while it can still be reported.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << renderMail(m_from, message, id + "@veldorn");
        file.flush();
        if (!file)
            throw MailError("cannot write " + temporary);
    }
    // A reader of the folder never sees a half-written message.
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw MailError("cannot write " + path + ": " + error.message());
    if (m_log)
        m_log("mail written to " + path);
}

// The thread starts inside the constructor and uses the other members at once, so m_thread has to
// stay the last one declared.
MailQueue::MailQueue(std::shared_ptr<Mailer> inner, Log log, std::size_t capacity)
    : m_inner(std::move(inner)), m_log(std::move(log)), m_capacity(capacity), m_thread([this] { run(); }) {}

// Messages already queued are still sent before the join returns, so this can take as long as the
// inner mailer needs for them.
MailQueue::~MailQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void MailQueue::send(const MailMessage& message) {
    {
        std::lock_guard lock(m_mutex);
        auto& queue = message.priority == MailPriority::Account ? m_account : m_other;
        if (queue.size() >= m_capacity)
            throw MailQueueFull("the mail queue is full");
        queue.push_back(message);
    }
    m_wake.notify_one();
}

void MailQueue::drain() {
    std::unique_lock lock(m_mutex);
    // m_busy covers the message that has left its queue but is still being sent; empty queues
    // alone would end the wait too early.
    m_idle.wait(lock, [&] { return m_account.empty() && m_other.empty() && !m_busy; });
}

void MailQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_account.empty() || !m_other.empty(); });
        if (m_account.empty() && m_other.empty() && m_stop)
            return;
        // Chosen anew for each message, so an account mail waits for at most the one other mail
        // already being sent.
        auto& queue = m_account.empty() ? m_other : m_account;
        MailMessage message = std::move(queue.front());
        queue.pop_front();
        m_busy = true;
        // Sending may be slow, so the lock is released and callers can go on queueing meanwhile.
        lock.unlock();
        try {
            m_inner->send(message);
        } catch (const std::exception& e) {
            if (m_log)
                m_log(std::string("mail not sent: ") + e.what());
        }
        lock.lock();
        m_busy = false;
        if (m_account.empty() && m_other.empty())
            m_idle.notify_all();
    }
}

void RecordingMailer::send(const MailMessage& message) {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(message);
}

std::vector<MailMessage> RecordingMailer::messages() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it while other threads send.
    return m_messages;
}

} // namespace veldorn::server
