/*
 * Imports patients from a named area of an Excel workbook into the patient list. Load opens the
 * workbook and takes row 1 of the area as column captions, Link and its relatives pair those
 * sources with patient fields, and Import converts and posts each further row, then applies them
 * all in one transaction. The pools own the sources and fields, while the lists and links hold
 * bare pointers into them; linking moves an entry out of its list, unlinking puts it back. Load
 * has to succeed before Import, and Release closes the workbook.
 */
#include "references/PatientImport.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/excel/WorkbookSource.h"

#include <QDate>

#include <cmath>
#include <limits>

using platform::db::ClientDataSet;
using platform::excel::CellValue;

namespace {


// Thrown by the conversions below; postRow catches it and gives the field its default, so one bad
// cell does not cost the whole row.
[[noreturn]] void notConverted()
{
    throw EImportData(QStringLiteral("Значение не преобразуется"));
}

// Restores a flag of the data module however the import ends.
struct FlagGuard
{
    bool &flag;
    // Keeps the earlier value instead of assuming false, so a flag that was already set stays set
    // afterwards.
    bool saved;
    explicit FlagGuard(bool &f) : flag(f), saved(f) { flag = true; }
    ~FlagGuard() { flag = saved; }
};

// Pairs the two calls on every way out of Import, the early return and exceptions included.
struct ControlsGuard
{
    ClientDataSet &ds;
    explicit ControlsGuard(ClientDataSet &d) : ds(d) { ds.DisableControls(); }
    ~ControlsGuard() { ds.EnableControls(); }
};

// The last row of the area holding a cell with a value or a formula; the
// blank rows below it are no patients. A name over whole columns would
// otherwise make a million rows of nobody.
int lastUsedRow(const platform::excel::WorkbookSource &source, const platform::excel::SheetArea &area)
{
    const auto &sheets = source.sheets();
    // Sheets are numbered from 1. An area on a sheet the source does not have is left at its full
    // height.
    if (area.sheet < 1 || area.sheet > int(sheets.size()))
        return area.lastRow;
    // Starting at the first row means an area without data shrinks to its caption row, which
    // leaves no patients to import.
    int last = area.firstRow;
    for (const platform::excel::BookCell &c : sheets[area.sheet - 1].cells) {
        if (c.row < area.firstRow || c.row > area.lastRow || c.column < area.firstColumn || c.column > area.lastColumn)
            continue;
        // A cell with a formula counts as used even when its value is empty; a negative index
        // means no formula.
        if (c.value.isEmpty() && c.formula < 0)
            continue;
        last = std::max(last, c.row);
    }
    return last;
}

} // namespace

// Takes text only, ignoring case and outer spaces: " М " gives "Мужской". The default is not used
// here: a blank or unknown value throws, and postRow then applies the field's default.
QVariant GenderConversion(const CellValue &value, const QVariant &)
{
    if (value.kind != CellValue::Kind::Text)
        notConverted();
    const QString text = value.text.trimmed().toLower();
    if (text == QStringLiteral("м") || text == QStringLiteral("мужской"))
        return QStringLiteral("Мужской");
    if (text == QStringLiteral("ж") || text == QStringLiteral("женский"))
        return QStringLiteral("Женский");
    notConverted();
}

