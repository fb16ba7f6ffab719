// The pattern-visit store filled from the visit editor's datasets.
#include "RoutinesFixture.h"

using platform::db::ClientDataSet;

namespace {

// Gives patient 1 two cases: visit 10 in case 1, visits 11 and 12 in case 2. copyPattern() then
// fills the store from the open datasets, and the tests read it back with column().
class PatternStoreTest : public RoutinesFixture
{
protected:
    // All rows are inserted before the datasets are opened, so that opening them loads the rows.
    void SetUp() override
    {
        RoutinesFixture::SetUp();
        addPatient(1, QStringLiteral("Петров"));
        addVisit(10, 1, 1, QDate(2024, 1, 1));  // another case, before the pattern
        addVisit(11, 1, 2, QDate(2024, 2, 1));
        addVisit(12, 1, 2, QDate(2024, 2, 2));  // the pattern visit
        addDisease(100, 10, 1, QStringLiteral("J06.9"));
        addDisease(101, 11, 1, QStringLiteral("Z00.0"));
        addDisease(102, 12, 1, QStringLiteral("I10"));
        addDisease(103, 12, 1, QStringLiteral("E11.9"));
        // Services 1, 2 and 3 go to visits 10, 11 and 12 in turn, which is where the IDS values
        // expected below come from.
        int ids = 1;
        for (int idv : {10, 11, 12})
            row("SERVICES").set(QStringLiteral("IDS"), ids++).set(QStringLiteral("IDV"), idv)
                .set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("KOD"), QStringLiteral("B01")).insert();
        row("PAT_KARTA_DD").set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("IDV"), 12)
            .set(QStringLiteral("DAT_B_DD"), QDate(2024, 2, 2)).insert();

        selectPatient(1);
        dm->ReopenVisits(1, QString());
        diseases = dm->cdsDiseases;
        // Closed first so that the reopening runs with the new patient parameter.
        diseases->Close();
        diseases->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        diseases->Open();
        // The visit leads the key so that a range on one value selects a visit's diagnoses; F_ID
        // then orders them, 102 (I10) before 103 (E11.9).
        diseases->AddIndex(QStringLiteral("BY_VISIT"), QStringLiteral("F_VISIT_ID;F_ID"));
        diseases->SetIndexName(QStringLiteral("BY_VISIT"));
        // The visit editor's narrowing of the diagnoses to the current visit.
        dm->cdsVisit->AfterScroll = [this](ClientDataSet &v) {
            const QVariant id = v.FieldValue(QStringLiteral("F_ID"));
            diseases->SetRange(QVariantList{id}, QVariantList{id});
        };
        services = dm->cdsServ;
        services->Close();
        services->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        services->Open();
    }
    void TearDown() override
    {
        // The handler captures the fixture, so it is removed before the base class tears down.
        dm->cdsVisit->AfterScroll = nullptr;
        RoutinesFixture::TearDown();
    }
    // Copies the case of the current visit as the visit editor does.
    void copyPattern(int patternVisit)
    {
        ClientDataSet &v = *dm->cdsVisit;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(v.Locate(QStringLiteral("F_ID"), patternVisit));
        dm->PatternPatientId = 1;
        dm->PatternVisitId = patternVisit;
        // Read after Locate, so it is the pattern visit's own case: 2 for visit 12, 1 for visit
        // 10.
        dm->PatternHandleId = v.FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        dm->InitPatternStore(v, *diseases, *services);
        dm->CopyToPatternStore(v, *diseases, *services);
    }
    static QStringList column(ClientDataSet &ds, const char *field)
    {
        // Leaves the dataset at its end. On the pattern visits that also moves the current visit,
        // so the tests call Locate before looking at its details.
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(QString::fromLatin1(field)).AsString();
        return values;
    }

    ClientDataSet *diseases = nullptr;
    ClientDataSet *services = nullptr;
};

TEST_F(PatternStoreTest, CopyTakesTheCaseBackwardsAndStopsAtAnotherCase)
{
    copyPattern(12);

    ClientDataSet &pv = *dm->PatternVisits;
    // Going back from visit 12, visit 11 is still case 2 and is taken, while visit 10 is case 1
    // and ends the copy.
    EXPECT_EQ(column(pv, "F_ID"), (QStringList{"11", "12"}));
    EXPECT_EQ(dm->PatternServices->FindField(QStringLiteral("NAMEU")), nullptr);
    // Each copied visit brings the pattern visit's card again.
    EXPECT_EQ(column(*dm->PatternDDCards, "IDV"), (QStringList{"12", "12"}));
    EXPECT_TRUE(dm->PatternExamCards->IsEmpty());
    // The source services must come out of the copy without a filter left on them.
    EXPECT_FALSE(services->Filtered());

    // Scrolling the pattern visits shows only that visit's diagnoses and services.
    ASSERT_TRUE(pv.Locate(QStringLiteral("F_ID"), 12));
    EXPECT_EQ(column(*dm->PatternDiseases, "F_MKB_KOD"), (QStringList{"I10", "E11.9"}));
    EXPECT_EQ(column(*dm->PatternServices, "IDS"), (QStringList{"3"}));
    ASSERT_TRUE(pv.Locate(QStringLiteral("F_ID"), 11));
    EXPECT_EQ(column(*dm->PatternDiseases, "F_MKB_KOD"), (QStringList{"Z00.0"}));
    EXPECT_EQ(column(*dm->PatternServices, "IDS"), (QStringList{"2"}));
}

TEST_F(PatternStoreTest, ASecondCopyEmptiesTheStoreFirst)
{
    copyPattern(12);
    copyPattern(10);
    // Visit 10 is alone in case 1 and has no card, so anything more found here, such as the two
    // cards of the first copy, would be left over.
    EXPECT_EQ(column(*dm->PatternVisits, "F_ID"), (QStringList{"10"}));
    EXPECT_TRUE(dm->PatternDDCards->IsEmpty());
    EXPECT_EQ(column(*dm->PatternDiseases, "F_MKB_KOD"), (QStringList{"J06.9"}));
}

} // namespace
