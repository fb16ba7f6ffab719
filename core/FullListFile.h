// Where the fund's full list of the insured ("full.dbf") lies: beside the
// report-tables backup path. The main window's list and the visit opener's
// policy check look for it by the same rule.
#pragma once

#include <QString>

// The fund's full list "full.dbf" in the folder of `backupPathTab` (the
// DB_BACKUP_Path_TAB setting; "\" and "/" both separate folders), the file
// name matched blind to case. Empty when it is missing; `lastTried` then
// holds the path looked for.
QString FindFullListFile(const QString &backupPathTab, QString *lastTried = nullptr);

// "Файл "<path>" отсутствует!"
QString FullListMissingMessage(const QString &path);
