// The fund register's answer copied into the card: the policy, SNILS,
// status, sex, passport and settlement rules, the new key, the update of
// the current patient, and the one-patient mode's local row.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "patients/TfmFind3char.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QLabel>

namespace {

using platform::db::ClientDataSet;
using platform::db::FieldType;

// Feeds one made-up person of the fund's answer through the search window and checks the fields
// that arrive in cdsPatient. The names here become the columns of the answer's data set, which
// copy() builds, fills and accepts by a double click. With `active` 0 the card is left in Insert
// state, with 1 the current patient is left in Edit state. The main window has to be open before
// copy() is called, and the tests cancel the pending row afterwards, so nothing is posted to
// PATIENT.
const QStringList kAnswerFields{"FIRSTNAME", "NAME",      "SECNAME", "NPNAME",  "ADRESS_F", "DATEBDAY", "SPOLICY",
                                "NPOLICY",   "DPOLICY",   "ENDPOLICY", "VPOLIC", "CMOCOD",  "SPOLREF",  "SWCONREF",
                                "COATODIST", "STRETREF",  "NPREF",   "HOUSE",   "FLAT",     "KORPUS",   "SNILS",
                                "enp",       "POL",       "PASP_SER", "PASP_NUM", "STATUS", "codout"};

class FundSearchResultTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // The clinic code is a global that outlives the fixture, so a value set by one test would
        // otherwise decide the attachment date in the next.
        CurrentLpuCode = 0;
        MainWindowTest::TearDown();
    }

    // Copies one person of the answer (`values` over a plain person) into
    // the card as the fund search does with `active`.
    void copy(const QVariantMap &values, int active = 0)
    {
        TfmFind3char fm(*window, window.get());
        // Chooses the target of the copy: 0 starts a new patient, 1 edits the current one.
        fm.TfomsSearchActive = active;
        ClientDataSet &xml = *fm.cdsXML;
        for (const QString &name : kAnswerFields)
            xml.AddFieldDef(name, FieldType::String, 100);
        xml.CreateDataSet();
        // The plain person has a full name and a birthday only. A test names just the columns it
        // cares about, and the rest stay unset in the answer's row.
        QVariantMap row{{"FIRSTNAME", "Петров"}, {"NAME", "Пётр"}, {"SECNAME", "Петрович"},
                        {"DATEBDAY", "01.02.1990"}};
        // Inserting under an existing key replaces the value, so a case can also blank a default:
        // DATEBDAY given as "" overrides "01.02.1990".
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        xml.Append();
        for (auto it = row.begin(); it != row.end(); ++it)
            xml.FieldByName(it.key()).SetAsString(it.value().toString());
        xml.Post();
        fm.PrepareGrid();
        // Stands for the user's choice of the row. It copies the person into the card, accepts the
        // window and closes the answer's data set, as the two checks below confirm.
        fm.DBGrid1DblClick();
        EXPECT_EQ(fm.result(), QDialog::Accepted);
        EXPECT_FALSE(xml.Active());
    }
    ClientDataSet &patients() { return *dm->cdsPatient; }
    QVariant value(const char *column) { return patients().FieldByName(QString::fromLatin1(column)).Value(); }
    QString text(const char *column) { return patients().FieldByName(QString::fromLatin1(column)).AsString(); }
};

