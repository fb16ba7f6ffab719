/*
 * Opens reference books as modal pickers and turns the chosen row into a PickedRow of key, code
 * and name, or nothing when the user cancels. RegisterBookPickers ties these functions to column
 * names in the registry, so a field asks for its column and needs no knowledge of the window
 * behind it. Simple books go through OpenReferenceBook with a description of the table; books with
 * windows of their own are mostly wrapped in Capturing, which copies the row out of the data
 * module's shared dataset. Those datasets, ReferenceEditMode and IndicesFM are state shared with
 * the rest of the program, so the order of setting and restoring them around exec matters.
 */
#include "references/InitialValuePickers.h"

#include "core/InitialFieldChecks.h"
#include "core/TDatamod.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "references/api/ReferenceLinks.h"
#include "references/ReferenceBooks.h"
#include "references/TDrugsFM.h"
#include "references/TIndicesFM.h"
#include "references/TfmHasLg.h"
#include "references/TInsurCompFM.h"
#include "references/TWPlacesFM.h"
#include "references/TWorkKindFM.h"
#include "references/TfmMedUsl.h"
#include "references/TfmOtdel.h"
#include "references/TfmSPDoctor.h"

#include <QLineEdit>

using platform::db::ClientDataSet;

namespace {

// Reads the picked row as the window closes with OK, before the window's
// own closing moves the dataset's cursor (ranges and filters dropped).
template <class Window>
class Capturing : public Window
{
public:
    // A null key means the book gives no numeric key, and PickedRow's key is then left at its
    // default. The field names are kept as bare pointers, so they must outlive the window; string
    // literals do.
    Capturing(QWidget *owner, ClientDataSet *ds, const char *key, const char *code, const char *name)
        : Window(owner), m_ds(ds), m_key(key), m_code(code), m_name(name)
    {
    }
    // Stays empty after a cancel, and also after an OK over a missing, closed or empty dataset, so
    // callers need only test this and not the result of exec.
    std::optional<PickedRow> Picked;

protected:
    // Accepting the dialog ends in this virtual call while the dataset's cursor is still on the
    // chosen row. Window::done must come last: once it has moved the cursor, the fields would be
    // read from another row.
    void done(int result) override
    {
        if (result == QDialog::Accepted && m_ds && m_ds->Active() && !m_ds->IsEmpty()) {
            PickedRow p;
            if (m_key)
                p.key = m_ds->FieldByName(QString::fromLatin1(m_key)).AsLargeInt();
            p.code = m_ds->FieldByName(QString::fromLatin1(m_code)).AsString();
            p.name = m_ds->FieldByName(QString::fromLatin1(m_name)).AsString();
            Picked = p;
        }
        Window::done(result);
    }

private:
    ClientDataSet *m_ds;
    const char *m_key, *m_code, *m_name;
};

// Null when the data module does not exist yet; Capturing accepts that and then picks nothing.
ClientDataSet *dataSet(const char *name)
{
    return Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
}

// Copies the picker's description field by field into the form OpenReferenceBook takes. The
// numeric code becomes text, 12 giving "12", because PickedRow carries codes as strings for books
// whose codes are not numbers, such as I10.
std::optional<PickedRow> referenceBook(QWidget *owner, const InitialFieldChecks::PickerBook &b)
{
    ReferenceBook book;
    book.Caption = b.caption;
    book.TableName = b.tableName;
    book.DataSource = b.dataSource;
    book.GeneratorProc = b.generatorProc;
    book.UsageTableName = b.usageTableName;
    book.UsageFieldName = b.usageFieldName;
    book.RightsKind = b.rightsKind;
    book.AddCaption = b.addCaption;
    book.RenameCaption = b.renameCaption;
    ReferencePick pick;
    if (!OpenReferenceBook(book, 0, owner, &pick))
        return std::nullopt;
    return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
}

std::optional<PickedRow> doctor(QWidget *owner)
{
    // Of the Capturing pickers this one alone passes a key field, so the caller gets the doctor's
    // F_ID beside the code; the name is the last name only.
    Capturing<TfmSPDoctor> fm(owner, dataSet("cdsDoctor"), "F_ID", "F_KOD", "F_LAST_NAME");
    fm.EditMode = 0;
    fm.exec();
    return fm.Picked;
}

std::optional<PickedRow> indices(QWidget *owner)
{
    // The mode is a global also used outside this picker, so the value found is kept and put back:
    // a mode of 1 becomes 0 while picking and 1 again afterwards.
    const int mode = ReferenceEditMode;
    ReferenceEditMode = 0;
    std::optional<PickedRow> picked;
    {
        // The inner block destroys the window before the mode is restored, so its closing still
        // runs under mode 0. The pick is copied out first, as it dies with the window.
        Capturing<TIndicesFM> fm(owner, dataSet("cdsIndices"), nullptr, "KOD_ALT", "DISPLAY_NAME");
        // The global points at a window on the stack, so it has to be cleared before the block
        // ends or it would dangle.
        IndicesFM = &fm;
        fm.exec();
        IndicesFM = nullptr;
        picked = fm.Picked;
    }
    ReferenceEditMode = mode;
    return picked;
}

// The classifier offering only the hypertension codes I10 to I15 (the
// diagnosis editor's first diagnosis of a hypertension visit, the
// hypertension card).
std::optional<PickedRow> hypertensionIndices(QWidget *owner)
{
    const int mode = ReferenceEditMode;
    ReferenceEditMode = 0;
    std::optional<PickedRow> picked;
    {
        Capturing<TIndicesFM> fm(owner, dataSet("cdsIndices"), nullptr, "KOD_ALT", "DISPLAY_NAME");
        // Set before exec, so the limit is in force from the first showing.
        fm.HypertensionOnly = true;
        fm.setWindowTitle(QStringLiteral("Выбор гипертонического заболевания"));
        IndicesFM = &fm;
        fm.exec();
        IndicesFM = nullptr;
        picked = fm.Picked;
    }
    ReferenceEditMode = mode;
    return picked;
}

// The classifier under a caption of its own, every code offered (the
// hypertension card's lists of complications, hospitalisations and
// invalidity); shown without an owner.
std::optional<PickedRow> captionedIndices(const QString &caption)
{
    const int mode = ReferenceEditMode;
    ReferenceEditMode = 0;
    std::optional<PickedRow> picked;
    {
        // The same steps as the plain classifier: global mode saved, window reachable through
        // IndicesFM while it runs, pick copied out, mode restored last. Only the owner, the
        // caption and the explicit lack of a code limit differ.
        Capturing<TIndicesFM> fm(nullptr, dataSet("cdsIndices"), nullptr, "KOD_ALT", "DISPLAY_NAME");
        fm.HypertensionOnly = false;
        fm.setWindowTitle(caption);
        IndicesFM = &fm;
        fm.exec();
        IndicesFM = nullptr;
        picked = fm.Picked;
    }
    ReferenceEditMode = mode;
    return picked;
}

std::optional<PickedRow> services(QWidget *owner)
{
    // This window fills a Picked of its own, so no Capturing is needed, but its value counts only
    // after OK; hence the test of the result.
    TfmMedUsl fm(owner);
    if (fm.exec() != QDialog::Accepted)
        return std::nullopt;
    return fm.Picked;
}

std::optional<PickedRow> workPlaces(QWidget *owner)
{
    Capturing<TWPlacesFM> fm(owner, dataSet("cdsWPlaces"), nullptr, "KOD", "NAME");
    fm.EditMode = 0;
    fm.exec();
    return fm.Picked;
}

// The card's work kinds: the book opened (closed ones first) as a picker.
std::optional<PickedRow> workKinds(QWidget *owner)
{
    ClientDataSet *ds = dataSet("cdsWorkKind");
    // Capturing takes nothing from an inactive dataset, so the book is opened first. One already
    // open is left as it is, without a second read.
    if (ds && !ds->Active())
        ds->Open();
    Capturing<TWorkKindFM> fm(owner, ds, nullptr, "F_KOD", "F_NAME");
    fm.EditMode = 0;
    fm.exec();
    return fm.Picked;
}

std::optional<PickedRow> insurers(QWidget *)
{
    // Shown without an owner.
    std::optional<PickedRow> picked;
    {
        Capturing<TInsurCompFM> fm(nullptr, dataSet("cdsInsur"), nullptr, "F_KOD", "F_NAME");
        fm.PrepareGrid();
        fm.EditMode = 0;
        fm.exec();
        picked = fm.Picked;
    }
    // The dataset outlives the window, and a filter left on it would hide insurers from its next
    // user. It is dropped only after the pick was copied, since changing a filter can move the
    // cursor.
    if (ClientDataSet *ds = dataSet("cdsInsur")) {
        ds->SetFiltered(false);
        ds->SetFilter(QString());
    }
    return picked;
}

std::optional<PickedRow> inpatientDepartments(QWidget *owner)
{
    Capturing<TfmOtdel> fm(owner, dataSet("cdsOtdel"), nullptr, "KOD", "NAME");
    fm.EditMode = 0;
    fm.exec();
    return fm.Picked;
}

// The patient card's attachment clinics: the clinics book as a picker,
// its usage counted in the patients' attachment column.
std::optional<PickedRow> attachmentClinic(QWidget *owner)
{
    const ReferenceBook *clinics = FindReferenceBook(QStringLiteral("ЛПУ"));
    if (!clinics)
        return std::nullopt;
    // Works on a copy, so the usage column set here does not reach the menu's own entry for the
    // clinics.
    ReferenceBook book = *clinics;
    book.UsageTableName = QStringLiteral("PATIENT");
    book.UsageFieldName = QStringLiteral("MY_HOSPITAL_KOD");
    ReferencePick pick;
    if (!OpenReferenceBook(book, 0, owner, &pick, QStringLiteral("ЛПУ")))
        return std::nullopt;
    return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
}

// A menu book as a picker, its usage counted in another column when given
// (the pregnancy card's outcome: an outcome a card holds is not deleted).
std::optional<PickedRow> menuBook(QWidget *owner, const QString &menuItem, const QString &usageTable = {},
                                  const QString &usageField = {})
{
    const ReferenceBook *found = FindReferenceBook(menuItem);
    if (!found)
        return std::nullopt;
    ReferenceBook book = *found;
    // The field counts only together with a table; with no table given, the book keeps the usage
    // column of its menu entry.
    if (!usageTable.isEmpty()) {
        book.UsageTableName = usageTable;
        book.UsageFieldName = usageField;
    }
    ReferencePick pick;
    if (!OpenReferenceBook(book, 0, owner, &pick))
        return std::nullopt;
    return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
}

// The drugs book as a picker; the caller removes its group filter after.
std::optional<PickedRow> drugs(QWidget *owner)
{
    // Opened on demand as the work kinds are, because a closed dataset would yield no pick.
    ClientDataSet *ds = dataSet("cdsDrugs");
    if (ds && !ds->Active())
        ds->Open();
    Capturing<TDrugsFM> fm(owner, ds, nullptr, "KOD_MINISTRY", "DISPLAY_NAME");
    fm.EditMode = 0;
    fm.exec();
    return fm.Picked;
}

// The current patient's own privileges; the code of the row picked.
std::optional<PickedRow> patientPrivileges(QWidget *owner)
{
    // Never shown: it only receives the code the window writes. Declared before the window, it is
    // destroyed after it, so the window's pointer to it stays valid.
    QLineEdit code;
    TfmHasLg fm(&code, owner);
    // OK with no code written counts as no pick. A pick carries the code alone, with key 0 and an
    // empty name.
    if (fm.exec() != QDialog::Accepted || code.text().isEmpty())
        return std::nullopt;
    return PickedRow{0, code.text(), QString()};
}

} // namespace

