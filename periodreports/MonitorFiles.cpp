/*
 * Builds four kinds of XML registry, MG01 to MG04, from the clinic's database and joins two
 * finished registries into one. Each Write method runs the same path: begin clears the last result
 * and reloads the code books, head checks the contact person and opens the list, a loop adds one
 * or more records per row, and save closes the list and writes the file. The lines gather in a
 * local PeriodRunState, so nothing reaches the disk before save. The bed stock registry first
 * recounts the occupied beds in the database and then reads them back. Merging stands apart from
 * the class and works on the raw lines of the files, relying on the line order that head produces.
 */
#include "periodreports/MonitorFiles.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/RowWrite.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xml/XmlLineFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace periodreports {

namespace {

using platform::db::QueryResult;

// One fixed value serves TF_OKATO, NAPR_OKATO and OKATO_MO alike, so changing it changes the
// insurer, referral and transfer blocks together.
const QString kOkato = QStringLiteral("69000");

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
// Null and zero come out the same. Callers count on this: a missing volume is written as 0 and a
// missing discharge result is treated as result 0.
int integer(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }
// The form of dates inside the registries. A null value and an invalid date both give an empty
// text.
QString isoDate(const QVariant &v)
{
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}
// The form of dates in the print rows only; the registries take isoDate.
QString shortDate(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// A medical organisation's federal code: "70" and the code to four digits.
QString moCode(const QVariant &code) { return QStringLiteral("70") + text(code).rightJustified(4, QLatin1Char('0')); }

// A policy series "000000" means none.
QString policySeries(const QVariant &series)
{
    const QString s = text(series);
    return s == QStringLiteral("000000") ? QString() : s;
}

// Adds the element without testing the value, so an empty value still puts a line into the file.
void always(PeriodRunState &run, const QString &name, const QString &value)
{
    run.FileLines << XmlElementLine(name, value);
}

// Takes ready markup as it stands, with no escaping, so it is meant for fixed tags and not for
// data.
void line(PeriodRunState &run, const char *text) { run.FileLines << QString::fromLatin1(text); }

// The insurer's elements of a record's patient block.
void insurer(PeriodRunState &run, const QVariant &number, bool contactAfter = false, const QString &contact = {})
{
    // A missing insurer counts as 0 and so falls on the side below 100. Insurer 5 gives PR_MTR 0,
    // SMO 70005 and a TF_OKATO line; insurer 120 gives PR_MTR 1, an empty SMO code and no
    // TF_OKATO.
    const int n = integer(number);
    always(run, QStringLiteral("PR_MTR"), n < 100 ? QStringLiteral("0") : QStringLiteral("1"));
    always(run, QStringLiteral("PR_NI"), QStringLiteral("0"));
    run.AddXmlElement(QStringLiteral("SMO"), MonitorFiles::InsurerCode(number));
    if (n < 100)
        always(run, QStringLiteral("TF_OKATO"), kOkato);
    // Only the referrals ask for the contact here; the hospitalisation records leave the default
    // and get no CONTACT line.
    if (contactAfter)
        run.AddXmlElement(QStringLiteral("CONTACT"), contact);
}

} // namespace

// Turns a stay's result into the VYP_PRICH code. Results 0 to 4, 7, 8, 9 and 14 share 101, and a
// stay without a result arrives here as 0 and so gets 101 too.
QString MonitorDischargeReason(int result)
{
    if (result == 5)
        return QStringLiteral("105");
    if (result == 6)
        return QStringLiteral("102");
    if (result == 15)
        return QStringLiteral("103");
    if (result < 5 || result == 7 || result == 8 || result == 9 || result == 14)
        return QStringLiteral("101");
    return QStringLiteral("109");  // 10 to 13 and above 15
}

namespace {

// Only shows the box, naming the file at fault; the caller must itself return Malformed before
// anything is written.
void malformed(const platform::ui::ShowBox &show, const QString &path)
{
    show(platform::ui::errorBox(QStringLiteral("Файл %1 не соответствует формату реестра. Объединение не выполнено.")
                                    .arg(QDir::toNativeSeparators(path))));
}

} // namespace

// The order matters: WriteHospitalisations takes the first six columns, CODE_STR to SMO, by
// position. WriteReferrals fills columns by name, so a name changed here must change there as
// well.
const QStringList &ReferralPrintColumns()
{
    static const QStringList columns{
        QStringLiteral("CODE_STR"),  QStringLiteral("ID_PAC"),   QStringLiteral("FIO"),
        QStringLiteral("SPOLIS"),    QStringLiteral("NPOLIS"),   QStringLiteral("SMO"),
        QStringLiteral("CONTACT"),   QStringLiteral("NAPR_FORM"), QStringLiteral("NAPR_IDPK"),
        QStringLiteral("NAPR_MO"),   QStringLiteral("NAPR_MKB"), QStringLiteral("NAPR_NUM"),
        QStringLiteral("NAPR_DAT"),  QStringLiteral("DAT_GOSP"), QStringLiteral("DAT_SGOSP")};
    return columns;
}

// The cut is on the hour alone: 19:59 on 5 March gives 4 March, and 20:00 on 5 March gives 5
// March.
QDate MonitorReportDay(const QDateTime &now)
{
    // From 20:00 the day's visits are in: the report is today's.
    return now.time().hour() >= 20 ? now.date() : now.date().addDays(-1);
}

MonitorFiles::MonitorFiles(TDatamod &dm, QString folder) : m_dm(dm), m_folder(std::move(folder)) {}

// This code goes into each file name and, after "70", into CODE_MO.
QString MonitorFiles::OwnCode()
{
    return ClinicCode4(HospitalLpuCode, CurrentLpuCode);
}

// Pads the number to a five-character code: 7 gives 70007 and 42 gives 70042. From 100 on the text
// would have six characters, as in 700100, and an empty code is returned instead. A null number
// gives an empty code, while 0 gives 70000.
QString MonitorFiles::InsurerCode(const QVariant &number)
{
    if (number.isNull())
        return {};
    const int n = number.toInt();
    const QString code = (n <= 9 ? QStringLiteral("7000") : QStringLiteral("700")) + QString::number(n);
    return code.size() > 5 ? QString() : code;
}

// Must run first in each Write method. Clearing both names keeps a run that stops early from
// showing the file of the run before, and reloading the books picks up codes changed between runs.
void MonitorFiles::begin(int kind)
{
    MonitorReportKind = kind;
    FileName.clear();
    RegistryFileName.clear();
    loadBooks();
}

// Without a window the message goes to the log, so a run can go on unattended.
void MonitorFiles::tell(const platform::ui::Message &box) const
{
    if (ShowBox)
        ShowBox(box);
    else
        qWarning().noquote() << box.caption << ':' << box.text;
}

void MonitorFiles::step(int position, int maximum) const
{
    if (Progress)
        Progress(position, maximum);
    // Lets the window repaint during a long run but holds back clicks and keys, so the user cannot
    // start a second run from inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MonitorFiles::loadBooks()
{
    platform::db::Connection &db = m_dm.SQLConnection1;
    // The maps are emptied first, otherwise codes deleted from the database since the last run
    // would live on.
    m_extCodes.clear();
    m_profiles.clear();
    m_snilsById.clear();
    m_snilsByCode.clear();
    const QueryResult departments = db.query(QStringLiteral("select KOD, EXTKOD from OTDEL"));
    // Rows without a KOD are skipped. A department whose EXTKOD is null is still stored, with an
    // empty code, and departmentCode then returns that empty code instead of the number.
    for (int r = 0; r < departments.rows.size(); ++r)
        if (!departments.value(r, QStringLiteral("KOD")).isNull())
            m_extCodes.insert(departments.value(r, QStringLiteral("KOD")).toInt(),
                              text(departments.value(r, QStringLiteral("EXTKOD"))));
    const QueryResult profiles = db.query(QStringLiteral("select KOD, TFOMS from PROFILK"));
    // The first row of a repeated KOD wins; without the contains test a later row would replace
    // it.
    for (int r = 0; r < profiles.rows.size(); ++r)
        if (!profiles.value(r, QStringLiteral("KOD")).isNull() && !m_profiles.contains(profiles.value(r, QStringLiteral("KOD")).toInt()))
            m_profiles.insert(profiles.value(r, QStringLiteral("KOD")).toInt(),
                              text(profiles.value(r, QStringLiteral("TFOMS"))));
    // Doctors are kept under two keys because the tables refer to them differently: referrals look
    // up VISITS.DOCTOR by F_ID, discharges look up STACIONAR.DOCTOR by F_KOD. Of several rows with
    // one F_KOD the first is kept.
    const QueryResult doctors = db.query(QStringLiteral("select F_ID, F_KOD, F_SNILS from DOCTORS_GET"));
    for (int r = 0; r < doctors.rows.size(); ++r) {
        const QString snils = text(doctors.value(r, QStringLiteral("F_SNILS"))).trimmed();
        m_snilsById.insert(integer(doctors.value(r, QStringLiteral("F_ID"))), snils);
        const int code = integer(doctors.value(r, QStringLiteral("F_KOD")));
        if (!m_snilsByCode.contains(code))
            m_snilsByCode.insert(code, snils);
    }
}

// Falls back on the department's own number when the book does not have it. With `padded` a single
// character gets a leading zero, so 5 becomes 05 and 12 stays 12. The planned volumes and the bed
// stock ask for padding, the hospitalisations do not.
QString MonitorFiles::departmentCode(const QVariant &kod, bool padded) const
{
    if (kod.isNull())
        return {};
    const auto found = m_extCodes.constFind(kod.toInt());
    QString code = found != m_extCodes.constEnd() ? *found : QString::number(kod.toInt());
    if (padded && code.size() == 1)
        code.prepend(QLatin1Char('0'));
    return code;
}

// There is no fallback to the number here: a profile that is not in the book gives an empty code.
QString MonitorFiles::profileCode(const QVariant &kod) const
{
    if (kod.isNull())
        return {};
    return m_profiles.value(kod.toInt());
}

// Opens the document and the list. It returns false before adding a line when there is no contact
// person, and the callers then stop with NoContact and leave no file. MergeMonitorFiles depends on
// this line order: CODE_MO is the eleventh line and IS_EMPTY, if present, comes straight after it.
bool MonitorFiles::head(PeriodRunState &run, const QString &declarationVersion, const QString &list,
                        const QString &stem, const QDate &day, const QString &isEmpty)
{
    QString contact;
    platform::db::ClientDataSet *own = m_dm.cdsOurHospitals;
    // A data set that is absent, closed or empty leaves the contact empty and ends in the same
    // message as blank fields do.
    if (own && own->Active() && !own->IsEmpty())
        for (const char *field : {"F_FIOOTV", "F_DOTV", "F_TELOTV", "F_EMAILOTV"}) {
            const platform::db::Field *f = own->FindField(QString::fromLatin1(field));
            // A blank follows each field, even an empty one, so the test below has to trim before
            // it can tell that nothing was entered.
            contact += (f ? f->AsString() : QString()) + QLatin1Char(' ');
        }
    if (contact.trimmed().isEmpty()) {
        tell(platform::ui::informationBox(QStringLiteral("Не заданы параметры ответственного лица в реквизитах ЛПУ")));
        return false;
    }
    run.FileLines << QStringLiteral("<?xml version=\"%1\" encoding=\"windows-1251\"?>").arg(declarationVersion);
    line(run, "<ZL_LIST>");
    line(run, "<ZGLV>");
    always(run, QStringLiteral("VERSION"), QStringLiteral("1.2"));
    always(run, QStringLiteral("DATA"), Now().date().toString(QStringLiteral("yyyy-MM-dd")));
    always(run, QStringLiteral("FILENAME"), stem);
    always(run, QStringLiteral("CONTACT"), contact);
    line(run, "</ZGLV>");
    run.FileLines << QLatin1Char('<') + list + QLatin1Char('>');
    always(run, QStringLiteral("DAT_OTCH"), day.toString(QStringLiteral("yyyy-MM-dd")));
    always(run, QStringLiteral("CODE_MO"), QStringLiteral("70") + OwnCode());
    // A null text, not merely an empty one, leaves the element out. The planned volumes and the
    // bed stock pass nothing and so have no IS_EMPTY line.
    if (!isEmpty.isNull())
        always(run, QStringLiteral("IS_EMPTY"), isEmpty);
    return true;
}

// SCODE_MO: the current clinic, when it reports under another code.
static void subdivision(PeriodRunState &run)
{
    // Nothing is written when no hospital code is set or both codes agree. The code goes out as a
    // plain number, without the "70" that CODE_MO carries.
    if (HospitalLpuCode != 0 && HospitalLpuCode != CurrentLpuCode)
        always(run, QStringLiteral("SCODE_MO"), QString::number(CurrentLpuCode));
}

// Closes the list that head opened, so `list` must be the same name that was given there, and then
// writes all lines at once.
MonitorOutcome MonitorFiles::save(PeriodRunState &run, const QString &list, const QString &stem)
{
    step(0, 1);
    run.FileLines << QStringLiteral("</") + list + QLatin1Char('>');
    line(run, "</ZL_LIST>");
    const QString name = stem + QStringLiteral(".xml");
    const QString path = QDir(m_folder).filePath(name);
    // An old file that cannot be removed is only reported; the save is still tried, and its result
    // decides the outcome.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        tell(platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + name));
    QString error;
    if (!platform::xml::SaveXmlLines(run.FileLines, path, &error)) {
        tell(platform::ui::errorBox(error));
        return MonitorOutcome::Failed;
    }
    // The names are set only after the file is written. savedText reads FileName, so the
    // completion message must come after this.
    FileName = name;
    RegistryFileName = name;
    return MonitorOutcome::Written;
}

QString MonitorFiles::savedText(const QString &text) const
{
    return text + QStringLiteral("\rФайл: ") + QDir::toNativeSeparators(QDir(m_folder).absoluteFilePath(FileName));
}

// ---- MG01 -----------------------------------------------------------------------

MonitorOutcome MonitorFiles::WriteReferrals(const QDate &day)
{
    begin(1);
    // Empties the print rows at the start, so a run that stops for want of a contact does not
    // leave the rows of an earlier day.
    ReferralPrintRows.Reset(ReferralPrintColumns());
    platform::ui::WaitCursor wait;
    platform::db::Connection &db = m_dm.SQLConnection1;
    // Takes one day's visits with result 10 that name another organisation; a null NAPRDIR counts
    // like 1. The condition ANOTHER > 0 also drops nulls, so moCode has a number for each row.
    // Ordering by IDV keeps CODE_STR the same when the day is run again on unchanged data.
    const QueryResult visits = db.query(
        QStringLiteral("select T1.IDV, T1.PATIENT_ID, T1.DATE_VISIT, T1.DOCTOR, T1.ANOTHER, T1.OTDEL, T1.EXTR_HELP, "
                       "T1.NAPR_NUM, T1.DATE_PLAN, T1.POLSERIA, T1.POLNUM, T1.COMP, T2.TEL, T2.LAST_NAME, "
                       "T2.FIRST_NAME, T2.MIDDLE_NAME "
                       "from VISITS T1 inner join PATIENT T2 on (T1.PATIENT_ID = T2.IDP) "
                       "where (T1.ANOTHER > 0) and (T1.RESULT = 10) and ((T1.NAPRDIR = 1) or (T1.NAPRDIR is null)) "
                       "and (T1.DATE_VISIT = :P_DATE) order by T1.IDV"),
        {{QStringLiteral("P_DATE"), day}});
    // The name ends in the report day as year, month and day: 5 March 2024 gives 240305.
    const QString stem = QStringLiteral("MG01_") + OwnCode() + QLatin1Char('_') + day.toString(QStringLiteral("yyMMdd"));
    PeriodRunState run;
    // A day without referrals still makes a file: IS_EMPTY is 1 and the list has no records.
    if (!head(run, QStringLiteral("1.0"), QStringLiteral("RNAPR"), stem, day,
              visits.rows.isEmpty() ? QStringLiteral("1") : QStringLiteral("0")))
        return MonitorOutcome::NoContact;

    const int total = int(visits.rows.size());
    for (int r = 0; r < total; ++r) {
        const auto v = [&](const char *column) { return visits.value(r, QString::fromLatin1(column)); };
        const QString number = QString::number(r + 1);
        const QString series = policySeries(v("POLSERIA"));
        const QString smo = InsurerCode(v("COMP"));
        const QString form = text(v("EXTR_HELP"));
        const QString profile = profileCode(v("OTDEL"));
        const QString mo = moCode(v("ANOTHER"));
        // One diagnosis per visit: the one marked as main comes first, and among equals the lowest
        // IDD decides.
        const QString mkb = text(db.scalar(QStringLiteral("select first 1 MKB_KOD from DISEASES where VISIT_ID = ? "
                                                          "order by IS_MAIN_IN_VISIT desc, IDD"),
                                           {v("IDV")}));
        const QDate visitDate = v("DATE_VISIT").toDate();
        // Without a planned date this stays invalid, which drops the ZAP_SOGL block and leaves
        // DAT_SGOSP blank in the print row.
        const QDate planned = v("DATE_PLAN").isNull() ? QDate() : v("DATE_PLAN").toDate();

        line(run, "<ZAP>");
        always(run, QStringLiteral("PR_NOV"), QStringLiteral("0"));
        always(run, QStringLiteral("CODE_STR"), number);
        subdivision(run);
        line(run, "<ZAP_PAC>");
        run.AddXmlElement(QStringLiteral("ID_PAC"), text(v("PATIENT_ID")));
        run.AddXmlElement(QStringLiteral("SPOLIS"), series);
        run.AddXmlElement(QStringLiteral("NPOLIS"), text(v("POLNUM")));
        insurer(run, v("COMP"), true, text(v("TEL")));
        line(run, "</ZAP_PAC>");
        line(run, "<ZAP_NAPR>");
        run.AddXmlElement(QStringLiteral("NAPR_FORM"), form);
        run.AddXmlElement(QStringLiteral("NAPR_IDPK"), profile);
        always(run, QStringLiteral("NAPR_MO"), mo);
        run.AddXmlElement(QStringLiteral("NAPR_MKB"), mkb);
        run.AddXmlElement(QStringLiteral("NAPR_NUM"), text(v("NAPR_NUM")));
        always(run, QStringLiteral("NAPR_DAT"), isoDate(visitDate));
        // DAT_GOSP is reckoned, not read: the visit date plus 30 days, so 5 March gives 4 April.
        // The date planned in the visit goes separately into DAT_SGOSP.
        always(run, QStringLiteral("DAT_GOSP"), isoDate(visitDate.addDays(30)));
        always(run, QStringLiteral("USL_OK"), QStringLiteral("1"));
        always(run, QStringLiteral("PR_END"), QStringLiteral("0"));
        always(run, QStringLiteral("PR_MTR2"), QStringLiteral("0"));
        always(run, QStringLiteral("NAPR_OKATO"), kOkato);
        // DOCTOR is an F_ID here; an id that is not in the book gives an empty value.
        run.AddXmlElement(QStringLiteral("VR_SNILS"), m_snilsById.value(integer(v("DOCTOR"))));
        line(run, "</ZAP_NAPR>");
        if (planned.isValid()) {
            line(run, "<ZAP_SOGL>");
            always(run, QStringLiteral("DAT_SGOSP"), isoDate(planned));
            line(run, "</ZAP_SOGL>");
        }
        line(run, "</ZAP>");

        const QString first = text(v("FIRST_NAME")), middle = text(v("MIDDLE_NAME"));
        ReferralPrintRows.AppendRow();
        // The print row repeats the values of the record just written, so paper and file agree.
        // Only the form differs: dates run day first, and the name is cut to surname and initials.
        const std::pair<const char *, QString> fields[] = {
            {"CODE_STR", number},
            {"ID_PAC", text(v("PATIENT_ID"))},
            {"FIO", text(v("LAST_NAME")) + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1)
                        + QLatin1Char('.')},
            {"SPOLIS", series},
            {"NPOLIS", text(v("POLNUM"))},
            {"SMO", smo},
            {"CONTACT", text(v("TEL"))},
            {"NAPR_FORM", form},
            {"NAPR_IDPK", profile},
            {"NAPR_MO", mo},
            {"NAPR_MKB", mkb},
            {"NAPR_NUM", text(v("NAPR_NUM"))},
            {"NAPR_DAT", shortDate(visitDate)},
            {"DAT_GOSP", shortDate(visitDate.addDays(30))},
            {"DAT_SGOSP", shortDate(planned)}};
        for (const auto &[field, value] : fields)
            ReferralPrintRows.SetField(QString::fromLatin1(field), value);
        step(r + 1, total);
    }
    const MonitorOutcome outcome = save(run, QStringLiteral("RNAPR"), stem);
    // The text is built only for a written file, because savedText needs the name that save has
    // just set; a failed save has already shown its own box.
    if (outcome == MonitorOutcome::Written)
        tell(platform::ui::informationBox(savedText(total > 0 ? QStringLiteral("Реестр направлений создан.")
                                                      : QStringLiteral("Направлений нет. Создан \"пустой\" файл"))));
    return outcome;
}

// ---- MG02 -----------------------------------------------------------------------

MonitorOutcome MonitorFiles::WritePlannedVolumes(const QDate &day, int month)
{
    begin(2);
    platform::ui::WaitCursor wait;
    const QueryResult plan = m_dm.SQLConnection1.query(QStringLiteral("select * from OTDSVD order by KOD,IDPK"));
    // Without plan rows no file is made at all, unlike the referrals and hospitalisations, which
    // write a file marked empty.
    if (plan.rows.isEmpty()) {
        tell(platform::ui::informationBox(
            QStringLiteral("Данные по плановым объемам госпитализаций не введены!\r      Реестр не сформирован!")));
        return MonitorOutcome::NoRows;
    }
    // The name takes the year from today's date, the month from the argument and always day 01:
    // month 3, run in 2024, ends in 240301. `day` goes only into DAT_OTCH.
    const QString stem = QStringLiteral("MG02_") + OwnCode() + QLatin1Char('_') + Now().date().toString(QStringLiteral("yy"))
                         + QString::number(month).rightJustified(2, QLatin1Char('0')) + QStringLiteral("01");
    PeriodRunState run;
    if (!head(run, QStringLiteral("1.1"), QStringLiteral("RVOL"), stem, day))
        return MonitorOutcome::NoContact;
    // Counts records, not plan rows. Each row makes three, so the second row gets CODE_STR 4, 5
    // and 6.
    int number = 0;
    const int total = int(plan.rows.size());
    for (int r = 0; r < total; ++r) {
        const auto v = [&](const char *column) { return plan.value(r, QString::fromLatin1(column)); };
        const QString department = departmentCode(v("KOD"), true);
        const QString profile = profileCode(v("IDPK"));
        // Pairs each FORM_MP value with the plan column that holds its volume.
        const std::pair<const char *, const char *> forms[] = {{"0", "VOL_P"}, {"1", "VOL_E"}, {"2", "VOL_N"}};
        for (const auto &[form, volume] : forms) {
            // Only the record of form 0 carries SCODE_MO and USL_OK; those of forms 1 and 2 leave
            // them out.
            const bool planned = form[0] == '0';
            line(run, "<ZAP>");
            always(run, QStringLiteral("PR_NOV"), QStringLiteral("0"));
            always(run, QStringLiteral("CODE_STR"), QString::number(++number));
            if (planned)
                subdivision(run);
            run.AddXmlElement(QStringLiteral("OTDEL"), department);
            run.AddXmlElement(QStringLiteral("IDPK"), profile);
            if (planned)
                always(run, QStringLiteral("USL_OK"), QStringLiteral("1"));
            always(run, QStringLiteral("FORM_MP"), QString::fromLatin1(form));
            line(run, "<PL_GOSP>");
            // A volume that was not entered is written as 0, so each PL_GOSP block has its VOL.
            always(run, QStringLiteral("VOL"), QString::number(integer(v(volume))));
            line(run, "</PL_GOSP>");
            line(run, "</ZAP>");
        }
        step(r + 1, total);
    }
    const MonitorOutcome outcome = save(run, QStringLiteral("RVOL"), stem);
    if (outcome == MonitorOutcome::Written)
        tell(platform::ui::informationBox(savedText(QStringLiteral("Готово!"))));
    return outcome;
}

// ---- MG03 -----------------------------------------------------------------------

bool MonitorFiles::RecomputeBedStock()
{
    // The three lists combine into 36 column names, for example KZ1, E and M into KZ1_EM. Three of
    // them receive counted values and the other 33 are set to 0.
    static const char *const kCounters[] = {"KZ", "KZ1", "KF"};
    static const char *const kGroups[] = {"P", "E", "N"};
    static const char *const kBeds[] = {"V", "M", "W", "D"};
    QStringList zeroed;
    for (const char *counter : kCounters)
        for (const char *group : kGroups)
            for (const char *bed : kBeds) {
                const QString column = QString::fromLatin1(counter) + QLatin1Char('_') + QString::fromLatin1(group)
                                       + QString::fromLatin1(bed);
                // The three counted columns are left out here because the statement already sets
                // them; naming a column twice in one update is an error.
                if (column != QLatin1String("KZ_PV") && column != QLatin1String("KZ1_PV")
                    && column != QLatin1String("KF_PV"))
                    zeroed << column + QStringLiteral(" = 0");
            }
    // The placeholders stand first and in this order, to match own, other and free in the values
    // passed below; the row's ID comes last, for the condition.
    const QString counts = QStringLiteral("KZ_PV = ?, KZ1_PV = ?, KF_PV = ?, ") + zeroed.join(QStringLiteral(", "));

    platform::db::Connection &db = m_dm.SQLConnection1;
    // A database error ends the recount and shows the box below. WriteBedStock reads the result
    // and makes no file when it is false.
    return platform::db::runGuarded(
        db,
        [&] {
            const QueryResult plan =
                db.query(QStringLiteral("select ID, KOD, IDPK, KR_PV, KSV_PV from OTDSVD order by KOD,IDPK"));
            const int total = int(plan.rows.size());
            for (int r = 0; r < total; ++r) {
                const auto v = [&](const char *column) { return plan.value(r, QString::fromLatin1(column)); };
                // Counts stays that are still open at this moment, of help kind 1, in the plan
                // row's department and bed profile.
                const QueryResult stays = db.query(
                    QStringLiteral("select T1.VIDFIN from STACIONAR T1 inner join PATIENT T2 on (T1.IDP = T2.IDP) "
                                   "where T1.DATE_LEAVE_OUT is null and T1.OTDEL = :P_O1 and T1.BED_TYPE = :P_PK "
                                   "and (T1.HELPKIND = 1)"),
                    {{QStringLiteral("P_O1"), v("KOD")}, {QStringLiteral("P_PK"), v("IDPK")}});
                int own = 0, other = 0;
                // VIDFIN 0, 1 or null counts as own, anything above 1 as other.
                for (int s = 0; s < stays.rows.size(); ++s)
                    (integer(stays.value(s, QStringLiteral("VIDFIN"))) <= 1 ? own : other) += 1;
                // Free beds are KR_PV less KSV_PV less the own stays; the other stays are not
                // taken off. With 40, 5 and 30 that leaves 5. Nothing holds the result at zero, so
                // more own stays than beds give a negative number.
                const int free = integer(v("KR_PV")) - integer(v("KSV_PV")) - own;
                // The bed counts are worked out from the open stays: no
                // person's edit of the row is at stake.
                platform::db::writeDerived(db, QStringLiteral("OTDSVD"), counts, QStringLiteral("ID = ?"),
                                           {own, other, free, v("ID")}, "bed stock counted from the open stays");
                // Runs inside the guarded work, so the window repaints while rows are still being
                // updated.
                step(r + 1, total);
            }
        },
        [this](const platform::db::Error &e) {
            tell(platform::ui::errorBox(platform::db::exceptionErrorText(QStringLiteral("Ошибка при пересчете коечного фонда"),
                                                                         e, platform::db::kLineSeparators),
                                        QGuiApplication::applicationDisplayName()));
        });
}

// `day` only names and dates the file: the occupied beds are those of the moment it runs. An empty
// plan still gives a file, with a head and no records.
MonitorOutcome MonitorFiles::WriteBedStock(const QDate &day)
{
    begin(3);
    platform::ui::WaitCursor wait;
    // The recount must come before the query below, which reads the counts back from OTDSVD; the
    // other way round the file would show the previous run's numbers.
    if (!RecomputeBedStock())
        return MonitorOutcome::Failed;
    const QueryResult plan = m_dm.SQLConnection1.query(QStringLiteral("select * from OTDSVD order by KOD,IDPK"));
    const QString stem = QStringLiteral("MG03_") + OwnCode() + QLatin1Char('_') + day.toString(QStringLiteral("yyMMdd"));
    PeriodRunState run;
    if (!head(run, QStringLiteral("1.0"), QStringLiteral("RMST"), stem, day))
        return MonitorOutcome::NoContact;
    const int total = int(plan.rows.size());
    for (int r = 0; r < total; ++r) {
        const auto v = [&](const char *column) { return plan.value(r, QString::fromLatin1(column)); };
        line(run, "<ZAP>");
        always(run, QStringLiteral("CODE_STR"), QString::number(r + 1));
        subdivision(run);
        run.AddXmlElement(QStringLiteral("OTDEL"), departmentCode(v("KOD"), true));
        run.AddXmlElement(QStringLiteral("IDPK"), profileCode(v("IDPK")));
        always(run, QStringLiteral("USL_OK"), QStringLiteral("1"));
        line(run, "<KF_SOST>");
        run.AddXmlElement(QStringLiteral("K_FOND"), text(v("KR_PV")));
        // A missing KSV_PV is written as 0, the same value the recount used for it.
        always(run, QStringLiteral("K_SVR"), QString::number(integer(v("KSV_PV"))));
        // The next three elements are the recount's results: own stays, other stays and free beds.
        run.AddXmlElement(QStringLiteral("K_ZAN"), text(v("KZ_PV")));
        run.AddXmlElement(QStringLiteral("K_ZAN2"), text(v("KZ1_PV")));
        run.AddXmlElement(QStringLiteral("K_SVN"), text(v("KF_PV")));
        always(run, QStringLiteral("K_SVN2"), QStringLiteral("0"));
        run.AddXmlElement(QStringLiteral("K_RZV"), text(v("KFR_PV")));
        line(run, "</KF_SOST>");
        line(run, "</ZAP>");
        step(r + 1, total);
    }
    const MonitorOutcome outcome = save(run, QStringLiteral("RMST"), stem);
    if (outcome == MonitorOutcome::Written)
        tell(platform::ui::informationBox(savedText(QStringLiteral("Готово!"))));
    return outcome;
}

// ---- MG04 -----------------------------------------------------------------------

void MonitorFiles::stayRecord(PeriodRunState &run, const QueryResult &rows, int r, bool discharge)
{
    const auto v = [&](const char *column) { return rows.value(r, QString::fromLatin1(column)); };
    // Any referral number makes the stay a referred one, which adds the ZAP_NAPR block and offers
    // reason 3.
    const bool referred = !text(v("DIRECT_NUMBER")).isEmpty();
    const bool transferred = integer(v("LPU_STAC")) != 0;
    line(run, "<ZAP>");
    always(run, QStringLiteral("PR_NOV"), QStringLiteral("0"));
    // The number lives in the run, so discharges continue after admissions: after three admissions
    // the first discharge is number 4.
    always(run, QStringLiteral("CODE_STR"), QString::number(++run.RecordNumber));
    subdivision(run);
    line(run, "<ZAP_PAC>");
    run.AddXmlElement(QStringLiteral("ID_PAC"), text(v("IDP")));
    run.AddXmlElement(QStringLiteral("SPOLIS"), policySeries(v("POLSER")));
    run.AddXmlElement(QStringLiteral("NPOLIS"), text(v("POLNUM")));
    insurer(run, v("SMO"));
    line(run, "</ZAP_PAC>");

    line(run, "<ZAP_POST>");
    // EXTR is tested before NEOTL, so a stay with both set gets form 1.
    always(run, QStringLiteral("FORM_MP"),
           integer(v("EXTR")) == 1 ? QStringLiteral("1") : integer(v("NEOTL")) == 1 ? QStringLiteral("2") : QStringLiteral("0"));
    // The tests run from weakest to strongest and the last that holds wins: TRANSP gives 5, then
    // EXTR 4, a transfer 2, a referral 3, otherwise 1. A referred stay with EXTR 1 first becomes 3
    // and ends as 4. Changing the order of the tests changes the reported reason.
    QString reason = QStringLiteral("1");
    if (referred)
        reason = QStringLiteral("3");
    if (transferred)
        reason = QStringLiteral("2");
    if (integer(v("EXTR")) == 1)
        reason = QStringLiteral("4");
    if (integer(v("TRANSP")) == 1)
        reason = QStringLiteral("5");
    always(run, QStringLiteral("PRICH_GOSP"), reason);
    // Depends on the transfer itself, not on the reason, so the block is written even where the
    // reason has become 4 or 5.
    if (transferred) {
        line(run, "<ZAP_PEREV>");
        // The same organisation code goes out under a different element name for admissions and
        // discharges.
        always(run, discharge ? QStringLiteral("CODE_MO") : QStringLiteral("CODE_MO2"), moCode(v("LPU_STAC")));
        always(run, QStringLiteral("OKATO_MO"), kOkato);
        always(run, QStringLiteral("DAT_PEREV"), isoDate(v("DATE_DIRECT")));
        line(run, "</ZAP_PEREV>");
    }
    line(run, "</ZAP_POST>");

    // Also independent of the reason: a transferred stay with a referral number gets both blocks,
    // and both take their date from DATE_DIRECT.
    if (referred) {
        line(run, "<ZAP_NAPR>");
        always(run, QStringLiteral("PR_SOGL"), QStringLiteral("1"));
        always(run, QStringLiteral("PR_OTL"), QStringLiteral("0"));
        always(run, QStringLiteral("PR_END"), QStringLiteral("0"));
        always(run, QStringLiteral("NAPR_MO"), moCode(v("LPU_DIRECT")));
        always(run, QStringLiteral("NAPR_OKATO"), kOkato);
        run.AddXmlElement(QStringLiteral("NAPR_IDPAC"), text(v("IDPAC")));
        run.AddXmlElement(QStringLiteral("NAPR_MKB"), text(v("MKB_DIRECT")));
        run.AddXmlElement(QStringLiteral("NAPR_NUM"), text(v("DIRECT_NUMBER")));
        always(run, QStringLiteral("NAPR_DAT"), isoDate(v("DATE_DIRECT")));
        line(run, "</ZAP_NAPR>");
    }

    line(run, "<ZAP_GOSP>");
    run.AddXmlElement(QStringLiteral("OTDEL"), departmentCode(v("OTDEL"), false));
    run.AddXmlElement(QStringLiteral("IDPK"), profileCode(v("BED_TYPE")));
    // WriteHospitalisations selects only help kind 1, so its records get 1 here.
    always(run, QStringLiteral("USL_OK"), integer(v("HELPKIND")) < 2 ? QStringLiteral("1") : QStringLiteral("2"));
    // An admission reports the diagnosis at entry, a discharge the main one.
    run.AddXmlElement(QStringLiteral("MKB"), text(v(discharge ? "MKB_MAIN" : "MKB_ENTER")));
    always(run, QStringLiteral("GOSP_DAT"), isoDate(v("DATE_ENTER")));
    // DOCTOR is an F_KOD in this table, unlike in the referrals, hence the other map.
    if (discharge)
        run.AddXmlElement(QStringLiteral("VR_SNILS"), m_snilsByCode.value(integer(v("DOCTOR"))));
    line(run, "</ZAP_GOSP>");
    if (discharge) {
        line(run, "<ZAP_VYP>");
        always(run, QStringLiteral("VYP_DAT"), isoDate(v("DATE_LEAVE_OUT")));
        always(run, QStringLiteral("VYP_PRICH"), MonitorDischargeReason(integer(v("RESULT"))));
        line(run, "</ZAP_VYP>");
    }
    line(run, "</ZAP>");
}

MonitorOutcome MonitorFiles::WriteHospitalisations(const QDate &day)
{
    begin(4);
    ReferralPrintRows.Reset(ReferralPrintColumns().mid(0, 6));
    platform::ui::WaitCursor wait;
    platform::db::Connection &db = m_dm.SQLConnection1;

    // The admission department's stays are not reported.
    int admission = 0;
    // The first department whose name contains the word in any letter case is taken. If there is
    // none the code stays 0 and the selection leaves out only department 0.
    const QueryResult departments = db.query(QStringLiteral("select KOD, NAME from OTDEL"));
    for (int r = 0; r < departments.rows.size(); ++r)
        if (text(departments.value(r, QStringLiteral("NAME"))).toUpper().contains(QStringLiteral("ПРИЕМ"))) {
            admission = integer(departments.value(r, QStringLiteral("KOD")));
            break;
        }
    // The 24 hours after 09:00 of the day before, up to 09:00 of the report
    // day inclusive: admissions by their entry, discharges by their leaving.
    const auto select = [&](const char *date, const char *time) {
        const QString d = QString::fromLatin1(date), t = QString::fromLatin1(time);
        // For 10 May this takes 9 May after 09:00:00 to 10 May 09:00:00. An entry at exactly
        // 09:00:00 on 9 May belongs to the report before, so reports of neighbouring days neither
        // overlap nor leave a gap. Rows with a null OTDEL or POLNUM drop out, since such a
        // comparison is not true in SQL.
        return db.query(QStringLiteral("select * from STACIONAR where (HELPKIND = 1) and OTDEL <> :P_K and (POLNUM <> '') "
                                       "and (((%1 = :P_DAT1) and (%2 > '09:00:00')) or ((%1 = :P_DAT2) and "
                                       "(%2 <= '09:00:00'))) order by %1, %2, IDH")
                            .arg(d, t),
                        {{QStringLiteral("P_K"), admission},
                         {QStringLiteral("P_DAT1"), day.addDays(-1)},
                         {QStringLiteral("P_DAT2"), day}});
    };
    // A stay that both began and ended within the window is in both selections and gives two
    // records.
    const QueryResult admissions = select("DATE_ENTER", "TIME_ENTER");
    const QueryResult discharges = select("DATE_LEAVE_OUT", "TIME_LEAVE_OUT");

    const QString stem = QStringLiteral("MG04_") + OwnCode() + QLatin1Char('_') + day.toString(QStringLiteral("yyMMdd"));
    PeriodRunState run;
    const bool none = admissions.rows.isEmpty() && discharges.rows.isEmpty();
    if (!head(run, QStringLiteral("1.0"), QStringLiteral("RGOSP"), stem, day,
              none ? QStringLiteral("1") : QStringLiteral("0")))
        return MonitorOutcome::NoContact;
    const int total = int(admissions.rows.size() + discharges.rows.size());
    // Each empty half is announced on its own, and the run goes on to write the file.
    if (admissions.rows.isEmpty())
        tell(platform::ui::informationBox(QStringLiteral("Поступлений не было!")));
    for (int r = 0; r < admissions.rows.size(); ++r) {
        stayRecord(run, admissions, r, false);
        step(run.RecordNumber, total);
    }
    if (discharges.rows.isEmpty())
        tell(platform::ui::informationBox(QStringLiteral("Выписки не было!")));
    for (int r = 0; r < discharges.rows.size(); ++r) {
        stayRecord(run, discharges, r, true);
        step(run.RecordNumber, total);
    }
    // Unlike the empty referral file, this one holds a single empty record, which
    // settleEmptyRecords looks for when files are merged.
    if (none) {
        line(run, "<ZAP>");
        line(run, "</ZAP>");
    }
    const MonitorOutcome outcome = save(run, QStringLiteral("RGOSP"), stem);
    if (outcome == MonitorOutcome::Written)
        tell(platform::ui::informationBox(savedText(none ? QStringLiteral("Госпитализаций нет. Создан \"пустой\" файл")
                                                 : QStringLiteral("Реестр Госпитализаций создан."))));
    return outcome;
}

// ---- Merge ----------------------------------------------------------------------

namespace {

// After a merge: with any real record the file is not empty, so IS_EMPTY
// becomes 0 and the empty records of "empty" files go; with none, one empty
// record stays where the files had them.
void settleEmptyRecords(QList<QByteArray> &lines, qsizetype head)
{
    static const QByteArray kEmptyFlag("<IS_EMPTY>");
    // A numbered line marks a real record, because the empty ones have no CODE_STR.
    bool real = false;
    for (qsizetype i = head; i < lines.size() && !real; ++i)
        real = lines[i].startsWith("<CODE_STR>");
    bool keptOne = false;
    for (qsizetype i = head; i + 1 < lines.size();) {
        // After a removal the index stays put, since the next lines have moved into its place.
        // Merging two empty files keeps the first pair and removes the second; with a real record
        // present both go.
        if (lines[i].trimmed() == "<ZAP>" && lines[i + 1].trimmed() == "</ZAP>" && (real || keptOne)) {
            lines.remove(i, 2);
            continue;
        }
        if (lines[i].trimmed() == "<ZAP>" && lines[i + 1].trimmed() == "</ZAP>")
            keptOne = true;
        ++i;
    }
    // `head` points just past the head, so the flag, if there is one, is the line before it. In
    // registries without the flag that line is CODE_MO and stays as it is.
    if (real && head > 0 && lines[head - 1].startsWith(kEmptyFlag))
        lines[head - 1] = "<IS_EMPTY>0</IS_EMPTY>";
}

} // namespace

// Adds the records of the second file to the first, numbered on from the first one's last record,
// and writes the result over the first file. All checks come before the write, so a refused merge
// leaves both files as they were.
MergeOutcome MergeMonitorFiles(const QString &firstPath, const QString &secondPath, const platform::ui::ShowBox &show)
{
    static const QByteArray kCode("<CODE_STR>"), kCodeEnd("</CODE_STR>"), kMo("<CODE_MO>"), kEmpty("<IS_EMPTY>");
    if (firstPath.trimmed().isEmpty() || secondPath.trimmed().isEmpty()) {
        show(platform::ui::informationBox(QStringLiteral("Не задан файл")));
        return MergeOutcome::NoFile;
    }
    // The lines are handled as bytes and never decoded here, so the windows-1251 text passes
    // through unchanged.
    QList<QByteArray> first, second;
    QString error;
    if (!platform::xml::LoadByteLines(firstPath, &first, &error)
        || !platform::xml::LoadByteLines(secondPath, &second, &error)) {
        show(platform::ui::errorBox(error));
        return MergeOutcome::Unreadable;
    }
    // The head ends with CODE_MO (and IS_EMPTY) within its first lines.
    const auto headEnd = [](const QList<QByteArray> &lines) -> qsizetype {
        // Gives the index of the first line after the head: with CODE_MO at index 10 that is 11,
        // or 12 when IS_EMPTY follows. The limit of 12 lines matters because discharge records
        // with a transfer also hold a CODE_MO, which must not be taken for the head's.
        for (qsizetype i = 0; i < lines.size() && i < 12; ++i)
            if (lines[i].startsWith(kMo))
                return i + (i + 1 < lines.size() && lines[i + 1].startsWith(kEmpty) ? 2 : 1);
        return -1;
    };
    const qsizetype firstHead = headEnd(first);
    // Asks for at least two lines after the head, the closing list tag and the closing ZL_LIST,
    // since both are taken off below.
    if (firstHead < 0 || first.size() < firstHead + 2 || first.last().trimmed() != "</ZL_LIST>") {
        malformed(show, firstPath);
        return MergeOutcome::Malformed;
    }
    const qsizetype from = headEnd(second);
    if (from < 0) {
        malformed(show, secondPath);
        return MergeOutcome::Malformed;
    }
    // Wants the closing tag on the same line and a whole number between the tags; otherwise it
    // gives nothing and the merge is refused.
    const auto numberOf = [](const QByteArray &line) -> std::optional<qint64> {
        const qsizetype end = line.indexOf(kCodeEnd, kCode.size());
        if (end < 0)
            return std::nullopt;
        bool ok = false;
        const qint64 n = line.mid(kCode.size(), end - kCode.size()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    };
    // Searching from the end finds the last record's number, which the merge counts on from. A
    // first file without numbered records leaves this at 0, so the added records start at 1.
    qint64 last = 0;
    for (qsizetype i = first.size() - 1; i >= firstHead; --i)
        if (first[i].startsWith(kCode)) {
            const auto n = numberOf(first[i]);
            if (!n) {
                malformed(show, firstPath);
                return MergeOutcome::Malformed;
            }
            last = *n;
            break;
        }
    QList<QByteArray> appended;
    // Starts after the second file's head, so its declaration and header are not repeated. Its old
    // numbers must be readable but are then replaced: if the first file ends at 7, records 1 and 2
    // become 8 and 9.
    for (qsizetype i = from; i < second.size(); ++i) {
        if (second[i].startsWith(kCode)) {
            if (!numberOf(second[i])) {
                malformed(show, secondPath);
                return MergeOutcome::Malformed;
            }
            appended.append(kCode + QByteArray::number(++last) + kCodeEnd);
        } else {
            appended.append(second[i]);
        }
    }
    // Drops the first file's two closing lines; the closing lines that came along with the second
    // file's records now end the document.
    first.removeLast();
    first.removeLast();
    first += appended;
    // firstHead still holds, because lines were removed and added only behind it.
    settleEmptyRecords(first, firstHead);
    if (!platform::xml::SaveByteLines(first, firstPath, &error)) {
        show(platform::ui::errorBox(error));
        return MergeOutcome::WriteFailed;
    }
    show(platform::ui::informationBox(QStringLiteral("Объединение реестров выполнено.")));
    return MergeOutcome::Merged;
}

} // namespace periodreports
