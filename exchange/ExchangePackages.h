// The register exchange packages: their kinds, folders, archive names and
// member files, the key a clinic's row takes in a collecting database and
// the one-line address a package carries.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace exchange {

enum class PackageKind { Hypertension, Stroke, Pregnancy, SkinVenereal };

// "AG", "MI", "PREG", "RKV": the folder name and the archive's prefix.
QString KindName(PackageKind kind);
// The members of a complete package (without extension), in the order the
// export writes them.
QStringList MemberNames(PackageKind kind);
// The kind folder in the program folder, with a trailing separator.
QString KindFolder(const QString &programFolder, PackageKind kind);
// The kind folder + name + current clinic code + ".ZIP" (AG215.ZIP).
QString ArchivePath(const QString &programFolder, PackageKind kind, int clinicCode);

// The existing file of a member in `folder` whatever the case of its name,
// else the name the reading commands give it (member + ".xml").
QString MemberFile(const QString &folder, const QString &member);
// Deletes each member file of the kind in `folder`, whatever its case.
void DeleteMemberFiles(const QString &folder, PackageKind kind);

// A collecting database's clinic code and the name the workstation then shows.
int CollectingCode(PackageKind kind);
QString CollectingName(PackageKind kind);

// The integer overflow of the key arithmetic, shown as "EIntOverflow".
class KeyOverflow : public std::runtime_error
{
public:
    KeyOverflow();
};

// The key of a clinic's row in a collecting database; nullopt when the row
// cannot be carried. Throws KeyOverflow when the arithmetic leaves the
// 32-bit range.
std::optional<int> RekeyRegisterId(int clinicCode, int key);

// "Ленина, 12/А, 5": the street's name, then the house, then the building
// and the flat, each only after what comes before it.
QString AddressLine(const QString &streetName, const QString &house, const QString &building,
                    const QString &flat);

// The class name and the message an exchange box shows for an error.
QString ErrorKindName(const std::exception &e);
QString ErrorMessage(const std::exception &e);
// sentence + two line breaks + class name + line break + message.
QString ErrorReport(const QString &sentence, const std::exception &e);

} // namespace exchange
