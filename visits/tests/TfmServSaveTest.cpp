// The rows the services window's save writes, the duplicate look-up and the
// apply of what is left pending at closing.
#include "visits/TfmServSave.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"

#include <QDate>

using namespace visits;
using platform::db::ClientDataSet;

namespace {

// Runs the save, duplicate look-up and closing functions on the services data set and reads the
// rows back with SQL, so a value counts only once it has reached the database. SetUp() stores
// service 4 of patient 1 and then opens the set for that patient. The tests start from panel(),
// change a few values and pass them to the write functions, while the closing test edits the data
// set directly.
class ServiceSaveTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // The LPU, MO_PLAT and VPOLIS given here are what the change test expects to survive,
        // since panel() leaves them out.
        row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), 4).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("KOD"), QStringLiteral("B01")).set(QStringLiteral("DATEN"), QDate(2026, 3, 1))
            .set(QStringLiteral("DATEK"), QDate(2026, 3, 2)).set(QStringLiteral("LPU"), 15)
            .set(QStringLiteral("MO_PLAT"), 16).set(QStringLiteral("VPOLIS"), QStringLiteral("Новый ОМС")).insert();
        start();
        // The patient parameter takes effect when the set is opened, so it is closed first and
        // reopened after the value is set.
        services().Close();
        services().Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        services().Open();
    }
    ClientDataSet &services() { return *dm->cdsServ; }
    // Numbers are held as typed text, with a decimal comma, so the write functions have to convert
    // them. The clinic is left unset on purpose; a test that needs one fills it in.
    static ServicePanelValues panel()
    {
        ServicePanelValues v;
        v.kod = QStringLiteral("B01");
        v.kolvo = QStringLiteral("1");
        v.daten = QDate(2026, 3, 1);
        v.datek = QDate(2026, 3, 2);
        v.dateInput = QDate(2026, 3, 5);
        v.kodvr = QStringLiteral("12");
        v.department = QStringLiteral("3");
        v.userId = 1;
        v.payment = QStringLiteral("1");
        v.idv = QStringLiteral("0");
        v.summa = QStringLiteral("120,5");
        v.sumUet = QStringLiteral("1,25");
        return v;
    }
};

TEST_F(ServiceSaveTest, AddedEntriesBecomeRowsWithTheirOwnSums)
{
    ServicePanelValues v = panel();
    v.lpu = QStringLiteral("5");
    v.direct = 0;
    v.naprNum = QStringLiteral("21");
    // Code, quantity, sum and UET of each entry. 2 * 133.333 is 266.666, which has to be stored as
    // 266.67.
    const QVector<ServiceEntry> entries{{QStringLiteral("A16.07.002"), 2, 2 * 133.333, 6},
                                        {QStringLiteral("A16.07.010"), 1, 80, 1.5}};
    // Code, quantity and sums come from the entry, overriding the panel's own; the clinic and
    // referral number come from the panel and are shared by the new rows.
    const AddedServices added = WriteAddedServices(services(), *dm->storedProc(QStringLiteral("spIDServices")), 1, entries, v);
    EXPECT_EQ(added.written, 2);
    EXPECT_TRUE(added.failure.error.isEmpty());
    // Leaving out service 4 keeps only the new rows, and sorting by KOD makes their indexes
    // predictable.
    const auto r = main().query(QStringLiteral("select KOD, KOLVO, SUMMA, SUM_UET, LPU, NAPR_NUM, DATE_ZABORM, IDS "
                                               "from SERVICES where IDS <> 4 order by KOD"));
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("A16.07.002"));
    EXPECT_EQ(r.value(0, QStringLiteral("KOLVO")).toInt(), 2);
    EXPECT_EQ(r.value(0, QStringLiteral("SUMMA")).value<platform::db::Numeric>().toDouble(), 266.67);
    EXPECT_EQ(r.value(1, QStringLiteral("LPU")).toInt(), 5);
    EXPECT_EQ(r.value(1, QStringLiteral("NAPR_NUM")).toString().trimmed(), QStringLiteral("21"));
    // A date left unset in the panel must be stored as null.
    EXPECT_TRUE(r.value(1, QStringLiteral("DATE_ZABORM")).isNull());
    // The stored procedure has to be asked for a new key for each row, not once for the batch.
    EXPECT_NE(r.value(0, QStringLiteral("IDS")), r.value(1, QStringLiteral("IDS")));

    // A duplicate means the same code, patient and both dates. Each refusal below changes one of
    // these: first the end date, then the patient.
    EXPECT_TRUE(ServiceExists(db(), QStringLiteral("B01"), 1, QDate(2026, 3, 1), QDate(2026, 3, 2)));
    EXPECT_FALSE(ServiceExists(db(), QStringLiteral("B01"), 1, QDate(2026, 3, 1), QDate(2026, 3, 3)));
    EXPECT_FALSE(ServiceExists(db(), QStringLiteral("B01"), 2, QDate(2026, 3, 1), QDate(2026, 3, 2)));
}

