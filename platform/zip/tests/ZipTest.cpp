/*
 * Exercises the ZIP reader and writer against each other and against archives they did not make.
 * Some inputs come from ZipWriter, some from libzip directly and some are assembled or patched
 * byte by byte, because a well-behaved library will not produce wrong sizes, hostile names or
 * equal names. Each test works in its own temporary folder and looks at the error kind and, where
 * it matters, at what is left on disk. The helpers at the top build those inputs and decode the
 * first local header, so that stored flags and name bytes can be checked without the reader.
 */
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

using namespace platform::zip;

namespace {

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed assertion leaves just this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// General-purpose flags and the name of the first local header.
struct LocalHeader { quint16 flags; QByteArray name; };
LocalHeader firstLocalHeader(const QString &archive)
{
    const QByteArray b = readFile(archive);
    // The fixed part of a local header is 30 bytes: the flags stand at offset 6, the name length
    // at 26, and the name follows at 30. Anything shorter or without the signature yields zero
    // flags and an empty name.
    if (b.size() < 30 || !b.startsWith("PK\x03\x04"))
        return {0, {}};
    const quint16 nameLength = qFromLittleEndian<quint16>(b.constData() + 26);
    return {qFromLittleEndian<quint16>(b.constData() + 6), b.mid(30, nameLength)};
}

// An archive written by libzip directly, with names exactly as given.
void rawArchive(const QString &path, const QList<QPair<QByteArray, zip_flags_t>> &names)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Static because libzip borrows the buffer and reads it as late as zip_close(); sizeof body -
    // 1 leaves out the closing zero byte.
    static const char body[] = "payload";
    for (const auto &[name, flags] : names) {
        zip_source_t *src = zip_source_buffer(za, body, sizeof body - 1, 0);
        ASSERT_GE(zip_file_add(za, name.constData(), src, flags), 0) << name.constData();
    }
    ASSERT_EQ(zip_close(za), 0);
}

QByteArray sampleXml()
{
    // The text is the same on each call, so tests call it again to get the expected contents. It
    // is long and repetitive enough to pack well, yet the NAME numbers vary (row 1 gives 919, row
    // 2 gives 838), which leaves plenty of packed bytes for the tests that spoil some of them.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ROWDATA>\r\n";
    for (int i = 0; i < 2000; ++i)
        xml += "<ROW ID=\"" + QByteArray::number(i) + "\" NAME=\"x" + QByteArray::number(i * 7919 % 1000) + "\"/>\r\n";
    return xml + "</ROWDATA>\r\n";
}

