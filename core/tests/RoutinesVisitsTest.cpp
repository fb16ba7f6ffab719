// The visit, diagnosis and dispensary routines against the reference database.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "core/RightBoxes.h"
#include "core/testing/OtherDesk.h"

using platform::db::ClientDataSet;

namespace {

// These tests store rows through the fixture, open the data module's datasets on them, call a
// visit routine and read the tables back. A routine may take its input from its arguments, from
// the current dataset row and from globals such as SharedAmount, VisitCostPreset and CurrentUser,
// so datasets must be loaded and placed, and globals set, before the call. Saves and deletes
// compare the stored row with the one this desk read. Tests of that read first, then change the
// row, often over a second connection that plays another desk, and then write.
class RoutinesVisitsTest : public RoutinesFixture
{
protected:
    // OTD and WID are the same in each tariff, so the tariffs of a test differ only by speciality,
    // start date and amount.
    void addTariff(int id, int spec, const QDate &from, int mtr)
    {
        row("TARIF").set(QStringLiteral("ID"), id).set(QStringLiteral("OTD"), 99).set(QStringLiteral("WID"), 4)
            .set(QStringLiteral("SPEC"), spec).set(QStringLiteral("DATEP"), from)
            .set(QStringLiteral("MTR"), mtr).insert();
    }
    // The patient parameter takes effect when the dataset is opened, so it is closed first and the
    // rows are read afresh. The result is the shared dataset: a later call for another patient
    // changes what an earlier reference shows.
    ClientDataSet &dispensaryOf(int idp)
    {
        ClientDataSet &d = *dm->dataSet(QStringLiteral("cdsDispensary"));
        d.Close();
        d.Params().ParamByName(QStringLiteral("PATIENT_ID")).SetAsInteger(idp);
        d.Open();
        return d;
    }
    // Without a valid end date the row is left open and the reason is ignored. The begin date is
    // fixed at 2023-01-01, and the test of the hypertension card expects that date.
    void addDispensary(int id, int idp, const QString &code, const QDate &end = {}, int reason = 0)
    {
        auto r = row("DISPENSARY");
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp).set(QStringLiteral("MKB"), code)
            .set(QStringLiteral("DATE_BEGIN"), QDate(2023, 1, 1));
        if (end.isValid())
            r.set(QStringLiteral("DATE_END"), end).set(QStringLiteral("REASON_END"), reason);
        r.insert();
    }
};

// The routine leaves its price in SharedAmount, and the doctor and the visit row it goes by are
// the current ones of their datasets, so both are set before each call.
TEST_F(RoutinesVisitsTest, PricingTakesTheNewestTariffStartedByTheVisitDate)
{
    addPatient(1, QStringLiteral("Петров"));
    addDoctor(1, 5);
    addDoctor(2, 6);
    addDoctor(3, 7);
    addTariff(1, 5, QDate(2024, 1, 1), 300);
    // Newer than tariff 1 but not yet in force on 2024-03-01, so doctor 1 must get 300 and not
    // 900.
    addTariff(2, 5, QDate(2024, 3, 2), 900);
    addTariff(3, 6, QDate(2024, 3, 2), 700); // starts the day after the visit
    addTariff(4, 0, QDate(2024, 1, 1), 100);
    ClientDataSet &v = visitRow(1, 0);

    // Payment 1 takes the tariff, payment 2 the price typed into the row, and payment 3 no tariff
    // at all: it gives 0 although doctor 1 has one.
    struct Case { int doctor; int payment; double cost; bool preset; double expected; };
    const Case cases[] = {
        {1, 1, 0, false, 300},   // the speciality's tariff of the day
        {2, 1, 0, false, 100},   // none yet for the speciality: speciality 0
        {1, 2, 55.5, false, 55.5},
        {1, 3, 0, false, 0},
        {1, 1, 0, true, -1},     // preset by the caller: left alone on insert
    };
    for (const Case &c : cases) {
        selectDoctor(c.doctor);
        v.FieldByName(QStringLiteral("F_PAYMENT")).SetAsInteger(c.payment);
        v.FieldByName(QStringLiteral("COST")).SetAsFloat(c.cost);
        // No case prices a visit at -1, so finding it afterwards means the routine left the amount
        // alone.
        SharedAmount = -1;
        // A global that outlives a call, hence set anew for each case.
        VisitCostPreset = c.preset;
        VisitRoutines(*dm).PriceVisitByTariff(true, QDate(2024, 3, 1));
        EXPECT_DOUBLE_EQ(SharedAmount, c.expected) << c.doctor << " " << c.payment;
    }

    // Doctor 3 has speciality 7, which has no tariff, and now the fallback of speciality 0 is gone
    // too. The price must then be 0 and not an error.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM TARIF WHERE SPEC = 0"));
    selectDoctor(3);
    v.FieldByName(QStringLiteral("F_PAYMENT")).SetAsInteger(1);
    // The last case of the table set this to true, which would keep the routine from pricing.
    VisitCostPreset = false;
    VisitRoutines(*dm).PriceVisitByTariff(true, QDate(2024, 3, 1));
    EXPECT_DOUBLE_EQ(SharedAmount, 0);
}

