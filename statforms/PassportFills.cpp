/*
 * Fills report and coupon worksheets from the patient database. The workbook is both template and
 * target: a query typed into fixed cells replaces the built-in SQL, and results go back into the
 * same sheet below its head row or into fixed form cells. Run checks the district and period, then
 * hands over to one of three list builders; RunCoupons checks the doctor and period, then fills
 * and prints one form per visit. Database values pass through small text rules that turn null into
 * empty text, and codes become names through the data module's lookup sets. Messages, progress and
 * printing go through callbacks in the run structure.
 */
#include "statforms/PassportFills.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"

#include <QStringList>

#include <algorithm>

using platform::db::ClientDataSet;
using platform::db::Params;
using platform::db::QueryResult;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;
namespace ui = platform::ui;

namespace statforms {

// ---- rules ------------------------------------------------------------------

QString DateText(const QDate &date)
{
    // The pattern is fixed, so the text does not follow the user's locale. An invalid date gives
    // empty text.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString ValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QDateTime:
        return DateText(value.toDateTime().date());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// Works from the first day of today's month, so month lengths need no special case: one day before
// it is the last day of the previous month. Any day in March of a leap year gives 1 to 29
// February; any day in January gives 1 to 31 December of the year before.
Period PreviousMonth(const QDate &today)
{
    const QDate first(today.year(), today.month(), 1);
    const QDate start = first.addMonths(-1);
    return {start, first.addDays(-1)};
}

// "Ab", "Cd", "Ef" gives "Ab C.E.", with no space between the initials. The points are written
// even when a name part is empty.
QString NameWithInitials(const QString &last, const QString &first, const QString &middle)
{
    return last + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
}

// Pads on the left with zeros and never cuts: "123" at width 6 gives "000123", while a number
// longer than the width stays whole. Empty text becomes a full row of zeros.
QString PaddedNumber(const QString &number, int width)
{
    return number.trimmed().rightJustified(width, QLatin1Char('0'));
}

// Drops one closing point together with any spaces after it, so "J06. " gives "J06". A code that
// does not end in a point comes back unchanged, trailing spaces included, and empty text stays
// empty.
QString CodeWithoutFinalPoint(const QString &code)
{
    int last = int(code.size()) - 1;
    while (last >= 0 && code.at(last).isSpace())
        --last;
    if (last >= 0 && code.at(last) == QLatin1Char('.'))
        return code.left(last);
    return code;
}

// Reads a query that the sheet keeps split over rows 22 to 29 of one column. Blank cells are
// skipped and the others are joined with nothing between them, so a piece must carry its own space
// where two words meet. An empty result tells the caller to use its built-in query.
QString JoinedQueryCells(const Workbook &book, int column)
{
    QString text;
    for (int r = 22; r <= 29; ++r) {
        const QString cell = book.TextRC(r, column);
        if (!cell.trimmed().isEmpty())
            text += cell;
    }
    return text;
}

namespace {

const QString kNotInBook = QStringLiteral("Такой код отсутствует в справочнике");

// A box of the run, handed to its dialog.
void said(const ui::ShowBox &tell, const ui::Message &box)
{
    // The callback is optional, and the button it returns is ignored here. Questions whose answer
    // matters must call tell directly, as RunCoupons does.
    if (tell)
        tell(box);
}

// Reads its bytes as Latin-1, which suits column and parameter names. Cyrillic literals must go
// through QStringLiteral or fromUtf8 instead, or they would come out garbled.
QString S(const char *latin) { return QString::fromLatin1(latin); }

QVariant at(const QueryResult &rows, int i, const char *column)
{
    return rows.value(i, S(column));
}

QString textAt(const QueryResult &rows, int i, const char *column)
{
    return ValueText(at(rows, i, column));
}

// Null and non-numeric text both become 0. Where 0 is a real code, the caller has to ask nullAt as
// well.
int intAt(const QueryResult &rows, int i, const char *column)
{
    return at(rows, i, column).toInt();
}

bool nullAt(const QueryResult &rows, int i, const char *column)
{
    const QVariant v = at(rows, i, column);
    return !v.isValid() || v.isNull();
}

// The number of a whole-number text; nothing for anything else.
std::optional<int> wholeNumber(const QString &text)
{
    // Spaces around the number are accepted, so " 12 " gives 12. Empty text, "12a" and a number
    // outside the range of int set ok to false and give nothing.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// ---- PassportFill -------------------------------------------------------------

PassportFill::PassportFill(TDatamod &datamod, Workbook &book)
    : m_dm(datamod), m_book(book)
{
}

// Finds the name for a code in one of the data module's sets. A null code, a set that is not
// available and a null lookup result all give empty text, so an unknown code ends up as a blank
// cell and does not stop the run. Callers whose set uses other columns than the default ones name
// the key and name columns themselves.
QString PassportFill::lookupName(const char *dataSet, const QVariant &code, const char *keyField,
                                 const char *nameField) const
{
    if (!code.isValid() || code.isNull())
        return {};
    ClientDataSet *ds = m_dm.openedDataSet(dataSet);
    if (!ds)
        return {};
    return ValueText(ds->Lookup(S(keyField), code, S(nameField)));
}

// Translates the code a user types, F_KOD, into the record key F_ID. Visits refer to a doctor by
// that key: the built-in coupon query compares it with T1.DOCTOR, and fillCoupon locates the
// doctor by it.
std::optional<int> PassportFill::DoctorIdByCode(const QString &text) const
{
    const auto code = wholeNumber(text);
    if (!code)
        return std::nullopt;
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    const QVariant id = doctors->Lookup(S("F_KOD"), *code, S("F_ID"));
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toInt();
}

// Looks the code up against its own column, purely to prove that it exists. The result is the
// parsed number, so "007" comes back as 7 and no typed text gets any further.
std::optional<int> PassportFill::DistrictByCode(const QString &text) const
{
    const auto code = wholeNumber(text);
    if (!code)
        return std::nullopt;
    ClientDataSet *districts = m_dm.openedDataSet("cdsDistricts");
    const QVariant found = districts->Lookup(S("F_KOD"), *code, S("F_KOD"));
    if (!found.isValid() || found.isNull())
        return std::nullopt;
    return *code;
}

// Writes one of two separate parts, chosen by the flag: the period in row 21, or the clinic's name
// and address in rows 31 to 33. Run writes the period before its checks and the header after them,
// so a refused run still shows the dates it was asked for.
void PassportFill::writePeriodAndHeader(const PassportRun &run, bool header)
{
    if (!header) {
        m_book.SetTextRC(21, 3, DateText(run.start));
        m_book.SetTextRC(21, 4, DateText(run.finish));
        return;
    }
    m_book.SetTextRC(31, 3, CurrentLpuFullName);
    ClientDataSet *clinics = m_dm.cdsOurHospitals;
    // FieldByName reads the current record, so the set must be open and hold one. Otherwise empty
    // text is written, which also wipes what an earlier run left in these cells.
    const bool current = clinics && clinics->Active() && !clinics->IsEmpty();
    m_book.SetTextRC(32, 3, current ? clinics->FieldByName(S("F_ADDRESS_ON_LAWL")).AsString() : QString());
    m_book.SetTextRC(33, 3, current ? clinics->FieldByName(S("F_NAME")).AsString() : QString());
}

// Empties the list area below the head row, from column 2 to the last column the head row uses.
// Just number and text cells are cleared; cells of other types stay as they are. Without this
// step, a shorter list would leave the tail of a longer earlier one beneath it.
void PassportFill::clearBody(int lastHeadRow)
{
    const int lastCol = m_book.LastColForRow(lastHeadRow);
    for (int r = lastHeadRow + 1; r <= m_book.LastRow(); ++r)
        for (int c = 2; c <= lastCol; ++c) {
            const int type = m_book.TypeRC(r, c);
            if (type == sheet::kTypeNumber || type == sheet::kTypeText)
                m_book.ClearRange(r, c, r, c, sheet::kClearValues);
        }
}

// Entry point for the list reports. The order of checks decides which message the user sees: a bad
// district is reported before a bad period. Nothing in the list body is touched until both have
// passed.
FillOutcome PassportFill::Run(const PassportRun &run)
{
    writePeriodAndHeader(run, false);
    const bool lr2 = run.code == QLatin1String("LR2");
    const bool lr3 = run.code == QLatin1String("LR3");
    const bool lr4 = run.code == QLatin1String("LR4");
    // Any other report code gets the period cells alone and counts as done.
    if (!lr2 && !lr3 && !lr4)
        return FillOutcome::Done;
    QString sql = JoinedQueryCells(m_book, 2);
    if (sql.trimmed().isEmpty())
        sql = lr2 ? QStringLiteral("select * from PATIENT where (PRIVILEGE_KOD<900) ")
                  : QStringLiteral("select T1.recept_seria, T1.recept_number, T1.drug_kod, T1.kodlg, T2.last_name, "
                                   "T2.first_name, T2.middle_name, T2.birthday from RECEPTS T1 inner join PATIENT "
                                   "T2 on (PATIENT_ID=IDP) where (INPUTDATE between :P_St and :P_Fin) and "
                                   "kodlg<900");
    std::optional<int> district;
    // A blank district means no restriction. For LR2 and LR3 the condition is appended to the end
    // of the query, so a query kept in the sheet must end inside its WHERE clause, where another
    // "and" can follow. LR4 takes the district through query parameters instead.
    if (!run.district.trimmed().isEmpty()) {
        district = DistrictByCode(run.district);
        if (!district) {
            said(run.tell, ui::errorBox(kNotInBook));
            return FillOutcome::BadDistrict;
        }
        // The code found in the book, never the typed text, enters the query.
        if (!lr4)
            sql += QStringLiteral(" and (DISTRICT_KOD ='%1')").arg(*district);
    }
    // Equal dates pass and give a period of one day, since the built-in queries use BETWEEN, which
    // includes both ends.
    if (run.start > run.finish) {
        said(run.tell, ui::informationBox(QStringLiteral("Неправильно задан период!")));
        return FillOutcome::BadPeriod;
    }
    writePeriodAndHeader(run, true);
    if (lr2)
        runLR2(run, sql);
    else if (lr3)
        runLR3(run, sql);
    else
        runLR4(run, district);
    // A call with 0 of 0 marks the end of the work, as opposed to the per-record calls made by the
    // builders.
    if (run.progress)
        run.progress(0, 0);
    return FillOutcome::Done;
}

// Fills columns 2 to 8, the part that both modes of runLR2 share. The number is passed in because
// it counts sheet rows, not patients: a patient with several diagnoses is repeated under a new
// number each time.
void PassportFill::writePatientColumns(int row, int number, const QueryResult &rows, int i)
{
    m_book.SetNumberRC(row, 2, number);
    m_book.SetTextRC(row, 3, NameWithInitials(textAt(rows, i, "LAST_NAME"), textAt(rows, i, "FIRST_NAME"),
                                              textAt(rows, i, "MIDDLE_NAME")));
    m_book.SetEntryRC(row, 4, textAt(rows, i, "BIRTHDAY"));
    m_book.SetTextRC(row, 5, textAt(rows, i, "POLICY_SERIA"));
    m_book.SetTextRC(row, 6, textAt(rows, i, "POLICY_NUM"));
    m_book.SetTextRC(row, 7, textAt(rows, i, "SNILS_KOD"));
    m_book.SetTextRC(row, 8, textAt(rows, i, "PRIVILEGE_KOD"));
}

// Lists patients in one of two ways. Without visitedOnly there is one row per patient. With it, a
// second query per patient fetches the diagnoses of the period, and one row is written per
// diagnosis; a patient without any gets no row. The counter k runs over the written rows, so
// numbering has no gaps either way.
void PassportFill::runLR2(const PassportRun &run, const QString &sql)
{
    m_dm.openedDataSet("cdsIndices");
    m_book.SetEntryRC(21, 6, DateText(run.start));
    m_book.SetEntryRC(22, 6, DateText(run.finish));
    clearBody(run.lastHeadRow);
    const QueryResult patients = m_dm.SQLConnection1.query(sql);
    const QString visitsSql = QStringLiteral(
        "SELECT T2.DATE_VISIT,T1.MKB_KOD,T1.DISP_TYPE,\r\nT1.DISP_END_REASON,T4.display_name FROM DISEASES T1 "
        "inner join VISITS T2 on (T2.IDV = T1.VISIT_ID) inner join PATIENT T3 on (T3.IDP = T2.PATIENT_ID) inner "
        "join indices T4 on (T4.KOD_ALT = T1.mkb_kod) WHERE  (T3.IDP=:P_IDP)  and (T2.DATE_VISIT between :P_START "
        "and :P_FINISH) ORDER BY T1.MKB_KOD");
    static const char *const reasons[] = {"Выздоров.", "Переезд", "Смерть", "Иное"};
    int k = 0;
    const int total = int(patients.rows.size());
    for (int i = 0; i < total; ++i) {
        if (!run.visitedOnly) {
            ++k;
            writePatientColumns(run.lastHeadRow + k, k, patients, i);
        } else {
            const QueryResult visits = m_dm.SQLConnection1.query(
                visitsSql, Params{{S("P_IDP"), at(patients, i, "IDP")},
                                  {S("P_START"), run.start},
                                  {S("P_FINISH"), run.finish}});
            // Walks over runs of equal codes, which works because the query sorts by MKB_KOD. For
            // codes A, A, B the first pass has g = 0 and end = 2 and writes a count of 2; the
            // second has g = 2 and end = 3 and writes 1. The date and the DISP_ fields come from
            // the first record of each run.
            for (int g = 0; g < int(visits.rows.size());) {
                const QString code = textAt(visits, g, "MKB_KOD");
                int end = g + 1;
                while (end < int(visits.rows.size()) && textAt(visits, end, "MKB_KOD") == code)
                    ++end;
                ++k;
                const int row = run.lastHeadRow + k;
                writePatientColumns(row, k, patients, i);
                m_book.SetTextRC(row, 9, lookupName("cdsIndices", code, "KOD_ALT", "DISPLAY_NAME"));
                m_book.SetTextRC(row, 10, code);
                const int dispType = intAt(visits, g, "DISP_TYPE");
                const QString date = textAt(visits, g, "DATE_VISIT");
                // Type 1 puts the visit date in column 11, type 2 puts it in column 12 and may add
                // a reason. Other types leave these columns blank.
                if (!nullAt(visits, g, "DISP_TYPE") && dispType == 1)
                    m_book.SetTextRC(row, 11, date);
                if (dispType == 2) {
                    m_book.SetTextRC(row, 12, date);
                    const int reason = intAt(visits, g, "DISP_END_REASON");
                    // The null check is needed because intAt turns null into 0, which would print
                    // the first reason. The range check keeps the index inside the four texts.
                    if (!nullAt(visits, g, "DISP_END_REASON") && reason >= 0 && reason <= 3)
                        m_book.SetTextRC(row, 13, QString::fromUtf8(reasons[reason]));
                }
                m_book.SetNumberRC(row, 14, end - g);
                g = end;
            }
        }
        // Counts patients, not sheet rows, so the total is known from the start even when a
        // patient yields several rows or none.
        if (run.progress)
            run.progress(i + 1, total);
    }
}

// Writes one row per prescription, in the order the query returns them. A query kept in the sheet
// must use the parameter names P_St and P_Fin and return the columns read here.
void PassportFill::runLR3(const PassportRun &run, const QString &sql)
{
    clearBody(run.lastHeadRow);
    const QueryResult rows =
        m_dm.SQLConnection1.query(sql, Params{{S("P_St"), run.start}, {S("P_Fin"), run.finish}});
    const int total = int(rows.rows.size());
    for (int i = 0; i < total; ++i) {
        const int row = run.lastHeadRow + i + 1;
        m_book.SetNumberRC(row, 2, i + 1);
        m_book.SetTextRC(row, 3, NameWithInitials(textAt(rows, i, "LAST_NAME"), textAt(rows, i, "FIRST_NAME"),
                                                  textAt(rows, i, "MIDDLE_NAME")));
        m_book.SetEntryRC(row, 4, textAt(rows, i, "BIRTHDAY"));
        m_book.SetTextRC(row, 7, textAt(rows, i, "RECEPT_SERIA"));
        m_book.SetTextRC(row, 8, PaddedNumber(textAt(rows, i, "RECEPT_NUMBER"), 6));
        // Locate moves the set to the drug's record, and the two reads below depend on that
        // position. With a null or unknown drug, columns 5 and 6 remain blank because clearBody
        // has already emptied them.
        if (!nullAt(rows, i, "DRUG_KOD")) {
            ClientDataSet *drugs = m_dm.openedDataSet("cdsDrugs");
            if (drugs->Locate(S("KOD_MINISTRY"), at(rows, i, "DRUG_KOD"))) {
                m_book.SetTextRC(row, 5, drugs->FieldByName(S("DISPLAY_NAME")).AsString());
                m_book.SetTextRC(row, 6, drugs->FieldByName(S("DOSE_NAME_RUSSIAN")).AsString());
            }
        }
        if (run.progress)
            run.progress(i + 1, total);
    }
}

// Fills columns 10 and 11 from the patient's latest DISPENSARY record for this diagnosis; the
// descending sort puts it in row 0. With no record both cells are left alone, so the caller must
// have emptied the row beforehand. A record without a start date shows a word in place of the
// date, so it still differs from no record.
void PassportFill::dispensaryStatus(int row, const QVariant &idp, const QString &code)
{
    const QueryResult d = m_dm.SQLConnection1.query(
        QStringLiteral("SELECT * FROM DISPENSARY WHERE IDP = :P_IDP AND MKB = :P_MKB ORDER BY DATE_BEGIN DESC"),
        Params{{S("P_IDP"), idp}, {S("P_MKB"), code}});
    if (d.rows.isEmpty())
        return;
    const QString begin = textAt(d, 0, "DATE_BEGIN");
    m_book.SetTextRC(row, 10, begin.isEmpty() ? QStringLiteral("Стоит") : begin);
    m_book.SetTextRC(row, 11, textAt(d, 0, "DATE_END"));
}

// Builds blocks of rows: one block per patient and diagnosis, with the visit count and the
// matching prescriptions, and after a patient's last block the prescriptions that matched none.
// Patients come from the main query, so somebody with prescriptions but no selected visit does not
// appear.
void PassportFill::runLR4(const PassportRun &run, std::optional<int> district)
{
    const int head = run.lastHeadRow;
    if (district)
        m_book.SetTextRC(30, 3, QString::number(*district));
    // A query kept in the sheet must sort by patient and then by diagnosis, as the built-in one
    // does. The loop below compares a record just with the block before it, so unsorted records
    // would split one diagnosis into several blocks.
    QString sql = JoinedQueryCells(m_book, 2);
    if (sql.trimmed().isEmpty())
        sql = QStringLiteral(
            "SELECT t2.patient_id, T2.DATE_VISIT,T1.MKB_KOD, T3.LAST_NAME, T3.FIRST_NAME, T3.MIDDLE_NAME, "
            "T3.BIRTHDAY, T3.POLICY_SERIA, T3.POLICY_NUM, T3.SNILS_KOD, T3.PRIVILEGE_KOD FROM DISEASES T1 inner "
            "join VISITS T2 on (T2.IDV = T1.VISIT_ID) inner join PATIENT T3 on (T3.IDP = T2.PATIENT_ID) WHERE  "
            "(T2.DATE_VISIT between :P_START and :P_FINISH) and t3.privilege_kod<900 and t1.is_main_in_visit=1 "
            "and T3.DISTRICT_KOD between :P_U1 and :P_U2 ORDER BY t2.patient_id, MKB_KOD");
    const QString prescriptionsSql = QStringLiteral(
        "select recept_seria, recept_number, drug_kod, mkb_kod, kodlg from RECEPTS  where (RECEPT_DATE between "
        ":P_St and :P_Fin) and kodlg<900 and patient_id = :P_IDP ORDER BY MKB_KOD");
    m_dm.openedDataSet("cdsIndices");
    m_book.SetEntryRC(21, 6, DateText(run.start));
    m_book.SetEntryRC(21, 8, DateText(run.finish));

    // The body is the format row alone.
    if (m_book.LastRow() > head + 1)
        m_book.DeleteRange(head + 2, 2, m_book.LastRow(), 2, sheet::kShiftRows);
    // The minimum of 2 keeps the column range valid when the head row is nearly empty. The
    // remaining body row then loses its old values, because it serves both as the first output row
    // and as the pattern for the others.
    const int lastCol = std::max(2, m_book.LastColForRow(head));
    for (int c = 2; c <= lastCol; ++c) {
        const int type = m_book.TypeRC(head + 1, c);
        if (type == sheet::kTypeNumber || type == sheet::kTypeText)
            m_book.ClearRange(head + 1, c, head + 1, c, sheet::kClearValues);
    }
    // Readies body row r, counted from 1 below the head, by copying the format row over it. The
    // copy has to be cleared, since by then row 1 already holds the first block's data. Row 1
    // itself is skipped: it is the source and was emptied above.
    const auto prepare = [&](int r) {
        if (r <= 1)
            return;
        m_book.CopyRange(head + r, 2, head + r, lastCol, nullptr, 0, head + 1, 2, head + 1, lastCol);
        m_book.ClearRange(head + r, 2, head + r, lastCol, sheet::kClearValues);
    };

    // The district enters as a range: 5 becomes between 5 and 5, and no district becomes between 0
    // and 999999. One query text serves both cases.
    const QueryResult main = m_dm.SQLConnection1.query(
        sql, Params{{S("P_START"), run.start},
                    {S("P_FINISH"), run.finish},
                    {S("P_U1"), district ? *district : 0},
                    {S("P_U2"), district ? *district : 999999}});

    // Both belong to the current patient and are replaced together; taken holds one flag per
    // prescription, at the same index.
    QueryResult prescriptions;
    std::vector<bool> taken;
    const auto writePrescription = [&](int row, int p) {
        if (!nullAt(prescriptions, p, "DRUG_KOD")) {
            ClientDataSet *drugs = m_dm.openedDataSet("cdsDrugs");
            m_book.SetTextRC(row, 13,
                             ValueText(drugs->Lookup(S("KOD_MINISTRY"), at(prescriptions, p, "DRUG_KOD"),
                                                     S("DISPLAY_NAME"))));
        }
        m_book.SetTextRC(row, 14, textAt(prescriptions, p, "RECEPT_SERIA") + QLatin1Char(' ')
                                      + PaddedNumber(textAt(prescriptions, p, "RECEPT_NUMBER"), 7));
    };
    // Cut to 40 characters; a longer name loses its end.
    const auto diagnosisName = [&](const QString &code) {
        return lookupName("cdsIndices", code, "KOD_ALT", "DISPLAY_NAME").left(40);
    };
    int nextRow = 1;  // the next free body row
    QVariant patient;
    // Gives each prescription no block has taken a row of its own, with its own diagnosis and a
    // visit count of 0. Name and policy cells stay blank, as the row stands below the patient's
    // blocks. It reads patient, prescriptions and taken by reference, so it must run before they
    // change to the next patient.
    const auto listUnmatched = [&] {
        for (int p = 0; p < int(prescriptions.rows.size()); ++p) {
            if (taken[size_t(p)])
                continue;
            const int row = head + nextRow;
            prepare(nextRow);
            ++nextRow;
            writePrescription(row, p);
            const QString code = CodeWithoutFinalPoint(textAt(prescriptions, p, "MKB_KOD"));
            m_book.SetTextRC(row, 8, diagnosisName(code));
            m_book.SetTextRC(row, 9, code);
            dispensaryStatus(row, patient, code);
            m_book.SetTextRC(row, 12, QStringLiteral("0"));
            m_book.SetTextRC(row, 7, textAt(prescriptions, p, "KODLG"));
        }
    };

    bool inBlock = false;
    QString blockCode;
    // blockRow remembers where the open block began, because its visit count is known and written
    // only once the block ends.
    int blockRow = 0, visits = 0, blockNumber = 0;
    const int total = int(main.rows.size());
    for (int i = 0; i < total; ++i) {
        const QVariant id = at(main, i, "PATIENT_ID");
        // A code stored as "J06." and one stored as "J06" are one diagnosis.
        const QString code = CodeWithoutFinalPoint(textAt(main, i, "MKB_KOD"));
        if (inBlock && id == patient && code == blockCode) {
            ++visits;
        } else {
            // On a change of patient the order matters: the leftovers of the old patient are
            // listed first, and after that the patient, prescriptions and flags are replaced. For
            // the very first record there is nothing to list.
            if (!inBlock || id != patient) {
                if (inBlock)
                    listUnmatched();
                patient = id;
                prescriptions = m_dm.SQLConnection1.query(
                    prescriptionsSql,
                    Params{{S("P_IDP"), id}, {S("P_St"), run.start}, {S("P_Fin"), run.finish}});
                taken.assign(prescriptions.rows.size(), false);
            }
            // Closes the previous block. This has to happen while blockRow and visits still
            // describe it; the lines below overwrite both.
            if (inBlock)
                m_book.SetTextRC(head + blockRow, 12, QString::number(visits));
            inBlock = true;
            blockCode = code;
            blockRow = nextRow;
            ++blockNumber;
            visits = 1;
            const int row = head + blockRow;
            prepare(blockRow);
            m_book.SetNumberRC(row, 2, blockNumber);
            m_book.SetTextRC(row, 3, QStringList{textAt(main, i, "LAST_NAME"), textAt(main, i, "FIRST_NAME"),
                                                 textAt(main, i, "MIDDLE_NAME")}
                                         .join(QLatin1Char(' ')));
            m_book.SetEntryRC(row, 4, textAt(main, i, "BIRTHDAY"));
            m_book.SetTextRC(row, 5, textAt(main, i, "POLICY_SERIA") + QLatin1Char(' ')
                                         + textAt(main, i, "POLICY_NUM"));
            m_book.SetTextRC(row, 6, textAt(main, i, "SNILS_KOD"));
            m_book.SetTextRC(row, 7, textAt(main, i, "PRIVILEGE_KOD"));
            m_book.SetTextRC(row, 8, diagnosisName(code));
            m_book.SetTextRC(row, 9, code);
            dispensaryStatus(row, id, code);
            // The first matching prescription shares the block's row and further ones take the
            // rows beneath. With blockRow 5 and three matches, rows 5, 6 and 7 are used and
            // nextRow becomes 8; with no match nextRow becomes 6.
            int used = 0;
            for (int p = 0; p < int(prescriptions.rows.size()); ++p) {
                if (taken[size_t(p)] || textAt(prescriptions, p, "MKB_KOD") != code)
                    continue;
                // The block's own row is already prepared and filled, so preparing it again would
                // erase the patient's data.
                if (used > 0)
                    prepare(blockRow + used);
                writePrescription(head + blockRow + used, p);
                // Keeps listUnmatched and later blocks of the same patient from printing this
                // prescription a second time.
                taken[size_t(p)] = true;
                ++used;
            }
            nextRow = blockRow + std::max(1, used);
        }
        if (run.progress)
            run.progress(i + 1, total);
    }
    // The last block has no successor to close it, so its count and the last patient's leftovers
    // are written here. An empty main query skips this.
    if (inBlock) {
        m_book.SetTextRC(head + blockRow, 12, QString::number(visits));
        listUnmatched();
    }
}

// ---- ТАЛОНЫ -------------------------------------------------------------------

FillOutcome PassportFill::RunCoupons(const CouponRun &run)
{
    // Prints one coupon per visit of a doctor within the period. The doctor is checked first, then
    // the period, and each refusal has its own message and outcome; the period cells are written
    // between the two checks.
    if (run.doctorCode.trimmed().isEmpty()) {
        said(run.tell, ui::errorBox(QStringLiteral("Не задан код врача!")));
        return FillOutcome::NoDoctor;
    }
    const auto doctor = DoctorIdByCode(run.doctorCode);
    if (!doctor) {
        said(run.tell, ui::errorBox(QStringLiteral("Код доктора отсутствует в справочнике")));
        return FillOutcome::UnknownDoctor;
    }
    m_book.SetTextRC(21, 3, DateText(run.start));
    m_book.SetTextRC(21, 4, DateText(run.finish));
    // This query sits whole in one cell. A replacement must accept P_START, P_FINISH and P_U1, the
    // last being the doctor's key, and must return the visit and patient columns that fillCoupon
    // reads.
    QString sql = m_book.TextRC(22, 7);
    if (sql.trimmed().isEmpty())
        sql = QStringLiteral("SELECT * FROM VISITS T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) WHERE  "
                             "(T1.DATE_VISIT between :P_START and :P_FINISH) and T1.DOCTOR = :P_U1");
    if (run.start > run.finish) {
        said(run.tell, ui::informationBox(QStringLiteral("Неправильно задан период!")));
        return FillOutcome::BadPeriod;
    }
    const QueryResult visits = m_dm.SQLConnection1.query(
        sql, Params{{S("P_START"), run.start}, {S("P_FINISH"), run.finish}, {S("P_U1"), *doctor}});
    const int total = int(visits.rows.size());
    for (int i = 0; i < total; ++i) {
        fillCoupon(visits, i, run);
        // The question comes after the coupon is filled and before it is printed, so the user can
        // look at the sheet first. Anything but Yes, or having no callback to ask, stops the run
        // with this coupon unprinted.
        if (run.confirmEach) {
            ui::Message question;
            question.caption = QStringLiteral("Подтверждение");
            question.text = QStringLiteral("Продолжить печать талонов ?");
            question.icon = ui::MessageIcon::Question;
            question.buttons = ui::MessageButton::Yes | ui::MessageButton::No;
            question.defaultButton = ui::MessageButton::No;
            if (!run.tell || run.tell(question) != ui::MessageButton::Yes) {
                if (run.progress)
                    run.progress(0, 0);
                return FillOutcome::Stopped;
            }
        }
        // An empty result from print means success. A run without a print callback is treated as a
        // printer failure.
        const std::optional<PrintFailure> failure =
            run.print ? run.print() : std::optional<PrintFailure>(PrintFailure{S("EPrinter"), S("Printer")});
        // A failure is reported but does not end the loop; the next coupon is still filled and
        // tried.
        if (failure) {
            ui::Message box;
            box.caption = QStringLiteral("Сообщение");
            box.text = QStringLiteral("Ошибка печати отчета: \n\n") + failure->className + QLatin1Char('\n')
                + failure->message;
            box.icon = ui::MessageIcon::Error;
            said(run.tell, box);
        }
        if (run.processEvents)
            run.processEvents();
        if (run.progress)
            run.progress(i + 1, total);
    }
    if (run.progress)
        run.progress(0, 0);
    return FillOutcome::Done;
}

// Fills the form for visit i. The same cells serve one coupon after another, so a value that is
// written on a condition needs its cell emptied first, or the previous patient's data would show
// through.
void PassportFill::fillCoupon(const QueryResult &v, int i, const CouponRun &run)
{
    Workbook &b = m_book;
    // Covers column 5 of the main part in one go. Cells in columns 7 and 8 lie outside this range
    // and are cleared singly where needed.
    b.ClearRange(21, 5, 70, 5, sheet::kClearValues);
    b.SetSelection(run.lastHeadRow + 1, run.sideColumns + 1, run.lastHeadRow + 1, run.sideColumns + 1);
    const auto text = [&](int r, int c, const QString &value) { b.SetTextRC(r, c, value); };
    const auto entry = [&](int r, int c, const QString &value) { b.SetEntryRC(r, c, value); };
    const auto clear = [&](int r, int c) { b.ClearRange(r, c, r, c, sheet::kClearValues); };
    const auto field = [&](const char *name) { return textAt(v, i, name); };
    const auto positive = [&](const char *name) { return intAt(v, i, name) > 0; };
    // A coded value shown with its name from a book of the data module.
    const auto coded = [&](int r, int codeCol, int nameCol, const char *name, const char *book, bool clearFirst) {
        // With clearFirst both cells are emptied before the test, so a null, zero or negative code
        // leaves the pair blank.
        if (clearFirst) {
            clear(r, codeCol);
            clear(r, nameCol);
        }
        if (!positive(name))
            return;
        text(r, codeCol, field(name));
        text(r, nameCol, lookupName(book, at(v, i, name)));
    };

    entry(21, 5, field("MEDCARD_KOD"));
    text(22, 5, field("DATE_VISIT"));
    coded(23, 5, 7, "PAYMENT", "cdsPaymentKind", false);
    entry(24, 5, QStringList{field("LAST_NAME"), field("FIRST_NAME"), field("MIDDLE_NAME")}.join(QLatin1Char(' ')));
    entry(25, 5, field("GENDER"));
    text(26, 5, field("BIRTHDAY"));
    coded(25, 7, 8, "PURPOSE", "cdsVisitPurpopes", true);
    coded(26, 7, 8, "RESULT", "cdsResult", true);
    entry(27, 5, field("DOCUMENT_NAME") + QStringLiteral(": серия ") + field("DOCUMENT_SERIA_NAME")
                     + QStringLiteral(" номер ") + field("DOCUMENT_NUMBER"));
    // A stored full address wins. Otherwise it is put together from its parts, leaving out an
    // empty street or building and a house or flat number of 0: place A, street B, house 5, flat 0
    // gives "A, B, 5".
    QString address = field("FULL_ADDRESS").trimmed();
    if (address.isEmpty()) {
        address = lookupName("cdsNPunkt", at(v, i, "NAS_PUNKT_KOD"));
        const QString street = lookupName("cdsStreets", at(v, i, "STREET_KOD"));
        if (!street.isEmpty())
            address += QStringLiteral(", ") + street;
        if (intAt(v, i, "HOUSE_NUMBER") != 0)
            address += QStringLiteral(", ") + field("HOUSE_NUMBER");
        if (!field("KORPUS_NAME").isEmpty())
            address += QStringLiteral(", кор. \"") + field("KORPUS_NAME") + QLatin1Char('"');
        if (intAt(v, i, "FLAT_NUMBER") != 0)
            address += QStringLiteral(", кв.") + field("FLAT_NUMBER");
    }
    text(28, 5, address);
    entry(29, 5, field("LOCALITY_NAME"));
    entry(29, 7, field("EXTR_HELP"));
    entry(30, 5, field("DISTRICT_KOD"));
    text(31, 5, field("POLSERIA"));
    text(32, 5, field("POLNUM"));
    clear(33, 7);
    // Code and name are written together or not at all: a code the book does not know leaves both
    // cells blank. The social status below differs, showing its code even when no name is found.
    if (positive("COMP")) {
        ClientDataSet *insurers = m_dm.openedDataSet("cdsInsur");
        const QVariant name = insurers->Lookup(S("F_KOD"), at(v, i, "COMP"), S("F_NAME"));
        if (name.isValid() && !name.isNull()) {
            entry(33, 5, field("COMP"));
            entry(33, 7, ValueText(name));
        }
    }
    entry(34, 5, field("KOD_PATIENT"));
    clear(35, 7);
    if (positive("SOCIAL_STATUS_KOD")) {
        entry(35, 5, field("SOCIAL_STATUS_KOD"));
        text(35, 7, lookupName("cdsSocial", at(v, i, "SOCIAL_STATUS_KOD")));
    }
    if (positive("WORKING_PLACE_KOD"))
        entry(36, 5, lookupName("cdsWPlaces", at(v, i, "WORKING_PLACE_KOD"), "KOD", "NAME"));
    entry(37, 5, field("PRIVILEGE_KOD"));
    entry(38, 5, field("INVALID_KOD"));
    text(39, 5, field("DATE_FLUO"));
    if (positive("GROUP_RISK_KOD"))
        entry(40, 5, lookupName("cdsGroupsRisk", at(v, i, "GROUP_RISK_KOD")));
    entry(40, 7, field("GROUP_RISK_KOD"));
    entry(41, 5, lookupName("cdsHospital", at(v, i, "MY_HOSPITAL_KOD")));
    entry(42, 5, field("SNILS_KOD"));
    ClientDataSet *clinics = m_dm.cdsOurHospitals;
    const bool clinic = clinics && clinics->Active() && !clinics->IsEmpty();
    entry(43, 5, clinic ? clinics->FieldByName(S("F_ADDRESS_ON_LAWL")).AsString() : QString());
    text(44, 5, clinic ? clinics->FieldByName(S("F_NAME")).AsString() : QString());
    text(45, 5, field("LAST_NAME"));
    text(46, 5, field("FIRST_NAME"));
    text(47, 5, field("MIDDLE_NAME"));
    clear(48, 5);
    clear(48, 8);
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    // Locate sets the record that the next reads use. If the doctor is missing, both cells stay as
    // cleared above.
    if (positive("DOCTOR") && doctors->Locate(S("F_ID"), at(v, i, "DOCTOR"))) {
        text(48, 5, doctors->FieldByName(S("F_KOD")).AsString());
        text(48, 8, NameWithInitials(doctors->FieldByName(S("F_LAST_NAME")).AsString(),
                                     doctors->FieldByName(S("F_FIRST_NAME")).AsString(),
                                     doctors->FieldByName(S("F_MIDDLE_NAME")).AsString()));
    }
    coded(49, 5, 8, "WHERE_SERV_KOD", "cdsVisitPlaceService", true);
    text(51, 7, field("TEL"));
    if (!nullAt(v, i, "EXAMINATION_DATE"))
        text(52, 5, field("EXAMINATION_DATE"));
    if (!nullAt(v, i, "INVALID_DATE_SET"))
        text(53, 5, field("INVALID_DATE_SET"));
    text(54, 5, field("WORK_CONDITION1"));
    text(55, 5, field("HEAVY_METALS"));
    text(56, 5, field("WORK_KIND"));
    text(57, 5, field("HEALTH_GROUP_KOD"));
    text(58, 5, field("DAMAGE_DUR"));
    const char *conditions[] = {"WORK_CONDITION2", "WORK_CONDITION3", "WORK_CONDITION4", "WORK_CONDITION5",
                                "WORK_CONDITION6"};
    // Rows 59 to 63 take WORK_CONDITION2 to WORK_CONDITION6 in turn; WORK_CONDITION1 has its own
    // place in row 54.
    for (int k = 0; k < 5; ++k)
        text(59 + k, 5, field(conditions[k]));
    if (positive("WORK_KIND"))
        text(64, 5, lookupName("cdsWorkKind", at(v, i, "WORK_KIND")));
    text(65, 5, field("SNILS_BAD"));
    if (positive("DISTRICT_KOD"))
        text(66, 5, lookupName("cdsDistricts", at(v, i, "DISTRICT_KOD")));
    if (positive("PRIVILEGE_KOD"))
        text(67, 5, lookupName("cdsLgota", at(v, i, "PRIVILEGE_KOD")));
    if (positive("REGION_KOD"))
        text(68, 5, lookupName("cdsRegions", at(v, i, "REGION_KOD")));
    text(69, 5, field("FAKULT"));
    text(70, 5, field("GRP"));

    // Diagnoses, the main one first: four rows at most.
    const QVariant idv = at(v, i, "IDV");
    // The descending sort on the main-diagnosis flag matters beyond looks: with more than four
    // diagnoses the later rows are dropped, and the main one must not be among them.
    const QueryResult diseases = m_dm.SQLConnection1.query(
        QStringLiteral("select * from DISEASES where VISIT_ID=:P_IDV ORDER BY IS_MAIN_IN_VISIT DESC"),
        Params{{S("P_IDV"), idv}});
    b.ClearRange(71, 2, 74, 7, sheet::kClearValues);
    static const char *const cases[] = {"O", "X", ""};
    static const char *const dispensary[] = {"Состоит", "Вновь взят", "Снят", ""};
    static const char *const reasons[] = {"Выздоровление", "Переезд", "Смерть", "Иное"};
    // Maps a stored number to its text; null, negative and too large values give empty text.
    // DISP_TYPE 1, for example, picks the second dispensary text. The count must equal the length
    // of the table passed, because a bare pointer does not carry it.
    const auto pick = [](const QueryResult &rows, int k, const char *column, const char *const *texts, int count) {
        const QVariant value = at(rows, k, column);
        const int n = value.toInt();
        return value.isValid() && !value.isNull() && n >= 0 && n < count ? QString::fromUtf8(texts[n]) : QString();
    };
    for (int k = 0; k < std::min(4, int(diseases.rows.size())); ++k) {
        const int r = 71 + k;
        const QString code = textAt(diseases, k, "MKB_KOD");
        text(r, 2, lookupName("cdsIndices", code, "KOD_ALT", "DISPLAY_NAME"));
        text(r, 3, code);
        text(r, 4, pick(diseases, k, "CASE_KOD", cases, 3));
        text(r, 5, pick(diseases, k, "DISP_TYPE", dispensary, 4));
        text(r, 6, pick(diseases, k, "DISP_END_REASON", reasons, 4));
        text(r, 7, textAt(diseases, k, "NEXT_D_VISIT_DATE"));
    }
    text(75, 5, field("TRAUMA"));

    const QueryResult pregnancy = m_dm.SQLConnection1.query(
        QStringLiteral("SELECT * FROM VISITS_PREG where ID_VISITS_PREG=:P_IDV"), Params{{S("P_IDV"), idv}});
    // Also empties rows 78 to 82, which the sick-leave fields below fill. That is why unlessNull
    // can simply skip a null value.
    b.ClearRange(76, 2, 82, 7, sheet::kClearValues);
    if (!pregnancy.rows.isEmpty()) {
        text(76, 2, textAt(pregnancy, 0, "WEEKS_IN_PREG"));
        text(76, 5, textAt(pregnancy, 0, "EMBRYO_HEIGHT"));
        text(77, 2, textAt(pregnancy, 0, "COMPLICATION"));
        text(77, 5, textAt(pregnancy, 0, "GROUP_RISK"));
        text(77, 7, textAt(pregnancy, 0, "PREG_ESTIMATION"));
    }

    const auto unlessNull = [&](int r, int c, const char *name) {
        if (!nullAt(v, i, name))
            text(r, c, field(name));
    };
    unlessNull(78, 2, "DATEOP");
    unlessNull(78, 5, "DATEVN");
    unlessNull(79, 2, "B_SER");
    unlessNull(79, 5, "B_NUM");
    clear(80, 2);
    clear(80, 5);
    clear(80, 7);
    static const char *const causes[] = {"заболевание", "по уходу", "карантин", "прерывание беременности",
                                         "отпуск по берем. и родам", "сан.кур. лечение"};
    if (!nullAt(v, i, "CAUSE")) {
        const int cause = intAt(v, i, "CAUSE");
        if (cause >= 0 && cause <= 5)
            text(80, 2, QString::fromUtf8(causes[cause]));
        // Cause 1, care for another person, is the one case that also shows a gender and an age.
        if (cause == 1) {
            text(80, 5, field("CARE_GENDER"));
            text(80, 7, field("CAREAGE"));
        }
    }
    unlessNull(81, 2, "B_SER");
    unlessNull(81, 5, "B_NUM");

    // Prescriptions of the visit's day by this doctor: four rows at most.
    b.ClearRange(82, 2, 85, 8, sheet::kClearValues);
    // Stays 0 when the doctor is not found or the code is not a number. The doctor is located
    // again because the earlier Locate ran only for a positive DOCTOR, so the set's position
    // cannot be relied on.
    int kodlg = 0;
    if (doctors->Locate(S("F_ID"), at(v, i, "DOCTOR")))
        kodlg = doctors->FieldByName(S("F_KODLG")).AsString().trimmed().toInt();
    // RECEPTS is matched by the doctor's code as five-digit text, so 123 is sought as "00123". The
    // visit's value is reduced to a plain date so that a time of day cannot spoil the comparison.
    const QueryResult recepts = m_dm.SQLConnection1.query(
        QStringLiteral("select * from RECEPTS where PATIENT_ID=:P_IDP AND RECEPT_DATE=:P_D and KODVR=:P_KV"),
        Params{{S("P_IDP"), at(v, i, "IDP")},
               {S("P_D"), at(v, i, "DATE_VISIT").toDate()},
               {S("P_KV"), PaddedNumber(QString::number(kodlg), 5)}});
    // The order here is the column order on the sheet: RECEPT_DATE goes to column 2 and KODLG to
    // column 8. The loop below counts on exactly seven names.
    const char *columns[] = {"RECEPT_DATE", "RECEPT_SERIA", "RECEPT_NUMBER", "DRUG_KOD", "KODVR", "MKB_KOD", "KODLG"};
    for (int k = 0; k < std::min(4, int(recepts.rows.size())); ++k)
        for (int c = 0; c < 7; ++c)
            text(82 + k, 2 + c, textAt(recepts, k, columns[c]));
}

} // namespace statforms
