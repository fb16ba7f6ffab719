// The merge of two registry files by line position: examination registries
// and attached-population files, and the refusals that leave both files as
// they were.
#include "periodreports/RegistryMerge.h"

#include "platform/ui/testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace periodreports;

namespace {

// Runs MergeRegistries on pairs of files in a temporary folder and compares the outcome, the
// message boxes and the bytes left on disk. The inputs are copied fixtures or files built line by
// line, because a merge rewrites the first file in place, while the second is only a source. The
// recorded messages pile up over the calls of one test, so a check that expects a single message
// needs an empty list before it and clears the list afterwards.
class MergeTest : public platform::ui::testkit::MessagesTest
{
protected:
    // A file that cannot be opened reads as empty bytes, so a path that does not exist compares
    // equal before and after a refusal.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A copy of a fixture file in the test's folder.
    QString fixture(const QString &name)
    {
        const QString to = dir.filePath(name);
        // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(QStringLiteral(PERIODREPORTS_TEST_DATA "/") + name, to));
        // The copy takes over the permissions of its source; a read-only fixture would otherwise
        // give a first file that the merge cannot write.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        return to;
    }
    QString write(const QString &name, const QList<QByteArray> &lines)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QByteArray &l : lines)
            f.write(l + "\r\n");
        return path;
    }
    // An attached-population file of `count` records numbered 1..count.
    QString attached(const QString &name, int count)
    {
        // Six head lines put NRECORDS at index 5, where the merge test looks for the sum.
        QList<QByteArray> lines{"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<OPLIST>",
                                "<FILENAME>" + name.toLatin1() + "</FILENAME>", "<SMOCOD>5</SMOCOD>",
                                "<MOCOD>0123</MOCOD>", "<NRECORDS>" + QByteArray::number(count) + "</NRECORDS>"};
        for (int i = 1; i <= count; ++i)
            lines << "<OP>" << "<N_REC>" + QByteArray::number(i) + "</N_REC>" << "</OP>";
        lines << "</OPLIST>";
        return write(name + QStringLiteral(".xml"), lines);
    }
    // Both files unchanged after a refusal with `text`.
    void expectRefused(const QString &first, const QString &second, MergeOutcome outcome, const QString &text)
    {
        // Taken before the call, since the merge works on the files themselves.
        const QByteArray a = read(first), b = read(second);
        EXPECT_EQ(MergeRegistries(first, second, platform::ui::showBox), outcome);
        // Stops the helper here when no box was shown, before records()[0] is read.
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_TRUE(messages.records()[0].text.contains(text)) << messages.records()[0].text.toStdString();
        EXPECT_EQ(read(first), a);
        EXPECT_EQ(read(second), b);
        messages.clear();
    }

    QTemporaryDir dir;
};

TEST_F(MergeTest, ExamRegistriesRenumberAndSum)
{
    const QString first = fixture(QStringLiteral("exam1.xml"));
    const QString second = fixture(QStringLiteral("exam2.xml"));
    EXPECT_EQ(MergeRegistries(first, second, platform::ui::showBox), MergeOutcome::Merged);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Объединение реестров выполнено.")});
    EXPECT_EQ(read(first), read(QStringLiteral(PERIODREPORTS_TEST_DATA "/exam-merged.xml")));
    EXPECT_EQ(read(second), read(QStringLiteral(PERIODREPORTS_TEST_DATA "/exam2.xml")));
}

TEST_F(MergeTest, AttachedFilesShiftRecordNumbers)
{
    const QString first = attached(QStringLiteral("r012305_240501"), 100);
    const QString second = attached(QStringLiteral("r012305_240502"), 50);
    EXPECT_EQ(MergeRegistries(first, second, platform::ui::showBox), MergeOutcome::Merged);
    // Splitting at the line feed leaves the carriage return on each line, hence the \r in the
    // expected strings.
    const QList<QByteArray> lines = read(first).split('\n');
    EXPECT_EQ(lines[5], "<NRECORDS>150</NRECORDS>\r");
    QList<int> numbers;
    // "<N_REC>" has 7 characters: in "<N_REC>101</N_REC>" the "</" stands at 10, so 3 characters
    // are taken.
    for (const QByteArray &l : lines)
        if (l.startsWith("<N_REC>"))
            numbers << l.mid(7, l.indexOf("</") - 7).toInt();
    ASSERT_EQ(numbers.size(), 150);
    // The first file keeps 1 to 100, and the second file's 1 to 50 become 101 to 150.
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(numbers[i], i + 1);
    EXPECT_EQ(lines[lines.size() - 2], "</OPLIST>\r");
    EXPECT_EQ(read(first).count("</OPLIST>"), 1);
}

TEST_F(MergeTest, RefusalsChangeNoFile)
{
    const QString exam = fixture(QStringLiteral("exam1.xml"));
    const QString oplist = attached(QStringLiteral("r012305_240501"), 2);
    // The first file decides what the second must be, so the same pair in the other order gives
    // another outcome.
    expectRefused(exam, oplist, MergeOutcome::NotExamRegistry, QStringLiteral("Второй файл - это не файл реестра XML"));
    expectRefused(oplist, exam, MergeOutcome::NotAttachedFile, QStringLiteral("Это не файл прикрепленных"));
    // A head without SMO_PLAT moves the amounts: refused, naming the file.
    const QString noInsurer = fixture(QStringLiteral("exam-nosmo.xml"));
    expectRefused(exam, noInsurer, MergeOutcome::Malformed, QStringLiteral("exam-nosmo.xml"));
    expectRefused(noInsurer, exam, MergeOutcome::Malformed, QStringLiteral("exam-nosmo.xml"));
    // Too short a file, a record number that is no number.
    const QString stub = write(QStringLiteral("stub.xml"), {"<?xml?>", "<ZL_LIST>", "<ZGLV>"});
    expectRefused(stub, exam, MergeOutcome::Malformed, QStringLiteral("stub.xml"));
    const QString badCount = write(QStringLiteral("r2.xml"), {"<?xml?>", "<OPLIST>", "<FILENAME>r0123</FILENAME>",
                                                              "<SMOCOD>5</SMOCOD>", "<MOCOD>0123</MOCOD>",
                                                              "<NRECORDS>x</NRECORDS>", "</OPLIST>"});
    expectRefused(oplist, badCount, MergeOutcome::Malformed, QStringLiteral("r2.xml"));

    // A path of blanks counts as no path.
    EXPECT_EQ(MergeRegistries(exam, QStringLiteral("  "), platform::ui::showBox), MergeOutcome::NoFile);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан файл")});
    messages.clear();
    expectRefused(exam, dir.filePath(QStringLiteral("missing.xml")), MergeOutcome::Unreadable,
                  QStringLiteral("missing.xml"));
}

} // namespace
