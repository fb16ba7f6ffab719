/*
 * Creates, loads, fills and stores the workbook documents kept as blocks in the database: visit
 * protocols, templates, call cards and service descriptions. ReadProtocolBlock brings in a stored
 * block or starts a blank workbook, the header, call card and marker routines write to fixed
 * cells, and SaveProtocolBlock sends the new block to the table that the mode selects. keys.read
 * holds the block last read or saved, and a save is checked against it to notice another user's
 * change. LastHeadRow and the other layout globals are shared state, set by NewProtocolWorkbook
 * and used when the header is filled. Template files take a separate path, as rows of a data
 * packet.
 */
#include "reports/ProtocolRoutines.h"

#include "core/CurrentPatient.h"
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/DataPacket.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using platform::db::ClientDataSet;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

namespace {
QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

ClientDataSet *activeRow(TDatamod &dm, ClientDataSet *ds)
{
    Q_UNUSED(dm);
    // A dataset that is closed or has no rows becomes null here, and field turns null into an
    // empty text, so the callers write their cells without testing first.
    return ds && ds->Active() && !ds->IsEmpty() ? ds : nullptr;
}
QString field(ClientDataSet *ds, const char *name)
{
    if (!ds)
        return {};
    platform::db::Field *f = ds->FindField(QString::fromLatin1(name));
    // A column that the dataset lacks reads as empty text, just like a missing dataset, so one
    // absent column does not break off the filling of a form.
    return f ? f->AsString() : QString();
}
// The shown patient's column; empty without a patient.
QString field(const ShownPatientRow &p, const char *name)
{
    if (!p.Has())
        return {};
    const PatientValue f = p.FindField(QString::fromLatin1(name));
    return f ? f.AsString() : QString();
}
QString fieldDate(const ShownPatientRow &p, const char *name)
{
    if (!p.Has())
        return {};
    const PatientValue f = p.FindField(QString::fromLatin1(name));
    // A null date is caught before the conversion and gives an empty text; dateText does the same
    // for a date that is not valid.
    return f && !f.IsNull() ? dateText(f.AsDate()) : QString();
}
} // namespace

int ProtocolDocumentMode(int mode)
{
    // A number that is none of the three named modes counts as a visit. The switches on this
    // result can therefore treat their default branch as the visit protocol.
    return mode == ProtocolTemplate || mode == ProtocolCallCard || mode == ProtocolService ? mode : ProtocolVisit;
}

// ---- the workbook --------------------------------------------------------------

void NewProtocolWorkbook(Workbook &book)
{
    book.Reset();
    book.SetNumSheets(1);
    book.SetSheet(1);
    book.SetShowZeroValues(false);
    book.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
    book.SetDefaultFontCharSet(204);
    // The alignment, font and word wrap calls below take no range and work on the current
    // selection, so a selection has to stay ahead of the formatting meant for it.
    book.SetSelection(1, 1, 1, 1);
    book.SetAlignment(sheet::kAlignGeneral, false, sheet::kAlignTop, 0);
    book.SetColWidth(SideColumnCount, SideColumnCount, 7680);
    book.SetColWidth(SideColumnCount + 1, SideColumnCount + 1, 12800);
    book.SetShowRowHeading(false);
    book.SetShowColHeading(false);
    book.SetSelection(FirstTitleRow, 4, FirstHeadRow, 5);
    book.SetFont(QStringLiteral("Times New Roman"), 10, false, false, false, false, 0, false, false);
    book.SetAlignment(sheet::kAlignLeft, false, sheet::kAlignBottom, 0);
    book.SetFixedRows(0);
    book.SetFixedCols(0);
    book.SetTextRC(1, 1, LayoutText(1, 1));
    // These globals describe the layout just built and must agree with it: FillPatientHeader, for
    // one, puts the cursor in the row after LastHeadRow.
    LastHeadRow = FirstHeadRow;
    TitleRowCount = 1;
    HeadRowCount = 1;
    // The hidden rows and columns hold service data: the patient header from row 21, the call
    // card's institution cells in rows 95 and 97, the markers in column 1 and the user in column
    // 2. What the user sees starts at row 99, column 4.
    book.SetRowHidden(1, 98, true);
    book.SetColHidden(1, 3, true);
    CurrentRow = 100;
    CurrentCol = 4;
    book.SetSelection(1, 1, 1, 1);
    book.SetWordWrap(true);
    book.SetActiveCell(100, 4);
    // The cursor ends on (99, 4), the first visible cell, while CurrentRow stays at 100.
    book.SetSelection(99, 4, 99, 4);
    book.SetActiveCell(99, 4);
}