void RegisterBookPickers(Registry &r)
{
    const auto add = [&r](const char *column, Registry::Picker pick) {
        r.RegisterPicker(QString::fromLatin1(column), std::move(pick));
    };
    // The description is captured by value, because the picker runs long after this loop has
    // ended.
    for (const InitialFieldChecks::PickerBook &b : InitialFieldChecks::pickerBooks())
        r.RegisterPicker(b.column, [b](QWidget *owner) { return referenceBook(owner, b); });
    // Several columns may share one picker: it returns the same row whichever column asked, and
    // the caller decides where to store it.
    for (const char *column : {"DOCTOR", "SPEC", "VRACH", "HIRURG", "LABOR_AN"})
        add(column, doctor);
    for (const char *column : {"MKB_KOD", "MKB_SERV", "MKB_ST"})
        add(column, indices);
    add("MKB_KOD_AG", hypertensionIndices);
    // The hypertension card's lists.
    for (const auto &[column, caption] :
         {std::pair<const char *, const char *>{"MKB_KOD_AG_DIFF", "Выбор заболевания гипертонического осложнения"},
          {"MKB_KOD_AG_HOSP", "Выбор заболевания гипертонической госпитализации"},
          {"MKB_KOD_AG_INVAL", "Выбор заболевания гипертонической инвалидности"}})
        add(column, [caption = QString::fromUtf8(caption)](QWidget *) { return captionedIndices(caption); });
    for (const char *column : {"KOD_SERV", "KOD_OPER"})
        add(column, services);
    add("WORKING_PLACE_KOD", workPlaces);
    add("COMPANY_KOD", insurers);
    add("WORK_KIND", workKinds);
    add("STAC_OTDEL", inpatientDepartments);
    add("MY_HOSPITAL_KOD", attachmentClinic);
    add("DRUG_KOD", drugs);
    add("HAS_LG", patientPrivileges);
    // Unlike the single pick of KOD_SERV, this switches on multiple selection before the window
    // runs and returns the whole selection together with the code and name held in Picked.
    r.SetLink(links::PickServices, [](QWidget *owner) -> std::optional<links::PickedServices> {
        TfmMedUsl fm(owner);
        fm.SetMultiSelect(true);
        if (fm.exec() != QDialog::Accepted)
            return std::nullopt;
        return links::PickedServices{fm.SelectedServices(), fm.Picked.code, fm.Picked.name};
    });
    // The window is built only to be asked for the codes; it is not run, and is destroyed at the
    // end of the statement.
    r.SetLink(links::PatientPrivilegeCodes, [] { return TfmHasLg().Codes(); });
    // The pregnancy card's outcome and the hospitals of the birth and of
    // the newborns' transfers.
    add("RESULTP", [](QWidget *owner) {
        return menuBook(owner, QStringLiteral("Беременность"), QStringLiteral("PAT_RREGNANCY"),
                        QStringLiteral("RESULTP"));
    });
    // No usage column is given, so the clinics book keeps the one of its menu entry, unlike
    // L_HIR_UR below.
    for (const char *column : {"LPUROD", "LPU1", "LPU2", "LPU3"})
        add(column, [](QWidget *owner) { return menuBook(owner, QStringLiteral("ЛПУ")); });
    // The dispanserisation card's LPU columns: a hospital a card row holds
    // in L_HIR_UR of the constant parameters is not deleted.
    add("L_HIR_UR", [](QWidget *owner) {
        return menuBook(owner, QStringLiteral("ЛПУ"), QStringLiteral("PATIENT_CONST_PARAMS"), QStringLiteral("L_HIR_UR"));
    });
    // The notice window's coded fields: the notice books, their usage
    // counted in the notice's own columns, edited with the register's right
    // (the clinics' usage in the visits' clinic column).
    {
        // Plain pointers to literals: column, table and procedure names are ASCII and read as
        // Latin-1 below, while the captions are Cyrillic and must be read as UTF-8.
        struct NoticeBook { const char *picker, *source, *table, *gen, *usageTable, *usageField; int rights;
                            const char *caption, *add, *rename; };
        // Two rows may open the same table and differ only in where usage is counted:
        // NOTICE_IS_PREG and NOTICE_PREG_END both show PREGNANCY, the first counted in
        // NOTICE.IS_PREG, the second in NOTICE.PREG_END.
        const NoticeBook noticeBooks[] = {
            {"NOTICE_LPU", "dsHospital", "HOSPITAL", "spIDHospital", "VISITS", "HOSPITAL_KOD", 0, "ЛПУ", "Новое ЛПУ",
             "Изменение названия ЛПУ"},
            {"NOTICE_IS_PREG", "dsSpPreg", "PREGNANCY", "spIDPreg", "NOTICE", "IS_PREG", 1, "Беременность",
             "Новая запись", "Изменение записи"},
            {"NOTICE_PREG_END", "dsSpPreg", "PREGNANCY", "spIDPreg", "NOTICE", "PREG_END", 1, "Беременность",
             "Новая запись", "Изменение записи"},
            {"NOTICE_LABCONF", "dsLabC", "LABCONF", "spIDLabC", "NOTICE", "LABCONF", 5, "Лабораторное подтверждение",
             "Новая запись", "Изменение записи"},
            {"NOTICE_PLACE", "dsPlaceV", "PLACEV", "spIDPlaceV", "NOTICE", "PLACE", 1, "Место выявления",
             "Новая запись", "Изменение записи"},
            {"NOTICE_PROFILK", "dsProfilk", "PROFILK", "spIDProfilk", "NOTICE", "PROFILK", 1, "Профиль койки",
             "Новая запись", "Изменение записи"},
            {"NOTICE_CIRCS", "dsCircs", "CIRCS", "spIDCircs", "NOTICE", "CIRCS", 1, "Обстоятельства выявления",
             "Новая запись", "Изменение записи"}};
        for (const NoticeBook &n : noticeBooks) {
            InitialFieldChecks::PickerBook b;
            b.column = QString::fromLatin1(n.picker);
            b.dataSource = QString::fromLatin1(n.source);
            b.tableName = QString::fromLatin1(n.table);
            b.generatorProc = QString::fromLatin1(n.gen);
            b.usageTableName = QString::fromLatin1(n.usageTable);
            b.usageFieldName = QString::fromLatin1(n.usageField);
            b.rightsKind = n.rights;
            b.caption = QString::fromUtf8(n.caption);
            b.addCaption = QString::fromUtf8(n.add);
            b.renameCaption = QString::fromUtf8(n.rename);
            // Each picker holds its own copy of the description, as both the array and b are gone
            // by the time it is called.
            r.RegisterPicker(b.column, [b](QWidget *owner) { return referenceBook(owner, b); });
        }
    }
    // The dispensary rows' privilege code and criminal-code article.
    add("DISPENSARY_W1", [](QWidget *owner) {
        return menuBook(owner, QStringLiteral("Категории льгот"), QStringLiteral("DISPENSARY"), QStringLiteral("W1"));
    });
    // Written out instead of using menuBook because the caption and the rights kind change too,
    // not just the usage column. As there, a copy is altered and the menu's entry stays untouched.
    add("DISPENSARY_ST22", [](QWidget *owner) -> std::optional<PickedRow> {
        const ReferenceBook *found = FindReferenceBook(QStringLiteral("Место выявления"));
        if (!found)
            return std::nullopt;
        ReferenceBook book = *found;
        book.Caption = QStringLiteral("Статья УК");
        book.UsageTableName = QStringLiteral("DISPENSARY");
        book.UsageFieldName = QStringLiteral("ST22");
        book.RightsKind = 0;
        ReferencePick pick;
        if (!OpenReferenceBook(book, 0, owner, &pick))
            return std::nullopt;
        return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
    });
}
