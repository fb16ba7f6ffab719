/*
 * Holds the examination card's fixed lists, checks a card before it is saved and writes it into
 * the print sheet. The lists pair stored codes or column names with the labels shown, and the
 * checks and the print rely on the same codes and names. SaveProblem walks the draft in a fixed
 * order and returns the first refusal. FillKartaMOPrint pulls values through the source's two
 * callbacks, turns them into text with asText and puts them at fixed row and column positions, so
 * the sheet's layout and the order of its table belong together.
 */
#include "outpatient/KartaMORules.h"

#include "platform/db/Value.h"
#include "platform/sheet/Workbook.h"

namespace sheet = platform::sheet;

namespace outpatient {

// The order follows the groups: 12 examinations, 4 screenings, then 18 analyses. The column name
// is the key to the stored date and need not resemble the label: echocardiography sits in FLUOR
// and the kidney ultrasound in KARBOKSI, so take the column from the entry and do not derive it. A
// service text may hold two codes separated by a blank, as the ECG line does. Labels are UTF-8
// literals and must be converted as such.
const QList<ExamLine> kExamLines = {
    {"Педиатр", "B01.031.001", "PEDIATR"},
    {"Хирург", "B01.010.001", "HIRURG"},
    {"Невролог", "B01.023.001", "NEVR"},
    {"Гинеколог", "B01.001.001", "GINEC"},
    {"Уролог", "B01.053.003", "UROLOG"},
    {"Стоматолог", "B01.064.003", "STOM"},
    {"Эндокринолог", "B01.058.003", "ENDOKR"},
    {"Ортопед", "B01.050.001", "ORTOPED"},
    {"Офтальмолог", "B01.029.001", "OFT"},
    {"ЛОР", "B01.028.001", "LOR"},
    {"Психиатр дет.", "B01.035.003", "PSIHD"},
    {"Психиатр подр.", "B01.035.009", "PSIHP"},
    {"Неонат.скрининг", "B03.032.001", "NEONAT"},
    {"Аудио скрининг", "AUDIOSCRIN", "AUDIO"},
    {"Нейросонограф", "A04.23.001", "NEIROSON"},
    {"Скрининг псих. развития", "A01.30.026 П", "SCRPSI"},
    {"Общий АК", "B03.016.002", "KAK"},
    {"Общий АК разверн.", "B03.016.003", "KAKR"},
    {"Глюкоза крови", "A09.05.023", "GLUKOZA"},
    {"Общ.анализ мочи", "B03.016.006", "MOCHA"},
    {"Копрологич.исслед.", "B03.016.010", "KAL"},
    {"Иссл.кала на глисты", "A09.19.002", "KALGLIST"},
    {"ЭКГ", "A05.10.004 A05.10.006", "EKG"},
    {"Эхокардиоография", "A04.10.002", "FLUOR"},
    {"УЗИ печени", "A04.14.001", "UZPECH"},
    {"УЗИ желч пузыря", "A04.14.002", "UZJELCH"},
    {"УЗИ поджелуд.", "A04.15.001", "UZPODJEL"},
    {"УЗИ селезенки", "A04.06.001", "UZSELEZ"},
    {"УЗИ сердца", "A04.11.001", "UZSERD"},
    {"УЗИ щитовидки", "A04.22.001", "UZSHIT"},
    {"УЗИ матки", "A04.20.001", "UZMATKI"},
    {"УЗИ мошонки", "A04.28.003", "UZMOSHON"},
    {"УЗИ тазобедр.", "A04.04.001", "UZTAZ"},
    {"УЗИ почек", "A04.28.002.001", "KARBOKSI"},
};

// The column names here are also typed out in the table of FillKartaMOPrint, so a renamed column
// has to change in both places.
const QList<ExamLine> kHormoneTests = {
    {"тиреотропин", "A09.05.065", "TIREOTR"},   {"лютеинизирующ", "A09.05.131", "LUTEIN"},
    {"кортизол", "A09.05.135", "KORTIZOL"},     {"тестостерон", "A09.05.078", "TESTOSTER"},
    {"тироксин", "A09.05.064", "TIROKSIN"},     {"трийодтиронин", "A09.05.060", "TRIIOD"},
    {"эстрадиол", "A09.05.154", "ESTRADIOL"},   {"прогестерон", "A09.05.151", "PROGEST"},
    {"пролактин", "A09.05.087", "PROLAKT"},     {"простатспец", "A09.05.130", "PROSTAT"},
    {"соматотроп", "A09.05.066", "SOMATOTR"},   {"фолликулостим", "A09.05.132", "FOLLIKUL"},
};

// Numbering starts at 5, so a code is not a position in the list. SaveProblem asks for an
// institution with codes 6 and 7.
const CodeList kExamKinds = {{5, QStringLiteral("Профосмотр")},
                             {6, QStringLiteral("Предварительный")},
                             {7, QStringLiteral("Периодический")}};
const CodeList kExamStages = {{1, QStringLiteral("Завершение на этапе 1")}, {2, QStringLiteral("Направлен на этап 2")}};
const CodeList kInstitutions = {{1, QStringLiteral("Дошкольное")},
                                {2, QStringLiteral("Общеобразовательное")},
                                {3, QStringLiteral("Профессиональное")}};
// Code 0 is a real choice here, which is why an unchosen result has to be null and SaveProblem
// tests isNull rather than comparing with 0.
const CodeList kExamResults = {
    {0, QStringLiteral("Здоров, нет рекомендаций")}, {1, QStringLiteral("Назначено необх.лечение")},
    {2, QStringLiteral("Направлен в стационар")},    {3, QStringLiteral("Напр.на высокотех.пом.")},
    {4, QStringLiteral("Напр.сан.кур.лечение")},     {5, QStringLiteral("Краткая консультаци")},
    {6, QStringLiteral("Углубленная консультация")}, {7, QStringLiteral("Направлен на II этап ДД")},
    {8, QStringLiteral("Направлен на доп.обслед.")}};
// Codes above 2 make a referral compulsory in SaveProblem, so renumbering this list would change
// that rule.
const CodeList kHealthGroups = {{1, QStringLiteral("Практически здоров")}, {2, QStringLiteral("Есть риски заболев.")},
                                {3, QStringLiteral("Выявлены хр.забол.")}, {4, QStringLiteral("Хр.забол в активной")},
                                {5, QStringLiteral("Тяжелые хр.забол.")}};
const CodeList kSportGroups = {{1, QStringLiteral("Первая")}, {2, QStringLiteral("Вторая")}, {3, QStringLiteral("Третья")},
                               {4, QStringLiteral("Четвертая")}, {5, QStringLiteral("5-недопущен")}};
const CodeList kDispensaryGroups = {{1, QStringLiteral("1")}, {2, QStringLiteral("2")}, {3, QStringLiteral("3")},
                                    {4, QStringLiteral("4")}, {5, QStringLiteral("5")}};
const CodeList kVaccinations = {{1, QStringLiteral("Привит по возрасту")}, {2, QStringLiteral("Нет (мед) полностью")},
                                {3, QStringLiteral("Нет (мед) частично")}, {4, QStringLiteral("Нет (др.) полностью")},
                                {5, QStringLiteral("Нет (др.) частично")}};
const CodeList kRehabilitations = {{1, QStringLiteral("полностью")}, {2, QStringLiteral("частично")},
                                   {3, QStringLiteral("начато")}, {4, QStringLiteral("не выполнена")}};
// SaveProblem ties further fields to these codes: 3 needs an investigation kind, 4 and 5 need a
// bed profile. Codes 1, 2 and 6 need nothing more.
const CodeList kReferralKinds = {{1, QStringLiteral("на консультацию в МО прикрепления")},
                                 {2, QStringLiteral("на консультацию в иное МО")},
                                 {3, QStringLiteral("направлен на обследование")},
                                 {4, QStringLiteral("направлен в дневной стационар")},
                                 {5, QStringLiteral("направлен на госпитализацию")},
                                 {6, QStringLiteral("направлен в реабилитац. отделение")}};
const CodeList kInvestigationKinds = {{1, QStringLiteral("лабораторная диагностика")},
                                      {2, QStringLiteral("инструментальная диагностика")},
                                      {3, QStringLiteral("лучевая диагностика")},
                                      {4, QStringLiteral("дорогостоящ.методы диагностики")}};

// Month and year are both padded to two digits: 05.11.2009 gives 11 and 2009 % 100 = 9, hence
// "1109".
QString SettlementPeriod(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// Runs from the basic choices to the ones that depend on them and returns at the first failure, so
// later checks may rely on earlier ones having passed. It changes nothing and needs no database;
// nullopt means that the card may be saved.
std::optional<KartaMOProblem> SaveProblem(const KartaMODraft &c)
{
    const QString deti = QStringLiteral("dteDatN");
    // Packs a refusal in one place: the message is a UTF-8 literal, the page and the control tell
    // the window where to take the user.
    const auto fail = [](const char *message, int page, const QString &control) {
        return std::optional<KartaMOProblem>(KartaMOProblem{QString::fromUtf8(message), page, control});
    };
    if (c.kind.isNull())
        return fail("Не задан вид медосмотра!", 1, QStringLiteral("cbType"));
    // Kind 5 passes without an institution. The kind itself is known to be set, because the null
    // check above has already returned otherwise.
    if ((c.kind.toInt() == 6 || c.kind.toInt() == 7) && c.institution.isNull())
        return fail("Не задан вид образовательного учреждения!", 1, QStringLiteral("cbObraz"));
    if (c.start.isNull())
        return fail("Не задана дата начала медосмотра!", 0, deti);
    if (c.end.isNull())
        return fail("Не задана дата окончания медосмотра!", 0, QStringLiteral("dteDateE"));
    if (c.pediatr.isNull())
        return fail("Не задана дата посещения педиатра!", 0, QStringLiteral("dtePediatr"));
    // Both dates have passed their null checks by now, so this compares real entries. A visit on
    // the closing day itself is accepted.
    if (c.pediatr.toDate() > c.end.toDate())
        return fail("Дата посещения педиатра позже даты окончания!", 0, QStringLiteral("dtePediatr"));
    if (c.healthGroup.isNull())
        return fail("Не задана группа здоровья!", 1, QStringLiteral("cbGrz"));
    // Groups 3 to 5 need a referral, and the first of the three slots is the one tested, so it has
    // to be filled before the others count.
    if (c.healthGroup.toInt() > 2 && c.referralKind[0].isNull())
        return fail("Для такой группы здоровья должно быть хотя бы одно назначение!", 1, QStringLiteral("cbVnaz1"));
    // The investigation kinds of the three slots are checked before any bed profile. With a bed
    // missing in slot 1 and an investigation missing in slot 2, the user is first sent to
    // "cbVobsl2".
    for (int i = 0; i < 3; ++i)
        if (!c.referralKind[i].isNull() && c.referralKind[i].toInt() == 3 && c.investigation[i].isNull())
            return fail("Не задан вид обследования!", 1, QStringLiteral("cbVobsl%1").arg(i + 1));
    for (int i = 0; i < 3; ++i) {
        // A null referral becomes 0, a code that is not in kReferralKinds, so an empty slot asks
        // for no bed profile.
        const int kind = c.referralKind[i].isNull() ? 0 : c.referralKind[i].toInt();
        if ((kind == 4 || kind == 5) && c.bedProfile[i].toString().trimmed().isEmpty())
            return fail("Не задан профиль койки!", 1, QStringLiteral("edPK%1").arg(i + 1));
    }
    if (c.stage.isNull())
        return fail("Не задан этап осмотра", 1, QStringLiteral("cbStage"));
    if (c.result.isNull())
        return fail("Не результат", 1, QStringLiteral("cbRezult"));
    // Page -1 leaves the window on the page it shows; the focus alone moves to the period.
    if (c.period.trimmed().isEmpty())
        return fail("Не задан расчетный период!", -1, QStringLiteral("edPeriodR"));
    return std::nullopt;
}

namespace {

// Gives the print one text form per value type: null and invalid values become an empty text,
// dates become dd.MM.yyyy, and a date with time loses its time. Both callbacks of the print source
// go through here, so a change affects the patient's cells as well as the card's.
QString asText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // Exact numbers (the weight) as the card's edit shows them.
    if (v.userType() == qMetaTypeId<platform::db::Numeric>())
        return v.value<platform::db::Numeric>().toString(QLatin1Char(','));
    // The Numeric test has to stand before this switch: its type id is registered at run time and
    // cannot be a case label.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
    case QMetaType::Float:
        // QString::number keeps six significant digits and drops trailing zeros, with a point as
        // separator: 12.50 gives "12.5".
        return QString::number(v.toDouble());
    default:
        return v.toString();
    }
}

} // namespace

