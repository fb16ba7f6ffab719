// The stay card's prints: the case records "форма003" and "форма66", the
// cost certificate "Стоимость" and the outpatient coupon "Талон". The stay's
// data come from the card's controls as they show them.
#include "hospital/TStacionarFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/DocumentAddress.h"
#include "core/CurrentPatient.h"
#include "patients/api/PatientDocumentLinks.h"
#include "reports/api/ReportLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

#include <algorithm>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;

namespace {

// These codes go to the KODALT query and to the print link as they are, so their text must match
// the CAT rows exactly.
const QString kForm003 = QStringLiteral("форма003");
const QString kForm66 = QStringLiteral("форма66");
const QString kCost = QStringLiteral("Стоимость");

// Read from the system clock at the moment of printing, not from m_today, so a card left open past
// midnight prints the new day.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// A column of a dataset's current row as text, dates "DD.MM.YYYY".
QString text(const ClientDataSet *ds, const char *name)
{
    // A null, closed or empty dataset, a missing column and a null value all give an empty string,
    // so a misspelt column name prints a blank instead of raising an error.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const platform::db::Field *f = ds->FindField(QString::fromLatin1(name));
    if (!f || f->IsNull())
        return {};
    const QVariant v = f->Value();
    // Dates are formatted here so that a date-time loses its time: 5 March 2024 14:30 becomes
    // "05.03.2024". Other types keep the field's own text.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return f->AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    return f->AsString();
}

// Lets the same call serve the patient row; unlike the dataset overload it does no date formatting
// itself and takes what the row's Text gives.
QString text(const ShownPatientRow &p, const char *name)
{
    return p.Text(QString::fromLatin1(name));
}

QString shown(const platform::ui::NullableDateEdit *date)
{
    // The null test comes before the conversion, so an unset date prints as a blank cell.
    const QVariant v = date->value();
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// A masked code edit's text; an empty mask reads "." and prints nothing.
QString code(const QLineEdit *edit)
{
    const QString t = edit->text().trimmed();
    // One letter or digit is enough to keep the whole text: "J18.9" passes unchanged and "J18. "
    // is only trimmed to "J18.", while a lone "." becomes empty.
    return std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetterOrNumber(); }) ? t : QString();
}

QString disability(int kind)
{
    // The order is the code: entry 0 stands for kind 1 and entry 7 for kind 8, so entries can't be
    // reordered, and a new one also needs the upper bound below raised.
    static const char *const names[] = {"установлена впервые - I группа", "установлена впервые - II группа",
                                        "установлена впервые - III группа", "подтверждена I группа",
                                        "подтверждена II группа", "подтверждена III группа", "ребенок-инвалид",
                                        "инвалид с детства"};
    // The range check guards the array index. Blank text converted by the caller with toInt gives
    // 0, which falls outside and prints nothing.
    return kind >= 1 && kind <= 8 ? QString::fromUtf8(names[kind - 1]) : QString();
}

// An invalid QDate formats to an empty string, so no separate check is needed for a date that was
// never set.
QString dayText(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

// Returns false silently when the data module or the print link is absent, false after a box when
// there is no template or an exception arrives, and otherwise the link's own result.
bool TStacionarFM::printStayDocument(const QString &code, bool firstTemplate,
                                     const std::function<void(Workbook &)> &fill)
{
    const auto print = registry().Link(links::PrintReportDocumentWith);
    if (!Datamod || !print)
        return false;
    // The operations grid keeps its row.
    ClientDataSet &ops = m_routines.Operations();
    // The fill functions walk the operations through firstOperations, which leaves the cursor
    // where it stopped. The bookmark is taken before that; for a closed or empty dataset it stays
    // invalid and nothing is restored.
    const platform::db::Bookmark opRow = ops.Active() && !ops.IsEmpty() ? ops.GetBookmark() : platform::db::Bookmark();
    // Declared outside the try block, so the row is put back on each way out, including after the
    // error box. Validity is tested again because the dataset may have changed during the print.
    auto back = qScopeGuard([&ops, opRow] {
        if (opRow.isValid() && ops.Active() && ops.BookmarkValid(opRow))
            ops.GotoBookmark(opRow);
    });
    try {
        // Counts only CAT rows that have a TABF1 value, so a catalogue entry without one is
        // reported as not found.
        const int found = Datamod->SQLConnectF1Tables
                              .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                      {code})
                              .toInt();
        if (found == 0) {
            platform::ui::information(QStringLiteral("Не найден отчет с кодом: ") + code);
            return false;
        }
        links::ReportDocumentOptions options;
        options.firstTemplate = firstTemplate;
        // The lambda holds fill and the local variables by reference, so it is valid only while
        // this call is running; the link must not keep it for later.
        return print(this, code,
                     [&](Workbook &b) {
                         // Clearing must come before fill, or it would wipe the fresh values. It
                         // also empties cells that fill writes only conditionally. Column 1 is
                         // left alone, and std::max keeps the right edge from falling left of
                         // column 2 on a narrow sheet.
                         b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), platform::sheet::kClearAll);
                         fill(b);
                     },
                     options);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при печати документа госпитализации:"), e);
        return false;
    }
}

