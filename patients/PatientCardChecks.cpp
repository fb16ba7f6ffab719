/*
 * Decides what the patient card's checks find and which message goes with it, leaving display and
 * focus to the caller. CheckCard walks the card through ordered rules and stops at the first
 * fault, calling back to the caller for the houses step. That callback can use FindHouse and the
 * two question texts to settle the district before the last rule reads it. InferPolicyKind works
 * on a copy of the policy, while CheckCard changes the card it is given.
 */
#include "patients/PatientCardChecks.h"

#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <array>

namespace {

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

PatientCardChecks::Fault fault(int rule, const char *message, const char *caption, const char *control)
{
    // The message and caption hold Russian text and are read as UTF-8; the control is a plain
    // object name.
    return {rule, QString::fromUtf8(message), QString::fromUtf8(caption), QString::fromLatin1(control)};
}

} // namespace

QString PatientCardChecks::SnilsMessage(SnilsVerdict verdict)
{
    switch (verdict) {
    case SnilsVerdict::WrongCheckNumber:
        return QStringLiteral("Проверьте код СНИЛС");
    case SnilsVerdict::BadCharacters:
        return QStringLiteral("Недопустимые символы в коде СНИЛС");
    // An empty text tells the caller that there is nothing to show for this verdict.
    default:
        return {};
    }
}

PatientCardChecks::Policy PatientCardChecks::InferPolicyKind(const Policy &policy)
{
    Policy result = policy;
    const bool numberGiven = !isBlank(policy.number);
    // An existing kind is never replaced; in that case only a blank series can change.
    if (isBlank(policy.kind)) {
        if (numberGiven && !isBlank(policy.series))
            result.kind = QStringLiteral("Старый");
        if (numberGiven && isBlank(policy.series))
            result.series = kSeriesNone;
        // Tests the resulting series, so a typed "000000" is treated like one just filled in.
        // Typed with a 9-character number, it first gets "Старый" and then "Временный". With 8
        // characters the typed series keeps "Старый", while a filled-in one leaves the kind blank.
        if (result.series == kSeriesNone) {
            const int length = int(policy.number.trimmed().size());
            if (length == 9)
                result.kind = QStringLiteral("Временный");
            else if (length > 9)
                result.kind = QStringLiteral("Новый ОМС");
        }
    } else if (numberGiven && isBlank(policy.series)) {
        result.series = kSeriesNone;
    }
    return result;
}

bool PatientCardChecks::IsAttached(const QDate &updateDate, const QDate &lastUpdateDate)
{
    return IsAttachedPatient(updateDate, lastUpdateDate);
}

// The order matters beyond the choice of message, because later rules rely on values that earlier
// ones have filled in. Rule numbers follow the checks, so 6 and 11, which report no fault, are
// missing from the returned ones.
std::optional<PatientCardChecks::Fault>
PatientCardChecks::CheckCard(Card &card, const std::function<void(Card &)> &housesCheck)
{
    if (isBlank(card.lastName))
        return fault(1, "Поле \"Фамилия\" не может быть пустым!", "Ошибка", "edDBLastName");
    if (isBlank(card.gender))
        return fault(2, "Не выбрано значение в поле \"Пол\"!", "Ошибка", "cbDBGender");
    if (!card.birthdaySet)
        return fault(3, "Нет даты рождения!", "Ошибка", "dteBirthDay");
    if (isBlank(card.socialStatus))
        return fault(4, "Не задан социальный статус!", "Ошибка", "edDBSocialStatus");
    const bool numberGiven = !isBlank(card.policyNumber);
    if (numberGiven && isBlank(card.policyKind))
        return fault(5, "Не задан вид полиса", "", "cbVPolis");
    if (numberGiven && isBlank(card.policySeries)) {
        // Done before the rules that follow, so the change stays on the card even when one of them
        // fails. The flag lets the caller tell a filled series from a typed one.
        card.policySeries = kSeriesNone;
        card.seriesFilled = true;
    }
    if (numberGiven && !isBlank(card.policySeries) && isBlank(card.insurerCode))
        return fault(7, "Не задан код страховой компании", "", "edDBInsurCompany");
    const bool insurerGiven = !isBlank(card.insurerCode);
    // Text that is not a number converts to 0 and so falls under the region rule below.
    const int insurer = card.insurerCode.trimmed().toInt();
    // The insurer code selects the rule: 101 requires the issuing body, 100 requires the region
    // code.
    if (insurerGiven && insurer > 100 && isBlank(card.issuingBody))
        return fault(8, "Не задан орган, выдавший документ", "", "edVorgan");
    if (insurerGiven && insurer <= 100 && isBlank(card.regionCode))
        return fault(9, "Не задан код района", "", "edDBRegion");
    // A blank KLADR code fails here too, since it does not start with "70".
    if (!isBlank(card.regionCode) && card.regionCode.trimmed().toInt() == 68
        && !card.kladr.trimmed().startsWith(QStringLiteral("70")))
        return fault(10, "Нужен код населенного пункта по КЛАДР", "", "edDBNPunktKLADR");
    // Runs after rules 1 to 10 have passed, so the user is not asked about a house on a card that
    // is refused anyway. It must precede rule 12, because it may set the district.
    if (housesCheck)
        housesCheck(card);
    if (card.attached && !isBlank(card.clinic) && isBlank(card.district))
        return fault(12, "Не задан участок", "", "edDBDistrict");
    return std::nullopt;
}

PatientCardChecks::HouseMatch PatientCardChecks::FindHouse(const platform::db::ClientDataSet &houses, int street,
                                                           int house, const QString &building)
{
    const QString korpus = building.trimmed().toUpper();
    // Field positions are resolved once before the loop, and rows are read by number, which leaves
    // the current record where it was.
    const int s = houses.FieldByName(QStringLiteral("STREET_KOD")).Index();
    const int h = houses.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
    const int k = houses.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
    const int d = houses.FieldByName(QStringLiteral("DISTRICT_KOD")).Index();
    for (int row = 0; row < houses.RecordCount(); ++row) {
        const QVariant sv = houses.ValueAt(row, s);
        const QVariant hv = houses.ValueAt(row, h);
        // Nulls are excluded explicitly, because a null would convert to 0 and match a street or
        // house of 0.
        if (sv.isNull() || hv.isNull() || sv.toInt() != street || hv.toInt() != house)
            continue;
        // A null building converts to an empty text and so equals a blank one. If several rows
        // match, the first in the data set's order is answered.
        if (houses.ValueAt(row, k).toString().trimmed().compare(korpus, Qt::CaseInsensitive) == 0)
            return {true, houses.ValueAt(row, d).toInt()};
    }
    return {};
}

QString PatientCardChecks::HouseDistrictQuestion(int houseDistrict)
{
    return QStringLiteral("Дом прикреплен к ") + QString::number(houseDistrict) + QStringLiteral(" участку!")
           + QStringLiteral("\n\n") + QStringLiteral("Сохранить Ваше значение?");
}

QString PatientCardChecks::MissingHouseQuestion(const QString &streetLabel, int house, const QString &building)
{
    QString address = streetLabel + QStringLiteral(", ") + QString::number(house);
    const QString korpus = building.trimmed().toUpper();
    // The building is joined by a slash only when given: street "Ленина", house 5 and building "а"
    // read "Ленина, 5/А".
    if (!korpus.isEmpty())
        address += QLatin1Char('/') + korpus;
    return QStringLiteral("Дом \"") + address + QStringLiteral("\" отсутствует в таблице домов.") + QStringLiteral("\n\n")
           + QStringLiteral("Добавить его в таблицу домов ?");
}
