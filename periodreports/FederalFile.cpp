/*
 * Exports the patient examination cards of a settlement period to XML files named DDFederal1.xml,
 * DDFederal2.xml and so on. Execute runs the main query, then AppendChild turns each row into
 * lines of XML in the shared FederalLines buffer, reading diagnosis, workplace and doctor from the
 * database as it goes. Once the buffer passes LineLimit, it is closed, saved and started again
 * under the next FederalFileNumber. The order matters: beginFile opens the root element, cards
 * follow, and Execute must add the closing tag itself before saveFile. The free functions at the
 * top turn dates into the ages, head sizes and texts that the cards need.
 */
#include "periodreports/FederalFile.h"

#include "core/ProgramFolder.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistry.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/xml/XmlText.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/WaitCursor.h"

#include <QDebug>

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>

namespace periodreports {

namespace {

// A card qualifies when either of its two period columns lies in the range, and the inner join
// drops cards without a patient row. The bounds come from periodText, so their format has to match
// what these columns hold.
const QString kSelect = QStringLiteral(
    "select * from PAT_KARTA_DD T1 inner join patient T2 on (t1.idp=t2.idp) where ((PERIOD_R between :P_DATESTART "
    "AND :P_DATEFINISH) or (RPERIOD between :P_DATESTART AND :P_DATEFINISH)) AND ((DD_TYPE=:PTYP) or "
    "(DD_TYPE=:PTYP2))");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kMale = QStringLiteral("Мужской");
const QString kFemale = QStringLiteral("Женский");

// An empty date counts as the platform's day zero.
QDate orZero(const QDate &d)
{
    return d.isValid() ? d : QDate(1899, 12, 30);
}

// Negative when the exam precedes the birthday. An empty birthday counts from 1899-12-30, so an
// exam in 2024 then gives an age of about 124 years instead of failing.
qint64 daysBetween(const QDate &birthday, const QDate &exam)
{
    return orZero(birthday).daysTo(orZero(exam));
}

// Completed years by average year length, truncated toward zero: 365 days give 0 and 366 give 1.
// Its parameters run birthday first, the reverse of federalAge and the public functions below, and
// swapping two QDate arguments compiles silently.
int ageYears(const QDate &birthday, const QDate &exam)
{
    return int(std::trunc(double(daysBetween(birthday, exam)) / 365.25));
}

// Months carry a value only up to two years of age; from three on they stay 0.
struct YearsMonths
{
    int years = 0;
    int months = 0;
};

// Age in the form that the lookups below switch on. Empty when the exam lies three or more average
// years before the birthday.
std::optional<YearsMonths> federalAge(const QDate &exam, const QDate &birthday)
{
    const double years = double(daysBetween(birthday, exam)) / 365.25;
    if (years <= -3)
        return std::nullopt;
    YearsMonths a;
    const int y = int(std::trunc(years));
    // From three full years the age is the difference of calendar years, so a child born in
    // December 2015 and examined in January 2020 counts as 5, not 4. Younger children keep the
    // truncated years plus the months beyond 12 * y, because their lookups need finer steps.
    if (y > 2) {
        a.years = orZero(exam).year() - orZero(birthday).year();
    } else {
        a.years = y;
        a.months = MonthsBetween(orZero(birthday), orZero(exam)) - 12 * y;
    }
    return a;
}

// Null columns become an empty text here, 0 in integer and an invalid date in date. AppendChild
// relies on these defaults instead of testing each column for null.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

int integer(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}

QDate date(const QVariant &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// An empty date comes out as 1899-12-30, never as an empty text, so callers that want to leave a
// date out must test isValid first.
QString isoDate(const QDate &d)
{
    return orZero(d).toString(QStringLiteral("yyyy-MM-dd"));
}

// The settlement period "MMYY" with the month unpadded, then padded to four.
QString periodText(const QDate &d)
{
    // March 2024 gives "3" + "24" = "324", padded to "0324"; December 2024 gives "1224" and needs
    // no padding.
    return (QString::number(d.month()) + QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0')))
        .rightJustified(4, QLatin1Char('0'));
}

// Up to 15 significant digits without trailing zeros: 23.5 stays "23.5" and 24.0 becomes "24".
QString shortest(double x)
{
    return QString::number(x, 'g', 15);
}

} // namespace

// Maps the age to the lower edge of its band, in months. Under one year the month count passes
// through; 1 year 4 months gives 15, 2 years 7 months gives 30, and 10 years gives 120. Ages
// outside 0 to 17 give 0, while an empty result means that federalAge gave none.
std::optional<int> FederalAgeMonths(const QDate &exam, const QDate &birthday)
{
    const std::optional<YearsMonths> a = federalAge(exam, birthday);
    if (!a)
        return std::nullopt;
    const int m = a->months;
    switch (a->years) {
    case 0:
        return m;
    case 1:
        return m <= 2 ? 12 : m <= 5 ? 15 : m <= 8 ? 18 : 21;
    case 2:
        return m <= 5 ? 24 : 30;
    default:
        return a->years >= 3 && a->years <= 17 ? a->years * 12 : 0;
    }
}

// Head size by age from fixed values, not from a measurement on the card: 4 months gives 41, 1
// year 4 months gives 48. From five years on it gives 0, and it is empty only when federalAge is.
std::optional<int> FederalHeadSize(const QDate &exam, const QDate &birthday)
{
    const std::optional<YearsMonths> a = federalAge(exam, birthday);
    if (!a)
        return std::nullopt;
    const int m = a->months;
    switch (a->years) {
    case 0: {
        // One month has no entry of its own: between 36 and 38.
        static const int sizes[] = {36, 37, 38, 40, 41, 42, 43, 44, 45, 45, 46, 47};
        // The range test guards the array, since the month count is a difference of two separately
        // computed values and need not stay within 0 to 11.
        return m >= 0 && m < 12 ? sizes[m] : 0;
    }
    case 1:
        return m <= 2 ? 47 : m <= 8 ? 48 : 49;
    case 2:
        return 50;
    case 3:
    case 4:
        return 51;
    default:
        return 0;
    }
}

double RoundToDigits(int digits, double x)
{
    return RoundToDecimals(digits, x);
}

// The clinic address is read once, from the current row of the hospitals data set. That set must
// be open and filled before the run is constructed; otherwise the address stays empty for all
// cards.
FederalRun::FederalRun(TDatamod &dm, const QString &folder) : m_dm(dm), m_folder(folder)
{
    if (dm.cdsOurHospitals && dm.cdsOurHospitals->Active() && !dm.cdsOurHospitals->IsEmpty())
        if (const auto *f = dm.cdsOurHospitals->FindField(QStringLiteral("F_ADDRESS_ON_LAWL")))
            m_clinicAddress = f->AsString();
}

// Without a ShowBox handler the message goes to the log, so a run can proceed with nobody to
// answer a box.
void FederalRun::tell(const platform::ui::Message &box) const
{
    if (ShowBox)
        ShowBox(box);
    else
        qWarning().noquote() << box.caption << ':' << box.text;
}

// An empty value still adds a line, a blank one, in place of the element. Blank lines therefore
// count toward LineLimit too.
void FederalRun::AddXmlElementAlways(const QString &name, const QString &value)
{
    FederalLines << (value.isEmpty() ? QString() : platform::xml::XmlElementLine(name, value));
}

// Drops whatever the buffer holds, so the previous file must be saved before this call.
void FederalRun::beginFile()
{
    FederalLines.clear();
    FederalLines << kDeclaration << QStringLiteral("<children>");
}

// Reports two separate outcomes. The result is false only when an existing file could not be
// deleted, which the user has then been told; a write failure arrives through error. That text is
// untouched on success, so the caller has to pass it in empty.
bool FederalRun::saveFile(QString *error)
{
    const QString name = QStringLiteral("DDFederal") + QString::number(FederalFileNumber) + QStringLiteral(".xml");
    const QString path = FileInFolder(m_folder, name);
    bool removed = true;
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        tell(platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + name));
        removed = false;
    }
    // Both names are set before the write, so they name this file even if writing fails.
    LastFile = name;
    RegistryFileName = name;
    QString failure;
    if (!platform::xml::SaveXmlLines(FederalLines, path, &failure, platform::xml::XmlEncoding::Utf8) && error)
        *error = failure;
    return removed;
}

// Adds one complete child element for row r. The order of the statements is the order of the
// elements in the file, so moving a block changes the document's structure.
void FederalRun::AppendChild(const platform::db::QueryResult &cards, int r)
{
    const auto v = [&](const char *column) { return cards.value(r, QString::fromLatin1(column)); };
    const auto add = [this](const char *name, const QString &value) {
        AddXmlElementAlways(QString::fromLatin1(name), value);
    };
    QStringList &out = FederalLines;
    const QDate birthday = date(v("BIRTHDAY"));
    const QDate examStart = date(v("DAT_B_DD"));
    const QString gender = text(v("GENDER"));
    const int years = ageYears(birthday, examStart);
    // 30.4375 is 365.25 / 12, the average month. 200 days give 6.57, truncated to 6.
    const int approxMonths = int(std::trunc(double(daysBetween(birthday, examStart)) / 30.4375));
    const QString policyNumber = text(v("POLNUM"));
    // An age that cannot be worked out does not stop the export: the policy number is shown to
    // identify the card, and 0 is written. Such a card also passes the years < 5 test below, so
    // its number is shown twice, for age and head size.
    const auto orMessage = [&](const std::optional<int> &value) {
        if (value)
            return *value;
        tell(platform::ui::informationBox(policyNumber));
        return 0;
    };

    out << QStringLiteral("<child>");
    add("idType", QStringLiteral("1"));
    out << QStringLiteral("<name>");
    add("first", text(v("FIRST_NAME")));
    add("last", text(v("LAST_NAME")));
    add("middle", text(v("MIDDLE_NAME")));
    out << QStringLiteral("</name>");
    // Anything but the exact male text gives 2, an empty gender included. The sexFormula blocks
    // below compare more strictly, so an unknown gender gets neither of them.
    add("idSex", gender == kMale ? QStringLiteral("1") : QStringLiteral("2"));
    add("dateOfBirth", isoDate(birthday));
    add("idCategory", QStringLiteral("4"));
    const QString document = text(v("DOCUMENT_NAME"));
    // Only these two spellings of passport give 14; any other document, or none, gives 3.
    add("idDocument", document == QStringLiteral("паспорт") || document == QStringLiteral("паспорт РФ")
                          ? QStringLiteral("14")
                          : QStringLiteral("3"));
    const QString series = text(v("DOCUMENT_SERIA_NAME"));
    add("documentSer", series.isEmpty() ? QStringLiteral("Нет серии") : series);
    const QString number = text(v("DOCUMENT_NUMBER"));
    add("documentNum", number.isEmpty() ? QStringLiteral("Нет номера") : number);
    add("idPolisType", text(v("VPOLIS")) == QStringLiteral("Старый") ? QStringLiteral("1") : QStringLiteral("2"));
    const QString policySeries = text(v("POLSER"));
    // A series of six zeros is treated as no series and leaves a blank line.
    add("polisSer", policySeries == QStringLiteral("000000") ? QString() : policySeries);
    add("polisNum", policyNumber);
    const int smo = integer(v("SMO"));
    // Codes up to 99 other than the three listed, and a null code, leave a blank line: 5 gives
    // nothing, while 120 gives 9999.
    add("idInsuranceCompany", smo == 7    ? QStringLiteral("172")
                              : smo == 10 ? QStringLiteral("103")
                              : smo == 12 ? QStringLiteral("115")
                              : smo > 99  ? QStringLiteral("9999")
                                          : QString());
    add("medSanName", CurrentLpuFullName);
    add("medSanAddress", m_clinicAddress);
    out << QStringLiteral("<address>");
    add("kladrNP", text(v("KLADR")));
    out << QStringLiteral("</address>");
    out << QStringLiteral("<education>");
    QString institution;
    const int place = integer(v("WORKING_PLACE_KOD"));
    // A null or zero workplace code skips the query, and an empty name then falls through to the
    // "unknown institution" text.
    if (place > 0)
        institution = text(m_dm.SQLConnection1.scalar(
            QStringLiteral("select first 1 NAME from WORKING_PLACES where KOD = :P_KOD"),
            platform::db::Params{{QStringLiteral("P_KOD"), place}}));
    add("educOrgName", institution.isEmpty() ? QStringLiteral("Учреждение неизвестно") : institution);
    out << QStringLiteral("</education>");

    out << QStringLiteral("<cards>") << QStringLiteral("<card>");
    add("ageObsled", QString::number(orMessage(FederalAgeMonths(examStart, birthday))));
    add("dateOfObsled", isoDate(examStart));
    add("idType", QStringLiteral("1"));
    add("height", text(v("HEIGHT")));
    add("weight", v("WEIGHT").isNull() ? QString() : shortest(RoundToDigits(1, platform::db::numberOf(v("WEIGHT")))));
    // This test and years > 4 below exclude each other and together cover all ages, so a card has
    // exactly one of the two development blocks.
    if (years < 5) {
        add("headSize", QString::number(orMessage(FederalHeadSize(examStart, birthday))));
        const QString months = QString::number(approxMonths);
        out << QStringLiteral("<pshycDevelopment>");
        for (const char *item : {"poznav", "motor", "emot", "rech"})
            add(item, months);
        out << QStringLiteral("</pshycDevelopment>");
    }
    if (years > 4) {
        out << QStringLiteral("<pshycState>");
        for (const char *item : {"psihmot", "intel", "emotveg"})
            add(item, QStringLiteral("0"));
        out << QStringLiteral("</pshycState>");
    }
    const QString one = QStringLiteral("1");
    // Needs ten completed years, as does the female block. The values are constants, not read from
    // the card.
    if (gender == kMale && years > 9) {
        out << QStringLiteral("<sexFormulaMale>");
        add("P", one);
        add("Ax", one);
        add("Fa", one);
        out << QStringLiteral("</sexFormulaMale>");
    }
    if (gender == kFemale && years > 9) {
        out << QStringLiteral("<sexFormulaFemale>");
        add("P", one);
        add("Ma", one);
        add("Ax", one);
        add("Me", one);
        out << QStringLiteral("<menses>");
        add("menarhe", one);
        out << QStringLiteral("<characters>");
        for (const char *c : {"1", "5", "7"})
            add("char", QString::fromLatin1(c));
        out << QStringLiteral("</characters>") << QStringLiteral("</menses>");
        out << QStringLiteral("</sexFormulaFemale>");
    }
    // The same GR_ZDR column also fills healthGroup further down, so the groups before and after
    // the examination are equal.
    add("healthGroupBefore", text(v("GR_ZDR")));

    const int visit = integer(v("IDV"));
    const platform::db::QueryResult diagnoses = m_dm.SQLConnection1.query(
        QStringLiteral("select MKB_KOD,CASE_KOD,DISP_TYPE from DISEASES where VISIT_ID = :P_IDV"),
        platform::db::Params{{QStringLiteral("P_IDV"), visit}});
    // Only the first row is used, even when the visit has several diagnoses. Without rows, neither
    // healthyMKB nor diagnosisAfter is written.
    if (!diagnoses.rows.isEmpty()) {
        const QString mkb = text(diagnoses.value(0, QStringLiteral("MKB_KOD")));
        // This is a text comparison: "Z00.1" and "Z09.9" fall inside, but "Z10.8" sorts after
        // "Z10" and falls outside. Other codes starting with Z match neither branch and write
        // nothing.
        if (mkb >= QStringLiteral("Z00") && mkb <= QStringLiteral("Z10")) {
            add("healthyMKB", mkb);
        } else if (!mkb.startsWith(QLatin1Char('Z'))) {
            const QVariant dispType = diagnoses.value(0, QStringLiteral("DISP_TYPE"));
            // Null becomes -1 to keep it apart from a stored 0, which has its own meaning here: 0
            // writes 1, 1 writes 2, and null or any other value writes 0.
            const int disp = dispType.isNull() ? -1 : dispType.toInt();
            out << QStringLiteral("<diagnosisAfter>") << QStringLiteral("<diagnosis>");
            add("mkb", mkb);
            add("firstTime", integer(diagnoses.value(0, QStringLiteral("CASE_KOD"))) == 3 ? one : QStringLiteral("0"));
            add("dispNablud", disp == 0 ? one : disp == 1 ? QStringLiteral("2") : QStringLiteral("0"));
            for (const char *need : {"needVMP", "needSMP", "needSKL"})
                add(need, QStringLiteral("0"));
            add("recommendNext", QStringLiteral("Отсутствуют"));
            out << QStringLiteral("</diagnosis>") << QStringLiteral("</diagnosisAfter>");
        }
    }

    out << QStringLiteral("<issled>");
    const QDate blood = date(v("KAK"));
    const QDate urine = date(v("MOCHA"));
    // For a child under one year with neither a blood nor a urine date, the whole basic block is
    // left out, including the tests of the table below.
    if (blood.isValid() || urine.isValid() || years >= 1) {
        out << QStringLiteral("<basic>");
        const auto record = [&](int id, const QDate &when) {
            out << QStringLiteral("<record>");
            add("id", QString::number(id));
            add("date", isoDate(when));
            add("result", QStringLiteral("Отсутствует"));
            out << QStringLiteral("</record>");
        };
        // The blood and urine tests count as done at the start for a child of a year or more.
        if (blood.isValid() || years >= 1)
            record(1, blood.isValid() ? blood : examStart);
        if (urine.isValid() || years >= 1)
            record(2, urine.isValid() ? urine : examStart);
        // Pairs of record id and date column. KAL stands under both 3 and 9, so one date there
        // yields two records.
        static const std::pair<int, const char *> investigations[] = {
            {3, "KAL"},  {4, "GLUKOZA"}, {6, "UZI2"}, {7, "BAK"},  {8, "GL_DAVL"},
            {9, "KAL"},  {10, "PROSTAT"}, {11, "EZO"}, {12, "FLUOR"}, {13, "EKG"}, {19, "UZI1"}};
        for (const auto &[id, column] : investigations) {
            const QDate when = date(v(column));
            if (when.isValid())
                record(id, when);
        }
        out << QStringLiteral("</basic>");
    }
    out << QStringLiteral("</issled>");

    add("healthGroup", text(v("GR_ZDR")));
    const int physical = integer(v("SUM_SSR"));
    // Zero or null leaves the element out entirely, without a blank line. Values above 4 become
    // -1, so 3 stays 3 and 5 turns into -1.
    if (physical > 0)
        add("fizkultGroup", physical > 4 ? QStringLiteral("-1") : QString::number(physical));
    add("zakluchDate", isoDate(date(v("DAT_E_DD"))));

    const QVariant doctorId =
        m_dm.SQLConnection1.scalar(QStringLiteral("select DOCTOR from VISITS where IDV = :P_IDV"),
                                   platform::db::Params{{QStringLiteral("P_IDV"), visit}});
    platform::db::ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    if (doctors && !doctorId.isNull()) {
        // The doctors set is opened on first need and stays open for later cards. Locate moves its
        // current row, and the name fields below are read from that row, so nothing may move it in
        // between. If no doctor is found, the whole name element is missing.
        if (!doctors->Active())
            doctors->Open();
        if (doctors->Locate(QStringLiteral("F_ID"), doctorId.toInt())) {
            const auto name = [&](const char *field) {
                const QString n = doctors->FieldByName(QString::fromLatin1(field)).AsString();
                return n.isEmpty() ? QStringLiteral("НЕТ") : n;
            };
            out << QStringLiteral("<zakluchVrachName>");
            add("last", name("F_LAST_NAME"));
            add("first", name("F_FIRST_NAME"));
            add("middle", name("F_MIDDLE_NAME"));
            out << QStringLiteral("</zakluchVrachName>");
        }
    }

    out << QStringLiteral("<osmotri>");
    // DAVLEN and ANTROP share id 7, so a card with both dates gets two records with that id.
    // Columns without a date are skipped.
    static const std::pair<int, const char *> examinations[] = {
        {1, "TER"},    {2, "NEVR"},   {3, "OFT"},   {4, "HIRURG"}, {5, "HIR_PR"},  {6, "ANKETA"},
        {7, "DAVLEN"}, {7, "ANTROP"}, {8, "TER2"}, {9, "HOLEST"}, {10, "HIR_UR"}, {11, "GINEC"}};
    for (const auto &[id, column] : examinations) {
        const QDate when = date(v(column));
        if (!when.isValid())
            continue;
        out << QStringLiteral("<record>");
        add("id", QString::number(id));
        add("date", isoDate(when));
        out << QStringLiteral("</record>");
    }
    out << QStringLiteral("</osmotri>");
    add("recommendZOZH", QStringLiteral("Рекомендаций нет"));
    out << QStringLiteral("<privivki>");
    const int vaccination = integer(v("PRIVIT"));
    // A null, zero or negative vaccination state is written as 1.
    add("state", vaccination > 0 ? QString::number(vaccination) : one);
    out << QStringLiteral("</privivki>");
    add("oms", one);
    out << QStringLiteral("</card>") << QStringLiteral("</cards>") << QStringLiteral("</child>");
}

// Runs the whole export and tells the user about each outcome. Files already saved stay on disk
// when a later one fails.
FederalOutcome FederalRun::Execute(const QDate &start, const QDate &finish)
{
    // Periods are compared with the month first, so their order holds only within one year:
    // November 2023 is "1123" and sorts after February 2024, "0224".
    if (start.year() != finish.year()) {
        tell(platform::ui::informationBox(QStringLiteral("Год должен быть один и тот же!")));
        return FederalOutcome::Refused;
    }
    // Stays 0 when no cards are found, and becomes 1 only once there is something to write.
    FederalFileNumber = 0;
    std::optional<platform::db::QueryResult> cards;
    {
        // The inner scope destroys this cursor object before the box for an empty result opens.
        // The query stands outside the try block, so its exceptions leave Execute.
        platform::ui::WaitCursor wait;
        cards = m_dm.SQLConnection1.query(kSelect, platform::db::Params{{QStringLiteral("P_DATESTART"), periodText(start)},
                                                                         {QStringLiteral("P_DATEFINISH"), periodText(finish)},
                                                                         {QStringLiteral("PTYP"), 1},
                                                                         {QStringLiteral("PTYP2"), 2}});
    }
    if (cards->rows.isEmpty()) {
        tell(platform::ui::informationBox(
            QStringLiteral("Карт диспансеризации/MO с заданными условиями отбора нет!\r      Реестр не сформирован!")));
        return FederalOutcome::Empty;
    }

    platform::ui::WaitCursor wait;
    FederalFileNumber = 1;
    const int total = int(cards->rows.size());
    if (Progress)
        Progress(0, total);
    beginFile();
    QString error;
    try {
        for (int r = 0; r < total; ++r) {
            AppendChild(*cards, r);
            // Tested only after a whole card, so a child element is never split between two files.
            // A file can therefore exceed LineLimit by up to the length of a card.
            if (FederalLines.size() > LineLimit) {
                FederalLines << QStringLiteral("</children>");
                const bool replaced = saveFile(&error);
                // A write error is checked first because it still has to be shown. A failed
                // deletion was already reported by saveFile, so that branch returns without a
                // second box.
                if (!error.isEmpty()) {
                    FederalLines.clear();
                    tell(platform::ui::errorBox(error));
                    return FederalOutcome::Failed;
                }
                if (!replaced) {
                    FederalLines.clear();
                    return FederalOutcome::Failed;
                }
                ++FederalFileNumber;
                beginFile();
            }
            if (Progress)
                Progress(r + 1, total);
            // Both callbacks run inside the try block, so a standard exception thrown by one ends
            // the export through the handler below.
            if (AfterCard)
                AfterCard();
        }
    } catch (const std::exception &e) {
        // The file so far is kept before the error shows.
        FederalLines << QStringLiteral("</children>");
        saveFile(&error);
        FederalLines.clear();
        if (Progress)
            Progress(0, total);
        tell(platform::ui::errorBox(platform::db::exceptionErrorText(QStringLiteral("Ошибка выгрузки XML"), e, platform::db::kBookSeparators)));
        return FederalOutcome::Failed;
    }
    FederalLines << QStringLiteral("</children>");
    saveFile(&error);
    // Each return after beginFile leaves the buffer empty, so no lines carry over once the run is
    // over.
    FederalLines.clear();
    if (Progress)
        Progress(0, total);
    if (!error.isEmpty()) {
        tell(platform::ui::errorBox(error));
        return FederalOutcome::Failed;
    }
    tell(platform::ui::informationBox(QStringLiteral("Выгрузка XML для федерального регистра выполнена!")));
    return FederalOutcome::Written;
}

} // namespace periodreports