TEST_F(RoutinesVisitsTest, InsertVisitStoresTheColumnRulesAndReplacesTheOrdinaryVisit)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addDoctor(2, 5, QStringLiteral("Сидоров"));
    addTariff(1, 5, QDate(2024, 1, 1), 250);
    // Visits 10 and 11 share the patient, the case and the day and differ by doctor: 10 is with
    // doctor 1, 11 with doctor 2. The insert below is for doctor 1.
    addVisit(10, 1, 1, QDate(2024, 3, 1), 1);
    addVisit(11, 1, 1, QDate(2024, 3, 1), 2);
    selectDoctor(1);
    ClientDataSet &v = visitRow(1, 0);
    v.FieldByName(QStringLiteral("F_PAYMENT")).SetAsInteger(1);
    // The pregnancy mark is set in the dataset row, not in the arguments filled below; it makes
    // the insert replace the ordinary visit.
    v.FieldByName(QStringLiteral("VISIT_IS_PREG")).SetAsInteger(1);
    VisitCostPreset = true; // the tariff is used only when no price was preset
    // Differs from the tariff's 250, so the stored cost tells which of the two was used.
    SharedAmount = 42;

    VisitRoutines::VisitArgs a;
    a.visitId = 20;
    a.patientId = 1;
    a.dateVisit = QDate(2024, 3, 1);
    a.payment = 1;
    a.doctor = 1;
    a.handle = 2;
    // Both dates on one day give a DAYSVN of 1, as the first and the last day both count.
    a.dateOp = a.dateVn = QDate(2024, 3, 1);
    // A series of nothing but blanks is stored as NULL, which the text below shows as null.
    a.polSeria = QStringLiteral("  ");
    a.polNum = QStringLiteral("123");
    a.dateInput = QDate(2024, 3, 1);
    ASSERT_TRUE(VisitRoutines(*dm).InsertVisit(a));
    // The insert uses the mark up, so the next visit is priced from the tariff unless a price is
    // preset again.
    EXPECT_FALSE(VisitCostPreset);

    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT COST || '|' || DAYSVN || '|' || COALESCE(RESULT, -1) || '|' || COALESCE(COMP, -1) || '|' "
                  "|| COALESCE(POLSERIA, 'null') || '|' || B_SER || B_NUM || '|' || NAPRDIR || '|' || MEDSEST "
                  "FROM VISITS WHERE IDV = 20"))
                  .toString(),
              QStringLiteral("42.00|1|-1|-1|null|0|1|0"));
    // The pregnancy visit replaced the same doctor's ordinary visit of the day.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE IDV = 10")), 0);
    // Same day as the new visit but another doctor, so it is not replaced.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE IDV = 11")), 1);

    // Update prices from the tariff again and keeps the row's key columns.
    visitRow(1, 20);
    a.medsest = 4;
    a.result = 2;
    // The preset mark is down by now and payment is still 1, so the cost goes from 42 to the
    // tariff's 250.
    ASSERT_TRUE(VisitRoutines(*dm).UpdateVisit(a));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COST || '|' || MEDSEST || '|' || RESULT || '|' || PATIENT_ID "
                                    "FROM VISITS WHERE IDV = 20"))
                  .toString(),
              QStringLiteral("250.00|4|2|1"));
}

// The update compares with the row as read or as it last wrote it (empty
// columns stored as NULL, 0 or '' alike), so saving again goes in; another
// workstation's change or delete since is refused and said.
TEST_F(RoutinesVisitsTest, UpdateVisitComparesWithTheRowAsReadOrLastWritten)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addVisit(10, 1, 1, QDate(2024, 3, 1), 1);
    // This reading is the base the later saves are compared with; the row is not loaded from the
    // table again in this test.
    ClientDataSet &v = visitRow(1, 10);
    // The editor's values, read from the row as its save reads them.
    const auto args = [&v] {
        const auto i = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsInteger(); };
        const auto t = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsString(); };
        VisitRoutines::VisitArgs a;
        a.visitId = 10;
        a.dateVisit = v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
        a.purpose = i("F_PURPOSE");
        a.whereServ = i("F_WHERE_SERV_KOD");
        a.payment = i("F_PAYMENT");
        a.doctor = i("F_DOCTOR_ID");
        a.result = i("F_RESULT_KOD");
        a.another = i("F_ANOTHER_HOSP_KOD");
        a.otdel = i("OTDEL");
        a.trauma = i("F_TRAUMA_ID");
        a.listvn = i("F_LIST_VN_ID");
        const QVariant company = v.FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).Value();
        // A null insurer is passed as -1, since reading it as a number would give 0 and lose the
        // difference.
        a.company = company.isNull() ? -1 : company.toInt();
        a.handle = i("F_HANDLE_ID");
        a.careGender = t("F_CARE_GENDER");
        a.polSeria = t("F_POLUS_SERIA");
        a.polNum = t("F_POLUS_NUMBER");
        a.mkbTr = t("MKB_TR");
        return a;
    };
    // The arguments are built after the field is set, so they carry the new value. After a refused
    // save the row stays in edit, and the caller has to cancel it.
    const auto save = [&](const char *field, const QVariant &value, bool *refused = nullptr) {
        v.Edit();
        v.FieldByName(QString::fromLatin1(field)).SetValue(value);
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateVisit(args(), refused);
        if (ok) {
            v.Post();
            // Merging makes the saved values the row's new original ones. Without it the next save
            // would be compared with values older than this desk's own write.
            v.MergeChangeLog();
        }
        return ok;
    };
    // This save and the next store an empty result and a blank series. The third succeeds only if
    // such empties, in whatever form they were stored, do not count as a change by another desk.
    ASSERT_TRUE(save("F_RESULT_KOD", 0));
    ASSERT_TRUE(save("F_POLUS_SERIA", QStringLiteral(" ")));
    // The save after the stream operator runs only when the assertion has failed: it repeats the
    // save to get at the error text.
    ASSERT_TRUE(save("F_PURPOSE", 3)) << save("F_PURPOSE", 3).error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PURPOSE FROM VISITS WHERE IDV = 10")).toInt(), 3);

    // The order matters: the second case deletes the row, so nothing could follow it.
    const struct
    {
        const char *otherDesk;
        QString message;
    } cases[] = {
        {"UPDATE VISITS SET PAYMENT = 2 WHERE IDV = 10", QString::fromUtf8(platform::db::kUpdateConflictText)},
        {"DELETE FROM VISITS WHERE IDV = 10", VisitRoutines::VisitGoneText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        {
            // The inner block ends this connection's life before this desk saves.
            platform::db::Connection other(QStringLiteral("OTHER"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromLatin1(c.otherDesk));
        }
        bool refused = false;
        // No other step stores purpose 4, so the count further down shows whether this save
        // reached the table.
        const platform::db::ApplyResult saved = save("F_PURPOSE", 4, &refused);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(refused);
        // The text is the window's to show.
        EXPECT_EQ(saved.error, QStringLiteral("Ошибка при изменении посещения в БД\n") + c.message);
        EXPECT_TRUE(messages.records().empty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PURPOSE = 4")), 0);
        // A refusal must also end the transaction it was found in, or the next write would start
        // inside it.
        EXPECT_FALSE(db().inTransaction());
        // Drops the unsaved 4 and leaves edit. The row keeps its old payment for the next case,
        // where the expected text is still that of a deleted visit and not that of a conflict.
        v.Cancel();
    }
}

// The editor's values of the current cdsVisit row, as its save reads them.
VisitRoutines::VisitArgs editorArgs(const ClientDataSet &v)
{
    const auto i = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsInteger(); };
    const auto t = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsString(); };
    const auto d = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsDate(); };
    VisitRoutines::VisitArgs a;
    // The id is read from the row, so this serves whichever visit is current.
    a.visitId = i("F_ID");
    a.dateVisit = d("F_DATE_VISIT");
    a.dateInput = d("F_DATE_INPUT");
    a.purpose = i("F_PURPOSE");
    a.whereServ = i("F_WHERE_SERV_KOD");
    a.payment = i("F_PAYMENT");
    a.doctor = i("F_DOCTOR_ID");
    a.result = i("F_RESULT_KOD");
    a.another = i("F_ANOTHER_HOSP_KOD");
    a.otdel = i("OTDEL");
    a.naprNum = t("NAPR_NUM");
    a.trauma = i("F_TRAUMA_ID");
    a.listvn = i("F_LIST_VN_ID");
    const QVariant company = v.FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).Value();
    a.company = company.isNull() ? -1 : company.toInt();
    a.handle = i("F_HANDLE_ID");
    a.careGender = t("F_CARE_GENDER");
    a.polSeria = t("F_POLUS_SERIA");
    a.polNum = t("F_POLUS_NUMBER");
    a.mkbTr = t("MKB_TR");
    a.datePlan = d("DATE_PLAN");
    a.datePol = d("DATE_POL");
    // The fields not set here, among them medsest, dateOp and dateVn, keep their defaults, and the
    // update then leaves MEDSEST, DATEOP and DATEVN as stored. A medsest that is set does get
    // written, as the 4 in the insert test shows.
    return a;
}

