#include "veldorn/domain/email_address.h"

#include <gtest/gtest.h>
#include <string>

namespace veldorn {
namespace {

TEST(EmailAddress, OneMailboxPassesAndEverythingElseIsRefused) {
    const std::string local64(64, 'a');
    const std::string label63(63, 'b');
    const struct {
        std::string address;
        bool valid;
    } cases[] = {
        {"ivan@example.com", true},
        {"Ivan.Petrov+crm@mail.example.ru", true},
        {"a&b'@x.ru", true},
        {"o'brien_{x}=y@sub-domain.example.com", true},
        {"иван@почта.рф", true},
        {"1@2.3", true},
        {local64 + "@example.com", true},
        {"a@" + label63 + ".ru", true},
        // Nothing around the "@", or no dot in the domain.
        {"@", false},
        {"a@b", false},
        {"@example.com", false},
        {"ivan@", false},
        {"ivan", false},
        {"", false},
        // Lists and display names: one address is one recipient.
        {"v1@example.com,v2@example.com,v3@example.com", false},
        {"v1@example.com;v2@example.com", false},
        {"v1@example.com v2@example.com", false},
        {"Ivan <ivan@example.com>", false},
        {"<ivan@example.com>", false},
        {"ivan@example.com>", false},
        {"ivan@@example.com", false},
        {"a@b@example.com", false},
        {"\"ivan\"@example.com", false},
        {"ivan@[127.0.0.1]", false},
        {"ivan(comment)@example.com", false},
        {"iv\\an@example.com", false},
        {"iv:an@example.com", false},
        // Blanks and control characters anywhere.
        {" ivan@example.com", false},
        {"iv an@example.com", false},
        {"ivan@exa mple.com", false},
        {"ivan@example.com\r\nRCPT TO:<x@y.z>", false},
        {"ivan\t@example.com", false},
        {std::string("ivan\0@example.com", 17), false},
        {"ivan\x7f@example.com", false},
        {"ivan\xc2\xa0@example.com", false},     // no-break space
        {"ivan\xe2\x80\x8b@example.com", false}, // zero-width space
        {"ivan\xc2\x85@example.com", false},     // next line (C1 control)
        {"ivan\xff@example.com", false},         // not UTF-8
        // Dots only between atoms and labels.
        {".ivan@example.com", false},
        {"ivan.@example.com", false},
        {"iv..an@example.com", false},
        {"ivan@.example.com", false},
        {"ivan@example.com.", false},
        {"ivan@example..com", false},
        // Hyphens only inside a label; nothing but letters, digits and hyphens in the domain.
        {"ivan@-example.com", false},
        {"ivan@example-.com", false},
        {"ivan@exa_mple.com", false},
        {"ivan@exa+mple.com", false},
        // Length limits.
        {local64 + "a@example.com", false},
        {"a@" + label63 + "b.ru", false},
        {"a@" + std::string(250, 'c') + ".ru", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMailboxAddress(c.address), c.valid) << c.address;
}

TEST(EmailAddress, WholeAddressIsAtMost254Bytes) {
    // 64 + 1 + 189 = 254 bytes, labels of at most 63.
    const std::string domain = std::string(63, 'd') + "." + std::string(63, 'e') + "." + std::string(61, 'f');
    const std::string longest = std::string(64, 'a') + "@" + domain;
    ASSERT_EQ(longest.size(), 254u);
    EXPECT_TRUE(isMailboxAddress(longest));
    EXPECT_FALSE(isMailboxAddress(longest.substr(0, 64) + "@" + domain + "g"));
}

} // namespace
} // namespace veldorn
