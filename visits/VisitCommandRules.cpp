/*
 * Decides from codes and numbers alone what the visit editor offers, refuses or proposes. The
 * functions keep no state and do not call one another, so their order does not matter. Codes are
 * compared as strings, so blanks count wherever a function does not trim its input.
 */
#include "visits/VisitCommandRules.h"

#include "core/qelCommon.h"

#include <algorithm>

namespace visits {

TreatmentButtonState TreatmentButton(const QString &mainCode)
{
    const QString code = mainCode.trimmed();
    // Cut to three characters so that subcodes compare like their category: "D47.3" becomes "D47"
    // and is shown, "D48.0" becomes "D48" and is not.
    const QString first3 = code.left(3);
    TreatmentButtonState s;
    const bool covid = code.startsWith(QLatin1Char('U'));
    s.caption = covid ? QStringLiteral("Лечение Covid") : QStringLiteral("Лечение онкологии");
    s.visible = code.startsWith(QLatin1Char('C')) || code.startsWith(QLatin1String("D0"))
                || (first3 >= QLatin1String("D45") && first3 < QLatin1String("D48")) || covid;
    return s;
}

QList<VisitCard> CardsOfVisit(int purpose, int result, const QString &doctorCode)
{
    QList<VisitCard> cards;
    if (result == 30 && (purpose == 17 || purpose == 7 || purpose == 11 || purpose == 13 || purpose == 14))
        cards << VisitCard::Dispanserisation;
    if (result == 30 && purpose == 18)
        cards << VisitCard::MedicalExam;
    if (doctorCode.startsWith(QLatin1String("33")) || doctorCode.startsWith(QLatin1String("34")))
        cards << VisitCard::Investigations;
    return cards;
}

std::optional<QString> MainDiagnosisRefusal(const QString &code, int kind, bool agVisit, bool pregVisit,
                                            bool miVisit)
{
    const QString head = QStringLiteral("Данное заболевание не может быть основным\r");
    const QString ag = head + QStringLiteral("в диспансерном АГ-посещении");
    const QString preg = head + QStringLiteral("в диспансерном посещении беременной");
    const QString mi = head + QStringLiteral("в диспансерном МИ-посещении");
    // Kinds 1 and 2 settle the matter at once; the visit's marks are looked at only for other
    // kinds.
    if (kind == 1)
        return IsHypertensionCode(code) ? std::nullopt : std::optional<QString>(ag);
    if (kind == 2)
        return IsPregnancyCode(code) ? std::nullopt : std::optional<QString>(preg);
    // A visit with several marks must pass the test of each; the text is that of the first one
    // failed.
    if (agVisit && !IsHypertensionCode(code))
        return ag;
    if (pregVisit && !IsPregnancyCode(code))
        return preg;
    if (miVisit && !IsCerebrovascularCode(code))
        return mi;
    return std::nullopt;
}

QString HistoryDoctorName(const QString &last, const QString &first, const QString &middle)
{
    QString name = last;
    if (!first.trimmed().isEmpty())
        name += QLatin1Char(' ') + first.trimmed().left(1);
    // The dot after the first initial comes from this branch, so the result is "Surname F.M." with
    // a middle name but "Surname F" without one.
    if (!middle.trimmed().isEmpty())
        name += QLatin1Char('.') + middle.trimmed().left(1) + QLatin1Char('.');
    return name;
}

qint64 NextReferralNumber(std::optional<qint64> visitsMax, bool visitsFailed, std::optional<qint64> servicesMax,
                          bool servicesFailed)
{
    const qint64 visits = !visitsFailed && visitsMax ? *visitsMax + 1 : 1;
    // No services give 0, which never wins, as the visits' side is at least 1. With maxima 41 and
    // 57 the candidates are 42 and 58, and 58 is returned.
    const qint64 services = servicesFailed ? 1 : servicesMax ? *servicesMax + 1 : 0;
    return std::max(visits, services);
}

QString ExternalCauseCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

bool ExternalCauseInRange(const QString &code)
{
    // Both ends are included. "Y89.9" passes, "Y90" does not, and an empty code sorts before "V01"
    // and fails.
    return !(code < QLatin1String("V01")) && !(code > QLatin1String("Y89.9"));
}

} // namespace visits
