// Branch installations: the branch flag of a workstation ("Установить
// филиал") and the branch package for the centre ("Экспорт данных ФИЛИАЛа
// для ЦЕНТРа"): every row made in the branch (keys above 1500000000) and
// every older row entered or changed since a date, as dataset packets in
// the FILIAL folder, packed into a ZIP archive, followed by the schedule
// script.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QWidget;
class TDatamod;

namespace exchange {

// Rows above this key were made in a branch.
inline constexpr int kBranchKeyThreshold = 1500000000;

// The program folder's "FILIAL/".
QString FilialFolder(const QString &programFolder);
// "FILIAL_" + clinic code + "_" + DDMMYYYY + ".ZIP".
QString FilialArchiveName(int clinicCode, const QDate &day);
// The 23 members, in the order they are written.
QStringList FilialMemberNames();
// The member's statement, the lower date bound as its one parameter.
QString FilialMemberStatement(const QString &member);
void DeleteFilialMemberFiles(const QString &folder);

class BranchExport
{
public:
    BranchExport(TDatamod &dm, const QString &filialFolder) : m_dm(dm), m_folder(filialFolder) {}

    // Writes the members into the folder; true when the required ones (all
    // but "HOSPLIST", "DD" and "MO", which are left out when their table
    // cannot be read) were written. Only the lower date is used. A failure
    // shows "Ошибка при формировании данных :".
    bool ExportFilialData(const QDate &lower, const QDate &upper);

private:
    TDatamod &m_dm;
    QString m_folder;
};

// The main window's commands.
void RunSetFilialCommand(QWidget *parent);
void RunExportFilialCommand(QWidget *parent);

} // namespace exchange
