#include "mail/mailer.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace veldorn::server {
namespace {

// A relay that holds the first message until released, so that a test can fill the queue behind it.
class HeldMailer final : public Mailer {
public:
    void send(const MailMessage& message) override {
        std::unique_lock lock(m_mutex);
        m_sent.push_back(message.to);
        m_taken.notify_all();
        m_release.wait(lock, [&] { return m_released; });
    }
    void waitForFirst() {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [&] { return !m_sent.empty(); });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_release.notify_all();
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_taken, m_release;
    bool m_released = false;
    std::vector<std::string> m_sent;
};

MailMessage mail(const std::string& to, MailPriority priority = MailPriority::Other) {
    return {to, "Тема", "Текст", priority};
}

TEST(MailQueue, AccountMailOvertakesEverythingQueuedAndEachPriorityIsBounded) {
    auto relay = std::make_shared<HeldMailer>();
    MailQueue queue(relay, {}, 50);
    queue.send(mail("first@example.com"));
    relay->waitForFirst();
    for (int i = 0; i < 50; ++i)
        queue.send(mail("invitation" + std::to_string(i) + "@example.com"));
    EXPECT_THROW(queue.send(mail("one-more@example.com")), MailQueueFull);
    // The flood fills only its own share: account mail still gets in, and goes next.
    queue.send(mail("reset@example.com", MailPriority::Account));
    queue.send(mail("confirm@example.com", MailPriority::Account));
    relay->release();
    queue.drain();
    const std::vector<std::string> sent = relay->sent();
    ASSERT_EQ(sent.size(), 53u);
    EXPECT_EQ(sent[1], "reset@example.com");
    EXPECT_EQ(sent[2], "confirm@example.com");
    EXPECT_EQ(sent[3], "invitation0@example.com");
    EXPECT_EQ(sent.back(), "invitation49@example.com");

    // Drained, the queue takes mail again.
    queue.send(mail("later@example.com"));
    queue.drain();
    EXPECT_EQ(relay->sent().back(), "later@example.com");
}

TEST(MailQueue, AccountMailIsBoundedToo) {
    auto relay = std::make_shared<HeldMailer>();
    MailQueue queue(relay, {}, 3);
    queue.send(mail("first@example.com", MailPriority::Account));
    relay->waitForFirst();
    for (int i = 0; i < 3; ++i)
        queue.send(mail("reset" + std::to_string(i) + "@example.com", MailPriority::Account));
    EXPECT_THROW(queue.send(mail("reset3@example.com", MailPriority::Account)), MailQueueFull);
    queue.send(mail("invitation@example.com"));
    relay->release();
    queue.drain();
    EXPECT_EQ(relay->sent().size(), 5u);
}

// What reaches a sender is one mailbox or nothing: the outbox writes no file for anything else.
TEST(MailRecipient, SendersRefuseAnythingButOneMailbox) {
    const std::string folder = ::testing::TempDir() + "veldorn-outbox-recipient";
    OutboxMailer outbox(folder, "Veldorn <no-reply@example.com>", {});
    for (const char* bad : {"a@example.com,b@example.com", "a@b", "@", "a@example.com\r\nBcc: b@example.com"})
        EXPECT_THROW(outbox.send(mail(bad)), MailError) << bad;
    outbox.send(mail("a@example.com"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace veldorn::server
