/*
 * Carries thesaurus sections and their values between a database and a ZIP of two XML packets.
 * Write turns a ThesaurusPacket into the two files and packs them; Load unpacks, checks and reads
 * such a package into a packet; Import inserts a packet through ThesaurusStore. Write and Load
 * must agree on the file and field names. Import finds parents by the order and level of the
 * sections, so it needs them parent first, as Load's sort by NLeft leaves them.
 */
#include "references/ThesaurusPackage.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

using platform::db::Error;
using platform::db::ErrorKind;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A short write counts as a failure just as a failed open does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw Error(ErrorKind::File, QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

DataPacketField field(const char *name, const char *type, int width = 0)
{
    return DataPacketField{QString::fromLatin1(name), QString::fromLatin1(type), width};
}

int intAt(const QVector<QVariant> &row, int i)
{
    // A row shorter than the field list, a null and a text that is no number all give 0.
    return i < row.size() ? row.at(i).toInt() : 0;
}

} // namespace

QString ThesaurusPackage::ExportFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Tezaurus"));
}

bool ThesaurusPackage::IsPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Characters below 32 are control characters; the listed ones are those Windows reserves in
    // file names. "A/B" is refused, "A-B" passes.
    for (const QChar ch : name)
        if (ch.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(ch))
            return false;
    return true;
}

