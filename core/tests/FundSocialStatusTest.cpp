// The fund's social-status codes as the clinic's, for the register's answers
// and the insurers' files alike.
#include "core/routines/FundSocialStatus.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(FundSocialStatus, MapsNumbersAndLettersKeepingWhatItCannotRead)
{
    const std::optional<int> none;
    const struct
    {
        const char *status;
        std::optional<int> current, expected;
    } cases[] = {
        {"5", 7, 2},     {"2", none, 3},  {"3", none, 5},   {"6", 7, 16},    {"7", none, 13},
        {"8", none, 15}, {"9", 1, 12},    {"4", 1, 4},      {"104", none, 104},
        {" 6 ", none, 16},  // as padded in a DBF field
        {"A", 4, 4},     {"A", 1, 2},     {"A", none, 2},   {"B", 3, 16},    {"D", 3, 16},
        {"C", 3, 11},    {" C", none, 11},
        {"", 3, 3},      {"Z", none, none}, {"Z", 5, 5},    {"a", 4, 4},     {"6a", none, none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FundSocialStatus(QString::fromUtf8(c.status), c.current), c.expected)
            << '"' << c.status << "\" on " << c.current.value_or(-1);
}

} // namespace
