// The visit editor's rules that need no window: how a pregnancy combo shows
// its stored text, the trauma cause as it is looked up, the degree of
// hypertension on the "Рзн" page, and where the visit list draws its texts.
#pragma once

#include <QString>
#include <QVariant>

namespace visits {

// The item a pregnancy combo shows for its column's value: -1 (none) for
// NULL and for an unknown text, 1 for an empty text, 2 "Средний", 3
// "Высокий". The platelets combo (`thrombocytes`) has two grades: "Высокий"
// is its item 2 and "Средний" is unknown.
int PregnancyComboIndex(const QVariant &value, bool thrombocytes = false);

// MKB_TR as the ICD-10 book is searched for it: trimmed, a trailing "."
// dropped.
QString TraumaCauseCode(const QString &stored);

// "Мягкая", "Умеренная" or "Тяжелая" for a pair of pressures in one of the
// three bands; empty for any other pair (the page keeps its text then).
QString RiskPageDegree(int systolic, int diastolic);

// The left edge of a list cell's text: left-aligned 1 pixel in, right-aligned
// integers at the right edge less 8 pixels a character less 1, other
// right-aligned text less 8 a character plus 6, centred texts half the spare
// width in (truncated).
enum class CellAlign { Left, Right, Center };
int CellTextLeft(CellAlign align, bool integer, int left, int right, int textWidth, int charCount);

// The patient's name in the editor's caption: surname, first name and
// patronymic joined by single blanks.
QString CaptionName(const QString &last, const QString &first, const QString &middle);

} // namespace visits
