/*
 * Finds full.dbf by cutting the setting down to its folder, trying the exact name there and then
 * scanning the folder regardless of case. The companion function words the message for a missing
 * file.
 */
#include "core/FullListFile.h"

#include <QDir>
#include <QFileInfo>

QString FindFullListFile(const QString &backupPathTab, QString *lastTried)
{
    QString path = backupPathTab;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A setting that names a folder without the trailing separator is that
    // folder, not a file in its parent.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && QFileInfo(path).isDir())
        path += QLatin1Char('/');
    // "C:\base\tab.dbf" is by now "C:/base/tab.dbf", so cut is 7 and the folder "C:/base/". With
    // no separator the folder stays empty and the current directory is searched.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut >= 0 ? path.left(cut + 1) : QString();
    const QString wanted = folder + QStringLiteral("full.dbf");
    if (lastTried)
        *lastTried = wanted;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfo exact(dir, QStringLiteral("full.dbf"));
    if (exact.isFile())
        return exact.filePath();
    // Needed where file names are case-sensitive: "FULL.DBF" fails the exact test but is found
    // here.
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names)
        if (name.compare(QStringLiteral("full.dbf"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

QString FullListMissingMessage(const QString &path)
{
    return QStringLiteral("Файл \"") + path + QStringLiteral("\" отсутствует!");
}
