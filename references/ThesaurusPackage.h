// The thesaurus package: a ZIP (level 2) of DH_TEZAURUS_TREE.xml and
// DH_TEZAURUS_DATA.xml, each a client-dataset XML data packet (the plain
// variant, text in code page 1251), and the import of such a package.
#pragma once

#include "platform/db/DataPacket.h"
#include "references/ThesaurusStore.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

// The packets are platform/db's dataset XML data packets.
using platform::db::DataPacket;
using platform::db::DataPacketField;
using platform::db::ReadDataPacket;
using platform::db::WriteDataPacket;

inline const QString kTezTreeFile = QStringLiteral("DH_TEZAURUS_TREE.xml");
inline const QString kTezDataFile = QStringLiteral("DH_TEZAURUS_DATA.xml");

struct ThesaurusPacket
{
    QVector<ThesaurusSection> Sections; // F_N_LEFT order, no root row
    QVector<ThesaurusValue> Values;
};

class ThesaurusPackage
{
public:
    // The export folder: "Tezaurus" in the program folder.
    static QString ExportFolder(const QString &programFolder);
    // A section name a package can be named after: no folder, no reserved characters.
    static bool IsPlainFileName(const QString &name);

    // Writes the two XML files into `folder` and packs them into
    // `packagePath`, deleting old ones first. Throws platform::db::Error.
    static void Write(const QString &folder, const QString &packagePath, const ThesaurusPacket &packet);

    enum class LoadOutcome { Loaded, NotThesaurus, NoSections };
    // Unpacks only the two named members at the archive's root into the
    // package's folder and reads them; the XML files are deleted again.
    // NotThesaurus: a member list other than exactly those two XML files
    // (members that are not XML do not count). Throws platform::db::Error.
    static LoadOutcome Load(const QString &packagePath, ThesaurusPacket *packet);

    // Adds the packet's sections as new top-level sections with new keys,
    // and codes that are free (a used code gets the next free one); values
    // only for sections of a type above 0. Runs in one transaction; returns
    // the new keys of the top-level sections. Throws platform::db::Error.
    static QVector<int> Import(platform::db::Connection &connection, const ThesaurusPacket &packet);
};
