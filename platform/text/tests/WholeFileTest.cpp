/*
 * Exercises writes that go to a hidden file beside the target and take the target's name only at
 * commit, on real files in a temporary folder. The tests follow a write through opening, writing
 * by handle or by name, commit, abandonment and failure, and look at the folder after it. Two of
 * them fork child processes, because a killed writer and truly parallel writers can't be shown
 * within one process. The last one covers folders open to their owner only.
 */
#include "platform/text/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::text::WholeFile;

namespace {

// A file that can't be opened reads as empty, so comparing with non-empty bytes also proves that
// the file is there.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives 0 when stat fails, so a missing file can't pass for one of mode 0600. The mask drops the
// file type bits: 0100600 becomes 0600.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Hidden is needed because the aside files' names begin with a dot. Folders are not listed, which
// the failed rename test relies on.
QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class WholeFileTest : public ::testing::Test
{
protected:
    // With mask 022 a plainly created file gets 0644 and a folder 0755, so a 0600 or 0700 seen in
    // a test is the tested code's own doing. The mask belongs to the whole process, hence TearDown
    // puts it back.
    void SetUp() override { oldMask = ::umask(022); }
    void TearDown() override { ::umask(oldMask); }
    QString path() const { return dir.filePath(QStringLiteral("REESTR.DBF")); }

    QTemporaryDir dir;
    mode_t oldMask = 0;
};

} // namespace

TEST_F(WholeFileTest, AppearsWholeAndOwnerOnlyOnlyAtCommit)
{
    ASSERT_TRUE(platform::text::WriteWholeFile(path(), "old"));
    WholeFile f(path());
    ASSERT_TRUE(f.open());
    EXPECT_EQ(modeOf(f.asidePath()), 0600u);
    // The aside file must share the target's folder: a rename replaces a name in one step only
    // within one file system.
    EXPECT_EQ(QFileInfo(f.asidePath()).absolutePath(), QFileInfo(path()).absolutePath());
    f.file().write("new contents");
    EXPECT_EQ(bytesOf(path()), QByteArray("old")); // the old file stays until the end
    ASSERT_TRUE(f.commit()) << f.error().toStdString();
    EXPECT_EQ(bytesOf(path()), QByteArray("new contents"));
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("REESTR.DBF")});
}

TEST_F(WholeFileTest, WriterByNameAndAbandonedRunLeaveNothingBehind)
{
    {
        // The block ends without a commit, so the destructor has to remove the aside file, even
        // with bytes added through another handle.
        WholeFile f(path());
        ASSERT_TRUE(f.open());
        f.closeFile();
        QFile other(f.asidePath());
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("by name");
    }
    EXPECT_TRUE(entries(dir).isEmpty());

    WholeFile f(path());
    ASSERT_TRUE(f.open());
    f.closeFile();
    // A writer that replaces the file by name with its own mode.
    const QString aside = f.asidePath();
    // Removing it first makes the next open create a new file with the umask's 0644. The 0600 seen
    // at the end must therefore be set again by the commit, not only by open().
    QFile::remove(aside);
    {
        QFile other(aside);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("by name");
    }
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(bytesOf(path()), QByteArray("by name"));
    EXPECT_EQ(modeOf(path()), 0600u);
}