TEST_F(ServiceSaveTest, ChangingKeepsEmptiedClinicsAndRefusesTextInNumbers)
{
    // The write changes the current row and is given no key, so the right row must be located
    // first.
    ASSERT_TRUE(services().Locate(QStringLiteral("IDS"), 4));
    ServicePanelValues v = panel();
    v.kod = QStringLiteral("B02");
    ASSERT_TRUE(WriteChangedService(services(), 1, v).written);
    auto r = main().query(QStringLiteral("select KOD, LPU, MO_PLAT, VPOLIS, SUMMA, DEPARTMENT from SERVICES where IDS = 4"));
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("B02"));
    // The panel brought no clinics and no policy, so the stored 15, 16 and policy text stay, while
    // the code, sum and department are replaced.
    EXPECT_EQ(r.value(0, QStringLiteral("LPU")).toInt(), 15);
    EXPECT_EQ(r.value(0, QStringLiteral("MO_PLAT")).toInt(), 16);
    EXPECT_EQ(r.value(0, QStringLiteral("VPOLIS")).toString().trimmed(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(r.value(0, QStringLiteral("SUMMA")).value<platform::db::Numeric>().toDouble(), 120.5);
    EXPECT_EQ(r.value(0, QStringLiteral("DEPARTMENT")).toInt(), 3);

    v.kod = QStringLiteral("B03");
    // The text starts with a digit, so a lenient conversion would store 3; the whole text has to
    // be a number.
    v.department = QStringLiteral("3а");
    EXPECT_EQ(ServiceNumberFault(v), QStringLiteral("\"3а\" не является целым числом"));
    EXPECT_FALSE(WriteChangedService(services(), 1, v).written);
    r = main().query(QStringLiteral("select KOD from SERVICES where IDS = 4"));
    // One bad number holds back the whole row: the new code B03 was valid, yet B02 is still
    // stored.
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("B02"));
}

TEST_F(ServiceSaveTest, ClosingWithARefusedChangeHandsBackItsError)
{
    // Having nothing to apply counts as success, so closing goes ahead.
    EXPECT_TRUE(ApplyServicesOnClose(services()).written);   // nothing pending
    ASSERT_TRUE(services().Locate(QStringLiteral("IDS"), 4));
    // The change is left unposted, as when the window is closed in the middle of an edit, so the
    // closing function has to pick it up itself.
    services().Edit();
    services().FieldByName(QStringLiteral("KOD")).SetAsString(QStringLiteral("B09"));
    // Another workstation removed the row meanwhile.
    platform::db::testing::byHand(main(), QStringLiteral("delete from SERVICES where IDS = 4"));
    const platform::db::ApplyResult closed = ApplyServicesOnClose(services());
    // The data set still holds the row, but the database has none to update, so the apply fails
    // and the result carries the reason instead of losing the change silently.
    EXPECT_FALSE(closed.written);
    EXPECT_TRUE(closed.error.startsWith(QStringLiteral("Услуга не сохранена.")));
}

} // namespace