// Raw deflate of `data`, as a ZIP member carries it.
QByteArray deflated(const QByteArray &data)
{
    z_stream z{};
    // Negative window bits ask zlib for a bare deflate stream; with 15 it would add its own header
    // and checksum, which a ZIP member does not carry.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so the single Z_FINISH call below can complete
    // without a loop; the surplus is cut off afterwards.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// A one-member archive written byte by byte, declaring what it is told
// (sizes above 4 GiB through the ZIP64 extra field).
QByteArray craftedArchive(const QByteArray &name, quint16 method, const QByteArray &packed, quint32 crc,
                          quint64 declaredSize)
{
    // 0xFFFFFFFF in a 32-bit size field means that the real value is in the extra field, so that
    // value itself already needs ZIP64. 3 GiB is 3221225472 and still fits the plain field; 2^60
    // does not.
    const bool zip64 = declaredSize >= 0xFFFFFFFFull;
    QByteArray extra;
    if (zip64) {
        // Four bytes of field header (id 1, then 16 as the length of what follows) and two 8-byte
        // sizes, the unpacked one first.
        extra.resize(20);
        qToLittleEndian<quint16>(1, extra.data());
        qToLittleEndian<quint16>(16, extra.data() + 2);
        qToLittleEndian<quint64>(declaredSize, extra.data() + 4);
        qToLittleEndian<quint64>(quint64(packed.size()), extra.data() + 12);
    }
    // Local and central headers share a run of fields, but the central one has an extra two-byte
    // version before it. Moving the base from 4 to 6 lets the same relative offsets serve both:
    // the name length lands at 26 in the local header and at 28 in the central one.
    const auto header = [&](bool central) {
        QByteArray h(central ? 46 : 30, '\0');
        char *p = h.data();
        qToLittleEndian<quint32>(central ? 0x02014b50 : 0x04034b50, p);
        int at = 4;
        if (central) {
            qToLittleEndian<quint16>(45, p + at);
            at += 2;
        }
        qToLittleEndian<quint16>(45, p + at);           // version needed
        qToLittleEndian<quint16>(method, p + at + 4);   // after the flags
        qToLittleEndian<quint16>(0x21, p + at + 8);     // date: 1.1.1980
        qToLittleEndian<quint32>(crc, p + at + 10);
        qToLittleEndian<quint32>(zip64 ? 0xFFFFFFFFu : quint32(packed.size()), p + at + 14);
        qToLittleEndian<quint32>(zip64 ? 0xFFFFFFFFu : quint32(declaredSize), p + at + 18);
        qToLittleEndian<quint16>(quint16(name.size()), p + at + 22);
        qToLittleEndian<quint16>(quint16(extra.size()), p + at + 24);
        return h + name + extra; // the central entry's local offset stays 0
    };
    const QByteArray local = header(false) + packed;
    const QByteArray central = header(true);
    // The end record counts one entry twice, for this disk and in total. The directory begins
    // right after the local part, so its offset equals local.size().
    QByteArray end(22, '\0');
    qToLittleEndian<quint32>(0x06054b50, end.data());
    qToLittleEndian<quint16>(1, end.data() + 8);
    qToLittleEndian<quint16>(1, end.data() + 10);
    qToLittleEndian<quint32>(quint32(central.size()), end.data() + 12);
    qToLittleEndian<quint32>(quint32(local.size()), end.data() + 16);
    return local + central + end;
}

quint32 crcOf(const QByteArray &data)
{
    // The inner call with a null buffer returns zlib's starting value for the checksum.
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

} // namespace

// Archives that declare what they do not hold: refused with a message
// naming the archive and the fault, without reserving the declared size
// and without a partial member read as whole.
TEST(Zip, DeclaredSizesAreCheckedAndNeverTrusted)
{
    QTemporaryDir dir;
    const QByteArray hello = "hello";
    const QByteArray packed = deflated(hello);
    const QByteArray big(100000, 'x');
    // The opens column tells at which stage the fault must be caught: false means open() itself
    // refuses, true means that reading does. 1000 bytes from 7 packed ones is about 143 to 1,
    // which deflate can reach, so that case has to get past open(). A stored member's two sizes
    // must be equal, so 9 declared against 5 held is refused at once.
    const struct { const char *name; QByteArray archive; bool opens; const char *fault; } cases[] = {
        // 2^60 bytes through ZIP64: once an uncaught bad_alloc.
        {"zip64.zip", craftedArchive("a.xml", 8, packed, crcOf(hello), quint64(1) << 60), false, "объявлен размер"},
        {"stored64.zip", craftedArchive("a.xml", 0, hello, crcOf(hello), quint64(1) << 60), false, "объявлен размер"},
        // 3 GiB from 7 packed bytes: once gigabytes reserved.
        {"3gib.zip", craftedArchive("a.xml", 8, packed, crcOf(hello), quint64(3) << 30), false, "объявлен размер"},
        // Within the ratio, but the stream ends early or runs on.
        {"short.zip", craftedArchive("a.xml", 8, packed, crcOf(hello), 1000), true, ""},
        {"long.zip", craftedArchive("a.xml", 8, deflated(big), crcOf(big), 1000), true, "длиннее"},
        {"crc.zip", craftedArchive("a.xml", 8, packed, crcOf(hello) ^ 1, 5), true, ""},
        {"stored.zip", craftedArchive("a.xml", 0, hello, crcOf(hello), 9), false, "объявлен размер"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        writeFile(path, c.archive);
        ZipReader z(path);
        const ZipResult opened = z.open();
        // Holds the result of whichever stage failed, so the checks after the branch serve both
        // kinds of case.
        ZipResult r = opened;
        if (opened) {
            EXPECT_TRUE(c.opens) << c.name;
            // A marker value: a failed read must leave the caller's buffer as it was, without a
            // partial member in it.
            QByteArray data = "untouched";
            r = z.read("a.xml", &data);
            EXPECT_EQ(data, QByteArray("untouched")) << c.name;
            EXPECT_EQ(z.extract("a.xml", dir.filePath("out")).kind(), ZipErrorKind::Damaged) << c.name;
            EXPECT_FALSE(QFile::exists(dir.filePath("out/a.xml"))) << c.name;
        } else {
            EXPECT_FALSE(c.opens) << c.name << ": " << opened.message().toStdString();
        }
        EXPECT_EQ(r.kind(), ZipErrorKind::Damaged) << c.name;
        EXPECT_TRUE(r.message().contains(QDir::toNativeSeparators(path))) << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.fault))) << r.message().toStdString();
    }
    // The same member declared rightly reads whole.
    writeFile(dir.filePath("right.zip"), craftedArchive("a.xml", 8, packed, crcOf(hello), 5));
    // The control case: the same builder with the true size of 5 must work, which shows that the
    // refusals above come from the declared values and not from a badly built archive.
    ZipReader right(dir.filePath("right.zip"));
    ASSERT_TRUE(right.open().ok());
    QByteArray data;
    ASSERT_TRUE(right.read("a.xml", &data).ok());
    EXPECT_EQ(data, hello);
}

