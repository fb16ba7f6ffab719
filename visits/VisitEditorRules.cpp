/*
 * Maps stored values and measurements to what the visit editor shows, from the arguments alone and
 * without shared state.
 */
#include "visits/VisitEditorRules.h"

namespace visits {

int PregnancyComboIndex(const QVariant &value, bool thrombocytes)
{
    // Tested before the text, because a NULL also reads as an empty string and would otherwise
    // give 1.
    if (value.isNull() || !value.isValid())
        return -1;
    const QString text = value.toString();
    if (text.isEmpty())
        return 1;
    if (thrombocytes)
        return text == QStringLiteral("Высокий") ? 2 : -1;
    if (text == QStringLiteral("Средний"))
        return 2;
    if (text == QStringLiteral("Высокий"))
        return 3;
    return -1;
}

QString TraumaCauseCode(const QString &stored)
{
    QString code = stored.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

QString RiskPageDegree(int systolic, int diastolic)
{
    // Both pressures must fall in the same band: 150/95 gives "Мягкая", while 150/105 matches none
    // and gives an empty text.
    if (systolic >= 140 && systolic <= 159 && diastolic >= 90 && diastolic <= 99)
        return QStringLiteral("Мягкая");
    if (systolic >= 160 && systolic <= 179 && diastolic >= 100 && diastolic <= 109)
        return QStringLiteral("Умеренная");
    if (systolic >= 180 && diastolic >= 110)
        return QStringLiteral("Тяжелая");
    return {};
}

int CellTextLeft(CellAlign align, bool integer, int left, int right, int textWidth, int charCount)
{
    switch (align) {
    case CellAlign::Left:
        return left + 1;
    case CellAlign::Right:
        // With right 100 and 3 characters, an integer starts at 100 - 24 - 1 = 75, other text at
        // 100 - 24 + 6 = 82.
        return integer ? right - 8 * charCount - 1 : right - 8 * charCount + 6;
    case CellAlign::Center:
        return left + (right - left - textWidth) / 2;
    }
    return left;
}

QString CaptionName(const QString &last, const QString &first, const QString &middle)
{
    return last + QLatin1Char(' ') + first + QLatin1Char(' ') + middle;
}

} // namespace visits
