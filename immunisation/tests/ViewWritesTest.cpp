// Writes through the immunisation views as the windows make them: client
// datasets over a view, applied with no error limit, reach the base tables
// through the views' triggers; the triggers' refusals come back per row.
#include "ImunFixture.h"

#include "platform/db/dataset/ClientDataSet.h"

namespace {

using platform::db::ClientDataSet;
using platform::db::ReconcileAction;
using platform::db::ReconcileError;

class ViewWrites : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        if (HasFatalFailure())
            return;
        patient(1);
        kind(1, QStringLiteral("V1"));
        kind(2, QStringLiteral("V2"));
        complex(10, QStringLiteral("Корь"));
        step(101, 10, 1);
        step(102, 10, 2);
    }

    // A client dataset over `sql` that applies to `view`, keeping the
    // database's messages of refused rows.
    std::unique_ptr<ClientDataSet> over(const QString &view, const QString &sql)
    {
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetConnection(&db());
        ds->SetCommandText(sql);
        ds->UpdateTableName = view;
        ds->OnReconcileError = [this](ClientDataSet &, const ReconcileError &e, ReconcileAction &) {
            refusals << e.message;
        };
        ds->Open();
        return ds;
    }
    int planned(const QVariant &date = {})
    {
        return row(QStringLiteral("IMUN_TABL")).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", 1)
            .set("DATE_IMUN", date).insertReturning("IDIT").toInt();
    }

    QStringList refusals;
};

TEST_F(ViewWrites, PlanAndPatientEntriesAreDeletedAndDatedThroughTheirViews)
{
    row(QStringLiteral("IMUN_PLAN")).set("IDPL", 5).set("DT_START", QDate(2024, 1, 1)).set("DT_END", QDate(2024, 12, 31)).insert();
    row(QStringLiteral("IMUN_PLAN_PATIENT")).set("IDPL", 5).set("IDP", 1).set("IDSHEM", 101).insert();
    auto plan = over(QStringLiteral("IMUN_PLAN_TBL"), QStringLiteral("select * from IMUN_PLAN_TBL where IDPL = 5"));
    ASSERT_EQ(plan->RecordCount(), 1);
    plan->Delete();
    EXPECT_EQ(plan->ApplyUpdates(-1), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);

    const int toDate = planned();
    const int toDelete = planned();
    auto entries = over(QStringLiteral("IMUN_PATIENT_PLAN"),
                        QStringLiteral("select * from IMUN_PATIENT_PLAN where IDP = 1 order by IDIT"));
    ASSERT_EQ(entries->RecordCount(), 2);
    entries->Edit();
    entries->FieldByName(QStringLiteral("DATE_IMUN")).SetValue(QDate(2024, 5, 6));
    entries->Post();
    entries->Last();
    entries->Delete();
    EXPECT_EQ(entries->ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL WHERE IDIT = ?"), {toDelete}), 0);
    // Dated, the entry is a vaccination of the card.
    EXPECT_EQ(column(QStringLiteral("SELECT IDIT FROM IMUN_PATIENT_KART")), QStringList{QString::number(toDate)});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PATIENT_PLAN")), 0);
}

TEST_F(ViewWrites, RiskGroupCrossingsAreGuardedByTheView)
{
    row(QStringLiteral("GROUPS_RISK")).set("ID", 1).set("KOD", 7).set("NAME", "Недоношенные").insert();
    const QString sql = QStringLiteral("select * from IMUN_GROUP_CROSSING_VIEW order by ID_G_C");
    auto crossings = over(QStringLiteral("IMUN_GROUP_CROSSING_VIEW"), sql);
    for (int i = 0; i < 2; ++i) {
        crossings->Append();
        crossings->FieldByName(QStringLiteral("GROUP_RISK_KOD")).SetValue(7);
        crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM")).SetValue(101);
        crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM_CROSS")).SetValue(102);
        crossings->Post();
        EXPECT_EQ(crossings->ApplyUpdates(-1), i);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_GROUP_CROSSING")), 1);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("Переход по данной группе риска уже задан")));

    refusals.clear();
    crossings = over(QStringLiteral("IMUN_GROUP_CROSSING_VIEW"), sql);
    ASSERT_EQ(crossings->RecordCount(), 1);
    crossings->Edit();
    crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM_CROSS")).SetValue(101);
    crossings->Post();
    EXPECT_EQ(crossings->ApplyUpdates(-1), 1);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("Неверный переход по группе риска")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING")).toInt(), 102);
}

TEST_F(ViewWrites, ComplexLinksAreMadeMovedAndRemovedThroughTheView)
{
    infection(1, 1, QStringLiteral("Корь"));
    infection(2, 2, QStringLiteral("Краснуха"));
    const QString sql = QStringLiteral("select * from IMUN_COMPLEX_TO_INF where IDI = 10");
    const struct {
        int kod;
        const char *links;
    } steps[] = {{1, "1"}, {2, "2"}, {0, ""}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.kod);
        auto links = over(QStringLiteral("IMUN_COMPLEX_TO_INF"), sql);
        ASSERT_EQ(links->RecordCount(), 1);
        links->Edit();
        links->FieldByName(QStringLiteral("KOD")).SetValue(s.kod);
        links->Post();
        EXPECT_EQ(links->ApplyUpdates(-1), 0) << refusals.join('\n').toStdString();
        EXPECT_EQ(column(QStringLiteral("SELECT KOD_INF FROM IMUN_INF_IMN WHERE IDI = 10")).join(','),
                  QString::fromLatin1(s.links));
    }
}

} // namespace