bool ReadProtocolBlock(Workbook &book, const QByteArray &block, bool newWhenEmpty, QString *error)
{
    // An empty block is no error. Without newWhenEmpty the workbook stays as it was and the result
    // is still true, so true does not prove that a document was loaded.
    if (block.isEmpty()) {
        if (newWhenEmpty)
            NewProtocolWorkbook(book);
        return true;
    }
    // The block is first read into a scratch workbook. If that fails, the caller gets the reason
    // and the open workbook keeps its contents, because it is cleared further down, after the
    // trial has passed.
    Workbook scratch;
    QString why;
    if (!scratch.ReadFromBlob(block, &why)) {
        if (error)
            *error = errorKindName(ErrorKind::File) + QStringLiteral("  ") + why;
        return false;
    }
    book.ClearRange(1, 1, 50, 50, sheet::kClearAll);
    book.ReadFromBlob(block);
    book.SetShowTabs(false);
    return true;
}

// ---- markers ---------------------------------------------------------------------

QStringList ProtocolMarkers()
{
    return {QStringLiteral("ДАТА"),        QStringLiteral("ВРАЧ"), QStringLiteral("ДИАГНОЗ"),
            QStringLiteral("СОПУТСТВУЮЩИЙ"), QStringLiteral("НАПРАВЛЕНИЕ"), QStringLiteral("ЛС"),
            QStringLiteral("Б/Л"),          QStringLiteral("УСЛУГА")};
}

QString MarkerOf(const QString &text)
{
    // The whole cell has to match, in any letter case: "Врач" gives "ВРАЧ", while "Врач:" or a
    // text with a space after the word gives an empty result.
    const QString upper = text.toUpper();
    for (const QString &m : ProtocolMarkers())
        if (upper == m)
            return m;
    return {};
}

bool NormaliseMarker(Workbook &book, int row, int col)
{
    const QString marker = MarkerOf(book.TextRC(row, col));
    if (marker.isEmpty())
        return false;
    // The marker goes in its listed spelling into hidden column 1 of the same row, and the cell it
    // came from is not changed. "Дата" in (105, 6) puts "ДАТА" into (105, 1). A row holds one
    // marker, so a second call for another cell of the row replaces the first.
    book.SetTextRC(row, 1, marker);
    return true;
}

// ---- header and call card --------------------------------------------------------

