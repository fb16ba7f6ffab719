#include "platform/ui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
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