TEST(Zip, RoundTripAtLevelsNineAndTwo)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("DH_TEZAURUS_TREE.xml");
    writeFile(source, sampleXml());
    // An outside opinion on the archive where the tool is installed; without it the test still
    // runs on the reader alone.
    const QString unzip = QStandardPaths::findExecutable("unzip");

    for (int level : {9, 2}) {
        // A separate archive for each level, so the second pass cannot pick up the first one's
        // output.
        const QString archive = dir.filePath(QStringLiteral("pack%1.zip").arg(level));
        ZipWriter w(archive);
        w.setLevel(level);
        w.addFile(source); // stored without its folder
        w.addData("DH_TEZAURUS_DATA.xml", "<DATA/>");
        const ZipResult r = w.write();
        ASSERT_TRUE(r.ok()) << r.message().toStdString();

        // Deflate's level bits 1-2: 01 maximum, 10 fast.
        EXPECT_EQ((firstLocalHeader(archive).flags >> 1) & 3, level == 9 ? 1 : 2);
        if (!unzip.isEmpty()) {
            EXPECT_EQ(QProcess::execute(unzip, {"-tqq", archive}), 0);
        }

        ZipReader z(archive);
        ASSERT_TRUE(z.open().ok());
        // Members are listed in the order they were added, which the indexes below rely on.
        ASSERT_EQ(z.members().size(), 2);
        EXPECT_EQ(z.members()[0].name, QStringLiteral("DH_TEZAURUS_TREE.xml"));
        // Less than a third of the original size shows that the member was really packed and not
        // just stored.
        EXPECT_LT(z.members()[0].compressedSize, z.members()[0].size / 3);
        QByteArray data;
        ASSERT_TRUE(z.read("DH_TEZAURUS_TREE.xml", &data).ok());
        EXPECT_EQ(data, sampleXml());

        const QString out = dir.filePath(QStringLiteral("out%1").arg(level));
        int count = 0;
        // The upper-case mask must match the lower-case .xml names, so both members are expected
        // in count.
        ASSERT_TRUE(z.extractAll(out, {"*.XML"}, &count).ok());
        EXPECT_EQ(count, 2);
        EXPECT_EQ(readFile(out + "/DH_TEZAURUS_DATA.xml"), QByteArray("<DATA/>"));
    }
}

