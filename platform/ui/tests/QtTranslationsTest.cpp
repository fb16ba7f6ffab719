#include "platform/ui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QDate>
#include <QDateEdit>
#include <QLocale>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The standard dialogs speak Russian once the catalogue is installed.
TEST(QtTranslations, StandardDialogTextsAreRussian)
{
    ASSERT_TRUE(platform::ui::installRussianQtTranslations()) << platform::ui::qtTranslationsFolder().toStdString();
    EXPECT_TRUE(platform::ui::installRussianQtTranslations()); // once is enough

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    // The file chooser's list headers.
    QFileSystemModel files;
    EXPECT_EQ(files.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    EXPECT_EQ(files.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Размер"));
}

// The program's own locale, whatever the system's: dates with dots and
// month names in Russian words.
TEST(QtTranslations, TheRussianUiLocaleHoldsWhateverTheSystemsIs)
{
    platform::ui::useRussianUiLocale();
    const QLocale locale;
    EXPECT_EQ(locale.toString(QDate(2026, 11, 1), QLocale::ShortFormat), QStringLiteral("01.11.2026"));
    EXPECT_EQ(locale.toString(QDate(2026, 12, 15), QStringLiteral("d MMM")), QStringLiteral("15 дек."));
    QDateEdit box(QDate(2026, 11, 1));
    EXPECT_EQ(box.text(), QStringLiteral("01.11.2026"));
    // A number shown reads back whole.
    EXPECT_EQ(locale.toString(1234.5, 'f', 2), QStringLiteral("1234,50"));
}

// The file chooser's size and date columns follow the system locale, which
// Qt reads from the environment once: a program started as ours are, in
// whatever locale, shows them in Russian and keeps a UTF-8 character type.
TEST(QtTranslations, TheFileChoosersSizesAndDatesAreRussianWhateverTheSystemsLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("отчет.xls")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(740, 'x'));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)), QFileDevice::FileModificationTime));
    file.close();

    const struct
    {
        const char *name;
        const char *value;
    } started[] = {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {nullptr, nullptr}};
    for (const auto &c : started) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC"})
            env.remove(QString::fromLatin1(name));
        if (c.name)
            env.insert(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const std::string label = c.name ? std::string(c.name) + "=" + c.value : "no locale";
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(QT_LOCALE_PROBE), {file.fileName()});
        ASSERT_TRUE(probe.waitForFinished(30000)) << label;
        ASSERT_EQ(probe.exitCode(), 0) << label;
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 4) << label;
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("740 байт"))) << label << ": " << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("15.12.2026 10:00")) << label;
        EXPECT_EQ(lines[2], QStringLiteral("ru_RU")) << label;
        EXPECT_EQ(lines[3], QStringLiteral("utf8")) << label;
    }
}
