#include "platform/ui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QDate>
#include <QDateEdit>
#include <QLocale>
#include <QPushButton>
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