void ThesaurusPackage::Write(const QString &folder, const QString &packagePath, const ThesaurusPacket &packet)
{
    // The package must lie directly in the folder. Both paths are made absolute and cleaned before
    // they are compared, so folder/sub/../a.zip passes and folder/sub/a.zip throws before any file
    // is touched.
    if (!IsPlainFileName(QFileInfo(packagePath).fileName()) ||
        QDir::cleanPath(QFileInfo(packagePath).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        throw Error(ErrorKind::File, QStringLiteral("Invalid file name \"%1\"").arg(packagePath));
    DataPacket tree;
    tree.Fields = {field("F_DISPLAY_NAME", "string", 150), field("F_KOD_TEZ", "i4"), field("F_N_LEFT", "i4"),
                   field("F_ID_DH_TEZAURUS_TREE", "i4"), field("F_N_LEVEL", "i4"), field("F_ID_PARENT", "i4"),
                   field("F_TYPE_ELEMENT", "i4")};
    // Cells are matched to tree.Fields by position: a field added or moved there must be added or
    // moved here too.
    for (const ThesaurusSection &r : packet.Sections)
        tree.Rows << QVector<QVariant>{r.Name, r.Code, r.NLeft, r.Key, r.Level, r.Parent, r.Type};
    DataPacket data;
    data.Fields = {field("ID_DH_TEZAURUS_DATA", "i4"), field("DH_TEZAURUS_TREE_ID", "i4"),
                   field("ELEM_DATA", "string", 200), field("NPP", "i4")};
    for (const ThesaurusValue &v : packet.Values)
        data.Rows << QVector<QVariant>{v.Key, v.SectionKey, v.Text, v.Npp};

    const QDir dir(folder);
    const QString treePath = dir.filePath(kTezTreeFile);
    const QString dataPath = dir.filePath(kTezDataFile);
    for (const QString &old : {packagePath, treePath, dataPath})
        QFile::remove(old);
    // The XML files go to disk first because the ZIP writer takes them by path. They stay in the
    // folder beside the package after a successful write.
    writeFile(treePath, WriteDataPacket(tree));
    writeFile(dataPath, WriteDataPacket(data));
    platform::zip::ZipWriter zip(packagePath);
    zip.setLevel(2);
    zip.addFile(treePath);
    zip.addFile(dataPath);
    const auto result = zip.write();
    if (!result)
        throw Error(ErrorKind::File, result.message());
}

ThesaurusPackage::LoadOutcome ThesaurusPackage::Load(const QString &packagePath, ThesaurusPacket *packet)
{
    const QDir dir = QFileInfo(packagePath).absoluteDir();
    const QString treePath = dir.filePath(kTezTreeFile);
    const QString dataPath = dir.filePath(kTezDataFile);
    // The destructor deletes the unpacked files however Load ends: by a normal return, by
    // NotThesaurus or by an exception.
    struct Cleanup
    {
        QString a, b;
        ~Cleanup() { QFile::remove(a), QFile::remove(b); }
    } cleanup{treePath, dataPath};
    // Clears files left under these names earlier, including those Write leaves in its folder.
    QFile::remove(treePath);
    QFile::remove(dataPath);

    platform::zip::ZipReader zip(packagePath);
    if (const auto opened = zip.open(); !opened)
        throw Error(ErrorKind::File, opened.message());
    // Only the two files at the root; any other XML member refuses the package.
    QStringList xmlMembers;
    // Members are compared by their full name, so sub/DH_TEZAURUS_TREE.xml is counted as XML but
    // matches neither wanted name, and the package is refused. A readme.txt is ignored.
    for (const auto &m : zip.members())
        if (!m.isDirectory && m.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            xmlMembers << m.name;
    const auto isOneOf = [&](const QString &wanted) {
        return std::count_if(xmlMembers.begin(), xmlMembers.end(), [&](const QString &n) {
                   return n.compare(wanted, Qt::CaseInsensitive) == 0;
               }) == 1;
    };
    // Two members in all and one match for each name together mean exactly the expected pair. Two
    // copies of the tree file also make two members, but isOneOf then counts 2 and fails.
    if (xmlMembers.size() != 2 || !isOneOf(kTezTreeFile) || !isOneOf(kTezDataFile))
        return LoadOutcome::NotThesaurus;
    for (const QString &member : xmlMembers) {
        const bool isTree = member.compare(kTezTreeFile, Qt::CaseInsensitive) == 0;
        QByteArray bytes;
        if (const auto read = zip.read(member, &bytes); !read)
            throw Error(ErrorKind::File, read.message());
        // The target is one of the two fixed paths and never the member's own name, so a name in
        // different case still ends up where the reading below and the cleanup expect it.
        writeFile(isTree ? treePath : dataPath, bytes);
    }
    zip.close();

    const DataPacket tree = ReadDataPacket(readFile(treePath));
    const DataPacket data = ReadDataPacket(readFile(dataPath));
    // Columns are found by name without regard to case, so a packet may list its fields in another
    // order than Write does. A missing field throws.
    const auto col = [](const DataPacket &p, const char *name) {
        for (int i = 0; i < p.Fields.size(); ++i)
            if (p.Fields.at(i).Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        throw Error(ErrorKind::File, QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
    };
    const int cName = col(tree, "F_DISPLAY_NAME"), cCode = col(tree, "F_KOD_TEZ"), cLeft = col(tree, "F_N_LEFT"),
              cKey = col(tree, "F_ID_DH_TEZAURUS_TREE"), cLevel = col(tree, "F_N_LEVEL"),
              cParent = col(tree, "F_ID_PARENT"), cType = col(tree, "F_TYPE_ELEMENT");
    // Up to here the caller's packet is untouched, so NotThesaurus leaves its old contents in
    // place.
    packet->Sections.clear();
    for (const auto &row : tree.Rows)
        packet->Sections << ThesaurusSection{.Name = row.value(cName).toString(),
                                             .NLeft = intAt(row, cLeft),
                                             .Key = intAt(row, cKey),
                                             .Level = intAt(row, cLevel),
                                             .Parent = intAt(row, cParent),
                                             .Code = intAt(row, cCode),
                                             .Type = intAt(row, cType)};
    // In a nested set a parent's left number is lower than those of its descendants, so this order
    // puts each parent before its children, which Import depends on. Equal numbers keep their
    // order in the file.
    std::stable_sort(packet->Sections.begin(), packet->Sections.end(),
                     [](const ThesaurusSection &a, const ThesaurusSection &b) { return a.NLeft < b.NLeft; });
    const int vKey = col(data, "ID_DH_TEZAURUS_DATA"), vTree = col(data, "DH_TEZAURUS_TREE_ID"),
              vText = col(data, "ELEM_DATA"), vNpp = col(data, "NPP");
    packet->Values.clear();
    for (const auto &row : data.Rows)
        packet->Values << ThesaurusValue{intAt(row, vKey), intAt(row, vTree), row.value(vText).toString(), intAt(row, vNpp)};
    // Groups values by section and orders them by number within it: (section 7, 20), (3, 30), (7,
    // 10) becomes (3, 30), (7, 10), (7, 20).
    std::stable_sort(packet->Values.begin(), packet->Values.end(), [](const ThesaurusValue &a, const ThesaurusValue &b) {
        return a.SectionKey != b.SectionKey ? a.SectionKey < b.SectionKey : a.Npp < b.Npp;
    });
    return packet->Sections.isEmpty() ? LoadOutcome::NoSections : LoadOutcome::Loaded;
}

QVector<int> ThesaurusPackage::Import(platform::db::Connection &connection, const ThesaurusPacket &packet)
{
    ThesaurusStore store(connection);
    // All the inserts belong to one transaction; an exception from any of them leaves before the
    // commit.
    platform::db::TransactionGuard guard(connection);
    QVector<int> topLevel;
    QVector<int> path; // new keys from the top-level section down to the last one added
    for (const ThesaurusSection &r : packet.Sections) {
        // Level 0 is the root, which the target tree has already.
        if (r.Level < 1)
            continue;
        int parent = 0;
        if (r.Level > 1) {
            // A section whose level has no parent on the path is left out, along with its values.
            // With only a level 1 section on the path, a level 3 one needs two entries, finds one
            // and is skipped.
            if (path.size() < r.Level - 1)
                continue;
            // The parent comes from the level, not from r.Parent, which holds a key of the source
            // database. For levels 1, 2, 3, 2 with new keys 50, 51, 52, 53 the parents are 0, 50,
            // 51, 50.
            parent = path.at(r.Level - 2);
        }
        // The check runs on the same connection after the earlier inserts, so it sees their codes
        // as well. If two sections of the packet share the free code 5, the first keeps it and the
        // second gets the highest code plus 1.
        const int code = store.CodeInUse(r.Code, 0) ? store.NewSectionCode() : r.Code;
        const int key = store.InsertSection(0, parent, r.Name, r.Type, 0, code).first;
        // Cuts the path back to the new section's parent, dropping siblings and their descendants,
        // before the new key is added at index Level - 1.
        path.resize(r.Level - 1);
        path << key;
        if (r.Level == 1)
            topLevel << key;
        if (r.Type > 0)
            for (const ThesaurusValue &v : packet.Values)
                if (v.SectionKey == r.Key)
                    store.InsertValue(store.NewValueKey(), key, v.Text, v.Npp);
    }
    guard.commit();
    return topLevel;
}
