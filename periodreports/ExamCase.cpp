// The ZAP record of adult, orphans' and minors' preventive examination
// cards, and of the in-depth and reproductive-health cards, whose records
// differ from the adult card's in a few elements.
#include "periodreports/ExamRegistry.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "periodreports/ExamRegistryText.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/Statement.h"

#include <QLocale>

namespace periodreports {

using platform::db::Params;
namespace text = examtext;

namespace {

// Used for patients the preload did not cover. Results of both ways are read by column name, so a
// column added here must be added to the preload's statement as well.
const QString kConstParams = QStringLiteral(
    "select KIN_LAST_NAME, KIN_FIRST_NAME, KIN_MIDDLE_NAME, KIN_POLP, KIN_BIRTHDAY, KIN_MR, DLIT, WEIGHT "
    "from PATIENT_CONST_PARAMS where IDP = :IDP");
const QString kInsurerOkato = QStringLiteral("select OKATO from INSURANCE where KOD=:PKOD");
const QString kRegionOkato = QStringLiteral("select OKATO from INSURANCE where KOD_REGION=:PKOD");
// Newest observation first, so the first row carries the latest start date.
const QString kDispensary =
    QStringLiteral("SELECT * FROM DISPENSARY WHERE IDP = :P_IDP AND MKB = :P_MKB ORDER BY DATE_BEGIN DESC");
const QString kDiagnosisOfCode = QStringLiteral(
    "select CASE_KOD,IS_REVEAL_PMO from DISEASES where VISIT_ID = :IDV and MKB_KOD = :MKB");
// No order is asked for: "first" means the first row the database returns, and the preload relies
// on the same order.
const QString kFirstDiagnosis = QStringLiteral("select MKB_KOD, DISP_TYPE from DISEASES where VISIT_ID = :IDV");
const QString kOncology = QStringLiteral("select * from ZNO where IDV = :IDV");

// The amounts' lines until the services are priced (the last without its
// line end).
constexpr std::string_view kZeroAmounts =
    "<SUMMAF>0</SUMMAF>\r\n<SUMMAV>0</SUMMAV>\r\n<SUMMAE>0</SUMMAE>\r\n<SUMMAU>0</SUMMAU>";

// The preloads' statements take this many keys, the last batch padded with
// its last key.
constexpr int kKeyBatch = 100;

// The number of marks is fixed, so one prepared statement serves every batch, the short last one
// included.
QString keyMarks()
{
    QString marks;
    for (int i = 0; i < kKeyBatch; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
}

// Every row of `sql` for the keys, batch by batch.
template <class OnRow>
void readByKeys(platform::db::Connection &db, const QString &sql, const QList<int> &keys,
                QVector<platform::db::ColumnInfo> &columns, OnRow onRow)
{
    // With no keys nothing is prepared, and the caller's column list stays as it was.
    if (keys.isEmpty())
        return;
    platform::db::Statement statement(db, sql.arg(keyMarks()));
    for (qsizetype from = 0; from < keys.size(); from += kKeyBatch) {
        Params params;
        // For 250 keys the third run takes keys 200 to 249 and then repeats key 249 fifty times. A
        // value repeated inside an "in" list does not repeat its rows.
        for (qsizetype i = from; i < from + kKeyBatch; ++i)
            params.append(keys.at(qMin(i, keys.size() - 1)));
        statement.execute(params);
        columns = statement.columns();
        platform::db::Row row;
        while (statement.fetch(row))
            onRow(row);
        // The cursor is closed before the next batch executes the same statement.
        statement.close();
    }
}

// Equality of two texts as the database compares them: trailing blanks do
// not count.
bool sameText(const QString &a, const QString &b)
{
    // "Z00" equals "Z00  ", but leading blanks and letter case still count.
    qsizetype n = a.size(), m = b.size();
    while (n > 0 && a.at(n - 1) == QLatin1Char(' '))
        --n;
    while (m > 0 && b.at(m - 1) == QLatin1Char(' '))
        --m;
    return QStringView(a).first(n) == QStringView(b).first(m);
}

bool isNone(const QString &namePart)
{
    // Only three letters can read "НЕТ".
    return namePart.size() == 3 && namePart.toUpper() == QStringLiteral("НЕТ");
}

// The observation group of a diagnosis, by text ranges.
QString observationGroup(const QString &mkb)
{
    // Plain text comparison with both ends included: "I10" lies between "I00" and "I99.9" and
    // gives group 4. A code outside the four ranges, or an empty one, gives group 5.
    const auto within = [&](const char *low, const char *high) {
        return mkb >= QLatin1String(low) && mkb <= QLatin1String(high);
    };
    if (within("C00", "D48.9"))
        return QStringLiteral("1");
    if (within("E00", "E90.9"))
        return QStringLiteral("2");
    if (within("J00", "J99.9"))
        return QStringLiteral("3");
    if (within("I00", "I99.9"))
        return QStringLiteral("4");
    return QStringLiteral("5");
}

// The kind must match a listed name exactly; an unknown or empty one gives 0.
QString vpolisCode(const QString &kind)
{
    if (kind == QStringLiteral("Старый"))
        return QStringLiteral("1");
    if (kind == QStringLiteral("Временный"))
        return QStringLiteral("2");
    for (const char *k : {"Новый ОМС", "Электронн", "В сост УЭК", "Цифровой"})
        if (kind == QString::fromUtf8(k))
            return QStringLiteral("3");
    return QStringLiteral("0");
}

} // namespace

// One ZAP record being written: the card's values that several elements
// read, and the lines they go into. Each section writes its elements in the
// order of the fund's format.
class ExamRegistryRun::CaseWriting
{
public:
    // The card tables of their own: in-depth (PAT_KARTA_UDD) and
    // reproductive-health (PAT_KARTA_DRZ) cards.
    enum class Variant { Exam, Deep, Reproductive };

    // Takes the values of the run's current card row. The sections go on reading other columns
    // through run, so the row, the pass and the stage must not change until the record is
    // finished. Members are initialised in the order they are declared, so cardKind has to stay
    // declared before minors, which reads it.
    explicit CaseWriting(ExamRegistryRun &run, Variant variant = Variant::Exam)
        : run(run), s(run.State), out(run.Record), variant(variant),
          cardKind(run.Int(QStringLiteral("DD_TYPE"))),
          minors(run.RecordPass == 2 || cardKind == 5),
          begin(run.Date(QStringLiteral("DAT_B_DD"))),
          end(run.Date(QStringLiteral("DAT_E_DD"))),
          birthday(run.Date(QStringLiteral("BIRTHDAY"))),
          ter(run.Date(variant == Variant::Deep ? QStringLiteral("TERAP") : QStringLiteral("TER"))),
          gender(run.Text(QStringLiteral("GENDER"))),
          lastName(run.Text(QStringLiteral("LAST_NAME"))),
          firstName(run.Text(QStringLiteral("FIRST_NAME"))),
          middleName(run.Text(QStringLiteral("MIDDLE_NAME"))),
          idp(run.Int(QStringLiteral("IDP"))),
          idv(run.Value(QStringLiteral("IDV")))
    {
    }