// Every column the update writes is compared with the row as read: another
// desk's change of any of them refuses the save and stays. The columns the
// editor does not edit are not written: another desk's change of them
// stays under a save that goes in. Each column of VISITS is one or the
// other, or named as the save's own.
TEST_F(RoutinesVisitsTest, UpdateVisitComparesEveryColumnItWritesAndLeavesTheOthers)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    // Each round deletes the visits and builds visit 10 anew, so a change left by one column
    // cannot affect the next.
    const auto base = [this] {
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM VISITS"));
        // The other desk's values listed further down differ from these, since writing an equal
        // value would be no change to refuse. Payment 2 goes by the row's own price, so the stored
        // 100 needs no tariff.
        core::testing::VisitRow(db(), 10, 1)
            .handle(1).date(QDate(2024, 3, 1)).doctor(1)
            .set(QStringLiteral("PURPOSE"), 1).set(QStringLiteral("WHERE_SERV_KOD"), 1)
            .set(QStringLiteral("PAYMENT"), 2).set(QStringLiteral("COST"), 100)
            .set(QStringLiteral("RESULT"), 1).set(QStringLiteral("B_SER"), QStringLiteral("AB"))
            .set(QStringLiteral("B_NUM"), 5).set(QStringLiteral("ANOTHER"), 4)
            .set(QStringLiteral("NAPR_NUM"), QStringLiteral("A-12")).set(QStringLiteral("TRAUMA"), 2)
            .set(QStringLiteral("LISTVN"), 1).set(QStringLiteral("CARE_GENDER"), QStringLiteral("Новый ОМС"))
            .set(QStringLiteral("LPUFED"), QStringLiteral("700061"))
            .set(QStringLiteral("POLSERIA"), QStringLiteral("12")).set(QStringLiteral("POLNUM"), QStringLiteral("345"))
            .set(QStringLiteral("COMP"), 2).set(QStringLiteral("HOSPITAL_KOD"), 5)
            .set(QStringLiteral("DATE_INPUT"), QDate(2024, 3, 1))
            .set(QStringLiteral("VISIT_IS_AG"), 0).set(QStringLiteral("VISIT_IS_PREG"), 0)
            .set(QStringLiteral("VISIT_IS_MI"), 0)
            .set(QStringLiteral("HIGH_BLOOD_PRESSURE"), 120).set(QStringLiteral("LOW_BLOOD_PRESSURE"), 80)
            .set(QStringLiteral("UKL"), -1).set(QStringLiteral("EXTR_HELP"), 0).set(QStringLiteral("NAPRDIR"), 1)
            .set(QStringLiteral("DOCTOR_INFO"), QStringLiteral("Иванов"))
            .set(QStringLiteral("DATE_PLAN"), QDate(2024, 3, 5)).set(QStringLiteral("DATE_POL"), QDate(2020, 1, 1))
            .set(QStringLiteral("MKB_TR"), QStringLiteral("W01")).set(QStringLiteral("ZNONAPR"), 1)
            .set(QStringLiteral("ZNOMETOD"), 2).set(QStringLiteral("ZNOUSL"), QStringLiteral("A01"))
            .set(QStringLiteral("MEDSEST"), 7).set(QStringLiteral("CAUSE"), 1).set(QStringLiteral("CAREAGE"), 9)
            .set(QStringLiteral("DATEOP"), QDate(2024, 2, 1)).set(QStringLiteral("DATEVN"), QDate(2024, 2, 3))
            .set(QStringLiteral("DAYSVN"), 3)
            .insert();
    };
    // Saved as read, with no change of its own but the purpose.
    const auto save = [this](ClientDataSet &v, bool *refused) {
        v.Edit();
        // Purpose 3 is neither the row's 1 nor the other desk's 2, so the stored number tells
        // whose value is in the table.
        v.FieldByName(QStringLiteral("F_PURPOSE")).SetAsInteger(3);
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateVisit(editorArgs(v), refused);
        if (ok) {
            v.Post();
            v.MergeChangeLog();
        } else {
            // A refused row must leave edit before the dataset is loaded for the next column.
            v.Cancel();
        }
        return ok;
    };
    const auto otherDesk = [this](const QString &column, const QVariant &value) {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        // The column name goes into the text, the value is bound. An empty QVariant stores NULL,
        // which is how a value cleared on the other desk is played.
        platform::db::testing::byHand(other, QStringLiteral("UPDATE VISITS SET %1 = ? WHERE IDV = 10").arg(column), {value});
    };
    const auto storedText = [this](const QString &column) {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM VISITS WHERE IDV = 10").arg(column));
        // Gives NULL a text of its own, so that it cannot be taken for an empty string.
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    };

    // Written, so compared.
    const std::pair<const char *, QVariant> written[] = {
        {"DATE_VISIT", QDate(2024, 3, 2)}, {"PURPOSE", 2}, {"WHERE_SERV_KOD", 2}, {"PAYMENT", 3},
        {"DOCTOR", QVariant()}, {"RESULT", 2}, {"B_SER", QStringLiteral("CD")}, {"B_NUM", 6},
        {"ANOTHER", 5}, {"OTDEL", 7}, {"NAPR_NUM", QStringLiteral("A-13")}, {"TRAUMA", 3}, {"LISTVN", 2},
        {"CARE_GENDER", QStringLiteral("Старый")}, {"LPUFED", QStringLiteral("700062")},
        {"POLSERIA", QStringLiteral("13")}, {"POLNUM", QStringLiteral("346")}, {"COMP", QVariant()},
        {"HANDLE_ID", 2}, {"HOSPITAL_KOD", 6}, {"DATE_INPUT", QDate(2024, 3, 4)}, {"VISIT_IS_AG", 1},
        {"VISIT_IS_PREG", 1}, {"VISIT_IS_MI", 1}, {"HIGH_BLOOD_PRESSURE", 130}, {"LOW_BLOOD_PRESSURE", 90},
        {"UKL", 3}, {"EXTR_HELP", 1}, {"NAPRDIR", 2}, {"DOCTOR_INFO", QStringLiteral("Петров")},
        {"DATE_PLAN", QVariant()}, {"DATE_POL", QDate(2021, 1, 1)}, {"MKB_TR", QStringLiteral("W02")},
        {"ZNONAPR", 2}, {"ZNOMETOD", 3}, {"ZNOUSL", QStringLiteral("A02")}, {"COST", 150},
    };
    // The order within a round is the point: build the row, read it on this desk, change one
    // column on the other, save here. Reading after the change would leave nothing to refuse.
    for (const auto &[column, value] : written) {
        SCOPED_TRACE(column);
        base();
        ClientDataSet &v = visitRow(1, 10);
        otherDesk(QString::fromLatin1(column), value);
        // Read back from the table and not taken from the list, because a column may give its
        // value in another form, such as 150.00 for 150.
        const QString theirs = storedText(QString::fromLatin1(column));
        bool refused = false;
        const platform::db::ApplyResult saved = save(v, &refused);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(refused);
        EXPECT_EQ(saved.error, QStringLiteral("Ошибка при изменении посещения в БД\n")
                                   + QString::fromUtf8(platform::db::kUpdateConflictText));
        EXPECT_EQ(storedText(QString::fromLatin1(column)), theirs);
        // The refused 3 must not be stored. The row keeps its own 1, except where PURPOSE is the
        // column the other desk changed, and there its 2 stays.
        EXPECT_EQ(scalar(QStringLiteral("SELECT PURPOSE FROM VISITS WHERE IDV = 10")).toInt(),
                  qstrcmp(column, "PURPOSE") == 0 ? 2 : 1);
    }

    // Not edited by the window, so not written: another desk's value stays.
    const std::pair<const char *, QVariant> leftAlone[] = {
        {"MEDSEST", 8}, {"CAUSE", 2}, {"CAREAGE", 10}, {"DATEOP", QDate(2024, 2, 2)},
        {"DATEVN", QDate(2024, 2, 9)}, {"DAYSVN", 8}, {"DOCTOR_PROF", 4}, {"INVALID_DATE_SET", QDate(2024, 1, 1)},
        {"VISIT_IS_RKV", 1}, {"USER_MD", QStringLiteral("other")}, {"DATE_MD", QDate(2024, 1, 2)},
    };
    for (const auto &[column, value] : leftAlone) {
        SCOPED_TRACE(column);
        base();
        ClientDataSet &v = visitRow(1, 10);
        otherDesk(QString::fromLatin1(column), value);
        const QString theirs = storedText(QString::fromLatin1(column));
        // The reading is just as old as in the first loop, but the changed column is not among
        // those compared, so the save must go in.
        const platform::db::ApplyResult saved = save(v, nullptr);
        ASSERT_TRUE(saved) << saved.error.toStdString();
        EXPECT_EQ(storedText(QString::fromLatin1(column)), theirs);
        // The 3 proves that the save really wrote, so the other desk's value stayed under a write
        // and not for lack of one.
        EXPECT_EQ(scalar(QStringLiteral("SELECT PURPOSE FROM VISITS WHERE IDV = 10")).toInt(), 3);
    }

    // What the table covers is every column of VISITS but the keys, the
    // entry's own and the change date every save stamps.
    QStringList covered{QStringLiteral("IDV"), QStringLiteral("PATIENT_ID"), QStringLiteral("USER_ID"),
                        QStringLiteral("DATE_CHANGE")};
    for (const auto &c : written)
        covered << QString::fromLatin1(c.first);
    for (const auto &c : leftAlone)
        covered << QString::fromLatin1(c.first);
    // Firebird's own catalogue lists the table's columns. The names come padded with blanks, hence
    // the TRIM.
    const auto columns = db().query(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                   "WHERE RDB$RELATION_NAME = 'VISITS'"));
    // A column added to VISITS fails here until it is put into one of the two lists, which makes
    // its author decide whether the save writes it.
    for (const auto &r : columns.rows)
        EXPECT_TRUE(covered.contains(r.value(0).toString())) << r.value(0).toString().toStdString();
}

