// Ambulance calls between installations: the calls entered in an interval,
// their patients and the interval, packed as SMP/SMP_dd_mm_yyyy.ZIP, and the
// two imports that replace every call entered in the package's interval by
// the package's calls. The station's restore finds each call's patient by
// name and birth date and registers one it lacks; the plain import finds
// him by the key the call carries and skips the call otherwise. Each call
// is stored under a key of this database's generator (the package's are
// another's), and the end message counts the calls skipped. A package with
// no call, with a call without its key or repeating one, or none of whose
// calls is stored, keeps the interval's calls, and one message says why.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QWidget;
class TDatamod;

namespace exchange {

enum class SmpImportKind { ByPerson, ByKey };

// The program folder's "SMP/".
QString SmpFolder(const QString &programFolder);
// "SMP_" + dd_mm_yyyy + ".ZIP" in SmpFolder.
QString SmpArchivePath(const QString &programFolder, const QDate &day);
// The four members as they are packed and read: "SMP_CALLS.bin",
// "PATIENT.xml", "PATIENT_CONST_PARAMS.xml", "INTERVAL.xml".
QStringList SmpMemberFiles();
// Deletes the four member files of the folder, whatever the case of their names.
void DeleteSmpMemberFiles(const QString &folder);

class SmpCallExchange
{
public:
    explicit SmpCallExchange(TDatamod &dm) : m_dm(dm) {}

    // Writes the four member files into `folder`; false after showing
    // "Ошибка при экспорте СМП-данных :".
    bool ExportSMPCalls(const QString &folder, const QDate &lower, const QDate &upper);
    // Read the four member files of `folder` and apply them in one
    // transaction; each reports its own outcome.
    void ImportSMPCalls(const QString &folder);
    void ImportSMPCallsByKey(const QString &folder);

private:
    void import(const QString &folder, SmpImportKind kind);
    TDatamod &m_dm;
};

// The main window's commands. The imports are for administrators (user type 0).
void RunSmpExportCommand(QWidget *parent);
void RunSmpImportCommand(SmpImportKind kind, QWidget *parent);
// Unpacks the archive's members into its folder and, when there are
// exactly four, imports them (true then); the member files are deleted
// afterwards.
bool ImportSmpArchive(TDatamod &dm, SmpImportKind kind, const QString &archivePath);

} // namespace exchange