// The first three operations of the stay: their columns and the name of
// each one's first complication.
QList<QStringList> TStacionarFM::firstOperations() const
{
    // Moves the cursor of the shared operations dataset and doesn't put it back;
    // printStayDocument's bookmark does that, so a caller outside it has to save the row itself.
    QList<QStringList> rows;
    ClientDataSet &ops = m_routines.Operations();
    if (!ops.Active() || ops.IsEmpty())
        return rows;
    // The scroll handler is detached while the rows are walked, so stepping through them doesn't
    // set off the card's reaction to each row. The guard puts it back even if the complication
    // query throws.
    const auto scrolled = ops.AfterScroll;
    ops.AfterScroll = nullptr;
    auto restore = qScopeGuard([&ops, scrolled] { ops.AfterScroll = scrolled; });
    ClientDataSet *diffNames = Datamod->dataSet(QStringLiteral("FcdsStacOperDiffRef"));
    for (ops.First(); !ops.Eof() && rows.size() < 3; ops.Next()) {
        QStringList r;
        for (const char *column : {"OPER_USL", "F_OPER_DNAME", "OPER_DATE", "ANESTHETIZE_METHOD", "F_DOCTOR_FIO",
                                   "TYPE_SPEC_HARDWARE", "USE_VMT"})
            r << text(&ops, column);
        QString complication;
        // One query per operation, three at the most. "First" means the lowest ID_STAC_OPER_DIFFS;
        // an operation without complications gives a null kind and an empty name.
        const QVariant kind = Datamod->SQLConnection1.scalar(
            QStringLiteral("select first 1 KOD_DIFF from STAC_OPER_DIFFS where STAC_OPER_ID = ? "
                           "order by ID_STAC_OPER_DIFFS"),
            {ops.FieldByName(QStringLiteral("ID_STAC_OPER")).Value()});
        if (!kind.isNull() && diffNames) {
            // The names reference is opened on first need and stays open for later lookups.
            if (!diffNames->Active())
                diffNames->Open();
            complication = diffNames->Lookup(QStringLiteral("F_KOD"), kind, QStringLiteral("F_NAME")).toString();
        }
        // Added even when empty, so a row has eight items in a fixed order. fillCaseRecord relies
        // on this for its columns, and acPrintStExecute takes item 1, the operation's name.
        r << complication;
        rows << r;
    }
    return rows;
}