TEST(Zip, CyrillicNamesAsOldArchiversWroteThem)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("names.zip");
    ZipWriter w(archive);
    w.addData(QStringLiteral("Реестр №1.xml"), "a");
    ASSERT_TRUE(w.write().ok());
    const LocalHeader h = firstLocalHeader(archive);
    // Bit 11 of the flags marks the name as UTF-8.
    EXPECT_EQ(h.flags & 0x800, 0);                              // no UTF-8 flag
    // The literal is split after \xFC because a hex escape takes in as many digits as follow, and
    // would swallow the 1 of the file name.
    EXPECT_EQ(h.name, QByteArray("\x90\xA5\xA5\xE1\xE2\xE0 \xFC" "1.xml")); // cp866

    // Read back: unflagged as cp866, flagged as UTF-8, whatever the bytes.
    const QString mixed = dir.filePath("mixed.zip");
    rawArchive(mixed, {{QByteArray("\x8F\xE0\xA8\xAA\xA0\xA7.txt"), ZIP_FL_ENC_CP437},
                       {QStringLiteral("Приказ.txt").toUtf8(), ZIP_FL_ENC_UTF_8},
                       {QStringLiteral("中文.txt").toUtf8(), ZIP_FL_ENC_UTF_8}});
    ZipReader z(mixed);
    ASSERT_TRUE(z.open().ok());
    ASSERT_EQ(z.members().size(), 3);
    // The first two members come out under the same name from different bytes, so the reader has
    // to choose the decoding by each member's own flag.
    EXPECT_EQ(z.members()[0].name, QStringLiteral("Приказ.txt"));
    EXPECT_FALSE(z.members()[0].utf8Name);
    EXPECT_EQ(z.members()[1].name, QStringLiteral("Приказ.txt"));
    EXPECT_TRUE(z.members()[1].utf8Name);
    EXPECT_EQ(z.members()[2].name, QStringLiteral("中文.txt"));

    // A name cp866 cannot hold is written as flagged UTF-8.
    ZipWriter u(dir.filePath("utf8.zip"));
    u.addData(QStringLiteral("中文.txt"), "b");
    ASSERT_TRUE(u.write().ok());
    EXPECT_NE(firstLocalHeader(dir.filePath("utf8.zip")).flags & 0x800, 0);
    ZipReader zu(dir.filePath("utf8.zip"));
    ASSERT_TRUE(zu.open().ok());
    EXPECT_EQ(zu.members()[0].name, QStringLiteral("中文.txt"));
}

TEST(Zip, NamesLeavingTheTargetFolderAreRefused)
{
    // Covers climbing out with either slash, absolute paths, and drive letters with and without a
    // slash after them. The last two leave no file name once the dots are dropped.
    const char *unsafe[] = {"../evil.xml", "/etc/evil.xml", "\\evil.xml", "C:/evil.xml",
                            "c:evil.xml", "a/../../evil.xml", "a\\..\\..\\evil.xml", "", "./"};
    for (const char *name : unsafe) {
        QString relative;
        const ZipResult r = ZipReader::safeRelativePath(QString::fromUtf8(name), &relative);
        EXPECT_EQ(r.kind(), ZipErrorKind::UnsafeName) << name;
        EXPECT_TRUE(r.message().startsWith("Недопустимое имя файла в архиве")) << name;
    }
    QString relative;
    // A backslash counts as a separator and a single dot is skipped, so an odd but harmless name
    // is normalised instead of refused.
    ASSERT_TRUE(ZipReader::safeRelativePath("AG\\./data.xml", &relative).ok());
    EXPECT_EQ(relative, QStringLiteral("AG/data.xml"));

    // A hostile member stops the whole extraction before anything is written.
    QTemporaryDir dir;
    const QString archive = dir.filePath("evil.zip");
    // The good member stands first on purpose: if names were checked one at a time during
    // unpacking, it would already be on disk when the bad one was met.
    rawArchive(archive, {{"good.xml", ZIP_FL_ENC_GUESS}, {"sub\\..\\..\\evil.xml", ZIP_FL_ENC_GUESS}});
    ZipReader z(archive);
    ASSERT_TRUE(z.open().ok());
    const QString out = dir.filePath("out");
    // Starts at -1 so that the 0 expected below proves extractAll() set it even though it failed.
    int count = -1;
    const ZipResult r = z.extractAll(out, {"*.xml"}, &count);
    EXPECT_EQ(r.kind(), ZipErrorKind::UnsafeName);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(QFile::exists(out + "/good.xml"));
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.xml")));
    EXPECT_EQ(z.extract("sub\\..\\..\\evil.xml", out).kind(), ZipErrorKind::UnsafeName);
    // The refusal belongs to the member, not to the archive: a good neighbour can still be
    // extracted by itself.
    EXPECT_TRUE(z.extract("good.xml", out).ok());

    // Nor does the writer make such archives.
    ZipWriter w(dir.filePath("w.zip"));
    w.addData("../x.xml", "x");
    EXPECT_EQ(w.write().kind(), ZipErrorKind::UnsafeName);
}