// The desk's own saves of a row whose stored values the write reshapes (a
// UKL of 0 or less stored as NULL, an insurer below 0, a clinic code left
// empty, a register mark of 2, a leave number without series) go in, one
// after the other; the referral number is kept as typed.
TEST_F(RoutinesVisitsTest, OwnSavesOfAReshapedRowGoInAgainAndKeepTheReferralText)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    // Values the save will not store back as they are: UKL and COMP of -1 become NULL, the mark 2
    // becomes 1, and number 5 without a series becomes 0.
    core::testing::VisitRow(db(), 10, 1)
        .handle(1).date(QDate(2024, 3, 1)).doctor(1)
        .set(QStringLiteral("UKL"), -1).set(QStringLiteral("COMP"), -1).set(QStringLiteral("VISIT_IS_AG"), 2)
        .set(QStringLiteral("B_SER"), QString()).set(QStringLiteral("B_NUM"), 5)
        .set(QStringLiteral("NAPR_NUM"), QStringLiteral("12/A"))
        .insert();
    ClientDataSet &v = visitRow(1, 10);
    // The first save meets the row as inserted, the later ones the row as this desk reshaped it.
    // Compared with the -1 first read, the NULL now stored would look like another desk's change
    // and the save of purpose 3 would be refused.
    for (const int purpose : {2, 3, 4}) {
        SCOPED_TRACE(purpose);
        v.Edit();
        v.FieldByName(QStringLiteral("F_PURPOSE")).SetAsInteger(purpose);
        ASSERT_TRUE(VisitRoutines(*dm).UpdateVisit(editorArgs(v))) << messages.texts().join(QLatin1Char('\n')).toStdString();
        v.Post();
        v.MergeChangeLog();
    }
    // NULL is shown as -9 and not as -1, so a -1 left in UKL or COMP would be seen. The referral
    // number stays 12/A and is not cut down to its digits.
    EXPECT_EQ(scalar(QStringLiteral("SELECT PURPOSE || '|' || COALESCE(UKL, -9) || '|' || COALESCE(COMP, -9) || '|' "
                                    "|| VISIT_IS_AG || '|' || B_NUM || '|' || NAPR_NUM FROM VISITS WHERE IDV = 10"))
                  .toString(),
              QStringLiteral("4|-9|-9|1|0|12/A"));
}

