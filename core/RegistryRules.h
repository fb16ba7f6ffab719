// The rules the fund's registries share with other subsystems: identity
// document codes, rounding of amounts, ICD-10 range lists, GUID texts, the
// SNILS check number (the patient card checks SNILS by the same rule), and
// the registry number in SYSTEM_OPTIONS.ACC4 with the parts of the file
// names and the output folder that every registry form uses.
#pragma once

#include <QString>

#include <optional>

// The fund's code of an identity-document kind as stored with the patient
// ("паспорт РФ" 14, "св-во о рожд." 3 …); compared exactly, letter case
// included; 0 for a name not in the table.
int IdentityDocCode(const QString &kindName);

// `value` rounded to `decimals` places: first read back from its shortest
// decimal text (so that binary noise below the printed digits is dropped),
// then a half goes to the even neighbour (2.5 -> 2, 3.5 -> 4). With
// `significantDigits` above 0 the text has that many significant digits
// instead (15 drops noise past the 15th digit: 10.125000000000002 -> 10.12).
double RoundToDecimals(int decimals, double value, int significantDigits = 0);

// Whether `code` lies in one of the ranges of `list`: pieces separated by
// ",", each "LOW-HIGH" or a single code, blanks around them ignored; an
// upper bound of three characters covers its whole class ("J06" -> "J06.9").
// Plain text comparison; an empty list holds nothing.
bool IcdInRangeList(const QString &code, const QString &list);

// A new GUID as 38 characters: upper-case hexadecimal groups 8-4-4-4-12
// inside braces; empty when none could be made.
QString NewGuidString();

// ---- SNILS ("123-456-789 01": three groups of three digits joined by
// hyphens, a blank and the two-digit check number) ---------------------------
enum class SnilsVerdict { Ok, NotTested, WrongCheckNumber, BadCharacters };
// Numbers up to "001-001-998" (the first eleven characters compared as text)
// are not tested; a missing or non-digit character among the weighted digits
// or the check digits is BadCharacters.
SnilsVerdict CheckSnils(const QString &snils);
// The weighted sum of the nine digits modulo 101, 100 counted as 0; -1 when
// one of them is not a digit.
int SnilsCheckNumber(const QString &snils);
// True when the number needs no check or its check number is right.
bool SnilsIsValid(const QString &snils);

// ---- Registry numbers and file names --------------------------------------
// ACC4 holds the number of the month's last registry as the digits 9, MM
// and NN (90503 is registry 3 of May).
struct RegistryNumber
{
    int number = 1;  // 1..99
    int acc4 = 0;    // the value to store: 9, MM, NN
};

// The next number of `month` after `acc4` (nullopt: ACC4 is null): the
// stored number + 1 when ACC4 is of that month, else 1; after 99 comes 1.
RegistryNumber NextRegistryNumber(std::optional<qint64> acc4, int month);

// The clinic code of the file names: the reporting code when not 0, else the
// current clinic's, with leading zeros to 4 characters.
QString ClinicCode4(int hospitalLpuCode, int currentLpuCode);
// The insurer code of the file names: "00" for none, "0" before a single
// character, longer codes as they are.
QString InsurerCode2(const QString &insurer);
// Whether the typed insurer code may name a file: empty or digits only
// (after trimming).
bool InsurerCodeUsable(const QString &insurer);

// The folder of the registry files: the data module's BackupPathTab when not
// blank, else the program folder; always with a trailing "/".
QString RegistryOutputFolder(const QString &backupPathTab);
// Folder and name joined, a separator added when the folder lacks one.
QString JoinPath(const QString &folder, const QString &name);
