// The full lists as the main window opens them: "Полный файл ТФОМС" and
// "Полный файл льготников", each registering a found person into the card's
// new patient without writing him.
#include "registers/TfmFull.h"
#include "registers/tests/FullListFiles.h"

#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>

namespace {

namespace files = full_list_files;
using platform::db::DataSetState;

// Runs two menu commands of the assembled main window, each opening a modal list window over files
// the test has just written, and checks what reaches the patient card. The person found there is
// registered into cdsPatient, which must be left in Insert state with converted values. Inside the
// window the order is fixed: fill in the name, find, register. The handler passed to whenModal has
// to be in place before the command is triggered, because the trigger returns only after the
// window has closed.
class FullListMenuTest : public MainWindowTest
{
protected:
    QString field(const char *name) const { return dm->cdsPatient->FieldByName(QString::fromLatin1(name)).AsString(); }
    QDate cardDate(TfmMain &w, const char *editor) const
    {
        return w.findChild<platform::ui::NullableDateEdit *>(QString::fromLatin1(editor))->value().toDate();
    }
    QTemporaryDir lists;
};

TEST_F(FullListMenuTest, TheInsuredListRegistersIntoTheCardsNewPatient)
{
    addPatient(1, QStringLiteral("Старый"));
    TfmMain &w = openWindow();
    // Points the program at the folder that receives the list files below, so it is set before the
    // command runs.
    dm->BackupPathTab = QDir(lists.path()).filePath(QStringLiteral("TABLES.FBK"));
    files::writeInsured(lists.path(),
                        {files::insured("ИВАН", "ПЕТР", "СЕРГ", "АБ", "1111",
                                        {{"VPOLIC", 3}, {"ENDPOLICY", QDate(2030, 1, 2)}})});
    QAction *open = w.actionNamed(QStringLiteral("acShowFullList"));
    ASSERT_TRUE(open->isEnabled());

    bool registered = false;
    platform::ui::testkit::whenModal<TfmFull>([&registered](TfmFull *fm) {
        fm->edLN->setText(QStringLiteral("ИВАН"));
        fm->edFN->setText(QStringLiteral("ПЕТР"));
        fm->acFind->trigger();
        fm->acRegInPatients->trigger();
        registered = !fm->isVisible();
        // A registration that failed leaves the window open. Rejecting it lets open->trigger()
        // return, so the test fails on the flag instead of hanging in the modal loop.
        if (fm->isVisible())
            fm->reject();
    });
    open->trigger();
    ASSERT_TRUE(registered);
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Insert);
    EXPECT_EQ(field("LAST_NAME"), QStringLiteral("ИВАН"));
    EXPECT_EQ(field("POLICY_NUM"), QStringLiteral("1111"));
    EXPECT_EQ(field("VPOLICY"), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(cardDate(w, "dteBirthDay"), QDate(1980, 5, 17));
    EXPECT_EQ(cardDate(w, "dtePoliceEndDate"), QDate(2030, 1, 2));
    // The one row is the patient added at the start; the registered person exists only as the data
    // set's unposted insert.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT"), 1);
    // The main window's table is closed with the window.
    EXPECT_FALSE(w.hdsFull->isOpen());
    dm->cdsPatient->Cancel();
}

TEST_F(FullListMenuTest, ThePrivilegedListOpensFromTheMenuOverTheProgramFoldersFile)
{
    addPatient(1, QStringLiteral("Старый"));
    TfmMain &w = openWindow();
    files::writePrivileged(home.path(), {files::privileged("Петрова", "Анна", "Ивановна", "ЯА", "123",
                                                           {{"NPSU", "123-456-789 01"}, {"LGOTA", "081 инвалид"}})});
    QAction *open = w.actionNamed(QStringLiteral("pmFtdLg"));
    ASSERT_TRUE(open->isEnabled());
    platform::ui::testkit::whenModal<TfmFulldlo>([](TfmFulldlo *fm) {
        EXPECT_EQ(fm->windowTitle(), QStringLiteral("Полный список федеральных льготников"));
        EXPECT_FALSE(fm->sbKV->isVisible());
        // Typed in lower case and cut short, "петр" must still find "Петрова".
        fm->edLN->setText(QStringLiteral("петр"));
        fm->acFind->trigger();
        EXPECT_EQ(fm->FoundCount, 1);
        fm->acRegInPatients->trigger();
        if (fm->isVisible())
            fm->reject();
    });
    open->trigger();
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Insert);
    EXPECT_EQ(field("FIRST_NAME"), QStringLiteral("Анна"));
    // The blank before the last two digits turns into a hyphen: "123-456-789 01" is stored as
    // "123-456-789-01".
    EXPECT_EQ(field("SNILS_KOD"), QStringLiteral("123-456-789-01"));
    // From "081 инвалид" the number is kept without its leading zero and its text, which gives
    // "81".
    EXPECT_EQ(field("PRIVILEGE_KOD"), QStringLiteral("81"));
    EXPECT_EQ(cardDate(w, "dteBirthDay"), QDate(1950, 1, 2));
    dm->cdsPatient->Cancel();
}

} // namespace
