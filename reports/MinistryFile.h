// The Ministry of Health statistics file MEDCTAT.DBF and its control run,
// without the windows: the run's parameters and their checks, the writer
// that fills the file from the catalogue's report tables, and the control
// program's year forms, key checks, parameter text, start and findings.
//
// The files live in the folder MEDCTAT of the program folder; the Ministry's
// software supplies them. Names there are matched without regard to case.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::dbf { class DbfTable; }
namespace platform::sheet { class Workbook; }

namespace reports {

inline const QString kMinistryFolderName = QStringLiteral("MEDCTAT");
inline const QString kMinistryFileName = QStringLiteral("MEDCTAT.dbf");
inline const QString kMinistryIndexName = QStringLiteral("MEDCTAT.NTX");
inline const QString kControlTableName = QStringLiteral("CONTROL.dbf");
inline const QString kFindingsName = QStringLiteral("err0.txt");
inline const QString kControlProgramName = QStringLiteral("statctrl.exe");
inline const QString kMinistryFileMissing = QStringLiteral("Файл \"MEDCTAT.DBF\" не найден!");

// The folder MEDCTAT of the program folder with a trailing "/" (its name
// as on disk); the name as given when there is none.
QString MinistryFolder();
// The path of a file of that folder (an existing one whose name differs
// only in case is the one meant).
QString MinistryFolderFile(const QString &fileName);

// ---- parameters of a run (kept while the catalogue window lives) ----------
struct MinistryParameters
{
    QString formCode;      // MinistryFormCode, three digits
    QString section;       // MinistrySection, four digits
    QString objectCode;    // MinistryObjectCode, searched in the workbooks
    QString year;          // MinistryYear, two digits
    QString dialogResult;  // MinistryDialogResult: "OK" or "Отмена"
};

// What the parameter dialog holds.
struct MinistryEntry
{
    QString form, section, object, year;
};
enum class MinistryField { None, Form, Section, Object, Year };
struct ParameterCheck
{
    MinistryField field = MinistryField::None;  // None: all valid
    QString message;
};
// The checks of "OK", in order; the values of the valid fields go into
// `out` as they pass (the failing one and those after it stay).
ParameterCheck CheckMinistryParameters(const MinistryEntry &entry, MinistryParameters &out);

// A text left-padded with "0" to `width` when it is shorter.
QString ZeroPadded(const QString &text, int width);

// ---- the writer ------------------------------------------------------------
// A table of the catalogue's list.
struct MinistryTable
{
    int kodElmt = 0;
    QString kodAlt;
};

class MinistryWriter
{
public:
    // `table`: the catalogue's DBF table hdsDBFm.
    MinistryWriter(TDatamod &datamod, platform::dbf::DbfTable &table);

    // The commands below leave their messages for the window (TakeBoxes).
    // Before the dialog: the file must be there ("Файл "MEDCTAT.DBF" не
    // найден!"); its index is deleted, the flags byte of its header reset
    // and it is opened exclusively ("Не удалось открыть файл DBF"). False
    // when the run stops.
    bool Open();
    // "Очистить MEDCTAT.DBF?" (`ask`): Yes deletes every record and packs.
    void AskClear(const platform::ui::ShowBox &ask);
    // Writes the tables, in order, until the list ends or the run is ended
    // (a table "ИМПОРТ"/"ZAM", an object without a sheet, an error; the
    // message left). `fileObject` is the dialog's "для файла" text.
    // Afterwards RegistryFolder/RegistryFileName point at the file and it is
    // closed. True when every table was done.
    bool Write(const QVector<MinistryTable> &tables, const MinistryParameters &p, const QString &fileObject);
    // Closes the file (a pending record posted).
    void Close();
    // The boxes the commands left since the last call, in order.
    QList<platform::ui::Message> TakeBoxes();

    // The blob of a table (tests replace the reading from CAT).
    std::function<QByteArray(int kodElmt)> ReadBlob;

private:
    enum class Outcome { Done, Skipped, Ended };
    Outcome writeTable(const MinistryTable &t, const MinistryParameters &p, const QString &fileObject);
    void writeKeys(const MinistryParameters &p, const QString &fileObject, const QString &kodAlt,
                   const QString &rowCode);
    void setValue(int position, double value);

    TDatamod &m_dm;
    platform::dbf::DbfTable &m_table;
    QList<platform::ui::Message> m_boxes;
};

// Points RegistryFolder and RegistryFileName at the Ministry file.
void PointRegistryAtMinistryFile();

// ---- the control run -------------------------------------------------------
struct ControlYear
{
    QString shortYear;  // two digits, as A1 holds it
    QString fullYear;   // four digits, passed to the program
};
// One digit y: "0y" and "200y"; two digits: 20yy unless that is after
// `currentYear`, else 19yy; four digits as typed. Anything else: nullopt.
std::optional<ControlYear> ControlYearOf(const QString &typed, int currentYear);
inline const QString kControlYearRefused =
    QStringLiteral("Год задан неверно: укажите одну, две или четыре цифры!");

// A row of CONTROL.DBF as the run uses it (texts as stored).
struct ControlRow
{
    QString f[7];  // F1..F7
    QString nForm, nRazrez, nBook, int1, int2;
};
ControlRow ReadControlRow(const platform::dbf::DbfTable &ctrl);

// The form key of a control row: F1 padded to three, NRAZREZ padded to four.
QString ControlFormKey(const ControlRow &row);
// The program's parameter text, a leading blank included, cut to 255.
QString ControlParameterText(const ControlRow &row, const QString &object, const QString &fullYear);
// The key checks against MEDCTAT.DBF (open): the message of the first
// failing one, empty when all pass.
QString CheckControlKeys(platform::dbf::DbfTable &medstat, const ControlRow &row, const QString &object,
                         const ControlYear &year);

// Starts `program` with `parameters` as its one argument in `folder`,
// through `runner` when it is not empty (no shell), and waits for its end
// without a time limit. False when it could not be started.
bool RunAndWait(const QString &runner, const QString &program, const QString &parameters, const QString &folder);
// The runner of the control program: StatVellor.INI [MEDCTAT] RUNNER,
// "wine" when the key is absent.
QString ControlRunner(TDatamod &datamod);

// The findings file's lines, decoded from DOS code page 866; nullopt with
// *error for a file that cannot be read or is too large.
std::optional<QStringList> ReadControlFindings(const QString &path, QString *error = nullptr);
QStringList DecodeControlFindings(const QByteArray &bytes);
inline constexpr qint64 kMaxFindingsSize = 16 * 1024 * 1024;

} // namespace reports