// Deleting visits and their diagnoses is a writing command: without a
// visit right it is refused and said, and nothing is deleted.
TEST_F(RoutinesVisitsTest, DeletingAVisitOrADiagnosisNeedsAVisitRight)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 3, 1));
    addVisit(11, 1, 2, QDate(2024, 3, 2));
    selectPatient(1);
    CurrentUser.VISITS_EDIT = false;
    addDisease(100, 10, 1, QStringLiteral("J45"));
    // Read before the calls, so that the rows are current and the missing right is the one reason
    // left to refuse.
    const platform::db::EditedRow first = shownVisit(1, 10), second = shownVisit(1, 11);
    diseasesOf(1);
    // The diagnosis has to be the current row of the loaded list before DeleteDisease is called.
    ASSERT_TRUE(dm->cdsDiseases->Locate(QStringLiteral("F_ID"), 100));
    // The braces run all three calls before the loop body starts, so the counts below cover a
    // visit, a case and a diagnosis.
    for (const platform::db::ApplyResult &refused :
         {VisitRoutines(*dm).DeleteVisit(first), VisitRoutines(*dm).DeleteCase(2, {second}),
          VisitRoutines(*dm).DeleteDisease(100)}) {
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.error, routines::NoRightText());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 1);
    // The window shows the right's box, as the right check does.
    EXPECT_FALSE(routines::ShowWriteError(VisitRoutines(*dm).DeleteVisit(first)));
    // Exactly one box: the three refusals above showed nothing by themselves, and only
    // ShowWriteError did. The lines below read the first record, hence the ASSERT.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, routines::NoRightText());
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::None);
    messages.clear();
    // Any visit editor's right will do: the hypertension and pregnancy
    // editors delete their visits here as well.
    CurrentUser.VISITS_PREG_EDIT = true;
    // VISITS_EDIT is still off, so the pregnancy right alone allows this. The reading taken at the
    // start still fits, because the refused calls changed nothing.
    EXPECT_TRUE(VisitRoutines(*dm).DeleteVisit(first));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 1);
}

// Two desks that proposed one referral number store two: the number is
// drawn again at the write, under the referral numbers' lock, and this
// desk's draw waits for the other desk's save and reads what it stored.
TEST_F(RoutinesVisitsTest, TwoDesksProposedOneReferralNumberAndStoreTwo)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    // This desk's visit is to another doctor: one visit a day to each.
    addDoctor(2, 5);
    // Numbers are counted within a year. Taking the date once keeps the stored visits and the
    // drawn number in the same year.
    const QDate today = QDate::currentDate();
    // The highest number that counts this year is 4, so the next one drawn is 5.
    core::testing::VisitRow(db(), 10, 1).handle(1).date(today).doctor(1)
        .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("4")).insert();
    // Typed by hand, and last year's: neither counts.
    core::testing::VisitRow(db(), 11, 1).handle(2).date(today).doctor(1)
        .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("A-90")).insert();
    // If last year's visits counted, this 70 would make the next number 71.
    core::testing::VisitRow(db(), 12, 1).handle(3).date(QDate(today.year() - 1, 6, 1)).doctor(1)
        .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("70")).insert();

    core::testing::OtherDesk other(mainDb->params());
    // The other desk draws 5 and stores it in visit 30 inside a save that is still open. This
    // desk's own draw has to wait for that save to end.
    other.midSave([&](platform::db::Connection &c) {
        const qint64 number = VisitRoutines::DrawReferralNumber(c, today.year());
        EXPECT_EQ(number, 5);
        core::testing::VisitRow(c, 30, 1).handle(4).date(today).doctor(1)
            .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QString::number(number)).insert();
    });
    // Arranged before the insert below, which waits for the other desk: asked for afterwards, the
    // commit would come too late to release it.
    other.commitSoon();

    ClientDataSet &v = visitRow(1, 0);
    v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(20);
    v.FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(1);
    // The row and the arguments both carry the proposed 5, which the other desk has taken in the
    // meantime.
    v.FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(QStringLiteral("5"));
    VisitRoutines::VisitArgs a;
    a.visitId = 20;
    a.patientId = 1;
    a.dateVisit = today;
    a.doctor = 2;
    a.handle = 5;
    a.naprNum = QStringLiteral("5"); // proposed when this desk's referral began
    // Asks the insert to draw the number anew at the write. By then 5 is stored, so the visit gets
    // 6.
    a.drawReferralNumber = true;
    ASSERT_TRUE(VisitRoutines(*dm).InsertVisit(a)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The other desk's work is brought to its end before the tables are read.
    other.finish();
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAPR_NUM FROM VISITS WHERE IDV = 20")).toString(), QStringLiteral("6"));
    // The drawn number is put into the dataset row too, so the window shows what was stored and
    // not the proposal.
    EXPECT_EQ(v.FieldByName(QStringLiteral("NAPR_NUM")).AsString(), QStringLiteral("6"));
    // The one visit with 5 is the other desk's.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE NAPR_NUM = '5'")), 1);
}

// New ids are taken first, while cases 1 and 2 are stored; then one case is deleted whole and the
// remaining visit by itself.
TEST_F(RoutinesVisitsTest, NewVisitIdsAndDeletion)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 3, 1));
    addVisit(11, 1, 2, QDate(2024, 3, 2));
    addVisit(12, 1, 2, QDate(2024, 3, 3));
    selectPatient(1);
    // The handle starts at a value no case has, so that an untouched one can be recognised.
    int id = 0, handle = -5;
    // With false only a visit id is given out and the handle stays at -5.
    ASSERT_TRUE(VisitRoutines(*dm).GetNewVisitIds(false, id, handle));
    EXPECT_GT(id, 0);
    EXPECT_EQ(handle, -5);
    int next = 0;
    ASSERT_TRUE(VisitRoutines(*dm).GetNewVisitIds(true, next, handle));
    EXPECT_GT(next, id);
    // Cases 1 and 2 are stored for the patient, so the new case gets 3.
    EXPECT_EQ(handle, 3);

    CurrentUser.VISITS_EDIT = true;
    // Taken before the case is deleted and used after it: the reading holds its own values and
    // does not follow the dataset.
    const platform::db::EditedRow first = shownVisit(1, 10);
    ASSERT_TRUE(VisitRoutines(*dm).DeleteCase(2, {shownVisit(1, 11), shownVisit(1, 12)})); // the whole case
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 1);
    ASSERT_TRUE(VisitRoutines(*dm).DeleteVisit(first));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
}

