/*
 * Builds the XML list of one insurer's patients attached to the own clinic and saves it as a file.
 * AttachedSelectionQuery turns the dialog's choice into a statement with bound values;
 * WriteAttachedRegistry runs it, lets RecordWriter turn a row into one or two OP records, then
 * fills in the record count and saves. The lines gather in run.FileLines and the numbering in
 * run.RecordNumber, both reset at the start of the writing, so two runs must not use one
 * PeriodRunState at the same time.
 */
#include "periodreports/AttachedRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/PeriodRun.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace periodreports {

namespace {

// Ends in "where ", so a condition must follow. The writer and the selection loop read the columns
// by name; a column they use has to stay in this list. There is no order by, so the records come
// in the order the database returns the rows.
const QString kSelect = QStringLiteral(
    "select IDP,LAST_NAME,FIRST_NAME,MIDDLE_NAME,GENDER,DATE_PRIK,DATEPRIK,DISTRICT_KOD,POLICY_SERIA,POLICY_NUM,"
    "POLICE_DATE_BEGIN,BIRTHDAY,ENP,UPDATE_DATE,MY_HOSPITAL_KOD,STOM_HOSP_KOD,GIN_HOSP_KOD,SOCIAL_STATUS_KOD  "
    "from PATIENT T1 where ");

// " 12 " gives 12; empty text or "12a" gives a typed null. Bound into an SQL comparison, a null
// matches no row, so an unreadable insurer code selects nobody.
QVariant integerOrNull(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? QVariant(value) : QVariant(QMetaType::fromType<int>());
}

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
// Null and a stored 0 become the same value, so a patient with no district is handled as district
// 0.
int integer(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }
// The fixed pattern keeps the output independent of the system locale; a null or invalid date
// gives empty text.
QString isoDate(const QVariant &v) { return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy-MM-dd")); }

// The district doctor of the doctors' list (opened when closed): the first
// whose first district is the patient's, else the first whose second is.
struct DistrictDoctor
{
    // Tells a missing doctor from one whose SNILS is not filled in, since snils is empty in both
    // cases.
    bool found = false;
    QString snils;
    QString lastName;
};

DistrictDoctor districtDoctor(TDatamod &dm, int district)
{
    DistrictDoctor d;
    platform::db::ClientDataSet *doctors = dm.dataSet(QStringLiteral("cdsDoctor"));
    if (!doctors)
        return d;
    // The list is left open, so the search for the next record finds it active.
    if (!doctors->Active())
        doctors->Open();
    const platform::db::Field *dist = doctors->FindField(QStringLiteral("F_DIST"));
    const platform::db::Field *dist2 = doctors->FindField(QStringLiteral("F_DIST2"));
    const auto indexOf = [doctors](const QString &name) {
        const QStringList names = doctors->FieldNames();
        return int(names.indexOf(name));
    };
    const int snils = indexOf(QStringLiteral("F_SNILS"));
    const int last = indexOf(QStringLiteral("F_LAST_NAME"));
    const int rows = doctors->RecordCount();
    // The columns form the outer loop, so a first-district match in a late row beats a
    // second-district match in an early one: for district 7, row 3 with F_DIST 7 wins over row 0
    // with F_DIST2 7. A column the list lacks enters as -1 and is skipped.
    for (const int column : {dist ? indexOf(QStringLiteral("F_DIST")) : -1,
                             dist2 ? indexOf(QStringLiteral("F_DIST2")) : -1}) {
        if (column < 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = doctors->ValueAt(r, column);
            // The null test must come before the comparison: a null converts to 0 and would match
            // a patient without a district.
            if (v.isNull() || v.toInt() != district)
                continue;
            d.found = true;
            d.snils = snils >= 0 ? text(doctors->ValueAt(r, snils)) : QString();
            d.lastName = last >= 0 ? text(doctors->ValueAt(r, last)) : QString();
            return d;
        }
    }
    return d;
}

// Writes the records of one run. It keeps references to the data module and the run state, so both
// must outlive it.
class RecordWriter
{
public:
    RecordWriter(TDatamod &dm, PeriodRunState &run) : m_dm(dm), m_run(run)
    {
        // The division code is read once, from the current row of the hospitals list. It stays
        // empty when that list is absent, closed or empty, or has no such column.
        if (dm.cdsOurHospitals && dm.cdsOurHospitals->Active() && !dm.cdsOurHospitals->IsEmpty())
            if (const auto *f = dm.cdsOurHospitals->FindField(QStringLiteral("F_PODR_FR")))
                m_podrFr = f->AsString();
    }

    // Records for place 1 whose patient has no district and for whom no doctor was found. They are
    // counted here and reported in one closing message, not one by one.
    int NoDistrictCount = 0;

    // One OP record of the row for the attachment place (1 or 2).
    void Write(const platform::db::QueryResult &rows, int r, int attachmentPlace)
    {
        const auto v = [&](const char *column) { return rows.value(r, QString::fromLatin1(column)); };
        QStringList &out = m_run.FileLines;
        out << QStringLiteral("<OP>");
        // The number is raised before it is written, so records count from 1, and a patient with
        // two attachments takes two numbers.
        out << XmlElementLine(QStringLiteral("N_REC"), QString::number(++m_run.RecordNumber));
        m_run.AddXmlElement(QStringLiteral("MO_PATIENT_ID"), text(v("IDP")));
        out << QStringLiteral("<PERSON>");
        m_run.AddXmlElement(QStringLiteral("FAM"), text(v("LAST_NAME")));
        m_run.AddXmlElement(QStringLiteral("IM"), text(v("FIRST_NAME")));
        m_run.AddXmlElement(QStringLiteral("OT"), text(v("MIDDLE_NAME")));
        QString gender = text(v("GENDER"));
        // Only the two exact words are turned into codes; another text goes into the file
        // unchanged.
        if (gender == QStringLiteral("Мужской"))
            gender = QStringLiteral("1");
        else if (gender == QStringLiteral("Женский"))
            gender = QStringLiteral("2");
        m_run.AddXmlElement(QStringLiteral("W"), gender);
        // A patient without a birth date has no DR line.
        m_run.AddXmlElement(QStringLiteral("DR"), isoDate(v("BIRTHDAY")));
        m_run.AddXmlElement(QStringLiteral("NPOLIC"), text(v("POLICY_NUM")));
        const QString series = text(v("POLICY_SERIA"));
        // A series of six zeros counts as no series, and its line is left out.
        if (series != QStringLiteral("000000"))
            m_run.AddXmlElement(QStringLiteral("SPOLIC"), series);
        const QString enp = text(v("ENP"));
        if (!enp.trimmed().isEmpty())
            m_run.AddXmlElement(QStringLiteral("ENP"), enp);
        out << QStringLiteral("</PERSON>");

        out << QStringLiteral("<PRIKPOL>");
        // These texts serve only the comparison below; the dates in the file are written by
        // isoDate. Two missing dates would compare as equal empty texts, hence the extra test that
        // the first is not empty.
        const QString datePrik = v("DATE_PRIK").isNull() ? QString() : v("DATE_PRIK").toDate().toString();
        const QString confirmed = v("DATEPRIK").isNull() ? QString() : v("DATEPRIK").toDate().toString();
        const bool sameDates = !datePrik.isEmpty() && datePrik == confirmed;
        // With 5 March in both columns the type is 2 and the two date lines follow; with differing
        // dates, or one missing, the type is 1 and no date is written.
        out << XmlElementLine(QStringLiteral("PRIK_TYPE_MO"), sameDates ? QStringLiteral("2") : QStringLiteral("1"));
        out << XmlElementLine(QStringLiteral("PRIK_TYPE_VR"), QStringLiteral("2"));
        out << XmlElementLine(QStringLiteral("PRIK_MEST"), QString::number(attachmentPlace));
        if (sameDates) {
            m_run.AddXmlElement(QStringLiteral("PRIK_DAT_MO"), isoDate(v("DATEPRIK")));
            m_run.AddXmlElement(QStringLiteral("PRIK_DAT_FAKT"), isoDate(v("DATEPRIK")));
        }
        // The clinic code is padded to four digits: 34 is written as 0034.
        out << XmlElementLine(QStringLiteral("PRIK_PODR"),
                              QString::number(CurrentLpuCode).rightJustified(4, QLatin1Char('0')));
        m_run.AddXmlElement(QStringLiteral("PRIK_PODR_FRMO"), m_podrFr);
        // Only the place 1 attachment names a doctor and a district; a place 2 record ends after
        // the division code.
        if (attachmentPlace == 1) {
            const int district = integer(v("DISTRICT_KOD"));
            const DistrictDoctor doctor = districtDoctor(m_dm, district);
            QString snils;
            // Three outcomes: a doctor without a SNILS is reported by name and the value stays
            // empty; a district without a doctor is reported by number; a patient without a
            // district is only counted. The last two write the word "нет" in place of the SNILS.
            if (doctor.found) {
                snils = doctor.snils;
                if (snils.isEmpty())
                    m_run.Tell(platform::ui::informationBox(QStringLiteral("Отсутствует СНИЛС врача ") + doctor.lastName));
            } else {
                if (district != 0)
                    m_run.Tell(platform::ui::informationBox(QStringLiteral("Нет врача для участка ") + QString::number(district)));
                else
                    ++NoDistrictCount;
                snils = QStringLiteral("нет");
            }
            m_run.AddXmlElement(QStringLiteral("VR_SNILS"), snils);
            m_run.AddXmlElement(QStringLiteral("PRIK_UCH"), text(v("DISTRICT_KOD")));
        }
        out << QStringLiteral("</PRIKPOL>");
        out << QStringLiteral("</OP>");
    }

private:
    TDatamod &m_dm;
    PeriodRunState &m_run;
    QString m_podrFr;
};

} // namespace

// The first condition that holds decides. A card date overrides the rest; equal period ends or a
// given district select by the last refresh date; otherwise the period applies. So a March period
// together with district 5 ignores the period dates and takes district 5 by refresh date.
AttachedQuery AttachedSelectionQuery(const AttachedSelection &s, const QVariant &lastUpdateDate)
{
    AttachedQuery q;
    const QVariant insurer = integerOrNull(s.insurer);
    QString where;
    if (s.cardDate.isValid()) {
        where = QStringLiteral("DATE_INPUT=:P_CARD_DATE AND COMPANY_KOD = :P_SMO");
        q.params.insert(QStringLiteral("P_CARD_DATE"), s.cardDate);
    } else if (s.start == s.finish || !s.district.trimmed().isEmpty()) {
        where = QStringLiteral("UPDATE_DATE>=:P_LAST_UPDATE AND COMPANY_KOD = :P_SMO");
        // Without a stored refresh date a typed null is bound; the comparison then holds for no
        // row and the selection comes back empty.
        q.params.insert(QStringLiteral("P_LAST_UPDATE"),
                        lastUpdateDate.isNull() ? QVariant(QMetaType::fromType<QDate>()) : lastUpdateDate);
        if (!s.district.trimmed().isEmpty()) {
            where += QStringLiteral(" AND DISTRICT_KOD = :P_DISTRICT");
            q.params.insert(QStringLiteral("P_DISTRICT"), integerOrNull(s.district));
        }
    } else {
        where = QStringLiteral(" COMPANY_KOD = :P_SMO AND DATE_PRIK between :P_START and :P_FINISH");
        // SQL "between" includes both end dates, and a start later than the finish matches
        // nothing.
        q.params.insert(QStringLiteral("P_START"), s.start);
        q.params.insert(QStringLiteral("P_FINISH"), s.finish);
    }
    // All three conditions name P_SMO, so it is bound once, after the choice.
    q.params.insert(QStringLiteral("P_SMO"), insurer);
    // Only fixed text is joined here; what the user typed travels as bound values.
    q.sql = kSelect + where;
    return q;
}

AttachedOutcome WriteAttachedRegistry(TDatamod &dm, PeriodRunState &run, const AttachedSelection &selection,
                                      const QString &folder, QString &fileStem,
                                      const std::function<void(int, int)> &progress)
{
    const QVariant lastUpdate =
        dm.SQLConnection1.scalar(QStringLiteral("select LAST_UPDATE_DATE from SYSTEM_OPTIONS"));
    const AttachedQuery query = AttachedSelectionQuery(selection, lastUpdate);
    platform::db::Params params;
    for (auto it = query.params.cbegin(); it != query.params.cend(); ++it)
        params.set(it.key(), it.value());
    const platform::db::QueryResult rows = dm.SQLConnection1.query(query.sql, params);
    // Leaves before the run state is reset, so an empty selection keeps the earlier lines and
    // number, creates no file and does not change fileStem.
    if (rows.rows.isEmpty()) {
        run.Tell(platform::ui::informationBox(QStringLiteral("Прикрепленного населения нет!\r      Реестр не сформирован!")));
        return AttachedOutcome::Empty;
    }

    platform::ui::WaitCursor wait;
    run.RecordNumber = 0;
    run.FileLines.clear();
    // FILENAME takes the stem while it still has no extension.
    run.FileLines << QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") << QStringLiteral("<OPLIST>")
                  << XmlElementLine(QStringLiteral("FILENAME"), fileStem);
    run.AddXmlElement(QStringLiteral("SMOCOD"), selection.insurer);
    run.AddXmlElement(QStringLiteral("MOCOD"), run.OwnMoCode);
    // Holds the place of the record count, which is known only after the last row.
    run.FileLines << QStringLiteral("<NRECORDS></NRECORDS>");
    // Kept as an index because the list goes on growing and may move its elements in memory.
    const int countLine = int(run.FileLines.size()) - 1;

    RecordWriter writer(dm, run);
    const int total = int(rows.rows.size());
    std::optional<QString> failure;
    // A failure on one row ends the loop but not the function, so closing and saving still happen.
    // The queries above stand outside the try, and their exceptions reach the caller.
    try {
        if (progress)
            progress(0, total);
        const int mine = CurrentLpuCode;
        for (int r = 0; r < total; ++r) {
            const auto v = [&](const char *column) { return integer(rows.value(r, QString::fromLatin1(column))); };
            // For clinics 151 and 152, patients with social status 6 or 130 get no record, though
            // the progress still counts them.
            const bool leftOut = (mine == 151 || mine == 152)
                                 && (v("SOCIAL_STATUS_KOD") == 6 || v("SOCIAL_STATUS_KOD") == 130);
            if (!leftOut) {
                bool written = false;
                // Clinic 34 also takes patients attached to 270 as its own.
                if (v("MY_HOSPITAL_KOD") == mine || (mine == 34 && v("MY_HOSPITAL_KOD") == 270)) {
                    writer.Write(rows, r, 1);
                    written = true;
                }
                // A separate test and not an "else": a patient attached to this clinic in both
                // ways gets two records, place 1 and then place 2.
                if (v("GIN_HOSP_KOD") == mine) {
                    writer.Write(rows, r, 2);
                    written = true;
                }
                // A selected patient attached here in neither way still gets a place 1 record, so
                // only the patients left out above go without one.
                if (!written)
                    writer.Write(rows, r, 1);
            }
            if (progress)
                progress(r + 1, total);
            // Lets the window repaint during a long run while mouse and keyboard input is held
            // back, so a click cannot start another run on the same lists midway.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception &e) {
        // The records written so far are saved all the same.
        failure = platform::db::exceptionErrorText(QStringLiteral("Ошибка при формировании реестра прикрепленных"), e,
                                                   platform::db::kBookSeparators);
    }

    run.FileLines[countLine] = XmlElementLine(QStringLiteral("NRECORDS"), QString::number(run.RecordNumber));
    run.FileLines << QStringLiteral("</OPLIST>");
    // The caller's name changes before the save, so it carries the extension after a failed run
    // too.
    fileStem += QStringLiteral(".xml");
    const QString path = folder + fileStem;
    // A file that cannot be removed is reported, and the save is tried all the same.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        run.Tell(platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + fileStem));
    QString error;
    const bool saved = platform::xml::SaveXmlLines(run.FileLines, path, &error);
    run.FileLines.clear();
    if (progress)
        progress(0, total);
    // An error while forming the records takes precedence over a save error in the message, and
    // gives Failed even when the file was saved.
    if (failure || !saved) {
        run.Tell(platform::ui::errorBox(failure ? *failure : error));
        return AttachedOutcome::Failed;
    }
    QString done = QStringLiteral("Завершение процедуры!");
    if (writer.NoDistrictCount > 0)
        done += QStringLiteral("Пациентов без участка =") + QString::number(writer.NoDistrictCount);
    run.Tell(platform::ui::informationBox(done));
    return AttachedOutcome::Written;
}

} // namespace periodreports
