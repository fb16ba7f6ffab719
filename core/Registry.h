// What the feature libraries offer each other, keyed by the system's own
// names, so that no library includes another's windows:
//   commands  an action's name ("acDrugs") -> open its window in a parent;
//   pickers   a book or column name ("DOCTOR", "MY_HOSPITAL_KOD") -> pick a row;
//   links     what the data module and other windows need of a window that
//             lives in another library (links:: below).
// Each library fills it from its one registration function (RegisterPatients,
// RegisterReferences, ...) that the program calls at start-up; something
// nobody registered is simply absent (its menu command stays disabled).
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QLineEdit;
class QWidget;
class TDatamod;
class InsuredRefreshHost;
struct InsuredRefreshOutcome;
namespace platform::db { class ClientDataSet; struct Bookmark; }
namespace platform::dbf { class DbfTable; class DbfCreator; }
namespace platform::sheet { class Workbook; class SheetView; }

// The row a picker chose: the book's key, code and name.
struct PickedRow
{
    qint64 key = 0;
    QString code;
    QString name;
};

// A link's name together with its call's type.
template <class Signature>
struct WindowLink
{
    const char *name;
};

class Registry
{
public:
    // Opens the command's window owned by `parent`. The result is the
    // window's outcome where the caller needs one (documented at the
    // registration), else true once it ran.
    using Command = std::function<bool(QWidget *parent)>;
    // Opens a picker owned by `owner`; nullopt when nothing was chosen.
    using Picker = std::function<std::optional<PickedRow>(QWidget *owner)>;

    // A later registration under the same name replaces the earlier one;
    // an empty function removes it.
    void RegisterCommand(const QString &name, Command open);
    bool IsRegistered(const QString &name) const;
    // Runs the command; false when nobody registered it.
    bool Run(const QString &name, QWidget *parent) const;
    // The command registered under the name (empty when none), and the
    // names of all registered commands.
    Command CommandFor(const QString &name) const { return m_commands.value(name); }
    QStringList Commands() const { return m_commands.keys(); }

    void RegisterPicker(const QString &bookOrColumn, Picker pick);
    bool HasPicker(const QString &bookOrColumn) const;
    // nullopt when nothing was chosen or nobody registered the picker.
    std::optional<PickedRow> Pick(const QString &bookOrColumn, QWidget *owner) const;

    template <class Signature>
    void SetLink(WindowLink<Signature> link, std::type_identity_t<std::function<Signature>> call)
    {
        if (call)
            m_links.insert(QString::fromLatin1(link.name), std::any(std::move(call)));
        else
            m_links.remove(QString::fromLatin1(link.name));
    }
    // The link's call, empty while nobody set it.
    template <class Signature>
    std::function<Signature> Link(WindowLink<Signature> link) const
    {
        const auto it = m_links.constFind(QString::fromLatin1(link.name));
        if (it == m_links.constEnd())
            return {};
        const auto *call = std::any_cast<std::function<Signature>>(&it.value());
        return call ? *call : std::function<Signature>();
    }

    // Whether a link of this name is set (a window's command that needs it
    // stays disabled until then).
    bool HasLink(const QString &name) const { return m_links.contains(name); }

    // Forgets everything (tests).
    void Clear();

private:
    QHash<QString, Command> m_commands;
    QHash<QString, Picker> m_pickers;
    QHash<QString, std::any> m_links;
};

// The program's one registry.
Registry &registry();

// What the death mark dialog gives back on OK.
struct DeathMark
{
    QDate date;     // null when none was given
    QString cause;  // ICD-10 code as typed
};

// What the KLADR address search gives back on OK: the texts and codes of
// its level edits, and its list of localities (kept by the data module for
// the rest of the run), in which the caller locates a city by code.
struct AddressChoice
{
    QString region;        // e.g. "г. Москва"
    int regionNumber = 0;  // the KLADR region number of that region
    QString district;
    QString locality;
    QString localityCode;  // 13 digits
    QString street;
    QString streetCode;    // 17 digits
    QString house;
    QString building;
    QString flat;
    platform::db::ClientDataSet *localities = nullptr; // cdsAddrNPunkt
};

// A code-and-name book of the main window's "Справочники" in the generic
// browser, named by its menu caption ("Территории", "Улицы" ...).
struct ReferenceBookCall
{
    QString book;
    int editMode = 1;    // 1 browses and edits (from a menu), 0 picks
    QString caption;     // replaces the book's caption when given
    QString fundFilter;  // the fund import's filter (settlements, streets)
};