// A visit, a case or a diagnosis deleted on this desk after another desk
// changed it, or added a visit to the case, since this desk read it: the
// rows stay as the other desk left them and the refusal is said. A visit
// the other desk deleted is what this delete wanted.
TEST_F(RoutinesVisitsTest, ADeleteKeepsWhatAnotherDeskChangedOrAddedSinceItWasRead)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 3, 1));
    addVisit(11, 1, 2, QDate(2024, 3, 2));
    addVisit(12, 1, 2, QDate(2024, 3, 3));
    addDisease(100, 10, 1, QStringLiteral("J45"));
    CurrentUser.VISITS_EDIT = true;
    // Connects, changes and disconnects at each call, so the change is complete before this desk's
    // next step.
    const auto otherDesk = [this](const QString &sql) {
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
        other.disconnect();
    };
    const auto visits = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM VISITS")); };

    // The reading comes first and the other desk's change second; turned round, there would be
    // nothing to refuse.
    const platform::db::EditedRow visit = shownVisit(1, 10);
    otherDesk(QStringLiteral("UPDATE VISITS SET PURPOSE = 7 WHERE IDV = 10"));
    platform::db::ApplyResult refused = VisitRoutines(*dm).DeleteVisit(visit);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("удаление отменено"))) << refused.error.toStdString();
    EXPECT_EQ(visits(), 3);

    // Neither of these two visits changes afterwards. What refuses the delete is visit 13, added
    // to case 2 once both were read.
    const platform::db::EditedRow caseFirst = shownVisit(1, 11), caseSecond = shownVisit(1, 12);
    core::testing::VisitRow(db(), 13, 1).handle(2).date(QDate(2024, 3, 4)).doctor(2).insert();
    refused = VisitRoutines(*dm).DeleteCase(2, {caseFirst, caseSecond});
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(VisitRoutines::CaseChangedText())) << refused.error.toStdString();
    // Four are the three visits of the start and visit 13. The two visits with a good reading stay
    // as well.
    EXPECT_EQ(visits(), 4) << "nothing of the case is deleted";

    // Loaded before the other desk changes the code, so the list goes on showing J45.
    diseasesOf(1);
    ASSERT_TRUE(dm->cdsDiseases->Locate(QStringLiteral("F_ID"), 100));
    otherDesk(QStringLiteral("UPDATE DISEASES SET MKB_KOD = 'J44' WHERE IDD = 100"));
    refused = VisitRoutines(*dm).DeleteDisease(100);
    EXPECT_FALSE(refused);
    // Trimmed, so that blanks padding the code do not matter.
    EXPECT_EQ(scalar(QStringLiteral("SELECT MKB_KOD FROM DISEASES WHERE IDD = 100")).toString().trimmed(),
              QStringLiteral("J44"));

    // Read afresh, each goes; a visit already gone is no error.
    diseasesOf(1);
    ASSERT_TRUE(dm->cdsDiseases->Locate(QStringLiteral("F_ID"), 100));
    EXPECT_TRUE(VisitRoutines(*dm).DeleteDisease(100));
    // This time the other desk deletes the visit after the reading. The wish is already fulfilled,
    // so the answer is success.
    const platform::db::EditedRow again = shownVisit(1, 10);
    otherDesk(QStringLiteral("DELETE FROM VISITS WHERE IDV = 10"));
    EXPECT_TRUE(VisitRoutines(*dm).DeleteVisit(again));
    // With visit 13 named too, the list covers the whole case and the delete goes in.
    EXPECT_TRUE(VisitRoutines(*dm).DeleteCase(2, {shownVisit(1, 11), shownVisit(1, 12), shownVisit(1, 13)}));
    EXPECT_EQ(visits(), 0);
}

TEST_F(RoutinesVisitsTest, DuplicatingOrdinaryVisitsGoOverTheWholeDatabase)
{
    addPatient(1, QStringLiteral("Петрова"));
    // The last two arguments are the doctor and the pregnancy mark. Visit 21 shares day and doctor
    // with the pregnancy visit 20 and goes; 22 is on another day and 23 with another doctor, so
    // both stay.
    addVisit(20, 1, 1, QDate(2024, 3, 1), 1, 1);
    addVisit(21, 1, 1, QDate(2024, 3, 1), 1, 0);
    addVisit(22, 1, 1, QDate(2024, 3, 2), 1, 0);
    addVisit(23, 1, 1, QDate(2024, 3, 1), 2, 0);
    ASSERT_TRUE(VisitRoutines(*dm).DeleteVisitsDuplicatingPregnancy());
    // The inner SELECT sorts the ids, so that LIST joins them in a known order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(IDV, ',') FROM (SELECT IDV FROM VISITS ORDER BY IDV)")).toString(),
              QStringLiteral("20,22,23"));
}

