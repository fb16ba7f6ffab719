// The print of the current prescription into "рецепт", "рецепт2" or "1МИ":
// value cells in column 5, option marks, digit boxes and, on the ordinary
// forms, the PDF417 barcode over the template's placeholder pictures.
#include "outpatient/TReceptsFM.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "outpatient/ReceptBarcode.h"
#include "core/CurrentPatient.h"
#include "platform/barcode/Pdf417.h"
#include "platform/db/RowWrite.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "reports/api/ReportLinks.h"

#include <QDir>

using platform::db::ClientDataSet;
namespace sheet = platform::sheet;
namespace ui = platform::ui;

namespace {

// This code selects the form and also switches FillPrint to full names, other mark columns and no
// barcode.
const QString kMedicalProducts = QStringLiteral("1МИ");

// A null, closed or empty dataset gives an empty text, so the fill code can chain lookups without
// testing each source first.
QString text(const ClientDataSet *ds, const char *field)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QString::fromLatin1(field)).AsString() : QString();
}

// An empty date field yields an invalid QDate and so an empty cell.
QString dateText(const ClientDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const QDate d = ds->FieldByName(QString::fromLatin1(field)).AsDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The same reading for the shown patient's row, where Has() takes the place of the dataset tests.
QString text(const ShownPatientRow &p, const char *field)
{
    return p.Has() ? p.FieldByName(QString::fromLatin1(field)).AsString() : QString();
}

QString dateText(const ShownPatientRow &p, const char *field)
{
    if (!p.Has())
        return {};
    const QDate d = p.FieldByName(QString::fromLatin1(field)).AsDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// "Иванов", "Иван", "Петрович" give "Иванов И.П.", or the three names in full when `full` is set.
QString initials(const QString &last, const QString &first, const QString &middle, bool full)
{
    if (full)
        return last + QLatin1Char(' ') + first + QLatin1Char(' ') + middle;
    return last + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
}

// Character i goes to column 7 + i. Boxes behind the end of the text are not touched, so they have
// to be cleared beforehand, as FillPrint does at its start.
void spread(sheet::Workbook &b, int row, const QString &t)
{
    for (int i = 0; i < t.size(); ++i)
        b.SetTextRC(row, 7 + i, QString(t.at(i)));
}

// Takes the date from column 5 of the same row, so that cell must be filled first.
void spreadDate(sheet::Workbook &b, int row)
{
    const QString t = b.TextRC(row, 5);
    // The positions skip the two points: "05.03.2024" fills columns 7 to 14 with 0 5 0 3 2 0 2 4.
    // A shorter or empty text blanks the remaining boxes.
    const int at[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i)
        b.SetTextRC(row, 7 + i, at[i] < t.size() ? QString(t.at(at[i])) : QString());
}

// Underlines the cell (or takes the underline off) keeping the rest of its font.
void mark(sheet::Workbook &b, int r1, int c1, int r2, int c2, bool on, bool shadow = false)
{
    b.SetSelection(r1, c1, r2, c2);
    // SetFont takes the whole font, so the present one is read first and passed back with just the
    // underline and the shadow decided here. The size is size20 / 20, rounded and at least 1: 240
    // gives 12. A call without `shadow` passes false for it.
    const sheet::FontInfo f = b.Font();
    b.SetFont(f.name, std::max(1, int(std::lround(f.size20 / 20.0))), f.bold, f.italic, on, false, f.color, false,
              shadow);
}

// Used for the marks in the form's right half: a cell that holds no text is left alone, so no
// underline appears where the form has nothing printed.
void markIfText(sheet::Workbook &b, int row, int col, bool shadow = false)
{
    if (!b.TextRC(row, col).trimmed().isEmpty())
        mark(b, row, col, row, col, true, shadow);
}

// Marks the options that apply on the form. It reads the privilege code back from cell (30, 5), so
// FillPrint has to write row 30 before calling it.
void setMarks(sheet::Workbook &b, const QVariant &srok, bool medicalProducts)
{
    // Takes the underline off the whole option area first, because the marks set below lie inside
    // it and those left from an earlier fill would otherwise remain.
    mark(b, 109, 2, 135, 62, false);
    mark(b, 113, 27, 113, 27, true);
    markIfText(b, 113, 58);
    const int validity = srok.isNull() || srok.toString().trimmed().isEmpty() ? 0 : srok.toInt();
    // Validity 0, 1 and 2 underline columns 18, 21 and 24 of row 135, with the counterparts 31
    // columns further at 49, 52 and 55. A blank SROK counts as 0, while a day count such as 30
    // marks nothing.
    if (validity >= 0 && validity <= 2) {
        const int col = 18 + 3 * validity;
        mark(b, 135, col, 135, col, true);
        markIfText(b, 135, col + 31);
    }
    const int c = medicalProducts ? 2 : 11;
    bool ok = false;
    // The comparison runs toInt first, which sets `ok` before it is tested. A code of 900 or more
    // selects row 113; a smaller or unreadable one selects row 112.
    const int row = b.TextRC(30, 5).trimmed().toInt(&ok) >= 900 && ok ? 113 : 112;
    mark(b, row, c, row, c, true, true);
    markIfText(b, row, 42, true);
}

} // namespace

void TReceptsFM::acPrintExecute()
{
    // An empty code lets print() choose the form from the prescribed drug.
    print({});
}

void TReceptsFM::acPrint2Execute()
{
    // Names the form outright, so print() skips the drug lookup and its message about an unknown
    // drug.
    print(QStringLiteral("рецепт2"));
}

// Settles the form's code, makes sure that a report with this code exists and hands it to the
// report link, which calls FillPrint with the opened workbook. Each early return comes before the
// pending flag is raised, so none of them has to lower it.
void TReceptsFM::print(const QString &asked)
{
    QString code = asked;
    if (code.isEmpty()) {
        // The drug list may not have been opened yet in this session, so it is opened on first
        // need.
        ClientDataSet *drugs = m_dm.dataSet(QStringLiteral("cdsDrugs"));
        if (drugs && !drugs->Active())
            drugs->Open();
        // The Russian name decides between the two forms below; with no drug list the value stays
        // null and the next test ends the print.
        const QVariant russian = drugs ? drugs->Lookup(QStringLiteral("KOD_MINISTRY"),
                                                       Recepts().FieldByName(QStringLiteral("DRUG_KOD")).Value(),
                                                       QStringLiteral("MNN_NAME_RUSSIAN"))
                                       : QVariant();
        // A drug code that is not in the list stops the print here, before a form is chosen for
        // it.
        if (!drugs || !drugs->Locate(QStringLiteral("KOD_MINISTRY"), Recepts().FieldByName(QStringLiteral("DRUG_KOD")).Value())) {
            ui::information(QStringLiteral("Код лекарства отсутствует в справочнике"));
            return;
        }
        // The word "Изделия" within the drug's Russian name selects the medical products form;
        // other drugs get the ordinary one.
        code = russian.toString().contains(QStringLiteral("Изделия")) ? kMedicalProducts : QStringLiteral("рецепт");
    }
    // The link is looked up at run time; when nothing is registered under it, the print ends
    // without a message.
    const auto printLink = registry().Link(links::PrintReportDocumentWith);
    if (!printLink)
        return;
    int found = 0;
    try {
        found = m_dm.SQLConnectF1Tables.scalar(QStringLiteral("select count(*) from CAT where KODALT = ?"), {code})
                    .toInt();
    } catch (const std::exception &) {
        // A failing query is treated like a count of zero, so the user gets the message with the
        // code and no form opens.
        found = 0;
    }
    if (found == 0) {
        ui::information(QStringLiteral("Не найден отчет с кодом: ") + code);
        return;
    }
    // Always shown: with SHOW_PRINT_SETUP off the first touch of the sheet
    // prints it and closes the window.
    PrescriptionPrintPending = true;
    links::ReportDocumentOptions options;
    options.alwaysShow = true;
    try {
        // The lambda holds its own copy of the code, and FillPrint learns from it which form it is
        // filling.
        printLink(this, code, [this, code](sheet::Workbook &b) { FillPrint(b, code); }, options);
    } catch (const std::exception &e) {
        // A failure while the form is filled ends the print: nothing is shown.
        platform::ui::kit::showError(QString(), e);
    }
    // Reached after a successful print and after a caught std::exception alike, so the flag does
    // not stay raised.
    PrescriptionPrintPending = false;
}

// Column 5 is the working store of the form: the values are written there first, then the digit
// boxes, the marks and the barcode read them back with TextRC. A step that reads a row must
// therefore stay behind the one that fills it.
void TReceptsFM::FillPrint(sheet::Workbook &b, const QString &code)
{
    const bool full = code == kMedicalProducts;
    ClientDataSet &r = Recepts();
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    ClientDataSet *own = m_dm.cdsOurHospitals;
    const CurrentPatient::Card &card = currentPatient().CardShown();

    struct Range { int r1, c1, r2, c2; };
    // Clears values alone and keeps the formatting. It is needed because spread() writes just as
    // many boxes as the text has characters, so a shorter value would leave the end of an earlier
    // one standing.
    for (const Range &x : {Range{21, 5, 36, 5}, Range{22, 7, 22, 14}, Range{24, 7, 24, 14}, Range{26, 7, 26, 10},
                           Range{28, 7, 28, 25}, Range{30, 7, 30, 9}, Range{32, 7, 32, 20}, Range{34, 7, 34, 19},
                           Range{36, 5, 47, 20}})
        b.ClearRange(x.r1, x.c1, x.r2, x.c2, sheet::kClearValues);

    const auto T = [&b](int row, const QString &v) { b.SetTextRC(row, 5, v); };
    const auto E = [&b](int row, const QString &v) { b.SetEntryRC(row, 5, v); };
    T(22, dateText(&r, "RECEPT_DATE"));
    E(23, initials(text(p, "LAST_NAME"), text(p, "FIRST_NAME"), text(p, "MIDDLE_NAME"), full));
    T(24, dateText(p, "BIRTHDAY"));
    const CurrentPatient::Address &a = card.address;
    // The KLADR name is preferred for the settlement and for the street, each on its own; when it
    // is empty the other stored name is printed.
    const QString settlement = a.settlementKladr.isEmpty() ? a.settlement : a.settlementKladr;
    const QString street = a.streetKladr.isEmpty() ? a.street : a.streetKladr;
    QString address = settlement + QStringLiteral(", ") + street + QStringLiteral(", ") + text(p, "HOUSE_NUMBER");
    if (!text(p, "KORPUS_NAME").trimmed().isEmpty())
        address += QLatin1Char('/') + text(p, "KORPUS_NAME");
    // The flat is added for whole numbers from 1 up. An empty field, 0 or a text that does not
    // read as a number leaves it out.
    if (text(p, "FLAT_NUMBER").trimmed().toInt() >= 1)
        address += QStringLiteral(", кв.") + text(p, "FLAT_NUMBER");
    E(25, address);
    T(26, text(p, "POLICY_SERIA"));
    E(27, currentPatient().InsurerName());
    T(28, text(p, "POLICY_NUM"));
    E(29, CurrentLpuFullName);
    T(30, text(&r, "KODLG"));
    // Pads the privilege code to the three boxes of its row: "5" gives "005" and "81" gives "081".
    // An empty code stays empty, and three characters are kept as they are.
    if (const QString k = b.TextRC(30, 5); k.size() == 1)
        T(30, QStringLiteral("00") + k);
    else if (k.size() == 2)
        T(30, QStringLiteral("0") + k);
    try {
        // Must follow the privilege code above, which setMarks reads from the sheet to choose its
        // row.
        setMarks(b, r.FieldByName(QStringLiteral("SROK")).Value(), full);
    } catch (...) {
        // A mark that cannot be set leaves the form as it is.
    }
    E(31, text(own, "F_ADDRESS_ON_LAWL"));

    // A stored SNILS counts as present when its first three characters form a number; the length
    // is tested too, since "12" would also convert. Otherwise a substitute is built below.
    const QString snils = text(p, "SNILS_KOD");
    bool digits = false;
    snils.left(3).toInt(&digits);
    if (!digits || snils.left(3).size() < 3) {
        // Three digits of the clinic code and eight of the patient key make eleven: clinic 12 and
        // patient 3456 give "01200003456", printed as "012-000-034 56".
        const QString s = QString::number(CurrentLpuCode).rightJustified(3, QLatin1Char('0'))
                          + QString::number(currentPatient().Key()).rightJustified(8, QLatin1Char('0'));
        E(32, s.mid(0, 3) + QLatin1Char('-') + s.mid(3, 3) + QLatin1Char('-') + s.mid(6, 3) + QLatin1Char(' ')
                  + s.mid(9, 2));
        // The stored form has a dash where the printed one has a blank. BuildReceptRecord skips
        // that position, so either form yields the same digits in the barcode.
        const QString stored = s.mid(0, 3) + QLatin1Char('-') + s.mid(3, 3) + QLatin1Char('-') + s.mid(6, 3)
                               + QLatin1Char('-') + s.mid(9, 2);
        const QVariant idp = currentPatient().Key();
        // Written only over the value the card read, so another
        // workstation's SNILS stays (and the form keeps the number made here).
        bool changed = false;
        const bool written = platform::db::guardedWrite(
            m_dm.SQLConnection1, QStringLiteral("Ошибка при записи СНИЛС пациента"), [&] {
                // OldValue() is the condition of the update: `changed` turns true only when the
                // row was really written, not when the stored value had become different.
                changed = platform::db::updateEditedRow(
                              m_dm.SQLConnection1,
                              platform::db::EditedRow(QStringLiteral("PATIENT"))
                                  .key(QStringLiteral("IDP"), idp)
                                  .set(QStringLiteral("SNILS_KOD"), stored,
                                       p.FieldByName(QStringLiteral("SNILS_KOD")).OldValue()))
                          == platform::db::RowWritten::Written;
            });
        // The patient shown on screen follows the database only after a real change.
        // MergeChangeLog then takes the edit out of the pending changes, since the table already
        // holds it.
        if (written && changed) {
            ShownPatientEdit shown(m_dm);
            shown.FieldByName(QStringLiteral("SNILS_KOD")).SetAsString(stored);
            shown.Post();
            shown.MergeChangeLog();
        }
    } else {
        E(32, snils);
    }
    // PlaceBarcode reads this cell as the OGRN. It has to be a whole number, or the record stops
    // at its first field and the form is left without a symbol.
    T(34, text(own, "F_NAME"));
    T(36, text(&r, "KODVR"));
    spread(b, 36, b.TextRC(36, 5));
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    if (doctors && !doctors->Active())
        doctors->Open();
    // When the doctor's code is not found, the name in row 35 stays empty as cleared, and row 49
    // is not touched.
    if (doctors && doctors->Locate(QStringLiteral("F_KODLG"), text(&r, "KODVR"))) {
        T(35, initials(text(doctors, "F_LAST_NAME"), text(doctors, "F_FIRST_NAME"), text(doctors, "F_MIDDLE_NAME"),
                       full));
        b.SetTextRC(49, 5, QString());
        b.SetTextRC(49, 10, QString());
    }
    T(37, text(&r, "DRUG_KOD"));
    ClientDataSet *drugs = m_dm.dataSet(QStringLiteral("cdsDrugs"));
    if (drugs && !drugs->Active())
        drugs->Open();
    // The code is looked up as a number, and the blank test comes first because an empty text
    // would convert to 0. Without a match, rows 38 to 40 and 46 stay empty.
    if (!b.TextRC(37, 5).trimmed().isEmpty() && drugs
        && drugs->Locate(QStringLiteral("KOD_MINISTRY"), b.TextRC(37, 5).trimmed().toLongLong())) {
        const QString latin = text(drugs, "MNN_NAME_LATIN");
        // A "~" in the Latin generic name means that there is none to print, so the Latin trade
        // name takes its place.
        T(38, latin == QStringLiteral("~") ? text(drugs, "TRADE_NAME_LATIN") : latin);
        T(39, text(drugs, "DOSE_NAME_LATIN"));
        T(40, text(drugs, "LF_L"));
        T(46, text(drugs, "C_MNN"));
        T(51, text(drugs, "DISPLAY_NAME"));
    }
    T(41, text(&r, "MKB_KOD"));
    T(42, text(&r, "QUANTITY"));
    T(43, text(&r, "SIGNATURE"));
    T(44, text(&r, "RECEPT_SERIA"));
    T(45, text(&r, "RECEPT_NUMBER"));
    T(47, QString::number(CurrentLpuCode));
    // Patients without a card number are printed with their patient key.
    T(48, text(p, "MEDCARD_KOD").isEmpty() ? QString::number(currentPatient().Key()) : text(p, "MEDCARD_KOD"));

    spread(b, 44, b.TextRC(44, 5));
    // Padding to seven guarantees that at(i) is valid in the loop: "1234" fills the boxes as
    // 0001234. Cell (45, 5) itself keeps the unpadded number, and that is what the barcode reads.
    const QString number = b.TextRC(45, 5).rightJustified(7, QLatin1Char('0'));
    for (int i = 0; i < 7; ++i)
        b.SetTextRC(45, 7 + i, QString(number.at(i)));
    spreadDate(b, 22);
    spreadDate(b, 24);
    QString policy = b.TextRC(26, 5);
    // A series of six zeros stands for no series: the value cell and the copy for the boxes are
    // both emptied.
    if (policy == QStringLiteral("000000")) {
        T(26, QString());
        policy.clear();
    }
    // Writes six boxes whatever the length, because the clearing at the start covers just columns
    // 7 to 10 of this row.
    for (int i = 0; i < 6; ++i)
        b.SetTextRC(26, 7 + i, i < policy.size() ? QString(policy.at(i)) : QString());
    for (int row : {28, 30, 32, 34})
        spread(b, row, b.TextRC(row, 5));
    // The boxes of row 37 show the C_MNN code from row 46, while cell (37, 5) keeps the prescribed
    // drug code for the barcode. Without a found drug the boxes stay empty.
    spread(b, 37, b.TextRC(46, 5));
    spread(b, 41, b.TextRC(41, 5));

    // Comes after the last value cell is written, since the barcode is built from column 5 as it
    // stands at this moment.
    if (!full)
        PlaceBarcode(b);

    // Characters 7 to 11 of cell A1 hold a row offset: 12 puts the cursor on row 112, and an
    // unreadable text counts as 0 and gives row 100.
    const int head = b.TextRC(1, 1).mid(6, 5).trimmed().toInt();
    b.SetActiveCell(99 + head + 1, 3);
}

// Builds the record from the finished sheet and puts the symbol in place of the template's
// pictures. On a failure it shows a message and returns with the placeholders untouched; the rest
// of the form stays filled.
void TReceptsFM::PlaceBarcode(sheet::Workbook &b)
{
    const QString failed = QStringLiteral("Формирование штрих-кода невозможно!");
    // The first two objects on the sheet are taken as the placeholders, so their order in the
    // template matters. Both ids are fetched before the first one is cleared, because the second
    // is found through the first.
    const int p1 = b.ObjFirstID();
    const int p2 = p1 > 0 ? b.ObjNextID(p1) : 0;
    ReceptCells cells;
    cells.c22 = b.TextRC(22, 5);
    cells.c30 = b.TextRC(30, 5);
    cells.c32 = b.TextRC(32, 5);
    cells.c34 = b.TextRC(34, 5);
    cells.c36 = b.TextRC(36, 5);
    cells.c37 = b.TextRC(37, 5);
    cells.c39 = b.TextRC(39, 5);
    cells.c41 = b.TextRC(41, 5);
    cells.c42 = b.TextRC(42, 5);
    cells.c44 = b.TextRC(44, 5);
    cells.c45 = b.TextRC(45, 5);
    cells.c47 = b.TextRC(47, 5);
    // The cells supply the printed texts, whereas HAVE_PR and SROK come straight from the
    // prescription's row.
    const ReceptRecord record = BuildReceptRecord(cells, Recepts().FieldByName(QStringLiteral("HAVE_PR")).Value(),
                                                  Recepts().FieldByName(QStringLiteral("SROK")).Value());
    if (!record.error.isEmpty()) {
        ui::information(record.error);
        return;
    }
    // Without a first picture there is no place for the symbol. The test stands after the
    // record's, so a bad field is reported by its own message first.
    if (p1 <= 0) {
        ui::information(failed);
        return;
    }
    platform::barcode::TPDF417 symbol;
    symbol.DataColumns = 7;
    symbol.ErrorCorrectionLevel = 3;
    symbol.QuietZone = false;
    // The text is "p" and Base64 characters, so the conversion to Latin-1 loses nothing.
    symbol.DataToEncode = ReceptBarcodeText(record.bytes).toLatin1();
    QString why;
    const QByteArray png = symbol.Png(&why);
    // An empty image ends the condition early and no file is written. The form receives the PNG;
    // the EMF goes to the program folder, and a failed export stops the replacement as well.
    if (png.isEmpty() || !symbol.ExportToEMF(QDir(ProgramFolder()).filePath(QStringLiteral("shkod.emf")), 400, 240, 0, 3,
                                             &why)) {
        ui::information(failed);
        return;
    }
    // Each placeholder gives way to the symbol at its own place.
    const auto replace = [&b, &png](int id, double x1, double y1, double x2, double y2) {
        // The position is read before the object is cleared, since afterwards there is nothing
        // left to ask. The coordinates passed in are the starting values.
        b.ObjGetPos(id, x1, y1, x2, y2);
        b.ObjSelect(id);
        b.EditClear(sheet::kClearAll);
        b.ObjCreatePicture(x1, y1, x2, y2, png, QStringLiteral("png"));
    };
    replace(p1, 9, 99, 21, 104);
    // A form with a single placeholder gets a single symbol.
    if (p2 > 0)
        replace(p2, 42, 99, 54, 104);
    // Drops the selection that replacing left behind, before FillPrint sets the active cell.
    b.ObjDeselectAll();
}
