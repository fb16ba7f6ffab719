// Numbers and names of the registry files: the month's registry number kept
// in SYSTEM_OPTIONS.ACC4 as the digits 9, MM and NN (90503 is registry 3 of
// May), the file name kind_LLLLSS_YYMMNN.DBF, the rejection panel's preview
// name and the output folder.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace registries {

struct RegistryNumber
{
    int number = 1;  // 1..99
    int acc4 = 0;    // the value to store: 9, MM, NN
};

// The next number of the run's month after `acc4` (nullopt: ACC4 is null):
// the stored number + 1 when ACC4 is of that month, else 1; after 99 comes 1.
RegistryNumber NextRegistryNumber(std::optional<qint64> acc4, int month);

// The clinic code of the file name: the hospital code when not 0, else the
// current clinic's, with leading zeros to 4 characters.
QString ClinicCode4(int hospitalLpuCode, int currentLpuCode);
// The insurer code of the file name: "00" for none, "0" before a single
// character, longer codes as they are.
QString InsurerCode2(const QString &insurer);
// Whether the typed insurer code may name a file: empty or digits only
// (after trimming).
bool InsurerCodeUsable(const QString &insurer);

// kind + "_" + clinic + insurer + "_" + YY MM NN + ".DBF", e.g.
// a061_017305_240503.DBF.
QString RegistryDbfName(const QString &kind, const QString &clinic4, const QString &insurer2,
                         const QDate &periodEnd, int number);

// The rejection panel's guess of a fund file name: "M" (patients insured
// outside the region) or "V", the clinic code in 4 digits, the period's
// month in 2 and the number without leading zeros: V0173053.DBF.
QString PreviewFileName(bool outOfRegion, int clinicCode, const QDate &periodEnd, int number);

// The folder of the registry files: the data module's BackupPathTab when not
// blank, else the program folder; always with a trailing "/".
QString RegistryOutputFolder(const QString &backupPathTab);
// Folder and name joined, a separator added when the folder lacks one.
QString JoinPath(const QString &folder, const QString &name);

} // namespace registries
