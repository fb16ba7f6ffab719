#include "platform/text/ProcessLocale.h"

#include <gtest/gtest.h>

#include <clocale>

using platform::text::useUtf8Locale;
using platform::text::utf8LocaleInForce;

namespace {

// Puts the test binary's own character type back afterwards.
struct KeepCtype
{
    QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    ~KeepCtype() { std::setlocale(LC_CTYPE, saved.constData()); }
};

} // namespace

TEST(ProcessLocaleTest, AnyStartingLocaleEndsInUtf8AndAUtf8OneIsKept)
{
    const struct { const char *start; const char *after; } cases[] = {
        {"C", "C.UTF-8"},        // what a bare system's programs get
        {"POSIX", "C.UTF-8"},    // no UTF-8 form of its own
        {"C.UTF-8", "C.UTF-8"},  // already right: left alone
    };
    for (const auto &c : cases) {
        KeepCtype keep;
        ASSERT_NE(std::setlocale(LC_CTYPE, c.start), nullptr) << c.start;
        EXPECT_EQ(useUtf8Locale(), QByteArray(c.after)) << c.start;
        EXPECT_TRUE(utf8LocaleInForce()) << c.start;
    }
}
