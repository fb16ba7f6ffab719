// The reference books' windows other libraries open (references/): the KLADR
// pickers and address search, the book window, the list pickers, the find
// and workbook import of a book, the doctors list.
#pragma once

#include "core/Registry.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;
namespace platform::db { class ClientDataSet; struct Bookmark; }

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

namespace links {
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
// The prompt for the date a patient is taken under dispensary observation
// (TDispDateBeginFM); the date typed, null when left empty.
inline constexpr WindowLink<QDate(QWidget *parent)> DispensaryBeginDate{"DispensaryBeginDate"};
// The generic one-column list window over a statement with named
// parameters, captioned by the caller, its column showing `columnField`; the
// row chosen with OK (column name -> value), nullopt on cancel or when the
// list was empty.
inline constexpr WindowLink<std::optional<QVariantMap>(QWidget *parent, const QString &caption,
                                                       const QString &statement, const QVariantMap &params,
                                                       const QString &columnField)>
    AnyList{"AnyList"};
// The pick list TfmAnyList over the caller's open dataset, its one column
// `field`, captioned and sized by the caller; true on OK with the dataset on
// the chosen row.
inline constexpr WindowLink<bool(QWidget *owner, platform::db::ClientDataSet &dataSet, const QString &field,
                                 const QString &caption, int width, int height)>
    PickFromList{"PickFromList"};
// The browser of a ReferenceListCall, shown modally with selection
// offered; true on OK with a row chosen (the dataset's current row).
inline constexpr WindowLink<bool(QWidget *parent, const ReferenceListCall &call)> ReferenceListPicker{
    "ReferenceListPicker"};
// The same browser with several rows selectable: on OK the F_KOD of each
// selected row in the list's order when two or more are selected, else of
// the current row; nullopt on cancel or an empty list.
inline constexpr WindowLink<std::optional<QVariantList>(QWidget *parent, const ReferenceListCall &call)>
    ReferenceListMultiPicker{"ReferenceListMultiPicker"};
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
// The doctors field of a report's fill dialog that is open (form 039's),
// told "Список" when the doctors list selects all its rows; set by the
// library that shows that dialog.
inline constexpr WindowLink<QLineEdit *()> ReportDoctorsField{"ReportDoctorsField"};
// The privilege codes the data module's current patient has ("Имеются
// льготы:" computed, not shown).
inline constexpr WindowLink<QList<int>()> PatientPrivilegeCodes{"PatientPrivilegeCodes"};
// A section of the medical-terms thesaurus as its picker gives it.
struct ThesaurusSectionPick
{
    int code = 0;   // F_KOD_TEZ
    QString name;
    int type = 0;   // the data type 0..3
};
// The medical-terms thesaurus as a section picker, shown modally; the
// section picked, nullopt when none was.
inline constexpr WindowLink<std::optional<ThesaurusSectionPick>(QWidget *owner)> PickThesaurusSection{
    "PickThesaurusSection"};
// The value picker of the section of `sectionCode`: true with `text` the
// chosen values joined by ", "; it reports its own refusals.
inline constexpr WindowLink<bool(int sectionCode, QString &text)> SelectThesaurusValues{"SelectThesaurusValues"};
// The reference viewer over ViewerTableName = `table`, shown modally for
// looking up; the code and name of the row picked (the name empty for a
// book without one), nullopt when none was.
inline constexpr WindowLink<std::optional<PickedRow>(QWidget *parent, const QString &table)> ReferenceViewer{
    "ReferenceViewer"};
// The dental services (STOMUSL) as the viewer reads them without showing:
// the short code KODMVP to its service code KODRF and UET.
struct DentalService
{
    QString kodrf;
    double uet = 0;
};
inline constexpr WindowLink<QHash<int, DentalService>()> DentalServices{"DentalServices"};
// A row of the services reference (INDUSL) as a picker gives it.
struct PickedService
{
    QString code;   // KOD_ALT
    QString name;   // DISPLAY_NAME
    double tarif = 0;
    double uet = 0;
};
// What the services reference gives back on OK: the selected rows in the
// list's order (the current one when none is), at most 20, and the code and
// name of the service picked (the current row, or the one the find's viewer
// gave; empty when none was).
struct PickedServices
{
    QVector<PickedService> rows;
    QString code;
    QString name;
};
// The services reference with several rows selectable; nullopt when
// cancelled.
inline constexpr WindowLink<std::optional<PickedServices>(QWidget *owner)> PickServices{"PickServices"};
} // namespace links