// Fills both case record forms, so a changed cell address affects the two templates alike. Patient
// data come from the current patient's row and card, stay data from the controls. Cells have to
// stay within rows 21 to 75, from column 2 on, to be covered by the clearing in printStayDocument.
void TStacionarFM::fillCaseRecord(Workbook &b)
{
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    const ClientDataSet *lpu = Datamod->cdsOurHospitals;
    const auto t = [&b](int row, int col, const QString &v) { b.SetTextRC(row, col, v); };
    const auto e = [&b](int row, int col, const QString &v) { b.SetEntryRC(row, col, v); };
    // A second value of a cell replaces the first only when it is not empty.
    const auto tIf = [&b](int row, int col, const QString &v) {
        if (!v.isEmpty())
            b.SetTextRC(row, col, v);
    };
    // An unticked box writes an empty entry rather than "0", so the cell looks blank.
    const auto ticked = [&b](int row, int col, const QCheckBox *box) {
        if (box->isChecked())
            b.SetTextRC(row, col, QStringLiteral("1"));
        else
            b.SetEntryRC(row, col, QString());
    };

    // The patient, as the main window's card shows him.
    const CurrentPatient &patient = currentPatient();
    const CurrentPatient::Card &card = patient.CardShown();
    const CurrentPatient::Address &address = card.address;
    t(22, 2, today());
    e(24, 2, text(p, "LAST_NAME") + QLatin1Char(' ') + text(p, "FIRST_NAME") + QLatin1Char(' ')
                 + text(p, "MIDDLE_NAME"));
    e(25, 2, text(p, "GENDER"));
    t(26, 2, text(p, "BIRTHDAY"));
    e(27, 2, text(p, "DOCUMENT_NAME") + QStringLiteral(": серия ") + text(p, "DOCUMENT_SERIA_NAME")
                 + QStringLiteral(" номер ") + text(p, "DOCUMENT_NUMBER"));
    t(28, 2, core::DocumentAddress(address));
    // The second address has its own cell and is written only when present; column 2 keeps the
    // composed document address either way.
    tIf(28, 3, text(p, "FAKT_ADRES"));
    e(29, 2, text(p, "LOCALITY_NAME"));
    e(30, 2, text(p, "DISTRICT_KOD"));
    t(31, 2, text(p, "POLICY_SERIA"));
    // The policy entered on the card wins over the patient's: with "AB" in the patient row and
    // "CD" in the edit the cell ends as "CD", with an empty edit it stays "AB". The number in row
    // 32 works the same way, so the order of each pair matters.
    tIf(31, 2, edDBPoliceSeria->text());
    tIf(31, 3, text(p, "POLICE_DATE_BEGIN"));
    t(32, 2, text(p, "POLICY_NUM"));
    tIf(32, 2, edDBPoliceNumber->text());
    e(33, 2, patient.InsurerName());
    t(34, 2, text(p, "KOD_PATIENT"));
    tIf(34, 4, text(p, "DOLGN"));
    e(35, 2, text(p, "SOCIAL_STATUS_KOD"));
    t(35, 3, card.socialStatus);
    e(36, 2, card.workPlace);
    e(37, 2, text(p, "PRIVILEGE_KOD"));
    e(38, 2, text(p, "INVALID_KOD"));
    // Column 2 has the raw code and column 3 its wording: code 4 prints "подтверждена I группа",
    // and a blank or unknown code leaves the wording empty.
    t(38, 3, disability(text(p, "INVALID_KOD").toInt()));
    t(39, 2, dayText(card.lastFluorography));
    e(40, 2, card.riskGroup);
    e(40, 3, card.riskGroupCode);
    e(41, 2, card.attachedClinic);
    e(42, 2, text(p, "SNILS_KOD"));
    e(43, 2, text(lpu, "F_ADDRESS_ON_LAWL"));
    t(44, 2, text(lpu, "F_NAME"));
    t(45, 2, text(p, "LAST_NAME"));
    t(46, 2, text(p, "FIRST_NAME"));
    t(47, 2, text(p, "MIDDLE_NAME"));
    t(48, 2, address.street);
    // The KLADR street, when there is one, replaces the plain street just written; the settlement
    // in row 50 follows the same order.
    tIf(48, 2, address.streetKladr);
    t(49, 2, text(p, "HOUSE_NUMBER"));
    t(49, 4, address.region);
    t(50, 2, address.building);
    t(50, 4, address.settlement);
    tIf(50, 4, address.settlementKladr);
    t(51, 2, text(p, "FLAT_NUMBER"));
    t(51, 3, text(p, "TEL"));
    tIf(52, 2, text(p, "EXAMINATION_DATE"));
    tIf(53, 2, text(p, "INVALID_DATE_SET"));
    t(54, 2, text(p, "WORK_CONDITION1"));
    t(55, 2, text(p, "HEAVY_METALS"));
    t(56, 2, text(p, "WORK_KIND"));
    t(57, 2, card.healthGroup);
    const char *conditions[] = {"WORK_CONDITION2", "WORK_CONDITION3", "WORK_CONDITION4", "WORK_CONDITION5",
                                "WORK_CONDITION6"};
    // Fills rows 59 to 63, one per column name. The bound 5 is the length of the array, so the two
    // change together.
    for (int i = 0; i < 5; ++i)
        t(59 + i, 2, text(p, conditions[i]));
    t(64, 2, card.workKind);
    t(65, 2, text(p, "SNILS_BAD"));
    t(66, 2, card.district);
    t(67, 2, card.privilege);
    t(68, 2, address.region);
    t(69, 2, card.faculty);
    t(70, 2, card.studyGroup);

    // The stay, as the card shows it.
    e(21, 2, edHospNumber->text());
    t(21, 3, shown(DateOP));
    t(21, 4, TimeOP->text());
    t(22, 4, shown(dteDateBegin));
    t(22, 5, dteTimeBegin->text());
    t(22, 6, shown(dteDateEnd));
    t(22, 7, dteTimeEnd->text());
    t(22, 8, edHospDays->text());
    e(23, 2, edAge->text());
    e(23, 3, cxAgeED->currentText());
    ticked(24, 5, cbExtr);
    e(24, 6, cbTimeAfterBegin->currentText());
    ticked(24, 7, cbFirst);
    ticked(24, 8, cbSMP);
    ticked(24, 9, cbObsl);
    t(25, 4, edLPUDirect->text());
    // The edit's tooltip is printed as data here, so code that changes the tooltip also changes
    // the document.
    t(25, 5, edLPUDirect->toolTip());
    t(25, 6, shown(dteDateDirect));
    t(25, 7, edNumN->text());
    t(25, 8, laMKBDirect0Name->text());
    // Diagnosis codes go through code() so that an untouched mask doesn't print its bare dot.
    t(25, 9, code(edMKB_Direct0));
    t(26, 4, cbHelpKind->currentText());
    t(26, 5, laOtdelName->text());
    t(26, 6, edPalata->text());
    t(26, 7, laBedTypeName->text());
    t(26, 8, laMKBEnterName->text());
    t(26, 9, code(edMKBEnter));
    t(27, 4, laDoctorName->text());
    t(27, 5, laMKBMain1Name->text());
    t(27, 6, code(edMKB_Main1));
    t(27, 7, shown(dteDateDiag));
    t(27, 8, laTraumaName->text());
    t(28, 4, laMKBDif2Name->text());
    t(28, 5, code(edMKB_Dif2));
    t(28, 6, laMKBAccompany3Name->text());
    t(28, 7, code(edMKB_Accompany3));
    t(29, 4, laMKBAccompany4Name->text());
    t(29, 5, code(edMKB_Accompany4));
    t(29, 6, laMKBAccompany5Name->text());
    t(29, 7, code(edMKB_Accompany5));
    t(30, 4, cbBloodGroup->currentText());
    t(30, 5, cbBloodRhezus->currentText());
    t(30, 6, cbRW->currentText());
    t(30, 7, cbSPID->currentText());
    t(31, 4, laPaymentKindName->text());
    t(31, 5, laResultName->text());
    t(31, 6, laLPUTransferName->text());
    t(31, 7, cbWork->currentText());

    const QList<QStringList> operations = firstOperations();
    // Operations take rows 71 to 73 and columns 2 to 9: the complication of the second one (i = 1,
    // c = 7) lands in row 72, column 9. More than five operations would run past row 75, the end
    // of the cleared range.
    for (int i = 0; i < operations.size(); ++i)
        for (int c = 0; c < operations[i].size(); ++c)
            t(71 + i, 2 + c, operations[i][c]);
}