void FillPatientHeader(TDatamod &dm, Workbook &book)
{
    const CurrentPatient::Card &card = currentPatient().CardShown();
    const ShownPatientRow p = currentPatient().RowOf(dm);
    ClientDataSet *h = activeRow(dm, dm.cdsOurHospitals);

    book.SetSelection(21, 5, 70, 10);
    // Removes the previous patient's values before the new ones are written. The textIf calls
    // below skip empty values, so without this clearing an old address or birthplace would stay in
    // the header of a patient who has none.
    book.ClearRange(21, 5, 70, 10, sheet::kClearValues);
    book.SetSelection(LastHeadRow + 1, SideColumnCount + 1, LastHeadRow + 1, SideColumnCount + 1);
    book.SetActiveCell(LastHeadRow + 1, SideColumnCount + 1);

    const auto entry = [&](int r, int c, const QString &v) { book.SetEntryRC(r, c, v); };
    const auto text = [&](int r, int c, const QString &v) { book.SetTextRC(r, c, v); };
    // For values that may be missing: the cell then stays as the clearing above left it.
    const auto textIf = [&](int r, int c, const QString &v) {
        if (!v.isEmpty())
            text(r, c, v);
    };
    entry(21, 2, CurrentUser.Login);
    entry(22, 2, CurrentUser.FIO);
    entry(21, 5, field(p, "MEDCARD_KOD"));
    text(22, 5, dateText(QDate::currentDate()));
    entry(24, 5, field(p, "LAST_NAME") + QLatin1Char(' ') + field(p, "FIRST_NAME") + QLatin1Char(' ')
                     + field(p, "MIDDLE_NAME"));
    entry(25, 5, field(p, "GENDER"));
    text(26, 5, fieldDate(p, "BIRTHDAY"));
    textIf(25, 8, card.birthPlace);
    textIf(26, 8, card.address.actual);
    entry(27, 5, field(p, "DOCUMENT_NAME") + QStringLiteral(": серия ") + field(p, "DOCUMENT_SERIA_NAME")
                     + QStringLiteral(" номер ") + field(p, "DOCUMENT_NUMBER"));
    textIf(28, 5, card.address.full);
    entry(29, 5, field(p, "LOCALITY_NAME"));
    entry(30, 5, field(p, "DISTRICT_KOD"));
    text(31, 5, field(p, "POLICY_SERIA"));
    text(32, 5, field(p, "POLICY_NUM"));
    entry(33, 5, currentPatient().InsurerName());
    text(34, 5, field(p, "KOD_PATIENT"));
    entry(35, 5, field(p, "SOCIAL_STATUS_KOD"));
    text(35, 6, card.socialStatus);
    entry(36, 5, card.workPlace);
    entry(37, 5, field(p, "PRIVILEGE_KOD"));
    entry(38, 5, field(p, "INVALID_KOD"));
    // An invalid date formats to an empty string, so a patient without a fluorography date gets an
    // empty cell.
    text(39, 5, card.lastFluorography.toString(QStringLiteral("dd.MM.yyyy")));
    entry(40, 5, card.riskGroup);
    entry(40, 7, card.riskGroupCode);
    entry(41, 5, card.attachedClinic);
    entry(42, 5, field(p, "SNILS_KOD"));
    entry(43, 5, field(h, "F_ADDRESS_ON_LAWL"));
    text(44, 5, field(h, "F_NAME"));
    text(45, 5, field(p, "LAST_NAME"));
    text(46, 5, field(p, "FIRST_NAME"));
    text(47, 5, field(p, "MIDDLE_NAME"));
}

