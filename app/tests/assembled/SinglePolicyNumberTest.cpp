// The single policy number (ЕНП) from the fund's full list: the padded
// series and number sought, the insurers from code 100 never looked up, and
// the message when the list is missing.
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QTest>

namespace {

using platform::dbf::DbfTable;

// Checks how a patient's policy series and number are turned into a single policy number through a
// DBF list. writeFull() makes that list with three rows, and addInsured() stores patients whose
// series, number and insurer decide whether a row is found. The command is run first without the
// list, then with it, once for each patient.
class SinglePolicyNumberTest : public MainWindowTest
{
protected:
    QString fullPath() const { return home.filePath(QStringLiteral("backup/full.dbf")); }
    void writeFull()
    {
        // The folder has to exist before the creator can put a file in it.
        QDir(home.path()).mkpath(QStringLiteral("backup"));
        platform::dbf::DbfCreator creator;
        creator.addFields({"SPOLICY;C;10", "NPOLICY;C;16", "ENP;C;16"});
        ASSERT_TRUE(creator.create(fullPath()));
        DbfTable table;
        table.open(fullPath(), DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        // Patient 1's "12" and "345" are sought as "000012" and "00000345", which picks the second
        // row and not the first. Patient 2's series of zeros is expected to find the row with a
        // blank series.
        const char *const rows[][3] = {{"12", "00000345", "1111"},       // an unpadded series never matches
                                       {"000012", "00000345", "2222"},
                                       {"", "00000777", "3333"}};
        for (const auto &r : rows) {
            table.append();
            table.setString(QStringLiteral("SPOLICY"), QString::fromLatin1(r[0]));
            table.setString(QStringLiteral("NPOLICY"), QString::fromLatin1(r[1]));
            table.setString(QStringLiteral("ENP"), QString::fromLatin1(r[2]));
            table.post();
        }
        table.close();
    }
    void addInsured(int idp, const char *series, const char *number, int company)
    {
        addPatient(idp, QStringLiteral("Пациент%1").arg(idp), {}, {}, [&](auto &row) {
            row.set(QStringLiteral("POLICY_SERIA"), QString::fromLatin1(series))
                .set(QStringLiteral("POLICY_NUM"), QString::fromLatin1(number))
                .set(QStringLiteral("COMPANY_KOD"), company);
        });
    }
    QString enp() const { return dm->cdsPatient->FieldByName(QStringLiteral("ENP")).AsString(); }
};

TEST_F(SinglePolicyNumberTest, PaddedPolicyIsSoughtForInsurersBelow100)
{
    addInsured(1, "12", "345", 5);
    addInsured(2, "000000", "777", 7);
    addInsured(3, "12", "345", 100);
    TfmMain &w = openWindow();
    // The list is looked for beside this file: the message names backup/full.dbf although the path
    // set here ends in tab.fdb, which the test does not create.
    dm->BackupPathTab = home.filePath(QStringLiteral("backup/tab.fdb"));

    // Missing: said, the card unchanged.
    w.acENPExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Файл \"") + QDir::toNativeSeparators(fullPath())
                                            + QStringLiteral("\" отсутствует!")});
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);

    writeFull();
    const struct
    {
        int idp;
        QString enp;
    } cases[] = {{1, QStringLiteral("2222")}, {2, QStringLiteral("3333")}, {3, QString()}};
    // Patient 3 carries the same policy as patient 1, so its empty result comes from insurer 100
    // and not from a missing row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idp);
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), c.idp));
        // F3 in the ЕНП box runs the command.
        w.edENP->setFocus();
        QTest::keyClick(w.edENP, Qt::Key_F3);
        EXPECT_EQ(enp(), c.enp);
        EXPECT_FALSE(w.hdsFull->isOpen());
        // A number that was filled in can leave the card in editing. The change is cancelled so
        // that the next Locate starts from a browsing data set.
        if (dm->cdsPatient->State() != platform::db::DataSetState::Browse)
            w.acCancelUpdateExecute();
    }
}

} // namespace