TEST_F(WholeFileTest, FailuresSayWhyAndLeaveNoAsideFile)
{
    // The final name is taken by a folder: the rename fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("REESTR.DBF")));
    WholeFile f(path());
    ASSERT_TRUE(f.open());
    f.file().write("x");
    EXPECT_FALSE(f.commit());
    EXPECT_TRUE(f.error().startsWith(QStringLiteral("Не удалось записать файл"))) << f.error().toStdString();
    // The folder that blocks the rename is not counted here, so an empty list means that the aside
    // file is gone.
    EXPECT_TRUE(entries(dir).isEmpty());

    QString error;
    EXPECT_FALSE(platform::text::WriteWholeFile(dir.filePath(QStringLiteral("no/such/folder.txt")), "x", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось создать файл"))) << error.toStdString();
}

// A write killed half way leaves its aside file; the next write in the
// folder removes it, whatever its name, but never the aside file of a
// write still running.
TEST_F(WholeFileTest, TheNextWriteOfANameRemovesAKilledWritesAsideFile)
{
    const QString stale = dir.filePath(QStringLiteral(".REESTR.DBF.k3x9q2.part"));
    // This one belongs to another target, REESTR.DBF.OLD, so the clean-up can't be matching the
    // written name alone.
    const QString otherName = dir.filePath(QStringLiteral(".REESTR.DBF.OLD.abc.part"));
    for (const QString &p : {stale, otherName}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    // Stays open across the whole write below, to the same target and in the same process, and
    // must still be able to commit.
    WholeFile running(path());
    ASSERT_TRUE(running.open());
    running.file().write("still being written");

    ASSERT_TRUE(platform::text::WriteWholeFile(path(), "next"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(otherName));
    EXPECT_TRUE(QFileInfo::exists(running.asidePath()));
    ASSERT_TRUE(running.commit()) << running.error().toStdString();
    // The later commit wins: "next" was in place until this rename replaced it.
    EXPECT_EQ(bytesOf(path()), QByteArray("still being written"));
}

// A registry run killed half way, then the next run of another number: the
// killed run's hidden file with its patients goes, the old registry stays.
TEST_F(WholeFileTest, AKilledWritersFileGoesWithTheNextWriteOfAnotherName)
{
    ASSERT_TRUE(platform::text::WriteWholeFile(dir.filePath(QStringLiteral("a061_017305_240501.DBF")), "whole"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WholeFile f(dir.filePath(QStringLiteral("a061_017305_240502.DBF")));
        // The flush hands the bytes to the system before the kill, which runs no destructor, so a
        // partly written aside file stays. If a step fails the child exits with 1 instead, and the
        // signal check below catches it.
        if (f.open() && f.file().write("half") == 4 && f.file().flush())
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The finished registry and the killed run's hidden file.
    ASSERT_EQ(entries(dir).size(), 2);

    ASSERT_TRUE(platform::text::WriteWholeFile(dir.filePath(QStringLiteral("a061_017305_240503.DBF")), "next"));
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a061_017305_240501.DBF"),
                                         QStringLiteral("a061_017305_240503.DBF")}));
}

// Writers of one name side by side: none takes another's aside file away.
TEST_F(WholeFileTest, WritersOfOneNameSideBySideAllSucceed)
{
    // Three processes with 300 saves each make 900 replacements of one name, enough for clean-up
    // and creation to overlap often.
    constexpr int kWriters = 3;
    constexpr int kSaves = 300;
    QVector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child reports failures only through its exit code. It leaves by _exit so that it
            // never reaches the fixture's teardown, which would delete the folder its siblings
            // still use.
            int failed = 0;
            for (int i = 0; i < kSaves; ++i)
                if (!platform::text::WriteWholeFile(path(), QByteArray::number(w)))
                    ++failed;
            ::_exit(failed > 0 ? 1 : 0);
        }
        children << child;
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("REESTR.DBF")});
}

TEST_F(WholeFileTest, AFolderForPatientsDataIsOwnerOnlyWhoeverMadeIt)
{
    // The parent "a" does not exist yet, so missing folders on the way have to be made as well.
    const QString made = dir.filePath(QStringLiteral("a/FILIAL"));
    ASSERT_TRUE(platform::text::MakeOwnerOnlyFolder(made));
    EXPECT_EQ(modeOf(made), 0700u);
    const QString found = dir.filePath(QStringLiteral("SMP"));
    ASSERT_TRUE(QDir().mkdir(found)); // 0755 by the umask
    ASSERT_TRUE(platform::text::MakeOwnerOnlyFolder(found));
    EXPECT_EQ(modeOf(found), 0700u);
    QString error;
    ASSERT_TRUE(platform::text::WriteWholeFile(dir.filePath(QStringLiteral("file")), "x"));
    EXPECT_FALSE(platform::text::MakeOwnerOnlyFolder(dir.filePath(QStringLiteral("file")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось создать папку"))) << error.toStdString();
}
