/*
 * Tries the trimmed text as a number, then as a letter, and otherwise hands back `current`.
 */
#include "core/routines/FundSocialStatus.h"

#include <QString>

std::optional<int> FundSocialStatus(QStringView status, std::optional<int> current)
{
    const QStringView s = status.trimmed();
    bool isNumber = false;
    const int n = s.toInt(&isNumber);
    if (isNumber) {
        // Mapped once, never chained: 2 gives 3, not 5.
        switch (n) {
        case 2: return 3;
        case 3: return 5;
        case 5: return 2;
        case 6: return 16;
        case 7: return 13;
        case 8: return 15;
        case 9: return 12;
        default: return n;
        }
    }
    // A current 1 becomes 2, a current 7 stays 7.
    if (s == u"A")
        return !current || *current == 1 ? std::optional<int>(2) : current;
    if (s == u"B" || s == u"D")
        return 16;
    if (s == u"C")
        return 11;
    return current;
}
