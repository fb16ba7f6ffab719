/*
 * Finds the program's folder and builds paths inside it. ProgramFile() asks ProgramFolder(), which
 * resolves the folder on first use and keeps it in g_programFolder, then lets FileInFolder() match
 * the name against the disk. SetProgramFolder() replaces the kept value, so paths built earlier do
 * not follow it.
 */
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_programFolder;
}

QString ResolveProgramFolder(const QStringList &arguments,
                             const QString &envHome,
                             const QString &executableFolder)
{
    // Argument 0 is the program itself. The first match wins, and a bare "--home" at the end is
    // passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return QDir(arguments[i + 1]).absolutePath();
        if (a.startsWith(QLatin1String("--home=")))
            return QDir(a.mid(7)).absolutePath();
    }
    if (!envHome.isEmpty())
        return QDir(envHome).absolutePath();
    return executableFolder;
}

QString ProgramFolder()
{
    if (g_programFolder.isEmpty())
        g_programFolder = ResolveProgramFolder(
            QCoreApplication::arguments(), qEnvironmentVariable("VELLOR_HOME"),
            QCoreApplication::applicationDirPath());
    return g_programFolder;
}

// An empty folder makes the next ProgramFolder() resolve again.
void SetProgramFolder(const QString &folder)
{
    g_programFolder = folder;
}

QString FileInFolder(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return dir.filePath(fileName);
}

QString ProgramFile(const QString &fileName)
{
    return FileInFolder(ProgramFolder(), fileName);
}