    // The sections must run in the order declared here. Elements opened in one are closed in
    // another: PACIENT runs from policy to socialClasses, PERS from person to residence, SL_COM
    // from caseHead to oncologyAndPurpose, and SLUCH and ZAP end in examination. Values pass
    // forward too: kin from person, the doctor from caseHead, the diagnoses and the place of the
    // amounts from dispensaryObservation.
    void recordStart();
    void policy();
    void person();
    void identityDocument();
    void residence();
    void socialClasses();
    void caseHead();
    void dispensaryObservation();
    void diagnoses();
    void servicesAndAmounts();
    void oncologyAndPurpose();
    void examination();

private:
    // True for the cards kept in tables of their own, which follow the adult card's rules at
    // several points.
    bool ownTable() const { return variant != Variant::Exam; }
    void ownServiceList();
    void add(std::string_view name, const QString &value) { out.element(name, value); }
    static QString number(int v) { return QString::number(v); }
    // A patient without a row gives a null, so callers treat a missing row and an empty column
    // alike.
    QVariant kinValue(const char *column) const
    {
        return kin.rows.isEmpty() ? QVariant() : kin.value(0, QString::fromLatin1(column));
    }
    QString kinText(const char *column) const
    {
        const QVariant v = kinValue(column);
        return v.isNull() ? QString() : v.toString();
    }

    ExamRegistryRun &run;
    PeriodRunState &s;
    // The run's own record buffer. Run methods such as writeOncology write into the same buffer,
    // so their lines fall between those of the sections.
    examtext::RecordBytes &out;
    const Variant variant;
    const int cardKind;
    const bool minors;
    const QDate begin, end, birthday, ter;
    const QString gender, lastName, firstName, middleName;
    const int idp;
    // May be null; the diagnosis look-ups then query the database and do not consult the preloaded
    // rows.
    const QVariant idv;