void TStacionarFM::acPrintExecute()
{
    printStayDocument(kForm003, false, [this](Workbook &b) { fillCaseRecord(b); });
}

void TStacionarFM::acPrint2Execute()
{
    printStayDocument(kForm66, false, [this](Workbook &b) { fillCaseRecord(b); });
}

void TStacionarFM::acPrintStExecute()
{
    // This certificate is written from row 104 down, below the cleared range, so template content
    // there stays unless a line here overwrites it. Passing true takes the first template without
    // offering a list.
    printStayDocument(kCost, true, [this](Workbook &b) {
        const ShownPatientRow p = currentPatient().RowOf(Datamod);
        b.SetTextRC(104, 2, CurrentLpuFullName);
        b.SetTextRC(107, 9, today());
        b.SetEntryRC(109, 3, text(p, "LAST_NAME") + QLatin1Char(' ') + text(p, "FIRST_NAME") + QLatin1Char(' ')
                                 + text(p, "MIDDLE_NAME"));
        b.SetTextRC(111, 3, shown(dteDateBegin));
        b.SetTextRC(111, 5, shown(dteDateEnd));
        static const char *const kinds[] = {"Лечение в стационаре", "Лечение в дневном стационаре",
                                            "Лечение в стационаре на дому",
                                            "Лечение в дневном стационаре при поликлинике"};
        // The index is used as the position in kinds, so the combo's items must keep the same
        // order. No selection gives -1 and an empty cell.
        const int kind = cbHelpKind->currentIndex();
        b.SetTextRC(116, 2, kind >= 0 && kind < 4 ? QString::fromUtf8(kinds[kind]) : QString());
        bool number = false;
        const double cost = edCost->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
        // Throwing is the way to stop from inside the fill callback, which has no result to
        // return; std::runtime_error is of the kind printStayDocument catches and shows.
        if (!number)
            throw std::runtime_error(
                QStringLiteral("\"%1\" не является числом").arg(edCost->text()).toStdString());
        b.SetNumberRC(116, 8, cost);
        const QList<QStringList> operations = firstOperations();
        if (!operations.isEmpty())
            b.SetTextRC(117, 2, QStringLiteral("  включая:"));
        // Names go from row 118 down, at most three, each cut to 60 characters.
        for (int i = 0; i < operations.size(); ++i)
            b.SetTextRC(118 + i, 2, operations[i][1].left(60));
    });
}

