/*
 * Checks how the program folder is chosen from the command line, an environment value and the
 * executable's folder, and how a file is looked up in a folder when only the case of its name
 * differs. Both functions get what they need as arguments, so the tests set neither the process
 * environment nor its command line.
 */
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ProgramFolder, HomeArgumentThenEnvironmentThenExecutableFolder)
{
    struct Case { QStringList args; QString env; QString expected; };
    const QString exe = QStringLiteral("/opt/vellor/bin");
    const Case cases[] = {
        {{QStringLiteral("Vellor"), QStringLiteral("--home"), QStringLiteral("/srv/a")},
         QStringLiteral("/srv/b"), QStringLiteral("/srv/a")},
        {{QStringLiteral("Vellor"), QStringLiteral("--home=/srv/c")}, QString(), QStringLiteral("/srv/c")},
        {{QStringLiteral("Vellor"), QStringLiteral("report.txt")}, QStringLiteral("/srv/b"), QStringLiteral("/srv/b")},
        {{QStringLiteral("Vellor"), QStringLiteral("--home")}, QString(), exe}, // no folder after it
        {{QStringLiteral("Vellor")}, QString(), exe},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveProgramFolder(c.args, c.env, exe), c.expected) << c.args.join(' ').toStdString();
}

TEST(ProgramFolder, FileNamesMatchWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(QDir(dir.path()).filePath(QStringLiteral("VEXA.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The name as stored on disk comes back, not the spelling asked for.
    EXPECT_EQ(FileInFolder(dir.path(), QStringLiteral("Vexa.INI")), f.fileName());
    // With no match the result is the path under the name as asked, not an empty string.
    EXPECT_EQ(FileInFolder(dir.path(), QStringLiteral("StatVellor.INI")),
              QDir(dir.path()).filePath(QStringLiteral("StatVellor.INI")));
}

} // namespace