// Two members under one name: each reads and extracts by its own entry.
TEST(Zip, MembersSharingANameAreReadEachByItsOwnEntry)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("twice.zip");
    {
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(za, nullptr);
        static const char first[] = "<PATIENT>Первый</PATIENT>";
        // The two temporary names differ in one character and are as long as the final one, so the
        // later renaming moves no offsets or lengths. The contents differ in size, the second
        // being empty, which tells the entries apart.
        ASSERT_GE(zip_file_add(za, "PATIENT.xm1", zip_source_buffer(za, first, sizeof first - 1, 0), 0), 0);
        ASSERT_GE(zip_file_add(za, "PATIENT.xm2", zip_source_buffer(za, first, 0, 0), 0), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    // libzip will not write two equal names: they are made equal afterwards.
    QByteArray bytes = readFile(archive);
    // Each name occurs in its local header and again in the central directory; replace() changes
    // both, so they still agree. The checksum covers the contents and not the name, so it stays
    // valid.
    bytes.replace("PATIENT.xm1", "PATIENT.xml").replace("PATIENT.xm2", "PATIENT.xml");
    writeFile(archive, bytes);

    ZipReader z(archive);
    ASSERT_TRUE(z.open().ok());
    ASSERT_EQ(z.members().size(), 2);
    EXPECT_EQ(z.members()[1].name, QStringLiteral("PATIENT.xml"));
    for (int i : {0, 1}) {
        QByteArray data;
        ASSERT_TRUE(z.readAt(i, &data).ok()) << i;
        // The first member has text and the second has none, so a lookup by name that returned the
        // same entry twice would fail for one of the indexes.
        EXPECT_EQ(data.size(), z.members()[i].size) << i;
    }
    QByteArray last;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(z.extractAt(1, out).ok());
    // Size 0 shows that the second entry was extracted and not the first one of that name.
    EXPECT_EQ(QFileInfo(out + "/PATIENT.xml").size(), 0);
    // Indexes count from 0, so 2 is one past the end of this archive.
    EXPECT_EQ(z.readAt(2, &last).kind(), ZipErrorKind::NoSuchMember);
}

// A link already in the target folder, to a file or to a folder outside
// it, is never written through.
TEST(Zip, ExtractionRefusesToWriteThroughALink)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("links.zip");
    rawArchive(archive, {{"a.xml", ZIP_FL_ENC_GUESS}, {"sub/b.xml", ZIP_FL_ENC_GUESS}});
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + "/a.xml", "keep");
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // Two different traps: here the target file itself is a link, and in the next line a folder on
    // the way to it is.
    ASSERT_TRUE(QFile::link(outside + "/a.xml", out + "/a.xml"));
    ASSERT_TRUE(QFile::link(outside, out + "/sub"));

    ZipReader z(archive);
    ASSERT_TRUE(z.open().ok());
    for (const char *member : {"a.xml", "sub/b.xml"}) {
        const ZipResult r = z.extract(QString::fromLatin1(member), out);
        EXPECT_EQ(r.kind(), ZipErrorKind::UnsafeName) << member;
        EXPECT_TRUE(r.message().startsWith("Недопустимое имя файла в архиве")) << member;
    }
    // The same refusal must hold when everything is unpacked at once, not just for a single named
    // member.
    EXPECT_EQ(z.extractAll(out).kind(), ZipErrorKind::UnsafeName);
    // The refusal alone is not enough: the file behind the link must keep its contents, and
    // nothing new may appear in the folder behind the other link.
    EXPECT_EQ(readFile(outside + "/a.xml"), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(outside + "/b.xml"));
}