TEST_F(FundSearchResultTest, TheAnswersValuesFollowTheRegistersRules)
{
    // The two settlements differ in the prefix of the name. Code 7, "г.Томск", must come out as
    // "Городская" in the NPREF cases below, and code 8, "Зоркальцево", as "Сельская".
    platform::db::testing::RowBuilder(main(), QStringLiteral("NPUNKT"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 7)
        .set(QStringLiteral("NAME"), QStringLiteral("г.Томск"))
        .insert();
    platform::db::testing::RowBuilder(main(), QStringLiteral("NPUNKT"))
        .set(QStringLiteral("ID"), 2)
        .set(QStringLiteral("KOD"), 8)
        .set(QStringLiteral("NAME"), QStringLiteral("Зоркальцево"))
        .insert();
    openWindow();
    // Each case overlays a few answer columns and checks one card field. In the policy cases an
    // eight-digit number dated 15.03.2009 loses its first two digits, 12345678 becoming 345678.
    // The same number dated 02.05.2011 stays whole, and so does a sixteen-digit number with the
    // early date.
    const struct
    {
        QVariantMap in;
        const char *column;
        QVariant expected; // invalid: NULL
    } cases[] = {
        {{{"NPOLICY", "12345678"}, {"DPOLICY", "15.03.2009"}}, "POLICY_NUM", "345678"},
        {{{"NPOLICY", "12345678"}, {"DPOLICY", "02.05.2011"}}, "POLICY_NUM", "12345678"},
        {{{"NPOLICY", "7012345678901234"}, {"DPOLICY", "15.03.2009"}}, "POLICY_NUM", "7012345678901234"},
        {{{"SNILS", " 112-233-445 95 "}}, "SNILS_KOD", "112-233-445-95"},
        {{{"SNILS", "112-233-445"}}, "SNILS_KOD", QVariant()},
        {{{"STATUS", "6"}}, "SOCIAL_STATUS_KOD", 16},
        {{{"STATUS", "4"}}, "SOCIAL_STATUS_KOD", 4},
        {{{"STATUS", "2"}}, "SOCIAL_STATUS_KOD", 3},
        {{{"STATUS", "C"}}, "SOCIAL_STATUS_KOD", 11},
        {{{"STATUS", "A"}}, "SOCIAL_STATUS_KOD", 2},
        {{{"STATUS", "Z"}}, "SOCIAL_STATUS_KOD", QVariant()},
        {{{"VPOLIC", "3"}}, "VPOLICY", "Новый ОМС"},
        {{{"VPOLIC", "6"}}, "VPOLICY", "Цифровой"},
        {{{"POL", " ж "}}, "GENDER", "Женский"},
        {{{"POL", "М"}}, "GENDER", "Мужской"},
        {{{"PASP_SER", "69 04"}, {"PASP_NUM", "123456"}}, "DOCUMENT_NAME", "паспорт"},
        {{{"PASP_SER", "69 04"}, {"PASP_NUM", "123456"}}, "DOCUMENT_NUMBER", 123456},
        {{{"NPREF", "7"}}, "LOCALITY_NAME", "Городская"},
        {{{"NPREF", "8"}}, "LOCALITY_NAME", "Сельская"},
        {{{"HOUSE", "12"}, {"KORPUS", "а"}}, "HOUSE_NUMBER", 12},
        {{{"ENDPOLICY", "31.12.2030"}}, "POLICE_DATE_END", QDate(2030, 12, 31)},
        {{{"DATEBDAY", ""}}, "BIRTHDAY", QVariant()},
    };
    for (const auto &c : cases) {
        // QVariantMap is ordered by key, so first() is the value of the alphabetically first
        // column: for the policy cases the trace shows the date, not the number.
        SCOPED_TRACE(testing::Message() << c.column << " " << c.in.first().toString().toStdString());
        copy(c.in);
        ASSERT_TRUE(patients().State() == platform::db::DataSetState::Insert);
        const QVariant got = value(c.column);
        // An invalid expected value stands for NULL, as with a SNILS lacking its last two digits,
        // the unknown status "Z" or an empty birthday. The other branches compare by the type of
        // the expected value.
        if (!c.expected.isValid())
            EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(got.toString(), c.expected.toString());
        else if (c.expected.typeId() == QMetaType::QDate)
            EXPECT_EQ(got.toDate(), c.expected.toDate());
        else
            EXPECT_EQ(got.toInt(), c.expected.toInt());
        // Drops the unposted insert, so that the next case starts from a data set that is not
        // being edited.
        patients().Cancel();
    }
}

TEST_F(FundSearchResultTest, ANewPatientGetsAKeyTheCodeAndTheAttachmentDate)
{
    // This date is the one expected in UPDATE_DATE further down when the person belongs to the
    // clinic's own code.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = ?"), {QDate(2024, 6, 1)});
    TfmMain &w = openWindow();
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET AUTO_KOD = 1 WHERE USER_ID = ?"), {CurrentUser.ID});
    // The option was changed straight in the database, past the data set, so the data set is
    // closed and opened again to read it.
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    initial->Close();
    initial->Open();
    // Equal to the SPOLREF of the first person and different from the 58 of the second. That
    // equality decides whether the new patient receives the attachment date.
    CurrentLpuCode = 57;
    copy({{"SPOLREF", "57"}, {"SWCONREF", "12"}});
    const int idp = value("IDP").toInt();
    EXPECT_GT(idp, 0);
    // With AUTO_KOD set to 1 the patient's code repeats the new key.
    EXPECT_EQ(text("KOD_PATIENT"), QString::number(idp));
    EXPECT_EQ(value("MY_HOSPITAL_KOD").toInt(), 57);
    EXPECT_EQ(value("GIN_HOSP_KOD").toInt(), 12);
    EXPECT_EQ(value("UPDATE_DATE").toDate(), QDate(2024, 6, 1));
    EXPECT_EQ(value("IS_AG").toInt(), 0);
    EXPECT_EQ(value("DISTRICT_KOD").toInt(), 0);
    EXPECT_EQ(w.PatientCardState, TfmMain::CardNew);
    EXPECT_EQ(w.edDBLastName->text(), QStringLiteral("Петров"));
    patients().Cancel();

    // Another clinic's code leaves the date as it was (none).
    copy({{"SPOLREF", "58"}});
    EXPECT_EQ(value("MY_HOSPITAL_KOD").toInt(), 58);
    EXPECT_TRUE(value("UPDATE_DATE").isNull());
    patients().Cancel();
}

TEST_F(FundSearchResultTest, UpdatingTheCurrentPatientKeepsHisKeyMarksDistrictAndStatus)
{
    // These marks are set to values a new patient would not get: the insert test above finds 0 in
    // IS_AG and DISTRICT_KOD, so 2 and 4 here show that the update left them alone.
    addPatient(5, QStringLiteral("Петров"), QStringLiteral("Пётр"), {}, [](auto &row) {
        row.set(QStringLiteral("IS_AG"), 2)
            .set(QStringLiteral("DISTRICT_KOD"), 4)
            .set(QStringLiteral("SOCIAL_STATUS_KOD"), 7)
            .set(QStringLiteral("POLICY_NUM"), QStringLiteral("111"));
    });
    TfmMain &w = openWindow();
    copy({{"STATUS", "6"}, {"NPOLICY", "7012345678901234"}}, 1);
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(value("IDP").toInt(), 5);
    EXPECT_EQ(w.ReturnPatientId, 5);
    EXPECT_EQ(value("IS_AG").toInt(), 2);
    EXPECT_EQ(value("DISTRICT_KOD").toInt(), 4);
    // Status "6" gives 16 for a new patient, as in the table of cases; the current patient keeps
    // his 7, although the policy number from the same answer is taken over.
    EXPECT_EQ(value("SOCIAL_STATUS_KOD").toInt(), 7);
    EXPECT_EQ(text("POLICY_NUM"), QStringLiteral("7012345678901234"));
    patients().Cancel();
}

TEST_F(FundSearchResultTest, OnePatientModeDropsTheShownRowOnlyLocally)
{
    // Written before the window opens, since the window comes up without the patient list because
    // of it.
    stat().WriteBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), false);
    addPatient(5, QStringLiteral("Сидоров"));
    TfmMain &w = openWindow();
    ASSERT_FALSE(w.PatientListMode);
    ASSERT_EQ(patients().RecordCount(), 1);
    copy({});
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("pnlPatInfo"))->text(), QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
    patients().Cancel();
    // The shown row has gone from the data set to make room for the new patient. A zero change
    // count proves that no delete is waiting that a later save could carry to the database.
    EXPECT_EQ(patients().ChangeCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 5")).toInt(), 1);
}

} // namespace
