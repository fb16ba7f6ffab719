// Every writer of the platform layers that the program's outside files go
// through (registries, exchange packages, the fund's answer, the schedule
// script, archives) makes its file owner-only under the usual umask 022,
// and replaces an older file of the same name with that mode too.
#include "platform/db/DataPacket.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/text/WholeFile.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(OwnerOnlyFiles, EveryWriterMakesItsFileOwnerOnly)
{
    const mode_t oldMask = ::umask(022);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("member.txt"));
    ASSERT_TRUE(platform::text::WriteWholeFile(source, "data"));

    const struct
    {
        const char *what;
        const char *name;
        std::function<bool(const QString &)> write;
    } cases[] = {
        {"whole file", "raspis.txt", [](const QString &p) { return platform::text::WriteWholeFile(p, "x"); }},
        {"xml lines", "REESTR.XML",
         [](const QString &p) { return platform::xml::SaveXmlLines({QStringLiteral("<a/>")}, p, nullptr); }},
        {"xml stream", "FED.XML",
         [](const QString &p) {
             platform::xml::XmlLineWriter w(p, platform::xml::XmlEncoding::Utf8);
             return w.Open() && w.WriteLine(QStringLiteral("<a/>")) && w.Commit();
         }},
        {"zip", "SMP.ZIP",
         [&](const QString &p) {
             platform::zip::ZipWriter zip(p);
             zip.addFile(source);
             zip.addData(QStringLiteral("b.txt"), "b");
             return bool(zip.write());
         }},
        {"dbf", "a061.DBF",
         [](const QString &p) {
             QFile::remove(p); // the creator never overwrites
             platform::dbf::DbfCreator c;
             c.addField(QStringLiteral("NAME;C;10;0"));
             return c.create(p);
         }},
        {"data packet", "PATIENT.XML",
         [](const QString &p) {
             platform::db::DataPacket packet;
             platform::db::WriteDataPacketFile(p, packet);
             return true;
         }},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // An older file open to all is replaced by an owner-only one.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther));
        ASSERT_TRUE(c.write(path)) << c.what;
        EXPECT_EQ(modeOf(path), 0600u) << c.what;
    }
    // Nothing is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(std::size(cases)) + 1);
    ::umask(oldMask);
}

} // namespace