    platform::db::QueryResult kin;
    // Set in caseHead and read again in examination; null when the code is not found, so test it
    // before use.
    const Doctor *doctor = nullptr;
    QString mkb1, mkb2, mkb3;
    // Byte offset of the four amount lines. An offset, unlike a pointer, stays valid while the
    // buffer grows.
    qsizetype amountAt = 0;
};

// Record start; the number is used even when the record is dropped.
void ExamRegistryRun::CaseWriting::recordStart()
{
    out.line("<ZAP>");
    ++s.RecordNumber;
    // The SetField calls of the later sections fill this printed row, so it has to be appended
    // first.
    s.PrintRows.AppendRow();
    s.PrintRows.SetField(QStringLiteral("N_ZAP"), number(s.RecordNumber));
    out.number("CODE_STR", s.RecordNumber);
    add("PR_NOV", QStringLiteral("0"));
}

// The policy (DPFS); one of another territory names its fund and insurer.
void ExamRegistryRun::CaseWriting::policy()
{
    out.line("<PACIENT>");
    out.line("<DPFS>");
    QString series = run.Text(QStringLiteral("POLSER"));
    // Six zeros stand for "no series".
    if (series == QStringLiteral("000000"))
        series.clear();
    const QString policyNumber = run.Text(QStringLiteral("POLNUM"));
    add("SPOLIS", series);
    add("NPOLIS", policyNumber);
    s.PrintRows.SetField(QStringLiteral("NPOLIS"), policyNumber);
    QString enp = run.Text(QStringLiteral("ENP"));
    // A policy number of 16 characters doubles as the missing ENP; only the length is tested.
    if (enp.isEmpty() && policyNumber.size() == 16)
        enp = policyNumber;
    add("ENP", enp);
    const int insurer = run.Int(QStringLiteral("SMO"));
    // Insurer codes from 100 up belong to other territories and open the MTR block; 99 does not.
    if (insurer >= 100) {
        out.line("<MTR>");
        add("VPOLIS", vpolisCode(run.Text(QStringLiteral("VPOLIS"))));
        // The answer is kept for the run, an empty one for an unknown insurer included, so one
        // code is asked for only once.
        if (!run.m_insurerOkato.contains(insurer)) {
            const auto r = run.FirstRow(kInsurerOkato, Params{{QStringLiteral("PKOD"), insurer}});
            run.m_insurerOkato.insert(insurer,
                                      r.rows.isEmpty() ? QString() : r.value(0, QStringLiteral("OKATO")).toString());
        }
        add("TF_OKATO", run.m_insurerOkato.value(insurer));
        out.number("SMO", insurer);
        // The card's own policy date comes first, then the patient's, which counts only from 1
        // January 1921 on. With neither, the DATE_N line is left out.
        QDate from = run.Date(QStringLiteral("DATE_POL"));
        if (!from.isValid()) {
            const QDate patientFrom = run.Date(QStringLiteral("POLICE_DATE_BEGIN"));
            if (patientFrom.isValid() && patientFrom > QDate(1920, 12, 31))
                from = patientFrom;
        }
        if (from.isValid())
            out.date("DATE_N", from);
        out.line("</MTR>");
    }
    out.line("</DPFS>");
}

// The person (PERS): a newborn's code, the names and what is missing of
// them, the birthplace or the representative.
void ExamRegistryRun::CaseWriting::person()
{
    out.line("<PERS>");
    out.number("ID_PAC", idp);
    // Must be read before the first kinValue or kinText call, since both look into this result.
    kin = run.constParams(idp);
    // The 28th day still counts: for a birth on 1 March, an examination begun on 29 March is a
    // newborn's and one begun on 30 March is not.
    const bool newborn = birthday.isValid() && begin.isValid() && birthday.daysTo(begin) <= 28;
    if (newborn) {
        // A birth order that is missing, zero or negative is written as 1.
        const int order = kinValue("DLIT").isNull() ? 0 : kinValue("DLIT").toInt();
        // Sex digit, birth date and birth order in one text: a girl born on 5 March 2024 without a
        // stored order gets 2, 050324 and 1, that is 20503241.
        add("NOVOR", (gender == QStringLiteral("Женский") ? QStringLiteral("2") : QStringLiteral("1"))
                         + birthday.toString(QStringLiteral("ddMMyy")) + number(order > 0 ? order : 1));
        add("WEIGHT", text::amount(text::number(kinValue("WEIGHT"))));
    } else {
        add("NOVOR", QStringLiteral("0"));
    }
    add("FAM", lastName);
    add("IM", firstName);
    add("OT", middleName);
    add("W", gender == QStringLiteral("Мужской")   ? QStringLiteral("1")
             : gender == QStringLiteral("Женский") ? QStringLiteral("2")
                                                   : gender);
    out.date("DR", birthday);
    // One DOST line for each name part that reads "НЕТ", the patient's parts first and then the
    // representative's. Both use the same codes: 1 for the middle name, 2 for the last, 3 for the
    // first. A part that is merely empty adds nothing.
    for (const auto &[part, code] : {std::pair{middleName, "1"}, std::pair{lastName, "2"},
                                     std::pair{firstName, "3"}, std::pair{kinText("KIN_MIDDLE_NAME"), "1"},
                                     std::pair{kinText("KIN_LAST_NAME"), "2"},
                                     std::pair{kinText("KIN_FIRST_NAME"), "3"}})
        if (isNone(part))
            add("DOST", QString::fromLatin1(code));
    QString birthplace;
    // A last name of "НЕТ" switches to the representative: their names, sex, birth date and
    // birthplace are written, and the printed birthplace is theirs as well.
    if (!isNone(lastName)) {
        birthplace = run.Text(QStringLiteral("MR"));
        add("MR", birthplace);
    } else {
        add("FAM_P", kinText("KIN_LAST_NAME"));
        add("IM_P", kinText("KIN_FIRST_NAME"));
        add("OT_P", kinText("KIN_MIDDLE_NAME"));
        add("W_P", kinText("KIN_POLP") == QStringLiteral("M") ? QStringLiteral("1") : QStringLiteral("2"));
        out.date("DR_P", kinValue("KIN_BIRTHDAY").toDate());
        birthplace = kinText("KIN_MR");
        add("MR", birthplace);
    }
    s.PrintRows.SetField(QStringLiteral("MR"), birthplace);
}

// The identity document and SNILS.
void ExamRegistryRun::CaseWriting::identityDocument()
{
    const QString docName = run.Text(QStringLiteral("DOCUMENT_NAME"));
    const QString docSeries = run.Text(QStringLiteral("DOCUMENT_SERIA_NAME"));
    QString docNumber = run.Text(QStringLiteral("DOCUMENT_NUMBER"));
    // Without a number the whole document is left out, the printed one included; the SNILS below
    // is written either way.
    if (!docNumber.isEmpty()) {
        s.PrintRows.SetField(QStringLiteral("DOCUM"), docName + QLatin1Char(' ') + docSeries + QLatin1Char(' ')
                                                          + docNumber);
        out.number("DOCTYPE", PeriodRunState::DocumentTypeCode(docName));
        add("DOCSER", docSeries);
        // Passport numbers are padded to six characters, 1234 to 001234. The printed row was
        // filled above and keeps the stored form.
        if (docName == QStringLiteral("паспорт РФ") || docName == QStringLiteral("паспорт"))
            docNumber = docNumber.rightJustified(6, QLatin1Char('0'));
        add("DOCNUM", docNumber);
        if (run.Filled(QStringLiteral("DATE_DOK")))
            out.date("DOCDATE", run.Date(QStringLiteral("DATE_DOK")));
        if (const QString issuer = run.Text(QStringLiteral("VORGAN")); !issuer.isEmpty())
            add("DOCORG", issuer);
    }
    const QString snilsStored = run.Text(QStringLiteral("SNILS_KOD")).trimmed();
    QString snils;
    // A stored text that begins with a hyphen gives an empty SNILS.
    if (!snilsStored.startsWith(QLatin1Char('-'))) {
        // "123-456-789 01" without its separators, in one text.
        const QStringView v(snilsStored);
        snils.reserve(11);
        // The offsets skip positions 3, 7 and 11, where the separators stand, so the text must
        // hold them. A view's mid stops at the end of the text: a shorter value gives fewer digits
        // and does not fail.
        snils.append(v.mid(0, 3)).append(v.mid(4, 3)).append(v.mid(8, 3)).append(v.mid(12, 2));
    }
    add("SNILS", snils);
    s.PrintRows.SetField(QStringLiteral("SNILS"), snils);
}

// The residence's OKATO of a person insured in another territory.
void ExamRegistryRun::CaseWriting::residence()
{
    // This test reads COMPANY_KOD, while the policy's MTR block depends on SMO, so one can appear
    // without the other.
    if (run.Int(QStringLiteral("COMPANY_KOD")) >= 100) {
        const qint64 region = run.Value(QStringLiteral("REGION_KOD")).toLongLong();
        QString okato;
        // Region 68 and codes from 1169000000 up share one fixed OKATO and need no look-up. What
        // remains below that limit fits the int key of the cache.
        if (region >= 1169000000LL || region == 68) {
            okato = QStringLiteral("69000000000");
        } else {
            if (!run.m_regionOkato.contains(int(region))) {
                const auto r = run.FirstRow(kRegionOkato, Params{{QStringLiteral("PKOD"), region}});
                // Six zeros complete a stored code: 45000 becomes 45000000000. They are added only
                // to a value that exists, so an unknown region stays empty and does not turn into
                // 000000.
                run.m_regionOkato.insert(int(region), r.rows.isEmpty() || r.value(0, QStringLiteral("OKATO")).isNull()
                                                          ? QString()
                                                          : r.value(0, QStringLiteral("OKATO")).toString()
                                                                + QStringLiteral("000000"));
            }
            okato = run.m_regionOkato.value(int(region));
        }
        add("OKATOG", okato);
    }
    out.line("</PERS>");
}

// The social status, privilege and disability (CLS_PAC); the printed
// person.
void ExamRegistryRun::CaseWriting::socialClasses()
{
    out.line("<PACIENT_TO>");
    out.line("<CLS_PAC>");
    QString social;
    // The operator is told and the record goes on with an empty status.
    if (!run.Filled(QStringLiteral("SOCIAL_STATUS_KOD"))) {
        s.Tell(platform::ui::informationBox(QStringLiteral("У пациента ") + lastName + QLatin1Char(' ') + firstName
                                  + QLatin1Char(' ') + middleName + QStringLiteral(" не задан соц.статус!")));
    } else {
        const int status = run.Int(QStringLiteral("SOCIAL_STATUS_KOD"));
        // Codes above 103 are written as 1; 103 itself goes out as it is.
        social = status > 103 ? QStringLiteral("1") : number(status);
    }
    add("SPR_SOC", social);
    const int privilege = run.Int(QStringLiteral("IDPF"));
    add("SPR_LGT", privilege > 116 ? QStringLiteral("29") : number(privilege));
    const int invalid = run.Int(QStringLiteral("INVALID_KOD"));
    // Codes 1 to 3 and 4 to 6 both stand for groups 1 to 3: code 5 gives (5 - 1) % 3 + 1 = 2.
    // Outside 1 to 6 the group is 0. The line after it sets its flag for codes 1 to 3 only.
    add("SPR_INVLD", invalid >= 1 && invalid <= 6 ? number((invalid - 1) % 3 + 1) : QStringLiteral("0"));
    add("PR_INV_PERV", invalid >= 1 && invalid <= 3 ? QStringLiteral("1") : QStringLiteral("0"));
    out.line("</CLS_PAC>");
    out.line("</PACIENT_TO>");
    out.line("</PACIENT>");

    s.PrintRows.SetField(QStringLiteral("FIO"), lastName + QLatin1Char(' ') + firstName + QLatin1Char(' ') + middleName);
    // The printed row shows the first letter of the stored word, not the digit of the file.
    s.PrintRows.SetField(QStringLiteral("W"), gender.left(1));
    s.PrintRows.SetField(QStringLiteral("DR"), text::dottedDate(birthday));
    s.PrintRows.SetField(QStringLiteral("AdrReg"), run.Text(QStringLiteral("FULL_ADDRESS")));
    s.PrintRows.SetField(QStringLiteral("FaktAdr"), run.Text(QStringLiteral("FAKT_ADRES")));
    s.PrintRows.SetField(QStringLiteral("REZ_DISP"), run.Text(QStringLiteral("REZ_DISP")));
}

// The case (SLUCH, SL_COM): its dates, result and doctor.
void ExamRegistryRun::CaseWriting::caseHead()
{
    out.line("<SLUCH>");
    add("ID_SL", s.NewGuidText());
    out.line("<SL_COM>");
    const int cardStage = run.Int(QStringLiteral("DD_STAGE"));
    QDate date1 = begin, date2 = end;
    // An adult card that covers both stages is split at the therapist's date. For 1 to 20 March
    // with that date on 10 March, stage 1 runs from 1 to 10 and stage 2 from 10 to 20, sharing the
    // day. Without the date both records keep the whole period.
    if (!ownTable() && cardKind == 3 && cardStage == 3) {
        if (run.Stage == 1)
            date2 = ter.isValid() ? ter : end;
        else
            date1 = ter.isValid() ? ter : begin;
    }
    out.date("DATE_1", date1);
    out.date("DATE_2", date2);
    // Both end days count: a one-day case lasts 1, and 1 to 10 March lasts 10. If a date is
    // missing the value is empty.
    add("DLIT", date1.isValid() && date2.isValid() ? number(int(date1.daysTo(date2)) + 1) : QString());
    add("NHISTORY", run.Text(QStringLiteral("ID")));
    add("USL_OK", QStringLiteral("3"));
    add("VID_MP", QStringLiteral("1"));
    const int g = run.Int(QStringLiteral("GR_ZDR"));
    const QString periodR = run.Text(QStringLiteral("PERIOD_R"));
    int result = 0;
    // The in-depth and reproductive-health cards follow the adult card's
    // rule.
    switch (ownTable() ? 3 : cardKind) {
    // The result code is the health group plus an offset that depends on the card kind: group 2 of
    // kind 1 gives 353. A kind outside 1 to 5 keeps the result 0.
    case 1: result = g + 351; break;
    case 2: result = g + 320; break;
    case 3:
        // Groups 31 and 32 have codes of their own, because adding the offset would overshoot:
        // here group 1 gives 360 but 31 gives 365. In the other branch the same groups give 317
        // and 363. A card of both stages takes the first set only in its first-stage record, and
        // only when its two period fields are equal.
        if (cardStage == 2
            || (cardStage == 3 && run.Stage == 1 && periodR == run.Text(QStringLiteral("RPERIOD"))))
            result = g == 31 ? 365 : g == 32 ? 366 : g + 359;
        else
            result = g == 31 ? 363 : g == 32 ? 364 : g + 316;
        break;
    case 4: result = g == 31 ? 385 : g == 32 ? 386 : g + 342; break;
    case 5: result = g + 331; break;
    default: break;
    }
    out.number("RSLT", result);
    add("FOR_POM", QStringLiteral("3"));
    // In pass 2 the case is signed by the paediatrician, otherwise by the card's doctor.
    const QVariant doctorCode =
        run.Value(run.RecordPass == 2 ? QStringLiteral("PEDIATRK") : QStringLiteral("DOCTOR"));
    doctor = run.FindDoctor(doctorCode);
    if (doctor && !doctor->okato.isEmpty())
        add("OKATO_MP", doctor->okato);
    // The code is written even when no doctor is found for it; only the SNILS is then empty.
    add("KODVR", doctorCode.isNull() ? QString() : doctorCode.toString());
    add("VR_SNILS", doctor ? doctor->snils : QString());
    add("PR_REAB", QStringLiteral("0"));
    add("REAB1ET", QStringLiteral("0"));
}

// Dispensary observation and the record's first diagnosis; the amounts'
// lines, filled once the services are priced.
void ExamRegistryRun::CaseWriting::dispensaryObservation()
{
    mkb1 = run.Text(QStringLiteral("MKB1"));
    mkb2 = run.Text(QStringLiteral("MKB2"));
    // The tables of their own have no third diagnosis.
    mkb3 = ownTable() ? QString() : run.Text(QStringLiteral("MKB3"));
    if (variant == Variant::Reproductive) {
        add("AMB_GR_DN", QStringLiteral("0"));
    } else if (!minors) {
        QString prDn = QStringLiteral("0");
        if (!mkb1.isEmpty()) {
            // PR_DN stays 0 unless the card marks observation and an observation of this diagnosis
            // is on file. One begun before the examination gives 1; one begun on its first day or
            // later gives 2. With the examination on 1 March, an observation since 1 February
            // gives 1 and one since 1 March gives 2.
            if (run.Int(QStringLiteral("DU1")) == 1) {
                const auto r = run.FirstRow(kDispensary,
                                            Params{{QStringLiteral("P_IDP"), idp}, {QStringLiteral("P_MKB"), mkb1}});
                if (!r.rows.isEmpty()) {
                    const QDate since = r.value(0, QStringLiteral("DATE_BEGIN")).toDate();
                    prDn = begin > since ? QStringLiteral("1") : QStringLiteral("2");
                }
            }
            // Left out when there is no first diagnosis, whereas PR_DN_2 is written in either
            // case.
            add("PR_DN", prDn);
        }
        // The second diagnosis is judged by the card's mark alone, without a look-up, so it is
        // either 2 or 0.
        const bool secondObserved = !mkb2.isEmpty() && run.Int(QStringLiteral("DU2")) == 1;
        add("PR_DN_2", secondObserved ? QStringLiteral("2") : QStringLiteral("0"));
        if (!mkb1.isEmpty() && prDn == QStringLiteral("2"))
            out.date("DATE_DN", ter);
        if (secondObserved)
            out.date("DATE_DN_2", ter);
        add("AMB_GR_DN", !mkb1.isEmpty() && prDn == QStringLiteral("2") ? observationGroup(mkb1) : QStringLiteral("0"));
    } else {
        // A minor's diagnosis comes from the visit and replaces the card's MKB1. When the visit
        // has none, Z00 is used with observation type 0, which gives PR_DN 1.
        const auto r = run.firstDiagnosis(idv);
        const bool found = !r.rows.isEmpty();
        mkb1 = found ? r.value(0, QStringLiteral("MKB_KOD")).toString() : QStringLiteral("Z00");
        const int dispType = found ? r.value(0, QStringLiteral("DISP_TYPE")).toInt() : 0;
        add("PR_DN", dispType == 0 ? QStringLiteral("1") : dispType == 1 ? QStringLiteral("2") : QStringLiteral("0"));
        add("PR_DN_2", QStringLiteral("0"));
        if (dispType == 1)
            out.date("DATE_DN", run.Date(QStringLiteral("PEDIATR")));
        add("AMB_GR_DN", dispType == 1 ? observationGroup(mkb1) : QStringLiteral("0"));
        // Only the exact code Z00.0 is refined by age. The age is the difference of the calendar
        // years, not of full years: born in 2020 and examined in 2024 counts as 4 and gives Z00.2.
        // Up to 3 gives Z00.1, above 12 gives Z00.3.
        if (mkb1 == QStringLiteral("Z00.0")) {
            const int years = begin.year() - birthday.year();
            mkb1 = years < 4 ? QStringLiteral("Z00.1") : years <= 12 ? QStringLiteral("Z00.2") : QStringLiteral("Z00.3");
        }
    }
    add("IDSP", QStringLiteral("30"));
    add("PR_DS_ONK", QStringLiteral("0"));

    out.line("<SLUCH_STM>");
    // Must be taken right before the zero lines. Until servicesAndAmounts replaces them, text may
    // only be appended to the buffer; an insertion further up would shift the place.
    amountAt = out.size();
    out.line(kZeroAmounts);
    out.line("<SUMMAM>0</SUMMAM>");
    out.line("<SUMMAD>0</SUMMAD>");
    out.line("</SLUCH_STM>");
}

// The diagnoses (CLS_MKB): the first, and an adult's other two.
void ExamRegistryRun::CaseWriting::diagnoses()
{
    s.PrintRows.SetField(QStringLiteral("MKB"), mkb1);
    out.line("<CLS_MKB>");
    add("MKB", mkb1);
    add("MKB_TYPE", QStringLiteral("1"));
    {
        const auto r = run.diagnosisOfCode(idv, mkb1);
        const bool found = !r.rows.isEmpty();
        const QVariant revealed = found ? r.value(0, QStringLiteral("IS_REVEAL_PMO")) : QVariant();
        // A diagnosis that is not found, or whose mark is null, counts as not revealed.
        add("MKB_PR", !revealed.isNull() && revealed.toInt() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        const int caseKind = found ? r.value(0, QStringLiteral("CASE_KOD")).toInt() : 0;
        // Z codes keep 3. For other codes case kind 3 gives 2, kind 0 gives 1 and the rest give 3;
        // a diagnosis without a row counts as kind 0.
        QString first = QStringLiteral("3");
        if (!mkb1.startsWith(QLatin1Char('Z')))
            first = caseKind == 3 ? QStringLiteral("2") : caseKind == 0 ? QStringLiteral("1") : QStringLiteral("3");
        add("C_ZAB", first);
    }
    out.line("</CLS_MKB>");
    // A minor's mkb2 and mkb3 may be filled from the card but are not written.
    if (!minors)
        for (const QString &other : {mkb2, mkb3})
            if (!other.isEmpty()) {
                out.line("<CLS_MKB>");
                add("MKB", other);
                add("MKB_TYPE", QStringLiteral("2"));
                add("MKB_PR", QStringLiteral("0"));
                out.line("</CLS_MKB>");
            }
}

// Services, then the amounts into their remembered lines and the totals.
void ExamRegistryRun::CaseWriting::servicesAndAmounts()
{
    // Must be zeroed before the services are written: the amounts below read the sum of this
    // record, not of the one before.
    run.ServicesSum = 0;
    if (ownTable())
        ownServiceList();
    else
        run.writeServiceList();
    // f goes into both SUMMAF and SUMMAV, e holds the tariff's share and u the services' share.
    // The branches are tried in order, so the special cases must stay above the general pass 0
    // branch.
    double amount = 0;
    QString f, e, u, tariffText;
    bool tariffShown = true;
    // An in-depth card is paid by its services alone, and the printed tariff is left unset.
    if (variant == Variant::Deep) {
        amount = run.ServicesSum;
        f = text::amount(amount);
        e = QStringLiteral("0");
        u = f;
        tariffShown = false;
    } else if (variant == Variant::Reproductive) {
        run.CaseTariff = run.ExamTariff(cardKind);
        amount = run.CaseTariff + run.ServicesSum;
        f = text::positiveAmount(amount);
        e = text::positiveAmount(run.CaseTariff);
        u = text::positiveAmount(run.ServicesSum);
        tariffText = e;
    } else if (run.RecordPass == 0 && cardKind == 3 && run.Int(QStringLiteral("PROCENT1")) >= 85
        && run.Int(QStringLiteral("SHKOLA")) >= 16) {
        // An adult card with PROCENT1 of at least 85 and SHKOLA of at least 16 is paid by its
        // services in place of the tariff.
        amount = run.ServicesSum;
        f = text::amount(amount);
        e = QStringLiteral("0");
        u = f;
        tariffShown = false;
    } else if (run.RecordPass == 0) {
        // The ordinary first pass is paid by the tariff alone; the services are listed but add
        // nothing to the amount.
        run.CaseTariff = run.ExamTariff(cardKind);
        amount = run.CaseTariff;
        f = text::positiveAmount(amount);
        e = f;
        u = QStringLiteral("0");
        tariffText = f;
    } else if (run.RecordPass == 1) {
        // In the second pass the services' sum is the amount and is also printed as the tariff.
        amount = run.ServicesSum;
        f = text::amount(amount);
        e = QStringLiteral("0");
        u = f;
        tariffText = f;
    } else {
        // Pass 2 takes the tariff of kind 5 whatever the card's own kind is, and adds the services
        // to it.
        run.CaseTariff = run.ExamTariff(5);
        amount = run.CaseTariff + run.ServicesSum;
        f = text::positiveAmount(amount);
        e = text::positiveAmount(run.CaseTariff);
        u = text::positiveAmount(run.ServicesSum);
        tariffText = e;
    }
    // The four amounts in place of their zeros.
    examtext::RecordBytes amounts;
    amounts.element("SUMMAF", f);
    amounts.element("SUMMAV", f);
    amounts.element("SUMMAE", e);
    amounts.element("SUMMAU", u);
    // The constant lacks its last line end, which out.line added, hence the 2 extra bytes. Each
    // new element brings its own line end, so the lines after the block stay in place whatever the
    // length of the amounts.
    out.bytes().replace(amountAt, qsizetype(kZeroAmounts.size()) + 2, amounts.bytes());
    // The printed amount takes the locale's decimal sign; the file keeps the point.
    if (tariffShown)
        s.PrintRows.SetField(QStringLiteral("TARIF"), QString(tariffText).replace(QLatin1Char('.'),
                                                                                   QLocale().decimalPoint()));
    run.CaseAmount = amount;
    // Where tariff and services are added up, a services sum below zero does not lower the
    // registry total: a tariff of 1500 with a sum of -1 adds 1500.
    if (run.RecordPass == 2 || variant == Variant::Reproductive)
        s.RegistryTotal += run.CaseTariff + (run.ServicesSum > 0 ? run.ServicesSum : 0);
    else
        s.RegistryTotal += amount;
}

// An adult's suspected cancer (CLS_ONK), and the purpose closing SL_COM.
void ExamRegistryRun::CaseWriting::oncologyAndPurpose()
{
    // Takes the C codes, D00 to D09 and D45 to D47. The first three characters are compared, so
    // D47.9 is included and D48 is not. The call must stay before SL_COM is closed, because the
    // block belongs inside it.
    if (((cardKind >= 1 && cardKind <= 4) || ownTable())
        && (mkb1.startsWith(QLatin1Char('C')) || mkb1.startsWith(QStringLiteral("D0"))
            || (mkb1.left(3) >= QStringLiteral("D45") && mkb1.left(3) < QStringLiteral("D48"))))
        run.writeOncology();
    add("P_CEL", QStringLiteral("2.2"));
    out.line("</SL_COM>");
}

// The examination itself (SL_DD), closing the record.
void ExamRegistryRun::CaseWriting::examination()
{
    const int stage = run.Stage;
    out.line("<SL_DD>");
    // This branch writes its own closing elements and returns, so a change to the end of the
    // record has to be made in both places.
    if (ownTable()) {
        out.number("DD_TYPE", cardKind);
        out.number("DD_STAGE", stage);
        add("DD_OTDEL", QStringLiteral("99"));
        add("DD_PR_NEP", QStringLiteral("0"));
        const int advice = run.Int(QStringLiteral("REZ_DISP"));
        // Advice 3, 7 and 8 are all written as 1; other values go out as stored.
        add("DD_REK_DISP",
            advice == 7 || advice == 3 || advice == 8 ? QStringLiteral("1") : run.Text(QStringLiteral("REZ_DISP")));
        add("DD_GR_FIZ", QStringLiteral("0"));
        add("DD_PR_MBR", run.Int(QStringLiteral("MBR")) == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        add("DD_PR_PERV", QStringLiteral("0"));
        add("IDDOKT", doctor ? doctor->snils : QString());
        if (variant == Variant::Deep && run.Filled(QStringLiteral("ZAP1")))
            out.date("UD_ZAYAV", run.Date(QStringLiteral("ZAP1")));
        add("RSLT_D", run.Text(QStringLiteral("GR_ZDR")));
        out.line("</SL_DD>");
        out.line("</SLUCH>");
        out.line("</ZAP>");
        return;
    }
    out.number("DD_TYPE", cardKind);
    // Kind 4 has no stages and is written with 0.
    add("DD_STAGE", cardKind == 4 ? QStringLiteral("0") : number(stage));
    add("DD_OTDEL", (cardKind == 3 || cardKind == 4) && run.Int(QStringLiteral("OTDEL")) == 98 ? QStringLiteral("98")
                                                                                              : QStringLiteral("99"));
    const int notDone = run.Int(QStringLiteral("PRICH_NEP"));
    // The reason for an examination not done is given only for kind 4 and for the first stage of
    // kind 3; elsewhere it is 0 even if the card holds one.
    add("DD_PR_NEP", notDone != 0 && (cardKind == 4 || (cardKind == 3 && stage == 1)) ? number(notDone)
                                                                                       : QStringLiteral("0"));
    const int advice = run.Int(QStringLiteral("REZ_DISP"));
    add("DD_REK_DISP",
        advice == 7 || advice == 3 || advice == 8 ? QStringLiteral("1") : run.Text(QStringLiteral("REZ_DISP")));
    // The column read here depends on the kind: SUM_SSR for kinds 1 and 2, GR_FIZ for kind 5. An
    // empty value and the remaining kinds give 0.
    QString physical = QStringLiteral("0");
    if (cardKind == 1 || cardKind == 2)
        physical = run.Text(QStringLiteral("SUM_SSR"));
    else if (cardKind == 5)
        physical = run.Text(QStringLiteral("GR_FIZ"));
    add("DD_GR_FIZ", physical.isEmpty() ? QStringLiteral("0") : physical);
    // For kinds 3 and 4 the age group is written only if the examination began before 6 May 2019.
    if ((cardKind == 3 || cardKind == 4) && begin.isValid() && begin < QDate(2019, 5, 6)) {
        QString group;
        // Kind 4 gets an empty group, and so does a second stage of kind 3 whose therapist's date
        // is after 5 May 2019: begun on 1 April and seen by the therapist on 10 May, it carries no
        // number.
        if (cardKind == 3 && !(stage == 2 && ter.isValid() && ter > QDate(2019, 5, 5)))
            group = number(run.AgeGroupCode(birthday, begin));
        add("DD_GR_OBSL", group);
    } else if (cardKind == 5) {
        const int group = run.AgeGroupCode(birthday, begin);
        // Group 16 is written as 15 for minors.
        out.number("DD_GR_OBSL", group == 16 ? 15 : group);
    }
    if (cardKind == 5)
        add("PR_OBR_UCH", run.Int(QStringLiteral("OBR")) == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    add("DD_PR_MBR", run.Int(QStringLiteral("MBR")) == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    add("DD_PR_PERV", (cardKind == 3 || cardKind == 4) && run.Int(QStringLiteral("PRIVIT")) == 1 ? QStringLiteral("1")
                                                                                              : QStringLiteral("0"));
    add("IDDOKT", doctor ? doctor->snils : QString());
    add("RSLT_D", run.Text(QStringLiteral("GR_ZDR")));
    out.line("</SL_DD>");
    out.line("</SLUCH>");
    out.line("</ZAP>");
}

namespace {

// One service of a card table of its own: its date column, the doctor
// column (empty: the card's DOCTOR) and the institution column (empty: the
// own organisation).
struct OwnService
{
    // The first three are column names of the card. An unused one must be an empty text and not a
    // null pointer, because its first character is read to test it.
    const char *date, *doctor, *institution, *code, *prvs, *v021;
};

// First-stage services of the in-depth card, written in this order. With a date in KAK, for
// example, the doctor is read from KAKK and the institution from KAKL.
const OwnService kDeepPrimary[] = {
    {"TERAP", "", "", "B04.047.004", "27", "76"},
    {"SATURA", "", "", "A12.09.005", "27", "76"},
    {"TEST6M", "", "", "A23.30.023", "27", "76"},
    {"SPIRO", "", "SPIROL", "A12.09.001", "24", "60"},
    {"KAK", "KAKK", "KAKL", "B03.016.003", "13", "26"},
    {"BAK", "BAKK", "BAKL", "B03.016.004", "13", "26"},
    {"DIMER", "DIMERK", "DIMERL", "A09.05.051.001", "13", "26"},
    {"RENTGEN", "RENTGENK", "RENTGENL", "A06.09.007.001", "129", "81"},
};
const OwnService kDeepSecond[] = {
    {"KT", "KTK", "KTL", "A06.09.005", "129", "81"},
    {"EHOKARD", "EHOKARDK", "EHOKARDL", "A04.10.002", "203", "81"},
    {"DUPLEX", "DUPLEXK", "DUPLEXL", "A04.12.006.002", "129", "81"},
};
const OwnService kReproductivePrimary[] = {
    {"GIN", "", "", "B01.001.001", "8", "2"},
    {"MIC_MAZ", "MIC_MAZK", "MIC_MAZL", "A12.20.001", "27", "76"},
    {"CIT_MAZ", "CIT_MAZK", "CIT_MAZL", "A08.20.013.003", "27", "76"},
    {"INF_MAZ", "INF_MAZK", "INF_MAZL", "A26.20.020.001", "24", "60"},
    {"UROL", "", "", "B01.053.001", "145", "84"},
};
// The second stage repeats some codes of the first: GIN2 and GIN share B01.001.001 and differ only
// in the date column.
const OwnService kReproductiveSecond[] = {
    {"INF_MAZ2", "INF_MAZ2K", "INF_MAZ2L", "A26.20.020.001", "24", "60"},
    {"UZITAZ", "UZITAZK", "UZITAZL", "A04.30.010", "129", "81"},
    {"UZIMOL", "UZIMOLK", "UZIMOLL", "A04.20.002", "129", "81"},
    {"GIN2", "", "", "B01.001.001", "8", "2"},
    {"SPERM", "SPERMK", "SPERML", "A09.21.001", "129", "81"},
    {"MIKINF", "MIKINFK", "MIKINFL", "A26.21.007.001", "24", "60"},
    {"UZIPRED", "UZIPREDK", "UZIPREDL", "A04.21.001.001", "129", "81"},
    {"UROL2", "", "", "B01.053.001", "145", "84"},
};

} // namespace

void ExamRegistryRun::CaseWriting::ownServiceList()
{
    // Pass 1 takes the second-stage table; any other pass takes the first-stage one.
    const bool second = run.RecordPass == 1;
    const OwnService *rows = nullptr;
    size_t count = 0;
    if (variant == Variant::Deep) {
        rows = second ? kDeepSecond : kDeepPrimary;
        count = second ? std::size(kDeepSecond) : std::size(kDeepPrimary);
    } else {
        rows = second ? kReproductiveSecond : kReproductivePrimary;
        count = second ? std::size(kReproductiveSecond) : std::size(kReproductivePrimary);
    }
    for (size_t i = 0; i < count; ++i) {
        const OwnService &row = rows[i];
        const QDate date = run.Date(QString::fromLatin1(row.date));
        // No date means the service was not done, and it gets no entry.
        if (!date.isValid())
            continue;
        QString institution = s.OwnMoCode;
        // A filled institution column overrides the own organisation; one of blanks only does not.
        if (*row.institution) {
            const QString stored = run.Text(QString::fromLatin1(row.institution)).trimmed();
            if (!stored.isEmpty())
                institution = stored;
        }
        const QVariant doctorCode =
            run.Value(*row.doctor ? QString::fromLatin1(row.doctor) : QStringLiteral("DOCTOR"));
        run.WriteCaseServices(institution, QString::fromLatin1(row.code), date, QString::fromLatin1(row.prvs),
                              QString::fromLatin1(row.v021), doctorCode);
    }
}

void ExamRegistryRun::WriteDeepExamCase()
{
    writeOwnTableCase(true);
}

void ExamRegistryRun::WriteReproductiveExamCase()
{
    writeOwnTableCase(false);
}

// Writes one record for the current card row. The variant makes the difference between the two
// kinds of card; the sequence of sections is the same as in WriteExamCase, and the two lists must
// be kept in step.
void ExamRegistryRun::writeOwnTableCase(bool deep)
{
    CaseWriting c(*this, deep ? CaseWriting::Variant::Deep : CaseWriting::Variant::Reproductive);
    c.recordStart();
    c.policy();
    c.person();
    c.identityDocument();
    c.residence();
    c.socialClasses();
    c.caseHead();
    c.dispensaryObservation();
    c.diagnoses();
    c.servicesAndAmounts();
    c.oncologyAndPurpose();
    c.examination();
}

// The card row, the pass and the stage must be set before the call, since the sections choose
// their columns and amounts by them.
void ExamRegistryRun::WriteExamCase()
{
    CaseWriting c(*this);
    c.recordStart();
    c.policy();
    c.person();
    c.identityDocument();
    c.residence();
    c.socialClasses();
    c.caseHead();
    c.dispensaryObservation();
    c.diagnoses();
    c.servicesAndAmounts();
    c.oncologyAndPurpose();
    c.examination();
}

// Reads the patients' constants, the visits' diagnoses and the second-stage columns for all
// selected cards at once, so that constParams, firstDiagnosis and diagnosisOfCode can answer
// without a query per record. The card rows must already be loaded.
void ExamRegistryRun::PreloadLookups()
{
    QList<int> patients, visits;
    QSet<int> seenPatients, seenVisits;
    // Int and Value read the row that m_row points to, so the loops below move it and then put it
    // back for the caller.
    const int before = m_row;
    for (int r = 0; r < CardRows(); ++r) {
        m_row = r;
        const int idp = Int(QStringLiteral("IDP"));
        if (!seenPatients.contains(idp)) {
            seenPatients.insert(idp);
            patients << idp;
        }
        const QVariant idv = Value(QStringLiteral("IDV"));
        // A null visit is skipped, because it would convert to key 0.
        if (!idv.isNull() && !seenVisits.contains(idv.toInt())) {
            seenVisits.insert(idv.toInt());
            visits << idv.toInt();
        }
    }
    m_row = before;
    platform::db::Connection &db = m_dm.SQLConnection1;
    // The patient's key is the table's primary key: one row at most.
    readByKeys(db,
               QStringLiteral("select IDP, KIN_LAST_NAME, KIN_FIRST_NAME, KIN_MIDDLE_NAME, KIN_POLP, KIN_BIRTHDAY, "
                              "KIN_MR, DLIT, WEIGHT from PATIENT_CONST_PARAMS where IDP in (%1)"),
               patients, m_kinColumns, [this](const platform::db::Row &row) {
                   m_kin.insert(row.value(0).toInt(), row);
               });
    // Holds all the keys asked for, those without a row included, so constParams can tell "read,
    // nothing there" from "not read". It is set after the reading, so keys count as covered only
    // once their rows are in.
    m_kinRead = seenPatients;
    // Without an order the rows of a visit come in the order the single
    // look-ups read them (the table's), so the first that matches is theirs.
    if (!m_diagnosesFrom.isEmpty() && !visits.isEmpty()) {
        // One read of the selected cards' diagnoses; a visit of several
        // cards brings its rows once for each, kept once.
        platform::db::Statement statement(
            db, QStringLiteral("select TD.VISIT_ID, TD.MKB_KOD, TD.CASE_KOD, TD.IS_REVEAL_PMO, TD.DISP_TYPE, TD.IDD ")
                    + m_diagnosesFrom);
        // The statement reuses the condition of the card selection, so it needs the same
        // parameters.
        statement.execute(m_cardParams);
        m_diseaseColumns = statement.columns();
        QSet<qint64> seen;
        platform::db::Row row;
        while (statement.fetch(row)) {
            // Column 5 is the diagnosis's own key. Rows without it are dropped, and a repeated key
            // is the same diagnosis brought in by another card.
            if (!row.value(5).isNull() && !seen.contains(row.value(5).toLongLong())) {
                seen.insert(row.value(5).toLongLong());
                // The list is created together with its first row, so a visit found in m_diseases
                // has at least one; firstDiagnosis depends on that.
                m_diseases[row.value(0).toInt()].append(row);
            }
        }
        statement.close();
    } else {
        // The first two columns must stand in the same order as in the statement above, because
        // the rows are read by position: 0 is the visit, 1 the diagnosis code.
        readByKeys(db,
                   QStringLiteral("select VISIT_ID, MKB_KOD, CASE_KOD, IS_REVEAL_PMO, DISP_TYPE from DISEASES where "
                                  "VISIT_ID in (%1)"),
                   visits, m_diseaseColumns, [this](const platform::db::Row &row) {
                       m_diseases[row.value(0).toInt()].append(row);
                   });
    }
    m_diseasesRead = seenVisits;

    // The second-stage columns of the cards of both stages.
    if (m_laterColumns.isEmpty())
        return;
    // A card with DD_STAGE 3 covers both stages; only these have second-stage values to fetch.
    QList<int> both;
    for (int r = 0; r < CardRows(); ++r) {
        m_row = r;
        if (Int(QStringLiteral("DD_STAGE")) == 3)
            both << Int(QStringLiteral("ID"));
    }
    m_row = before;
    QStringList fields;
    // Quoted names are matched exactly, letter case included, so the list must hold the names as
    // the table spells them.
    for (const QString &f : std::as_const(m_laterColumns))
        fields << QLatin1Char('"') + f + QLatin1Char('"');
    QVector<platform::db::ColumnInfo> columns;
    readByKeys(db,
               QStringLiteral("select ID, ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" from \"")
                   + m_cardTable + QStringLiteral("\" where ID in (%1)"),
               both, columns, [this](const platform::db::Row &row) {
                   m_laterRows.insert(row.value(0).toLongLong(), row);
               });
    // Position 0 of a row is the ID, so the first listed column has index 1. The keys are in upper
    // case, and a look-up has to use the same form.
    for (int i = 1; i < m_laterColumns.size() + 1; ++i)
        m_laterIndex.insert(m_laterColumns.at(i - 1).toUpper(), i);
}

platform::db::QueryResult ExamRegistryRun::constParams(int idp)
{
    // A patient outside the preload is asked for singly, which gives the same columns.
    if (!m_kinRead.contains(idp))
        return FirstRow(kConstParams, Params{{QStringLiteral("IDP"), idp}});
    platform::db::QueryResult r;
    // The columns are set even when there is no row, so the result has the shape of an empty query
    // result.
    r.columns = m_kinColumns;
    if (const auto it = m_kin.constFind(idp); it != m_kin.constEnd())
        r.rows.append(*it);
    return r;
}

platform::db::QueryResult ExamRegistryRun::firstDiagnosis(const QVariant &idv)
{
    // A null visit or one not preloaded goes to the database.
    if (idv.isNull() || !m_diseasesRead.contains(idv.toInt()))
        return FirstRow(kFirstDiagnosis, Params{{QStringLiteral("IDV"), idv}});
    platform::db::QueryResult r;
    r.columns = m_diseaseColumns;
    // Taking the first element needs no test for emptiness, since a list is stored only along with
    // a row.
    if (const auto it = m_diseases.constFind(idv.toInt()); it != m_diseases.constEnd())
        r.rows.append(it->first());
    return r;
}

platform::db::QueryResult ExamRegistryRun::diagnosisOfCode(const QVariant &idv, const QString &mkb)
{
    if (idv.isNull() || !m_diseasesRead.contains(idv.toInt()))
        return FirstRow(kDiagnosisOfCode, Params{{QStringLiteral("IDV"), idv}, {QStringLiteral("MKB"), mkb}});
    platform::db::QueryResult r;
    r.columns = m_diseaseColumns;
    if (const auto it = m_diseases.constFind(idv.toInt()); it != m_diseases.constEnd())
        for (const platform::db::Row &row : *it)
            if (!row.value(1).isNull() && sameText(row.value(1).toString(), mkb)) {
                // Stops at the first match, as the single look-up does, which uses only its first
                // row.
                r.rows.append(row);
                break;
            }
    return r;
}

// Writes straight into the run's record, at the point the calling section has reached. A visit
// without a row in ZNO adds nothing, not even the enclosing element.
void ExamRegistryRun::writeOncology()
{
    const platform::db::QueryResult r = FirstRow(kOncology, Params{{QStringLiteral("IDV"), Value(QStringLiteral("IDV"))}});
    if (r.rows.isEmpty())
        return;
    examtext::RecordBytes &out = Record;
    const auto v = [&r](const char *column) { return r.value(0, QString::fromLatin1(column)); };
    // A null gives empty text, a database decimal goes through the amount format, and other types
    // are written in their plain text form.
    const auto t = [&](const char *column) {
        const QVariant value = v(column);
        if (value.isNull())
            return QString();
        if (value.metaType() == QMetaType::fromType<platform::db::Numeric>())
            return text::amount(text::number(value));
        return value.toString();
    };
    const auto add = [&out](std::string_view name, const QString &value) { out.element(name, value); };
    const auto positive = [&](const char *column) { return text::number(v(column)) > 0; };
    // Zero, null and negative values leave the element out.
    const auto addPositive = [&](const char *name, const char *column) {
        if (positive(column))
            add(name, t(column));
    };
    const auto dateOf = [&](const char *column) { return text::isoDate(v(column).toDate()); };

    out.line("<CLS_ONK>");
    add("DS1_T", t("DS1_T"));
    add("STAD", t("STAD"));
    addPositive("ONK_T", "ONK_T");
    addPositive("ONK_N", "ONK_N");
    addPositive("ONK_M", "ONK_M");
    add("MTSTZ", t("MTSTZ"));
    // For these the element and the column have the same name, so one text serves as both.
    for (const char *c : {"SOD", "K_FR", "WEI", "HEI", "BSA"})
        addPositive(c, c);
    if (!v("PR_CONS").isNull()) {
        out.line("<CONS>");
        add("PR_CONS", t("PR_CONS"));
        if (!v("DT_CONS").isNull())
            add("DT_CONS", dateOf("DT_CONS"));
        out.line("</CONS>");
    }
    const int diagnosticKind = v("D_TIP").isNull() ? 0 : v("D_TIP").toInt();
    // A date or a diagnostic kind is enough to open the block. With a date alone it holds the date
    // and a result mark of 0, without the kind and its codes.
    if (!v("DIAG_DATE").isNull() || diagnosticKind >= 1) {
        out.line("<B_DIAG>");
        if (!v("DIAG_DATE").isNull())
            add("DIAG_DATE", dateOf("DIAG_DATE"));
        if (diagnosticKind > 0) {
            add("DIAG_TIP", t("D_TIP"));
            add("DIAGC_N007", t("D_N007"));
            add("DIAGC_N010", t("D_N010"));
            add("DIAGR_N008", t("D_N008"));
            add("DIAGR_N011", t("D_N011"));
        }
        add("PR_REC_RSLT", diagnosticKind > 0 ? QStringLiteral("1") : QStringLiteral("0"));
        out.line("</B_DIAG>");
    }
    if (positive("PROT")) {
        out.line("<B_PROT>");
        add("PROT", t("PROT"));
        if (!v("D_PROT").isNull())
            add("D_PROT", dateOf("D_PROT"));
        out.line("</B_PROT>");
    }
    // The treatment block depends on its type alone; drug columns without a type are not written.
    if (positive("USL_TIP")) {
        out.line("<ONK_USL>");
        for (const char *c : {"USL_TIP", "HIR_TIP", "LEK_TIP_L", "LEK_TIP_V", "LUCH_TIP"})
            add(c, t(c));
        // Each row names the drug code, injection date and scheme columns of one of the four
        // slots. Their values all go out under the element names of the first slot.
        const char *const drugs[][3] = {{"LEK_RN", "DATE_INJ", "CODE_SH"},
                                        {"LEK_RN2", "DATE_INJ2", "CODE_SH2"},
                                        {"LEK_RN3", "DATE_INJ3", "CODE_SH3"},
                                        {"LEK_RN4", "DATE_INJ4", "CODE_SH4"}};
        for (const auto &drug : drugs) {
            // Skips the empty slot only, so a third drug is written even when the second is
            // missing.
            if (!positive(drug[0]))
                continue;
            out.line("<LEK_PR>");
            // Drug codes are padded to six characters: 123 becomes 000123.
            add("LEK_RN", t(drug[0]).rightJustified(6, QLatin1Char('0')));
            if (!v(drug[1]).isNull())
                add("DATE_INJ", dateOf(drug[1]));
            add("CODE_SH", t(drug[2]));
            out.line("</LEK_PR>");
        }
        add("PPTR", t("PPTR"));
        out.line("</ONK_USL>");
    }
    out.line("</CLS_ONK>");
}

} // namespace periodreports