// Fills rows 22 to 31 cell by cell and rows 32 to 60 from the table below. Both callbacks of the
// source must be set, since calling an empty std::function throws; a column without a value may
// simply return null.
void FillKartaMOPrint(sheet::Workbook &b, const KartaMOPrintSource &s)
{
    const auto card = [&](const char *c) { return asText(s.card(QString::fromLatin1(c))); };
    const auto pat = [&](const char *c) { return asText(s.patient(QString::fromLatin1(c))); };
    // At least column 2 is taken, so the range stays valid on a sheet whose last used column is 1.
    // Clearing first matters because some cells, such as column 4 of row 33, are not written later
    // and would keep old contents. Column 1 is left untouched.
    const int lastCol = std::max(2, b.LastCol());
    b.ClearRange(21, 2, 75, lastCol, sheet::kClearAll);

    b.SetTextRC(22, 2, s.today.toString(QStringLiteral("dd.MM.yyyy")));
    b.SetTextRC(22, 3, pat("POLICY_SERIA"));
    b.SetTextRC(22, 4, pat("POLICY_NUM"));
    b.SetTextRC(23, 2, card("DAT_B_DD"));
    b.SetTextRC(23, 3, card("DAT_E_DD"));
    b.SetTextRC(23, 4, s.address);
    const QString first = pat("FIRST_NAME"), middle = pat("MIDDLE_NAME");
    // Surname and initials in one cell: "Иванов", "Иван", "Петрович" give "Иванов И.П.". The full
    // names follow separately in rows 27 to 29.
    b.SetTextRC(24, 2, pat("LAST_NAME") + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1)
                           + QLatin1Char('.'));
    // The stored word is compared exactly; whatever differs from "Мужской", an empty text
    // included, prints as "Ж".
    b.SetTextRC(25, 2, pat("GENDER") == QStringLiteral("Мужской") ? QStringLiteral("М") : QStringLiteral("Ж"));
    b.SetTextRC(25, 3, card("HEIGHT"));
    b.SetTextRC(25, 4, card("WEIGHT"));
    b.SetTextRC(26, 2, pat("BIRTHDAY"));
    b.SetTextRC(27, 2, pat("LAST_NAME"));
    b.SetTextRC(27, 4, pat("PRIVILEGE_KOD"));
    b.SetTextRC(28, 2, first);
    b.SetTextRC(28, 4, pat("SOCIAL_STATUS_KOD"));
    b.SetTextRC(29, 2, middle);
    b.SetTextRC(29, 3, pat("LOCALITY_NAME"));
    b.SetTextRC(29, 4, s.clinicShort);
    b.SetTextRC(30, 2, pat("TEL"));
    b.SetTextRC(30, 4, s.clinicFull);
    const QString medcard = pat("MEDCARD_KOD");
    // A patient without a card number is printed with the patient code instead, so the cell still
    // identifies the person.
    b.SetTextRC(31, 2, medcard.isEmpty() ? pat("KOD_PATIENT") : medcard);
    b.SetTextRC(31, 3, pat("DISTRICT_KOD"));
    b.SetTextRC(31, 4, s.clinicAddress);

    // Rows 32 on: column 2 and column 4 of each row.
    static const char *const pairs[][2] = {
        {"DAT_B_DD", "DAT_E_DD"}, {"DD_TYPE", nullptr},   {"NEONAT", "AUDIO"},       {"KAK", "KAKR"},
        {"GLUKOZA", "MOCHA"},     {"KAL", "KALGLIST"},     {"FLUOR", "NEIROSON"},     {"EKG", "UZJELCH"},
        {"UZPODJEL", "UZPECH"},   {"UZSELEZ", "UZSERD"},   {"UZSHIT", "UZMATKI"},     {"UZMOSHON", "UZTAZ"},
        {"PEDIATR", "HIRURG"},    {"NEVR", "GINEC"},       {"UROLOG", "STOM"},        {"ENDOKR", "ORTOPED"},
        {"OFT", "LOR"},           {"PSIHD", "PSIHP"},      {"PRIVIT", "REABINV"},     {"REABINVD", "VIDOBR"},
        {"TIREOTR", "LUTEIN"},    {"KORTIZOL", "TESTOSTER"}, {"TIROKSIN", "TRIIOD"}, {"ESTRADIOL", "PROGEST"},
        {"PROLAKT", nullptr},     {"PROSTAT", "SOMATOTR"}, {"FOLLIKUL", nullptr},     {"DD_STAGE", "REZ_DISP"},
        {"GR_ZDR", "GR_DN"}};
    // The row comes from the position in the table: entry 0 goes to row 32, PEDIATR at index 12 to
    // row 44, GR_ZDR at index 28 to row 60. Inserting or removing an entry shifts all later rows
    // against the sheet's printed labels, and the cleared area ends at row 75.
    int row = 32;
    for (const auto &p : pairs) {
        b.SetTextRC(row, 2, card(p[0]));
        // A null second name means that column 4 has nothing to show. This holds for rows 33, 56
        // and 58, which keep the cleared cell and do not ask the callback for a nameless column.
        if (p[1])
            b.SetTextRC(row, 4, card(p[1]));
        // Advances for one-column entries too, so the rows after them stay in step with the table.
        ++row;
    }
}

} // namespace outpatient