TEST(Zip, FailuresAreTypedAndLeaveOldArchivesAlone)
{
    QTemporaryDir dir;
    ZipReader missing(dir.filePath("none.zip"));
    EXPECT_EQ(missing.open().kind(), ZipErrorKind::NotFound);

    // Begins with a genuine local header signature, so the first four bytes alone must not be
    // enough to pass as an archive.
    writeFile(dir.filePath("junk.zip"), "PK\x03\x04 this is not really an archive");
    ZipReader junk(dir.filePath("junk.zip"));
    const ZipResult r = junk.open();
    EXPECT_EQ(r.kind(), ZipErrorKind::Damaged);
    EXPECT_EQ(r.kindName(), QStringLiteral("EZipError"));

    const QString archive = dir.filePath("old.zip");
    ZipWriter first(archive);
    first.addData("a.txt", "old");
    ASSERT_TRUE(first.write().ok());
    ZipWriter second(archive);
    // A good entry is queued ahead of the missing file, so the failure would show up as a changed
    // archive if packing began before the whole queue was checked.
    second.addData("b.txt", "new");
    second.addFile(dir.filePath("absent.xml"));
    EXPECT_EQ(second.write().kind(), ZipErrorKind::NotFound);
    EXPECT_EQ(ZipWriter(archive).write().kind(), ZipErrorKind::Nothing);
    ZipReader z(archive);
    ASSERT_TRUE(z.open().ok());
    QByteArray data;
    EXPECT_TRUE(z.read("a.txt", &data).ok());
    EXPECT_EQ(data, QByteArray("old"));
    // The entry of the failed second write must not have reached the archive.
    EXPECT_EQ(z.read("b.txt", &data).kind(), ZipErrorKind::NoSuchMember);

    // A member whose packed bytes were spoilt fails its check on extraction.
    const QString spoilt = dir.filePath("spoilt.zip");
    ZipWriter w(spoilt);
    w.addData("data.xml", sampleXml());
    ASSERT_TRUE(w.write().ok());
    QByteArray bytes = readFile(spoilt);
    // The packed bytes begin after the 30-byte header and the 8-byte name, at offset 38. Bytes 78
    // to 97 are altered, well inside the stream; XOR with a non-zero value changes each of them
    // for certain. The directory at the end stays intact, so open() succeeds and the damage
    // appears on unpacking.
    const int start = 30 + static_cast<int>(qstrlen("data.xml"));
    for (int i = start + 40; i < start + 60; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    writeFile(spoilt, bytes);
    ZipReader bad(spoilt);
    ASSERT_TRUE(bad.open().ok());
    int count = -1;
    EXPECT_EQ(bad.extractAll(dir.filePath("bad"), {"*"}, &count).kind(), ZipErrorKind::Damaged);
    // A member that fails its check is not counted as extracted.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("bad/data.xml")));
}

// Members unpacked from an incoming package hold patients' data: owner-only
// from the start, under their name only whole; a spoilt member leaves no
// file, aside or final, and an unpacking killed half way is cleared by the
// next unpacking of that name.
TEST(Zip, UnpackedMembersAreOwnerOnlyAndWhole)
{
    // Under this mask an ordinarily created file would be readable by others, so the 0600 expected
    // below has to come from the extraction itself.
    const mode_t oldMask = ::umask(022);
    QTemporaryDir dir;
    const QString archive = dir.filePath("package.zip");
    ZipWriter w(archive);
    w.addData("PATIENT.xml", sampleXml());
    ASSERT_TRUE(w.write().ok());
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // Imitates the aside file of an interrupted unpacking: a leading dot, the member name, a
    // random part and .part. Extraction has to recognise it by this pattern and remove it.
    const QString killed = out + "/.PATIENT.xml.x1y2z3.part";
    writeFile(killed, "half");

    ZipReader z(archive);
    ASSERT_TRUE(z.open().ok());
    ASSERT_TRUE(z.extract("PATIENT.xml", out).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out + "/PATIENT.xml").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(out + "/PATIENT.xml"), sampleXml());
    // Hidden files are listed too, because aside names begin with a dot; otherwise a leftover
    // would go unnoticed.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"PATIENT.xml"});

    QByteArray bytes = readFile(archive);
    // Same arithmetic with an 11-byte name: the packed data starts at 41, and bytes 81 to 100 are
    // altered.
    const int start = 30 + static_cast<int>(qstrlen("PATIENT.xml"));
    for (int i = start + 40; i < start + 60; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    const QString spoilt = dir.filePath("spoilt.zip");
    writeFile(spoilt, bytes);
    ZipReader bad(spoilt);
    ASSERT_TRUE(bad.open().ok());
    const QString other = dir.filePath("other");
    EXPECT_EQ(bad.extract("PATIENT.xml", other).kind(), ZipErrorKind::Damaged);
    // Neither the final name nor an aside file may remain after the failed check.
    EXPECT_TRUE(QDir(other).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ::umask(oldMask);
}