void WriteCallCardCells(TDatamod &dm, Workbook &book, const ControlText &call, const QVariant &callNumber)
{
    // The window supplies the text of a control by its name. Without a callback these cells are
    // written empty; patient and institution cells do not depend on it.
    const auto c = [&](const char *control) { return call ? call(QString::fromLatin1(control)) : QString(); };
    const CurrentPatient::Card &card = currentPatient().CardShown();
    const ShownPatientRow p = currentPatient().RowOf(dm);
    ClientDataSet *h = activeRow(dm, dm.cdsOurHospitals);
    // Nothing is cleared beforehand. The cells are written even when the value is empty, and that
    // is what removes the text of an earlier fill.
    const auto text = [&](int r, int col, const QString &v) { book.SetTextRC(r, col, v); };

    book.SetEntryRC(95, 4, CurrentLpuFullName);
    book.SetEntryRC(97, 4, field(h, "F_ADDRESS_ON_LAWL"));
    text(101, 21, c("dteCallDate"));
    book.SetEntryRC(100, 19, callNumber.toString());
    // The position in this list decides the column: the entry with index i goes to column 4 + 2 *
    // i of row 110, so dteArrival with index 3 lands in column 10 and dteInSMP in column 18. A
    // reordered list would put times under the wrong headings, and the loop limit has to follow
    // its length.
    const char *times[] = {"dteCallTime", "dtePered", "dteBegin", "dteArrival", "dteGoTime", "dteMO", "dteEnd", "dteInSMP"};
    for (int i = 0; i < 8; ++i)
        text(110, 4 + 2 * i, c(times[i]));
    text(110, 21, c("stCallTime"));
    text(111, 7, c("ledCallAddress"));
    text(112, 9, field(p, "LAST_NAME"));
    text(112, 18, field(p, "FIRST_NAME"));
    text(113, 9, field(p, "MIDDLE_NAME"));
    text(113, 19, c("speAge") + QLatin1Char(' ') + c("cxAgeED"));
    text(114, 8, field(p, "GENDER"));
    text(114, 13, card.workPlace);
    // Series and number are optional on their own. Both give "серия: AB номер: 12"; a number alone
    // gives "номер: 12", since trimming drops the space in front.
    QString document;
    if (!card.documentSeries.trimmed().isEmpty())
        document = (QStringLiteral("серия: ") + card.documentSeries).trimmed();
    if (!card.documentNumber.trimmed().isEmpty())
        document = (document + QStringLiteral(" номер: ") + card.documentNumber).trimmed();
    text(115, 16, document);
    text(116, 7, c("ledCallingInfo"));
    text(118, 8, card.address.full);
    text(118, 21, card.socialStatus);
    text(119, 8, c("cbCallType"));
    text(119, 16, c("cbCallParam"));
    text(120, 12, c("cbPlaceCall"));
    // The value "1" gives "Да"; other values, the empty text of a missing callback included, give
    // "Нет".
    text(120, 22, c("cxDrinked") == QLatin1String("1") ? QStringLiteral("Да") : QStringLiteral("Нет"));
    text(121, 10, c("cbLaterReason"));
    text(122, 9, c("ledSMPStaff"));
    text(123, 7, c("cxTarget"));
    text(123, 20, c("cxTrauma"));
    text(169, 6, c("laMKBName"));
    text(169, 22, c("medKodMKB"));
    text(170, 8, c("cxCallDifficulties"));
    text(172, 11, c("ledHelpAndWhere"));
    text(206, 13, c("cxEffect"));
    text(207, 9, c("cbWhatToDo"));
    text(208, 13, c("cbHowToCar"));
    text(209, 8, c("cxResult"));
    text(210, 8, c("edLength"));
    text(213, 13, c("laDoctorInfo"));
}