// What the ICD-range selection dialog (TfmPeriodMKB) gives an "SQLM" fill on
// OK; the dialog itself writes the period into C21 and D21 and the district
// into CallerModeCode.
struct PeriodMkbChoice
{
    QString district;    // edUch
    QString doctorCode;  // edKodDoctor
    QString mkbFrom;     // edNMKB as typed, with the mask's point
    QString mkbTo;       // edVMKB
    QDate start;         // DateEhStart
    QDate finish;        // DateEhFinish
};

// A small code-and-name list in the generic reference browser as a picker
// (the disabled child's impairments and limitations): the caller's own
// dataset of F_ID, F_KOD and F_NAME, which the browser reopens and edits.
struct ReferenceListCall
{
    platform::db::ClientDataSet *dataSet = nullptr;
    QString table;            // SP_NARUSH
    QString generatorProc;    // NARUSH_GEN_ID: F_ID, F_KOD
    QString usageTable;       // deletes are refused while a row of it
    QString usageField;       // holds the element's code
    int rightsKind = 1;
    QString caption;
    QString addCaption = QStringLiteral("Новая запись");
    QString renameCaption = QStringLiteral("Изменение записи");
};

// The window links of the system. A link is set by the library that owns
// the window, for as long as the window can answer.
namespace links {
// The main window's patient list read afresh (after a bulk change of
// patients, e.g. a work place replaced in the work places book).
inline constexpr WindowLink<void()> RefreshPatients{"RefreshPatients"};
// The main window's table over the fund's full.dbf closed, so that the file
// can be looked for and opened afresh.
inline constexpr WindowLink<void()> CloseFullListTable{"CloseFullListTable"};
// The users window, opened modally from the database administration.
inline constexpr WindowLink<void(QWidget *owner)> ShowUsersWindow{"ShowUsersWindow"};
// The login dialog of the connection's start (false: start-up stops).
inline constexpr WindowLink<bool(TDatamod &)> LoginProcedure{"LoginProcedure"};
// The services viewer behind the medical services' "Поиск";
// true when it chose a service.
inline constexpr WindowLink<bool(QWidget *parent)> ServiceViewer{"ServiceViewer"};
// The reports window's doctors field, told "Список" when the doctors book
// marks doctors for the report (a later window).
inline constexpr WindowLink<QLineEdit *()> ReportDoctorsField{"ReportDoctorsField"};
// The death mark dialog (date and cause) over the current patient.
inline constexpr WindowLink<std::optional<DeathMark>(QWidget *parent)> DeathMarkDialog{"DeathMarkDialog"};
// The KLADR locality picker over the data module's FcdsNPunktKLADR, which
// the caller has given its code range and opened. editMode 1 browses (from
// a menu), 0 picks (from the card); true on OK in pick mode, the caller then
// reads CODE, SOCR and DISPLAY_NAME of the dataset's current row.
inline constexpr WindowLink<bool(QWidget *parent, int editMode)> KladrLocalityPicker{"KladrLocalityPicker"};
// The KLADR street picker over FcdsStreetKLADR, likewise; localityPrefix is
// the first 11 characters of the locality's code, empty from a menu.
inline constexpr WindowLink<bool(QWidget *parent, int editMode, const QString &localityPrefix)>
    KladrStreetPicker{"KladrStreetPicker"};
// The KLADR address search, captioned by the caller ("Адрес регистрации" or
// "Адрес фактический"); nullopt when it was not closed with OK.
inline constexpr WindowLink<std::optional<AddressChoice>(QWidget *parent, const QString &caption)>
    AddressSearch{"AddressSearch"};
// The book of the call; the row current when it closed with OK (in pick
// mode the chosen one), nullopt otherwise.
inline constexpr WindowLink<std::optional<PickedRow>(QWidget *parent, const ReferenceBookCall &call)>
    ReferenceBookWindow{"ReferenceBookWindow"};
// The generic one-column list window over a statement with named
// parameters, captioned by the caller, its column showing `columnField`; the
// row chosen with OK (column name -> value), nullopt on cancel or when the
// list was empty.
inline constexpr WindowLink<std::optional<QVariantMap>(QWidget *parent, const QString &caption,
                                                       const QString &statement, const QVariantMap &params,
                                                       const QString &columnField)>
    AnyList{"AnyList"};
// The faculties book of an institution over the data module's cdsFak,
// filtered by the caller's institution code. editMode 1 browses, 0 picks;
// true on OK in pick mode, the caller then reads F_KOD, F_NAME and F_UCH of
// the dataset's current row (and turns its filter off afterwards).
inline constexpr WindowLink<bool(QWidget *parent, int editMode, const QString &vuzCode)>
    FacultyPicker{"FacultyPicker"};
// The main window's DBF table (hdsFull) and DBF creator (hCreateDBF), which
// the registry runs and the DBF viewer borrow for the length of their work;
// nullptr while there is no main window.
inline constexpr WindowLink<platform::dbf::DbfTable *()> MainDbfTable{"MainDbfTable"};
inline constexpr WindowLink<platform::dbf::DbfCreator *()> MainDbfCreator{"MainDbfCreator"};
// The main window's DBF chooser (OpenDialog1) starting in a folder, with a
// caption; the chosen path, nullopt when cancelled.
inline constexpr WindowLink<std::optional<QString>(const QString &folder, const QString &caption)>
    MainDbfOpenDialog{"MainDbfOpenDialog"};
// The pick list TfmAnyList over the caller's open dataset, its one column
// `field`, captioned and sized by the caller; true on OK with the dataset on
// the chosen row.
inline constexpr WindowLink<bool(QWidget *owner, platform::db::ClientDataSet &dataSet, const QString &field,
                                 const QString &caption, int width, int height)>
    PickFromList{"PickFromList"};
// The error-protocol window ProtocolFM: caption and the whole text (decoded,
// lines ending in "\r\n"), shown modally.
inline constexpr WindowLink<void(const QString &caption, const QString &text)> ShowProtocol{"ShowProtocol"};
// The same window with `text` appended to what it already holds.
inline constexpr WindowLink<void(const QString &caption, const QString &text)> AppendToProtocol{"AppendToProtocol"};
// The insured-population refresh from the insurer's DBF file (registers/):
// false only when the report template "Temp" is missing.
inline constexpr WindowLink<bool(TDatamod &, const QString &fileName, InsuredRefreshHost *host,
                                 InsuredRefreshOutcome *outcome)>
    RefreshInsuredFromFile{"RefreshInsuredFromFile"};
// The print protocol of the report-table window: finds the template by its
// code (KODALT, case as stored), lets `fill` write the document into the
// workbook, then shows the window (SHOW_PRINT_SETUP on) or prints it at
// once. False when nothing was printed or shown (no template, cancelled).
inline constexpr WindowLink<bool(QWidget *owner, const QString &code,
                                 const std::function<void(platform::sheet::Workbook &)> &fill)>
    PrintReportDocument{"PrintReportDocument"};
// A report table of rows under headings, in a copy of the template `code`
// ("Temp"): the body below the head cleared, `title` in row 99 column 2,
// the headings in the last head row from column 2, one row per entry;
// shown modally. False when the template is missing.
inline constexpr WindowLink<bool(QWidget *owner, const QString &code, const QString &title,
                                 const QStringList &headings, const QVector<QStringList> &rows)>
    ShowReportRows{"ShowReportRows"};
// The selection dialog of an "SQLM" fill (TfmPeriodMKB); nullopt when it
// was not closed with OK.
inline constexpr WindowLink<std::optional<PeriodMkbChoice>(QWidget *tableWindow)> PeriodMkbSelection{
    "PeriodMkbSelection"};
// The browser of a ReferenceListCall, shown modally with selection
// offered; true on OK with a row chosen (the dataset's current row).
inline constexpr WindowLink<bool(QWidget *parent, const ReferenceListCall &call)> ReferenceListPicker{
    "ReferenceListPicker"};
// The reference books' find: the find box over StatVellor.INI [FIND_PARAMS]
// and the search of `field` from the dataset's current row on, with "Не
// найдено" or "Не указана модель поиска"; `searchText` is the window's own.
inline constexpr WindowLink<void(QWidget *parent, platform::db::ClientDataSet &dataSet, const QString &field,
                                 QString &searchText)>
    FindInBook{"FindInBook"};
// The workbook import of a code-and-name book: the rows gathered in
// `target` (F_NAME, F_KOD and the book's own columns, by the dataset's
// name) replace `table` in one transaction, `insertRow` writing each (a new
// key included; it throws when the database refuses). False when nothing
// was imported or the book was left as it was (the window said why).
inline constexpr WindowLink<bool(QWidget *parent, platform::db::ClientDataSet &target, const QString &table,
                                 const std::function<void(platform::db::ClientDataSet &row)> &insertRow)>
    ImportBookRows{"ImportBookRows"};
// The laboratory's analyses (TfmAnalys, TfmAnalSelf): Enter in the patient
// list of a laboratory user (type 4): with CallerModeCode above 0 the fixed
// analysis's results for the chosen patient on the list window kept from
// the last opening, otherwise (or with no list window yet) the list itself.
inline constexpr WindowLink<void(QWidget *parent)> AnalysesFromPatientList{"AnalysesFromPatientList"};
// Immunisation's vaccination card "Карта прививок" (TfrmMain of immunisation/).
// The plan window's card of a patient: shown beside its owner (not modal),
// it frees itself when closed; the window, so that its opener may follow it.
inline constexpr WindowLink<QWidget *(QWidget *owner, int userKey, int patientKey)> VaccinationCardBeside{
    "VaccinationCardBeside"};
// Register exchange (exchange/: export, import, clearing): what they drive
// of the main window; the link answers nullopt while there is no main window.
struct ExchangeMainWindow
{
    QWidget *window = nullptr;
    // prbForUpdate over stbCurrentHospital (ShowProgress, StepProgress …).
    InsuredRefreshHost *progress = nullptr;
    // True: the patient grid unbound from dsPatients with its draw handler,
    // and the action-list update handler detached; false: all put back.
    std::function<void(bool quiet)> quietPatientList;
    // TfmMain.FormActivate.
    std::function<void()> activate;
    // OpenDialog1 with a filter ("Файлы *.ZIP|*.zip") in a first folder;
    // its former filter is put back afterwards. nullopt when cancelled.
    std::function<std::optional<QString>(const QString &folder, const QString &filter)> openFile;
};
inline constexpr WindowLink<std::optional<ExchangeMainWindow>()> ExchangeMainWindowParts{"ExchangeMainWindowParts"};
// Ambulance calls (ambulance/: TSMPCallsFM "Вызовы скорой помощи").
// The open calls window's input panel as shown, and the saved values of
// its current row, for the call-card protocol and print.
struct AmbulanceCallPanel
{
    QString callDate, callTime, pered, begin, arrival, goTime, mo, end, inSmp, totalTime;
    QString age, ageUnit, address, caller, tel, staff, helpWhere, mkb, mkbName, doctorLabel, hospitalName;
    QString callType, callParam, placeCall, target, laterReason, trauma, difficulties, eff, effect, whatToDo,
        howToCar, result, staffSpec, helpKind;
    bool drinked = false;
    int callId = 0, patientId = 0;
    QVariant callNumber, polSer, polNum, smo; // the row's saved values
};
// nullopt while no calls window is open.
inline constexpr WindowLink<std::optional<AmbulanceCallPanel>()> AmbulanceCallPanelNow{"AmbulanceCallPanelNow"};
// District passport and forms 039/007 (statforms/: TfmPasport, TfmF39).
// The open report table as its fill dialogs see it: the view over its
// workbook, its upper-case code and the last row of its head.
struct ReportTableContext
{
    platform::sheet::SheetView *view = nullptr;
    QString code;
    int lastHeadRow = 0;
};
// The dialog over the open table, shown modally and freed.
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table)> DistrictPassportDialog{
    "TfmPasport"};
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table)> VisitRegisterDialog{
    "TfmF39"};