// The coupon doesn't use printStayDocument: it has its own link, which gets the values copied from
// the controls, with no template count or clearing here.
void TStacionarFM::acPrinttExecute()
{
    const auto print = registry().Link(links::PrintPatientDocument);
    if (!print)
        return;
    links::PatientDocument document;
    document.kind = 10;
    links::StayDocumentValues &v = document.stay;
    v.dteDateBegin = shown(dteDateBegin);
    v.edPaymentKind = edPaymentKind->text();
    v.laPaymentKindName = laPaymentKindName->text();
    v.cbNeotl = cbNeotl->isChecked();
    v.edResult = edResult->text();
    v.laResultName = laResultName->text();
    v.edDoctor = edDoctor->text();
    v.laOtdelName = laOtdelName->text();
    v.edMKB_Main1 = code(edMKB_Main1);
    v.laMKBMain1Name = laMKBMain1Name->text();
    v.edMKB_Dif2 = code(edMKB_Dif2);
    v.laMKBDif2Name = laMKBDif2Name->text();
    v.edMKB_Accompany3 = code(edMKB_Accompany3);
    v.laMKBAccompany3Name = laMKBAccompany3Name->text();
    v.edMKB_Accompany4 = code(edMKB_Accompany4);
    v.laMKBAccompany4Name = laMKBAccompany4Name->text();
    v.edTrauma = edTrauma->text();
    v.laTraumaName = laTraumaName->text();
    // The coupon's doctor is the current doctor of the reference.
    if (ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor")); doctors && doctors->Active()) {
        // A doctor code that isn't a whole number skips the search and leaves the reference on its
        // current row. Locate has to run before print, since the coupon reads that row. The local
        // code hides the function code() inside this block.
        bool ok = false;
        const int code = edDoctor->text().trimmed().toInt(&ok);
        if (ok)
            doctors->Locate(QStringLiteral("F_KOD"), code);
    }
    print(this, document);
}

// Printing only while no stay is being entered.
void TStacionarFM::updatePrintActions(bool browsing)
{
    // Tests that the link is registered, so the report actions stay disabled in a program set up
    // without it.
    const bool reports = static_cast<bool>(registry().Link(links::PrintReportDocumentWith));
    acPrint->setEnabled(browsing && reports);
    acPrint2->setEnabled(browsing && reports);
    // Only checks that some cost text is there; whether it is a number is found out when the
    // certificate is filled.
    acPrintSt->setEnabled(browsing && reports && !edCost->text().isEmpty());
    bool oneDay = false;
    const ClientDataSet &s = stays();
    // The active and empty checks come first because the field is read from the current row, which
    // exists only in an open, non-empty dataset.
    if (browsing && s.Active() && !s.IsEmpty() && s.FieldByName(QStringLiteral("BED_DAYS")).AsInteger() == 1) {
        ClientDataSet *departments = Datamod->dataSet(QStringLiteral("cdsOtdel"));
        // A closed departments reference or an unknown OTDEL gives a null kind, which keeps the
        // coupon disabled.
        const QVariant kind = departments && departments->Active()
                                  ? departments->Lookup(QStringLiteral("KOD"), s.FieldByName(QStringLiteral("OTDEL")).Value(),
                                                        QStringLiteral("PL_BOLN"))
                                  : QVariant();
        oneDay = !kind.isNull() && kind.toInt() == 1;
    }
    // The coupon needs a stay of exactly one bed day in a department with PL_BOLN equal to 1, plus
    // its own link: two bed days, or PL_BOLN 2, leave it disabled.
    acPrintt->setEnabled(oneDay && static_cast<bool>(registry().Link(links::PrintPatientDocument)));
}