QString VisitPrescriptions(TDatamod &dm)
{
    QString out;
    ClientDataSet *visit = activeRow(dm, dm.cdsVisit);
    if (!visit)
        return out;
    ClientDataSet *drugs = dm.dataSet(QStringLiteral("cdsDrugs"));
    // Remembers whether the drug list was open, so that it can be put back into that state at the
    // end and other users of the shared dataset see no change.
    const bool drugsWereOpen = drugs && drugs->Active();
    try {
        QString code;
        // The visit holds the doctor's id, but prescriptions are stored under the doctor's code,
        // so the code is looked up first. With no id or no matching doctor it stays empty and the
        // padding below makes it "00000".
        const int doctorId = visit->FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger();
        if (doctorId > 0) {
            if (ClientDataSet *doctors = dm.dataSet(QStringLiteral("cdsDoctor"))) {
                if (!doctors->Active())
                    doctors->Open();
                if (doctors->Locate(QStringLiteral("F_ID"), doctorId))
                    code = doctors->FieldByName(QStringLiteral("F_KODLG")).AsString();
            }
        }
        // Pads the code with zeros on the left to five characters, the form used in the search on
        // KODVR: "123" becomes "00123". A code of five or more characters is left alone.
        while (code.size() <= 4)
            code.prepend(QLatin1Char('0'));
        const auto rows = dm.SQLConnection1.query(
            QStringLiteral("select * from RECEPTS where PATIENT_ID=:P_IDP AND RECEPT_DATE=:P_D and KODVR=:P_KV"),
            {{QStringLiteral("P_IDP"), visit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger()},
             {QStringLiteral("P_D"), visit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate()},
             {QStringLiteral("P_KV"), code}});
        for (int i = 0; i < rows.rows.size(); ++i) {
            // The test looks at the gathered text and not at the row number, so prescriptions
            // whose drug is not found put no separator before the first entry.
            if (!out.trimmed().isEmpty())
                out += QStringLiteral("; \r");
            if (!drugs)
                break;
            // Opened at the first prescription, so a visit without prescriptions does not open the
            // drug list.
            if (!drugs->Active())
                drugs->Open();
            if (drugs->Locate(QStringLiteral("KOD_MINISTRY"), rows.value(i, QStringLiteral("DRUG_KOD"))))
                out += drugs->FieldByName(QStringLiteral("MNN_NAME_LATIN")).AsString() + QStringLiteral(", ")
                       + drugs->FieldByName(QStringLiteral("DOSE_NAME_LATIN")).AsString() + QStringLiteral(", ")
                       + drugs->FieldByName(QStringLiteral("LF_L")).AsString() + QStringLiteral(", ")
                       + rows.value(i, QStringLiteral("SIGNATURE")).toString();
        }
    } catch (const std::exception &) {
        // the list ends here; what was gathered stays
    }
    // Stands after the catch so that the list is also closed again when a query or lookup has
    // failed.
    if (drugs && !drugsWereOpen)
        drugs->Close();
    return out;
}

QString AccompanyingDiagnoses(TDatamod &dm, const QString &mainCode)
{
    QString out;
    ClientDataSet *diseases = dm.cdsDiseases;
    if (!diseases || !diseases->Active())
        return out;
    ClientDataSet *indices = dm.dataSet(QStringLiteral("cdsIndices"));
    // The loop moves the cursor of a dataset shared with other code, so the current record is kept
    // for the way back.
    const int recNo = diseases->RecNo();
    for (diseases->First(); !diseases->Eof(); diseases->Next()) {
        const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
        // Leaves out the main diagnosis by exact comparison of codes; a second row with the same
        // code is left out as well.
        if (code == mainCode)
            continue;
        // Without the index no names can be found. The loop is left by break and not by return, so
        // that the cursor is still put back below.
        if (!indices)
            break;
        if (!indices->Active())
            indices->Open();
        if (!out.trimmed().isEmpty())
            out += QLatin1Char('\r');
        // The index is searched by KOD_ALT; a code not found there adds no entry of its own.
        if (indices->Locate(QStringLiteral("KOD_ALT"), code))
            out += code + QStringLiteral(" - ") + indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    }
    // An empty dataset has no record to return to, hence the test for a positive number.
    if (recNo > 0)
        diseases->SetRecNo(recNo);
    return out;
}

// ---- storage ---------------------------------------------------------------------

QString ProtocolConflictText(int mode, bool gone)
{
    // The mode is normalised first, so an unknown number gets the texts of the visit protocol. The
    // gone flag chooses between the text for a deleted document and the one for a changed
    // document.
    switch (ProtocolDocumentMode(mode)) {
    case ProtocolTemplate:
        return gone ? QStringLiteral("Шаблон удален другим пользователем: изменения не сохранены.")
                    : QStringLiteral("Шаблон изменен другим пользователем после того, как был открыт: "
                                     "изменения не сохранены.");
    case ProtocolCallCard:
        return gone ? QStringLiteral("Вызов удален другим пользователем: карта вызова не сохранена.")
                    : QStringLiteral("Карта вызова изменена другим пользователем после того, как была открыта: "
                                     "изменения не сохранены.");
    case ProtocolService:
        return gone ? QStringLiteral("Услуга удалена другим пользователем: описание не сохранено.")
                    : QStringLiteral("Описание услуги изменено другим пользователем после того, как было открыто: "
                                     "изменения не сохранены.");
    default:
        return gone ? QStringLiteral("Протокол осмотра удален другим пользователем: изменения не сохранены.")
                    : QStringLiteral("Протокол осмотра изменен другим пользователем после того, как был открыт: "
                                     "изменения не сохранены.");
    }
}