// Two duplicates are stored and only one can be deleted, so a sweep that kept partial work would
// show in the count.
TEST_F(RoutinesVisitsTest, AFailedDuplicateSweepLeavesEveryVisit)
{
    addPatient(1, QStringLiteral("Петрова"));
    addVisit(20, 1, 1, QDate(2024, 3, 1), 1, 1);
    addVisit(21, 1, 1, QDate(2024, 3, 1), 1, 0);
    addVisit(30, 1, 1, QDate(2024, 4, 1), 1, 1);
    addVisit(31, 1, 1, QDate(2024, 4, 1), 1, 0);
    // The trigger divides by zero for visit 31 alone. The delete of 21 would succeed by itself and
    // has to be undone with the other.
    db().execute(QStringLiteral("CREATE TRIGGER TEST_VISITS_BD FOR VISITS ACTIVE BEFORE DELETE AS "
                                "DECLARE VARIABLE X INTEGER; BEGIN IF (OLD.IDV = 31) THEN X = 1 / 0; END"));
    const platform::db::ApplyResult swept = VisitRoutines(*dm).DeleteVisitsDuplicatingPregnancy();
    EXPECT_FALSE(swept);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 4);
    // The text starts with the error class here, without a heading of the routine's own in front.
    EXPECT_TRUE(swept.error.startsWith(QStringLiteral("EDatabaseError\n"))) << swept.error.toStdString();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(RoutinesVisitsTest, DiagnosisRefusalsAndTheMainFlag)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2023, 6, 1));
    addVisit(11, 1, 2, QDate(2024, 5, 1));
    addVisit(12, 1, 3, QDate(2024, 7, 1));
    addDisease(100, 10, 1, QStringLiteral("Z25.1"));

    QString message;
    visitRow(1, 11);
    diseasesOf(1).First();
    // Z25.1 was recorded in June 2023 and visit 11 is of May 2024. The repeat check goes by the
    // calendar year, so this one is stored.
    VisitRoutines(*dm).InsertDisease(11, 1, message, QStringLiteral("Z25.1")); // last year's does not count
    EXPECT_EQ(message, QString());
    visitRow(1, 12);
    VisitRoutines(*dm).InsertDisease(12, 1, message, QStringLiteral("Z25.1"));
    EXPECT_EQ(message, QStringLiteral("Диагноз Z25.1 уже был в текущем году 01.07.2024"));
    // The code now meets both rules, being in visit 11 and in the current year. The text about the
    // same visit is the one expected, so that rule comes first.
    VisitRoutines(*dm).InsertDisease(11, 1, message, QStringLiteral("Z25.1"));
    EXPECT_EQ(message, QStringLiteral("Заболевание с таким кодом уже зарегистрировано в текущем посещении"));
    VisitRoutines(*dm).InsertDisease(12, 1, message, QStringLiteral("J06.9"));
    EXPECT_EQ(message, QString());
    // Three are the first diagnosis, Z25.1 in visit 11 and J06.9 in visit 12. The two refused
    // calls stored nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE PATIENT_ID = 1")), 3);

    // The first diagnosis of a visit is the main one, later ones are not.
    addPatient(2, QStringLiteral("Сидоров"));
    addVisit(30, 2, 1, QDate(2024, 1, 1));
    visitRow(2, 30);
    for (const char *code : {"I10", "J45"}) {
        // Opened again in each round, so that the second diagnosis finds the first in the list and
        // does not become the main one.
        ClientDataSet &d = diseasesOf(2);
        // The routine fills the appended record as well as the table, which the patient id read
        // below shows.
        d.Append(); // as the diagnosis editor does
        VisitRoutines(*dm).InsertDisease(30, 1, message, QString::fromLatin1(code));
        EXPECT_EQ(d.FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger(), 2);
        // Drops the appended record; the diagnosis itself is already stored.
        d.Cancel();
    }
    // Each part is code, main flag and end reason without separators: I1014 is I10, 1 and 4, and
    // J4504 is J45, 0 and 4.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(MKB_KOD || IS_MAIN_IN_VISIT || DISP_END_REASON, ',') FROM "
                                    "(SELECT * FROM DISEASES WHERE VISIT_ID = 30 ORDER BY IDD)"))
                  .toString(),
              QStringLiteral("I1014,J4504"));

    // The mark goes to J45 once I10 has given it up: one main diagnosis.
    ClientDataSet &d = diseasesOf(2);
    ASSERT_TRUE(d.Locate(QStringLiteral("F_MKB_KOD"), QStringLiteral("J45")));
    // I10 still holds the mark, so giving it to J45 is refused. The flag is set on the current
    // row, which is why a Locate comes before each call.
    EXPECT_FALSE(VisitRoutines(*dm).SetMainDiagnosisFlag(1));
    ASSERT_TRUE(d.Locate(QStringLiteral("F_MKB_KOD"), QStringLiteral("I10")));
    ASSERT_TRUE(VisitRoutines(*dm).SetMainDiagnosisFlag(0));
    ASSERT_TRUE(d.Locate(QStringLiteral("F_MKB_KOD"), QStringLiteral("J45")));
    ASSERT_TRUE(VisitRoutines(*dm).SetMainDiagnosisFlag(1));
    VisitRoutines::DiseaseArgs values;
    values.dispType = 2;
    values.dispEndReason = 1;
    // Case 3 and the new code are separate arguments; the rest travels in the struct. The id is
    // that of J45, where the last Locate left the list.
    ASSERT_TRUE(VisitRoutines(*dm).UpdateDisease(d.FieldByName(QStringLiteral("F_ID")).AsInteger(), 3,
                                                 QStringLiteral("J45.0"), values));
    // The expected text reads as code J45.0, main flag 1, case 3, type 2 and end reason 1.
    // Changing the code did not take the main mark away.
    EXPECT_EQ(scalar(QStringLiteral("SELECT MKB_KOD || IS_MAIN_IN_VISIT || CASE_KOD || DISP_TYPE || DISP_END_REASON "
                                    "FROM DISEASES WHERE VISIT_ID = 30 AND MKB_KOD STARTING 'J'"))
                  .toString(),
              QStringLiteral("J45.01321"));
    CurrentUser.VISITS_EDIT = true;
    // Deleted as the list shows it once saved.
    diseasesOf(2);
    ASSERT_TRUE(d.Locate(QStringLiteral("F_MKB_KOD"), QStringLiteral("J45.0")));
    ASSERT_TRUE(VisitRoutines(*dm).DeleteDisease(d.FieldByName(QStringLiteral("F_ID")).AsInteger()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 30")), 1);
}

TEST_F(RoutinesVisitsTest, OtherRegisterDiagnosisInTheVisit)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 1, 1));
    addDisease(100, 10, 1, QStringLiteral("I11.9"));
    addDisease(101, 10, 1, QStringLiteral("J45"));
    visitRow(1, 10);
    ClientDataSet &d = diseasesOf(1);
    ASSERT_TRUE(d.Locate(QStringLiteral("F_ID"), 100));
    // The current diagnosis itself does not count. Standing on I11.9 the other one is J45, so the
    // answer is false; standing on J45 the other is I11.9, so it is true.
    EXPECT_FALSE(VisitRoutines(*dm).VisitHasOtherHypertensionDiagnosis());
    ASSERT_TRUE(d.Locate(QStringLiteral("F_ID"), 101));
    EXPECT_TRUE(VisitRoutines(*dm).VisitHasOtherHypertensionDiagnosis());
    EXPECT_FALSE(VisitRoutines(*dm).VisitHasOtherPregnancyDiagnosis());
    // Added after the list was opened, which is not opened again before the next check.
    addDisease(102, 10, 1, QStringLiteral("I69.3"));
    EXPECT_TRUE(VisitRoutines(*dm).VisitHasOtherStrokeDiagnosis());
}

