// The diagnosis editor's rules on an ICD-10 code that need no window: the
// sex rules, the oncology and injury classes, the neighbour range searched
// for earlier diagnoses, the dispensary group a code proposes and the
// conditions no character is given for. Codes compare as strings in the
// ordinal order of their characters.
#pragma once

#include <QString>

#include <optional>

namespace visits::diagnosis {

inline const QString kMaleRefusal = QStringLiteral("Этот диагноз для мужиков не годится");
inline const QString kFemaleRefusal = QStringLiteral("Этот диагноз для женщин не годится");

// The code as the mask "a99\.99" holds it, trimmed: the point after the
// third position is always there ("J45" -> "J45.", "" -> ".").
QString maskedCode(const QString &text);
// Without the trailing point of a class ("J45." -> "J45").
QString withoutTrailingPoint(const QString &code);

// The refusal of a code for the patient's sex ("Мужской", "Женский"), empty
// when the code is allowed.
QString sexRefusal(const QString &code, const QString &gender);

// Suspected malignancy applies to codes beginning with "C", "D0" or "D70".
bool isOncologyCode(const QString &code);
// Strictly between "V00" and "Y99": external causes.
bool isExternalCause(const QString &code);
// No character is given to Z codes, external causes, or by the specialities
// 57, 94 and 127.
bool characterNotApplicable(const QString &code, int speciality);

struct CodeRange
{
    QString from;
    QString to;
};
// The classes four below and four above the code's ("J45.1" -> J41..J49.9),
// I10..I16 for a hypertension code; none when the class is no number.
std::optional<CodeRange> neighbourRange(const QString &code);

// The dispensary group "Взят" proposes: 1 oncology, 2 endocrine, 3
// bronchopulmonary, 4 circulatory, else 0.
int dispensaryGroupFor(const QString &code);

// Acute conditions whose character is dropped for the purposes from "6" on
// (compared as strings).
bool purposeDropsAcuteCharacter(const QString &purpose);
bool isAcuteCondition(const QString &code);

} // namespace visits::diagnosis