namespace {

// The document's block written over the one the window read, refused with
// the document's own text when another desk changed or deleted it.
void writeBlock(platform::db::Connection &db, int mode, const char *table, const char *key, int id,
                const char *column, const QByteArray &block, const QVariant &read)
{
    // The new block and the block once read are passed together so that the write can be checked
    // against the latter. The order of the texts matters: changed first, deleted second.
    platform::db::writeEditedRow(db,
                                 platform::db::EditedRow(QString::fromLatin1(table))
                                     .key(QString::fromLatin1(key), id)
                                     .set(QString::fromLatin1(column), block, read),
                                 ProtocolConflictText(mode, false), ProtocolConflictText(mode, true));
}

} // namespace

void StoreTemplateBlock(platform::db::Connection &db, int templateId, const QByteArray &block, const QVariant &read)
{
    // runGuarded hands a failure back as a value; it is thrown again here so that the caller gets
    // an exception and cannot take a refused save for a finished one.
    if (const auto failure = platform::db::runGuarded(db, [&] {
            writeBlock(db, ProtocolTemplate, "DH_PATTERNS", "ID_DH_PATTERNS", templateId, "PATTERN_BLOB", block, read);
        }))
        throw *failure;
}

void SaveProtocolBlock(TDatamod &dm, ProtocolKeys &keys, const QByteArray &block)
{
    platform::db::Connection &db = dm.SQLConnection1;
    const int mode = ProtocolDocumentMode(keys.mode);
    const auto save = [&](const char *table, const char *key, int id, const char *column) {
        if (const auto failure = platform::db::runGuarded(
                db, [&] { writeBlock(db, mode, table, key, id, column, block, keys.read); }))
            throw *failure;
        // Reached after a successful write. The next save from the same window is compared with
        // this block; with the old one kept, it would be refused as another user's change. After a
        // failure the old block stays, so a retry is checked against the same state.
        keys.read = block;
    };
    // These three modes replace one column of an existing row and are finished here. The visit
    // protocol goes on below, because its row may not exist yet and it stores the visit date,
    // speciality, user and input date along with the block.
    switch (mode) {
    case ProtocolTemplate:
        save("DH_PATTERNS", "ID_DH_PATTERNS", keys.templateId, "PATTERN_BLOB");
        return;
    case ProtocolCallCard:
        save("SMP_CALLS", "ID_SMP_CALLS", keys.callId, "FORMA_BLOB");
        return;
    case ProtocolService:
        save("SERVICES", "IDS", keys.serviceId, "OPIS");
        return;
    default:
        break;
    }
    ClientDataSet *visit = dm.cdsVisit;
    ClientDataSet *stored = dm.dataSet(QStringLiteral("cdsOneTable"));
    // The fields read next need a current visit. The stored dataset has to exist but may be
    // closed, which counts as no protocol read so far.
    if (!visit || !visit->Active() || visit->IsEmpty() || !stored)
        throw Error(ErrorKind::Database, QStringLiteral("Посещение не выбрано"));
    const int idv = visit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const QVariant date = visit->FieldByName(QStringLiteral("F_DATE_VISIT")).Value();
    const int idp = visit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger();
    // Decided by what was loaded and not by the present state of the table, which is why the
    // insert branch counts the rows on the server once more.
    const bool inserting = !stored->Active() || stored->IsEmpty();
    const QDate today = QDate::currentDate();
    // The database work stays inside this function object. An error thrown in it, the conflict
    // included, comes back as failure, and keys.read and the local row are then left untouched.
    const auto failure = platform::db::runGuarded(db, [&] {
        if (inserting) {
            // Another workstation may have stored this visit's protocol since it was read.
            if (db.scalar(QStringLiteral("select count(*) from VISIT_EH where IDV = :P_IDV"),
                          {{QStringLiteral("P_IDV"), idv}}).toInt() > 0)
                throw Error(ErrorKind::UpdateConflict,
                            QStringLiteral("Протокол этого посещения уже сохранен другим пользователем"));
            db.execute(QStringLiteral("insert into VISIT_EH (IDV,DATE_VISIT,IDP,TIP,TABT,PROF,USER_ID,DATE_INPUT) "
                                      "values (:P_IDV, :P_DATE, :P_IDP, :P_TIP, :P_TABT, :P_PROF, :P_USER_ID, "
                                      ":P_DATE_INPUT)"),
                       {{QStringLiteral("P_IDV"), idv},
                        {QStringLiteral("P_DATE"), date},
                        {QStringLiteral("P_IDP"), idp},
                        {QStringLiteral("P_TIP"), 0},
                        {QStringLiteral("P_TABT"), block},
                        {QStringLiteral("P_PROF"), keys.speciality},
                        {QStringLiteral("P_USER_ID"), CurrentUser.ID},
                        {QStringLiteral("P_DATE_INPUT"), today}});
        } else {
            // The protocol as the editor read it, with who stored it when.
            const auto asRead = [stored](const char *column) {
                // OldValue gives the value before local edits, which is what the row on the server
                // is expected to hold still.
                return stored->FieldByName(QString::fromLatin1(column)).OldValue();
            };
            platform::db::writeEditedRow(db,
                                         platform::db::EditedRow(QStringLiteral("VISIT_EH"))
                                             .key(QStringLiteral("IDV"), idv)
                                             .set(QStringLiteral("TABT"), block, keys.read)
                                             .set(QStringLiteral("DATE_VISIT"), date, asRead("DATE_VISIT"))
                                             .set(QStringLiteral("PROF"), keys.speciality, asRead("PROF"))
                                             .set(QStringLiteral("USER_ID"), CurrentUser.ID, asRead("USER_ID"))
                                             .set(QStringLiteral("DATE_INPUT"), today, asRead("DATE_INPUT")),
                                         ProtocolConflictText(mode, false), ProtocolConflictText(mode, true));
        }
    });
    if (failure)
        throw *failure;
    keys.read = block;
    // The stored row in step without sending it: the next save updates,
    // compared with what this one wrote.
    if (!stored->Active())
        return;
    if (inserting) {
        // A row appended here makes the dataset non-empty, so the next save takes the update
        // branch. IDV, IDP and TIP are set for a new row alone; the five columns after the branch
        // are the same ones that an update writes and compares.
        stored->Append();
        stored->FieldByName(QStringLiteral("IDV")).SetValue(idv);
        stored->FieldByName(QStringLiteral("IDP")).SetValue(idp);
        stored->FieldByName(QStringLiteral("TIP")).SetValue(0);
    } else {
        stored->Edit();
    }
    stored->FieldByName(QStringLiteral("DATE_VISIT")).SetValue(date);
    stored->FieldByName(QStringLiteral("PROF")).SetValue(keys.speciality);
    stored->FieldByName(QStringLiteral("USER_ID")).SetValue(CurrentUser.ID);
    stored->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today);
    stored->FieldByName(QStringLiteral("TABT")).SetAsBytes(block);
    stored->Post();
    // Makes the posted values the base of the dataset. Without it OldValue would still give the
    // values from before this save, and a second save would be refused as a conflict with the
    // user's own change.
    stored->MergeChangeLog();
}