// The doctors list (TfmSPDoctor) as a picker of several rows of cdsDoctor,
// kept by its caller: the selection stays readable while it lives.
struct DoctorsSelection
{
    virtual ~DoctorsSelection() = default;
    // Shown modally; true on OK.
    virtual bool Show() = 0;
    // The selected rows' bookmarks of cdsDoctor, in the list's order.
    virtual QVector<platform::db::Bookmark> Bookmarks() const = 0;
    // Every row of the list is selected.
    virtual bool AllRowsSelected() const = 0;
};
inline constexpr WindowLink<std::unique_ptr<DoctorsSelection>(QWidget *owner)> DoctorsMultiPicker{
    "DoctorsMultiPicker"};
// Report-table fills (TTableF1FM's patient documents).
// The main window's patient card as it shows now: the text of the named
// label, edit, combo box or date edit (empty for a date edit without a
// date), or its tool tip with `hint`; empty without a main window or control.
inline constexpr WindowLink<QString(const QString &control, bool hint)> PatientCardText{"PatientCardText"};
// Full lists of the insured and of federal privileged persons (registers/: TfmFull, TfmFulldlo).
// The main window's new patient (acAddPatientExecute) for a window that
// prefills it from a list: the card's new row, left in insert state, and the
// card's date editors ("dteBirthDay", "dtePoliceEndDate", "dtePoliceBegin")
// shown a date (a null one empties the editor); nullopt when no row opened.
struct NewPatientCard
{
    platform::db::ClientDataSet *patient = nullptr;
    std::function<void(const QString &editor, const QDate &date)> showDate;
};
inline constexpr WindowLink<std::optional<NewPatientCard>()> AddPatientCard{"AddPatientCard"};
} // namespace links
