/*
 * Turns the typed search boxes into one parameterised PATIENT query and tells whether the boxes
 * hold enough to search by. Both decisions use the same blank test, so a box with only spaces
 * counts as empty in each. The typed values travel only as bound parameters, and the SQL text is
 * built from fixed pieces. The key for the fund's full list is computed separately and shares no
 * state with the query.
 */
#include "patients/OnePatientSearch.h"

namespace {

bool given(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Trimmed, upper-cased and cut to the column's width, so a long typed text
// cannot overflow the bound parameter.
QString value(const QString &text, int width)
{
    return text.trimmed().toUpper().left(width);
}

} // namespace

// Each block whose box is given replaces the criterion, the statement and the parameters set
// before it, so the order of the blocks is the priority. A last name with a patient code gives a
// search by code alone, with one parameter. With no box given the criterion stays None and the
// statement is empty.
OnePatientQuery BuildOnePatientQuery(OnePatientBoxes &boxes)
{
    const QString head = QStringLiteral("select ") + kOnePatientColumns + QStringLiteral(" from PATIENT where ");
    OnePatientQuery q;
    if (given(boxes.last) || given(boxes.first) || given(boxes.middle)) {
        QStringList parts;
        q.params.clear();
        const std::pair<const QString *, const char *> names[] = {{&boxes.last, "upper (LAST_NAME)"},
                                                                  {&boxes.first, "upper(FIRST_NAME)"},
                                                                  {&boxes.middle, "upper(MIDDLE_NAME)"}};
        for (const auto &[text, column] : names)
            if (given(*text)) {
                // The placeholder takes its number from the list's size before the value is added.
                // With only the last and middle names given they become :P0 and :P1, without a gap
                // for the first name.
                parts << QStringLiteral("(%1 starting with :P%2)").arg(QLatin1String(column)).arg(q.params.size());
                q.params << value(*text, 30);
            }
        q.criterion = OnePatientCriterion::Name;
        q.sql = head + parts.join(QStringLiteral(" and "));
    }
    if (given(boxes.number)) {
        // Written into the caller's boxes and not just the query, so the caller can show the
        // series that was searched.
        if (!given(boxes.series))
            boxes.series = QStringLiteral("000000");
        q.criterion = OnePatientCriterion::Policy;
        q.sql = head + QStringLiteral("(upper (POLICY_SERIA) = :P0) and (POLICY_NUM = :P1)");
        // The number is compared with its column as stored, so unlike the series it is not
        // upper-cased.
        q.params = {value(boxes.series, 10), boxes.number.trimmed().left(16)};
    }
    if (given(boxes.code)) {
        q.criterion = OnePatientCriterion::Code;
        q.sql = head + QStringLiteral("(upper (KOD_PATIENT) = :P0)");
        q.params = {value(boxes.code, 15)};
    }
    if (given(boxes.medCard)) {
        q.criterion = OnePatientCriterion::MedCard;
        q.sql = head + QStringLiteral("(upper (MEDCARD_KOD) = :P0)");
        q.params = {value(boxes.medCard, 20)};
    }
    if (boxes.birthday.isValid()) {
        q.criterion = OnePatientCriterion::Birthday;
        q.sql = head + QStringLiteral("(BIRTHDAY = :P0)");
        q.params = {boxes.birthday};
    }
    return q;
}

bool HasOnePatientCriterion(const OnePatientBoxes &boxes)
{
    // A policy number without a series does not count here, although BuildOnePatientQuery would
    // accept it and fill the series in.
    return given(boxes.code) || given(boxes.medCard) || (given(boxes.series) && given(boxes.number))
        || given(boxes.last) || given(boxes.first) || given(boxes.middle) || boxes.birthday.isValid();
}

std::pair<QString, QString> FullListPolicyKey(const QString &series, const QString &number)
{
    // Padding never shortens: "123" becomes "000123", while a series longer than 6 characters
    // stays whole. A blank series becomes "000000" and is then cleared.
    QString s = series.trimmed().rightJustified(6, QLatin1Char('0'));
    if (s == QLatin1String("000000"))
        s.clear();
    return {s, number.trimmed().rightJustified(8, QLatin1Char('0'))};
}