// ---- template files --------------------------------------------------------------

QString PatternsFolder() { return FileInFolder(ProgramFolder(), QStringLiteral("Patterns")); }

std::optional<QString> TemplateFilePath(const QString &folder, const QString &displayName)
{
    const QString name = displayName + QStringLiteral(".bin");
    // The display name becomes a file name, so blank names, path separators, a null character and
    // ".." are refused. "Осмотр" gives Осмотр.bin in the folder, "A/B" gives no path at all.
    if (displayName.trimmed().isEmpty() || displayName.contains(QLatin1Char('/'))
        || displayName.contains(QLatin1Char('\\')) || displayName.contains(QChar(0)) || displayName == QLatin1String(".")
        || displayName.contains(QLatin1String("..")))
        return std::nullopt;
    const QString path = QDir(folder).filePath(name);
    // QDir::filePath returns an absolute name unchanged, so the directory of the finished path is
    // compared with the folder too.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return std::nullopt;
    return path;
}

void WriteTemplateFile(const QString &path, const QVector<TemplateRow> &rows)
{
    platform::db::DataPacket packet;
    packet.Fields = {{QStringLiteral("ID_DH_PATTERNS"), QStringLiteral("i4")},
                     {QStringLiteral("DISPLAY_NAME"), QStringLiteral("string"), 150},
                     {QStringLiteral("KOD_PATTERN"), QStringLiteral("i4")},
                     {QStringLiteral("KOD_PROFESSION"), QStringLiteral("i4")},
                     {QStringLiteral("PATTERN_BLOB"), QStringLiteral("bin.hex"), 0, 0, QStringLiteral("Binary")}};
    // The values follow the order of the fields above, and a change in one list needs the same
    // change in the other. A null block is written as null and not as an empty one.
    for (const TemplateRow &r : rows)
        packet.Rows.push_back({r.id, r.name, r.kodPattern, r.speciality,
                               r.blob.isNull() ? QVariant() : QVariant(r.blob)});
    // An old file that cannot be removed stops the export here, before the new packet is written.
    if (QFile::exists(path) && !QFile::remove(path))
        throw Error(ErrorKind::File, QStringLiteral("Не удалось удалить файл ") + path);
    platform::db::WriteDataPacketFile(path, packet);
}