// Accepts a number only when nothing is lost by it: 12.0 gives 12, while 12.5 is refused rather
// than rounded.
QVariant WholeNumberConversion(const CellValue &value, const QVariant &)
{
    if (value.kind == CellValue::Kind::Number) {
        const double n = value.number;
        // Finiteness and range are tested before the cast, because casting a double outside the
        // int range is undefined.
        if (std::isfinite(n) && n == std::floor(n) && n >= std::numeric_limits<int>::min()
            && n <= std::numeric_limits<int>::max())
            return int(n);
        notConverted();
    }
    if (value.kind == CellValue::Kind::Text) {
        bool ok = false;
        // Text has to be a plain integer after trimming: " 15 " gives 15, "15.0" is refused.
        const int n = value.text.trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    notConverted();
}

// The returned function keeps the book's pointer, so the dataset has to outlive the conversion.
// Whether the book is open is tested for each cell, not when the function is made.
ImportConversion CodeByNameConversion(const ClientDataSet *book)
{
    return [book](const CellValue &value, const QVariant &defaultValue) -> QVariant {
        QVariant text = GeneralConversion(value, defaultValue);
        const QString name = text.toString().left(100);
        if (name.isEmpty() || !book || !book->Active())
            notConverted();
        const platform::db::Field *nameField = book->FindField(QStringLiteral("F_NAME"));
        const platform::db::Field *codeField = book->FindField(QStringLiteral("F_KOD"));
        if (!nameField || !codeField)
            notConverted();
        // Column positions are looked up once per call, before the row loop uses them.
        const int nameIndex = nameField->Index();
        const int codeIndex = codeField->Index();
        // Read in place: the book's cursor belongs to the windows showing it.
        for (int row = 0, rows = book->RecordCount(); row < rows; ++row) {
            if (book->ValueAt(row, nameIndex).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                const QVariant code = book->ValueAt(row, codeIndex);
                // The first row with the name decides: if its code is null, the search ends and
                // the value counts as not converted, even if a later row has the same name.
                if (code.isNull())
                    break;
                return code.toInt();
            }
        }
        notConverted();
    };
}

PatientImport::PatientImport(TDatamod &dm)
    : m_dm(dm)
{
    // Fills the destination list at once, so captions can be shown before a file is loaded.
    Reset();
}

PatientImport::~PatientImport()
{
    Release();
}

std::vector<TDestData> PatientImport::CreateDestFields(TDatamod &dm)
{
    // Two kinds of default: an empty but not null string, and an invalid QVariant that carries no
    // value at all.
    const QVariant emptyText = QString(QLatin1String(""));
    const QVariant none;
    const ImportConversion text = GeneralConversion;
    const ImportConversion date = [](const CellValue &v, const QVariant &d) { return DateConversion(v, d); };
    const ImportConversion whole = WholeNumberConversion;
    const ImportConversion settlement = CodeByNameConversion(dm.dataSet(QStringLiteral("cdsNPunkt")));
    const ImportConversion street = CodeByNameConversion(dm.dataSet(QStringLiteral("cdsStreets")));
    // Settlement and street are looked up by name, while the other coded fields expect the code
    // itself as a whole number.
    const DestKind plain = DestKind::Ordinary;
    const DestKind coded = DestKind::Coded;
    // `max` is the length that text is cut to in postRow; 0 means no cut.
    const auto d = [](const char *caption, const char *field, DestKind kind, int max, bool required,
                      const QVariant &def, const ImportConversion &conversion) {
        return TDestData{QString::fromUtf8(caption), QString::fromLatin1(field), kind, max, required, def, conversion};
    };
    // This order is also the order in which the captions are first offered.
    return {
        d("Код пациента", "KOD_PATIENT", plain, 15, false, emptyText, text),
        d("Код медицинской карты", "MEDCARD_KOD", plain, 20, false, emptyText, text),
        d("Фамилия", "LAST_NAME", plain, 30, true, QStringLiteral("(не определено)"), text),
        d("Имя", "FIRST_NAME", plain, 30, false, emptyText, text),
        d("Отчество", "MIDDLE_NAME", plain, 30, false, emptyText, text),
        d("Пол", "GENDER", plain, 10, true, QStringLiteral("Женский"), GenderConversion),
        d("Дата рождения", "BIRTHDAY", plain, 10, true, none, date),
        d("Местность", "LOCALITY_NAME", plain, 0, false, none, text),
        d("Населенный пункт", "NAS_PUNKT_KOD", coded, 0, false, none, settlement),
        d("Улица", "STREET_KOD", coded, 0, false, none, street),
        d("Номер дома", "HOUSE_NUMBER", plain, 0, false, none, whole),
        d("Корпус", "KORPUS_NAME", plain, 10, false, emptyText, text),
        d("Номер квартиры", "FLAT_NUMBER", plain, 0, false, none, whole),
        d("Место работы", "WORKING_PLACE_KOD", coded, 0, false, none, whole),
        d("Страховая компания", "COMPANY_KOD", coded, 0, false, none, whole),
        d("Серия полиса", "POLICY_SERIA", plain, 0, false, none, text),
        d("Номер полиса", "POLICY_NUM", plain, 0, false, none, text),
        d("Конец действия полиса", "POLICE_DATE_END", plain, 0, false, none, date),
        d("Социальный статус", "SOCIAL_STATUS_KOD", coded, 0, false, none, whole),
        d("Вид инвалидности", "INVALID_KOD", coded, 0, false, none, whole),
        d("Вид документа", "DOCUMENT_NAME", plain, 20, false, emptyText, text),
        d("Серия документа", "DOCUMENT_SERIA_NAME", plain, 10, false, emptyText, text),
        d("Номер документа", "DOCUMENT_NUMBER", plain, 0, false, none, whole),
        d("Дата флюорографии", "DATE_FLUO", plain, 0, false, none, date),
        d("Группа риска", "GROUP_RISK_KOD", coded, 0, false, none, whole),
    };
}

// Rebuilds the field list from scratch; earlier links and sources are lost.
void PatientImport::Reset()
{
    // Links and lists go before the pools, since they point into them.
    m_links.clear();
    m_sources.clear();
    m_sourcePool.clear();
    m_dests.clear();
    m_destPool.clear();
    for (TDestData &d : CreateDestFields(m_dm)) {
        // Each field is allocated separately, so its address stays the same while the pool vector
        // grows.
        m_destPool.push_back(std::make_unique<TDestData>(std::move(d)));
        m_dests << m_destPool.back().get();
    }
}

void PatientImport::Release()
{
    // The null range left here is what Import tests to tell that the workbook is closed.
    m_range = {};
    m_reader.Quit();
}

void PatientImport::Load(const QString &path)
{
    Reset();
    // Zeroed before anything can fail, so a failed load leaves no rows to import.
    m_rowCount = m_columnCount = 0;
    if (!m_reader.Open(path))
        throw EImportData(QStringLiteral("Не удалось загрузить в Excel файл [%1]").arg(path));
    const int names = m_reader.NamesCount();
    // Exactly one named area is accepted, because with several there is no telling which one holds
    // the patients.
    if (names == 0)
        throw EImportData(QStringLiteral("Область импортируемых данных не определена!"));
    if (names > 1)
        throw EImportData(QStringLiteral("Область импортируемых данных определена несколько раз.\n\r"
                                         "Оставьте только одну такую область, а остальные удалите!"));
    auto range = m_reader.RefersToRange(1);
    if (!range)
        throw EImportData(m_reader.ErrorText());
    m_range = *range;
    m_columnCount = m_range.ColumnsCount();
    m_rowCount = m_range.RowsCount();
    // Cuts the blank tail: an area from row 3 to row 1000 whose last used row is 42 gives 42 - 3 +
    // 1 = 40 rows, captions included. Without a source the full height stays.
    if (const auto source = m_reader.Source())
        m_rowCount = std::min(m_rowCount, lastUsedRow(*source, m_range.Area()) - m_range.Area().firstRow + 1);
    // Columns count from 1 within the area. A column without a caption is passed over, but those
    // after it keep their own numbers.
    for (int column = 1; column <= m_columnCount; ++column) {
        const QString caption = m_range.Text(1, column);
        if (caption.isEmpty())
            continue;
        bool known = false;
        for (const TSourceData *s : std::as_const(m_sources))
            known = known || s->Name.compare(caption, Qt::CaseInsensitive) == 0;
        // Of several columns with the same caption, compared without case, the first one is kept.
        if (known)
            continue;
        m_sourcePool.push_back(std::make_unique<TSourceData>(TSourceData{caption, column}));
        m_sources << m_sourcePool.back().get();
    }
    m_imported = false;
}

// Positions are those of m_sources, so an index here is what Link and AddUserField take, until a
// link or unlink shifts the list.
QStringList PatientImport::SourceNames() const
{
    QStringList out;
    for (const TSourceData *s : m_sources)
        out << s->Name;
    return out;
}

QStringList PatientImport::DestCaptions() const
{
    QStringList out;
    for (const TDestData *d : m_dests)
        out << d->Caption;
    return out;
}

QStringList PatientImport::LinkTexts() const
{
    QStringList out;
    for (const TLinkData &l : m_links)
        out << ::LinkText(l);
    return out;
}

// Looks only at the fields still in the list: a linked field has left it.
bool PatientImport::RequiredLeft() const
{
    for (const TDestData *d : m_dests)
        if (d->Required)
            return true;
    return false;
}

// Both entries are taken out of their lists, so later indexes move down by one. A destination
// outside the list, such as -1, makes a link without a field, which postRow passes over.
void PatientImport::Link(int source, int dest)
{
    if (source < 0 || source >= m_sources.size())
        return;
    TLinkData link;
    link.Source = m_sources.takeAt(source);
    link.Dest = dest >= 0 && dest < m_dests.size() ? m_dests.takeAt(dest) : nullptr;
    m_links << link;
}

// Looks for a field of kind User with the source's name; a source named like an ordinary patient
// field is not paired with that field here.
void PatientImport::AddUserField(int source)
{
    if (source < 0 || source >= m_sources.size())
        return;
    const QString name = m_sources[source]->Name;
    for (int i = 0; i < m_dests.size(); ++i) {
        if (m_dests[i]->Kind == DestKind::User && m_dests[i]->Caption.compare(name, Qt::CaseInsensitive) == 0) {
            Link(source, i);
            return;
        }
    }
    Link(source, -1);
}

// The source and the field return to the end of their lists, not to their former places.
void PatientImport::Unlink(int link)
{
    if (link < 0 || link >= m_links.size())
        return;
    const TLinkData l = m_links.takeAt(link);
    if (l.Source)
        m_sources << l.Source;
    if (l.Dest)
        m_dests << l.Dest;
}

// Goes from the last link backwards, so the remaining indexes stay valid.
void PatientImport::ClearLinks()
{
    while (!m_links.isEmpty())
        Unlink(m_links.size() - 1);
}

// Adds one patient from one row of the area. A value that cannot be converted or set becomes the
// default; any other failure leaves the method with the record still open, and Import cancels it.
void PatientImport::postRow(int row, const QList<TLinkData> &work)
{
    ClientDataSet &p = PatientList(m_dm);
    p.Append();
    for (const TLinkData &link : work) {
        if (!link.Dest)
            continue; // "(создать)": no patient column to fill
        const TDestData &dest = *link.Dest;
        platform::db::Field &field = p.FieldByName(dest.FieldName);
        try {
            // A field without a source is converted from empty text, just like a blank cell. For
            // GENDER that throws, and the handler below sets "Женский".
            const CellValue cell = link.Source ? m_range.Value(row, link.Source->Column) : CellValue::fromText(QString());
            QVariant value = dest.Conversion ? dest.Conversion(cell, dest.Default) : dest.Default;
            // A date's text is never longer than its 10 characters: it stays a date.
            if (dest.MaxLength > 0 && value.typeId() == QMetaType::QString)
                value = value.toString().left(dest.MaxLength);
            field.SetValue(value);
        } catch (const std::exception &) {
            // If even the default is refused, the exception leaves postRow and the whole row is
            // skipped.
            field.SetValue(dest.Default);
        }
    }
    // A new patient as the card makes one.
    StoredProc *key = m_dm.storedProc(QStringLiteral("spIDPatient"));
    // One call for each row: IDP is taken from the F_ID this call returns, so it has to run again
    // before the next patient.
    key->ExecProc();
    p.FieldByName(QStringLiteral("IDP")).SetAsInteger(key->ParamByName(QStringLiteral("F_ID")).AsInteger());
    p.FieldByName(QStringLiteral("IS_DEAD")).SetAsInteger(0);
    p.FieldByName(QStringLiteral("IS_UPDATE")).SetAsInteger(1);
    p.FieldByName(QStringLiteral("DATE_INPUT")).SetAsDate(QDate::currentDate());
    // Puts the row into the dataset's change log; the database sees it only when Import applies
    // the updates.
    p.Post();
}

// Works in two stages: every row is posted to the dataset first, where bad rows are skipped one by
// one, then the whole log is applied in a single transaction. `posted` counts the first stage and
// is not lowered by rows refused in the second.
PatientImport::Result PatientImport::Import(const std::function<void()> &rowDone)
{
    Result result;
    // After an error the workbook is closed: its rows would all read blank.
    if (m_range.isNull()) {
        m_imported = false;
        throw EImportData(QStringLiteral("Файл импорта закрыт после ошибки. Загрузите его снова."));
    }
    m_imported = true;
    // The links first, then every field left unlinked, to be given its default.
    QList<TLinkData> work = m_links;
    // A null source marks a field nobody linked.
    for (const TDestData *d : std::as_const(m_dests))
        work << TLinkData{nullptr, d};

    ClientDataSet &p = PatientList(m_dm);
    // The patient list's own windows follow none of this.
    FlagGuard bulk(m_dm.BulkRefreshActive);
    // Declared after the flag guard and so undone before it: the controls come back while the flag
    // is still set.
    ControlsGuard controls(p);
    try {
        if (!p.Active())
            p.Open();
        // Taken before the first row is added, so that a failed apply can return the log to this
        // point.
        const ClientDataSet::ChangeLogCheckpoint before = p.SaveChangeLog();
        // Row 1 holds the captions. With m_rowCount = 40, rows 2 to 40 are read, at most 39
        // patients.
        for (int row = 2; row <= m_rowCount; ++row) {
            try {
                postRow(row, work);
                ++result.posted;
            } catch (const std::exception &) {
                // A row that failed halfway is still being inserted; it is dropped here so the
                // next Append starts clean.
                if (p.State() == platform::db::DataSetState::Insert)
                    p.Cancel();
                // The number counts from the top of the named area, which differs from the sheet's
                // row when the area starts lower.
                result.skippedRows << row;
            }
            if (rowDone)
                rowDone();
        }
        // With nothing in the log no transaction is opened; the skipped rows are still returned.
        if (p.ChangeCount() == 0)
            return result;
        try {
            platform::db::TransactionGuard guard(m_dm.SQLConnection1);
            // Refused rows stay in the log; the reconcile handler reports each.
            result.refused = p.ApplyUpdates(-1);
            // Commits even when some rows were refused, so the accepted ones are stored.
            guard.commit();
        } catch (...) {
            // Nothing was written: the rows go, the workbook still has them.
            p.RestoreChangeLog(before);
            p.CancelUpdates();
            throw;
        }
        // The refused rows were never stored.
        if (result.refused > 0)
            p.CancelUpdates();
    } catch (...) {
        // Reached by a failed open as well as a failed apply; the error goes on to the caller.
        m_imported = false;
        throw;
    }
    return result;
}