// In these cases 1 means that a row of the register's own codes is open and 0 that none is. Only
// the hypertension state also answers 3, when rows are open but none of them is its own: after I10
// is closed and J45 stays open it is 3, and with both closed it is 0.
TEST_F(RoutinesVisitsTest, RegisterStatesFromTheOpenDispensaryRows)
{
    struct Case { const char *codes; int hypertension; int pregnancy; int stroke; };
    // "+" marks an open row, "-" a closed one.
    const Case cases[] = {
        {"+I10 +J45", 1, 0, 0},
        {"-I10 +J45", 3, 0, 0},
        {"-I10 -J45", 0, 0, 0},
        {"+O26.8 +I63.5", 3, 1, 1},
        {"", 0, 0, 0},
    };
    int idp = 1, id = 1;
    for (const Case &c : cases) {
        addPatient(idp, QStringLiteral("Пациент"));
        // The first character is the sign and the rest the code, so "-I10" becomes I10 with an end
        // date. Ids run on across the cases, as each row needs its own.
        for (const QString &code : QString::fromLatin1(c.codes).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            addDispensary(id++, idp, code.mid(1), code.startsWith(QLatin1Char('-')) ? QDate(2024, 1, 1) : QDate());
        // Moves off the first row: the states must come from all the rows and not from the current
        // one.
        dispensaryOf(idp).Last();
        EXPECT_EQ(VisitRoutines(*dm).GetHypertensionDispensaryState(), c.hypertension) << c.codes;
        EXPECT_EQ(VisitRoutines(*dm).GetPregnancyDispensaryState(), c.pregnancy) << c.codes;
        EXPECT_EQ(VisitRoutines(*dm).GetStrokeDispensaryState(), c.stroke) << c.codes;
        // A new patient for each case keeps the rows of the earlier ones out of the answer.
        ++idp;
    }
}

TEST_F(RoutinesVisitsTest, DispensaryRowIsCopiedToTheHypertensionCardAndItsDiagnosis)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 1, 10));
    addVisit(11, 1, 2, QDate(2024, 2, 10));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE VISITS SET VISIT_IS_AG = 1 WHERE IDV = 10"));
    // The card is a second row for visit 10 in a table of its own, joined by IDV; the mark set
    // above is on the visit.
    row("VISITS_AG").set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
    addDisease(100, 10, 1, QStringLiteral("I10"));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISEASES SET DISP_TYPE = 1, CASE_KOD = 1 WHERE IDD = 100"));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISP_END_REASONS SET NAME = 'Выздоровление' WHERE ID = 2"));
    // The code is in lower case here and in upper case on the card and the diagnosis, so matching
    // them has to ignore case.
    addDispensary(1, 1, QStringLiteral("i10"), QDate(2024, 6, 1), 2);

    // Stands on visit 11, which has no card. The routine has to find visit 10 by itself.
    ClientDataSet &visits = visitRow(1, 11);
    ClientDataSet &cards = *dm->cdsVisitsAG;
    cards.Close();
    cards.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
    cards.Open();
    // Left closed, so the routine cannot count on the list of reasons being open already.
    dm->dataSet(QStringLiteral("cdsDispEndReason"))->Close();
    diseasesOf(1);
    // The sync copies from the current dispensary row, so the cursor must stand on one.
    dispensaryOf(1).First();

    EXPECT_TRUE(VisitRoutines(*dm).HasHypertensionVisitWithCard());
    // The search for a visit with a card must not move the row that the window shows.
    EXPECT_EQ(visits.FieldByName(QStringLiteral("F_ID")).AsInteger(), 11); // back where it was

    EXPECT_TRUE(VisitRoutines(*dm).SyncHypertensionVisitDispensary());
    EXPECT_TRUE(messages.records().empty());
    // The card stores the reason by its name, while the dispensary row holds just the id 2. The
    // dates are the end given above and the helper's fixed begin.
    EXPECT_EQ(scalar(QStringLiteral("SELECT END_DISP_REASON || '|' || END_DISP_DATE || '|' || BEGIN_DISP_DATE "
                                    "FROM VISITS_AG WHERE IDV = 10"))
                  .toString(),
              QStringLiteral("Выздоровление|2024-06-01|2023-01-01"));
    // The diagnosis stores the reason as the id 2, and its type goes from 1 to 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DISP_TYPE || '|' || DISP_END_REASON FROM DISEASES WHERE IDD = 100")).toString(),
              QStringLiteral("2|2"));
}

// Ending the card ends its diagnosis in the same transaction, compared with
// the diagnosis as the list read it: another desk's edit of the diagnosis
// since refuses both, and the card stays as stored.
TEST_F(RoutinesVisitsTest, EndingTheCardIsRefusedWithItsDiagnosisChangedOnAnotherDesk)
{
    addPatient(1, QStringLiteral("Петров"));
    addVisit(10, 1, 1, QDate(2024, 1, 10));
    addVisit(11, 1, 2, QDate(2024, 2, 10));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE VISITS SET VISIT_IS_AG = 1 WHERE IDV = 10"));
    row("VISITS_AG").set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
    addDisease(100, 10, 1, QStringLiteral("I10"));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISEASES SET DISP_TYPE = 1, CASE_KOD = 1 WHERE IDD = 100"));
    addDispensary(1, 1, QStringLiteral("I10"), QDate(2024, 6, 1), 2);

    visitRow(1, 11);
    ClientDataSet &cards = *dm->cdsVisitsAG;
    cards.Close();
    cards.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
    cards.Open();
    // The diagnosis is read here, before the other desk touches it, and this reading is what the
    // sync compares with.
    diseasesOf(1);
    dispensaryOf(1).First();
    {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        // Not one of the values that the sync sets in the test above; a change to it refuses the
        // write all the same.
        platform::db::testing::byHand(other, QStringLiteral("UPDATE DISEASES SET LECHEN = 1 WHERE IDD = 100"));
    }

    const platform::db::ApplyResult synced = VisitRoutines(*dm).SyncHypertensionVisitDispensary();
    EXPECT_FALSE(synced);
    // The heading is the diagnosis's, so the refusal came from the second of the two writes.
    EXPECT_EQ(synced.error, QStringLiteral("Ошибка при изменении заболевания в БД\n")
                                + QString::fromUtf8(platform::db::kUpdateConflictText));
    EXPECT_TRUE(messages.records().empty());
    // The type is still 1, so the sync did not end the diagnosis, and the other desk's LECHEN of 1
    // is kept.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DISP_TYPE || '|' || LECHEN FROM DISEASES WHERE IDD = 100")).toString(),
              QStringLiteral("1|1"));
    // Nothing is wrong with the card itself, yet its end date is not stored: it stands or falls
    // with the diagnosis.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(END_DISP_DATE, '-') FROM VISITS_AG WHERE IDV = 10")).toString(),
              QStringLiteral("-"));
    // The dataset has to go back too. An end date left in it would show the card as ended, and a
    // pending change could be sent with a later save.
    EXPECT_TRUE(cards.FieldByName(QStringLiteral("END_DISP_DATE")).IsNull());
    EXPECT_EQ(cards.ChangeCount(), 0);
    EXPECT_FALSE(db().inTransaction());
}

} // namespace