QVector<TemplateRow> ReadTemplateFile(const QString &path)
{
    return TemplateRowsOf(platform::db::ReadDataPacketFile(path));
}

QVector<TemplateRow> TemplateRowsOf(const platform::db::DataPacket &packet)
{
    const int name = packet.IndexOf(QStringLiteral("DISPLAY_NAME"));
    const int speciality = packet.IndexOf(QStringLiteral("KOD_PROFESSION"));
    const int blob = packet.IndexOf(QStringLiteral("PATTERN_BLOB"));
    const int id = packet.IndexOf(QStringLiteral("ID_DH_PATTERNS"));
    const int kod = packet.IndexOf(QStringLiteral("KOD_PATTERN"));
    // Name, speciality and block are required. The two id columns may be missing, and their values
    // are then null in the rows. Columns are found by name, so their order in the file does not
    // matter.
    if (name < 0 || speciality < 0 || blob < 0)
        throw Error(ErrorKind::File, QStringLiteral("Файл не содержит шаблонов документов"));
    QVector<TemplateRow> out;
    for (const auto &row : packet.Rows) {
        TemplateRow r;
        r.id = id >= 0 ? row.value(id) : QVariant();
        r.kodPattern = kod >= 0 ? row.value(kod) : QVariant();
        r.name = row.value(name);
        r.speciality = row.value(speciality);
        const QVariant b = row.value(blob);
        // A null block is accepted and becomes an empty byte array, which WriteTemplateFile turns
        // into null again. A value of another type, such as plain text, rejects the file as a
        // whole, because the exception discards the rows gathered so far.
        if (b.isValid() && b.typeId() != QMetaType::QByteArray)
            throw Error(ErrorKind::File, QStringLiteral("Поле PATTERN_BLOB не содержит шаблона"));
        r.blob = b.toByteArray();
        out.push_back(r);
    }
    return out;
}

} // namespace reports
