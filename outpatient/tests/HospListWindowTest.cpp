/*
 * Drives the sick-list window against a test database, from the first fill of a new document to
 * saving, closing, printing and deleting. The fixture inserts the patients, doctor and visit
 * before the data module starts; open() then places the datasets, builds the window and shows it.
 * Tests change dataset fields or widgets, call the window's handlers, and look at three places:
 * the dataset being edited, the messages shown, and the rows stored. Rights come from the shared
 * CurrentUser, and outside services are answered through registry links. Messages pile up over a
 * test, so they are cleared between steps that compare the whole list.
 */
#include "outpatient/HospListRoutines.h"
#include "platform/db/testing/ByHand.h"
#include "outpatient/HospListRules.h"
#include "outpatient/RegisterOutpatient.h"
#include "outpatient/THospitalListFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "core/testing/OtherDesk.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using core::testing::DoctorRow;
using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;
using platform::ui::MessageButton;

namespace {

// Date of visit 10 and of the documents made by addStored(); new documents started from the visit
// are expected to take it as their issue and release start dates.
const QDate kVisitDay(2024, 3, 1);

// Holds the window and the rows it needs: patient 1 with visit 10, and patient 2, who serves as
// the other owner in the duplicate tests. Neither has a sick-list document at the start, so open()
// on patient 1 begins a new one unless the test stored some first.
class HospListTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal assertion in the base only leaves the base's own function, so control comes back
        // here; going on would insert rows into a setup that failed.
        if (HasFatalFailure())
            return;
        PatientRow(rows(), 1).name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
            .birthday(QDate(1980, 1, 1)).insert();
        PatientRow(rows(), 2).name(QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("Юрьевич"))
            .birthday(QDate(1970, 1, 1)).insert();
        row(QStringLiteral("DOLG")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Врач-терапевт участковый")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        // The doctor has two keys: visit 10 refers to ID 1, while the stay in a later test refers
        // to code 101. Both must lead to the same short name. KOD_DOLG 3 leads to the post whose
        // name goes into DOCTOR_PROF.
        DoctorRow(rows(), 1).code(101).name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич"))
            .speciality(11).department(5).set(QStringLiteral("KOD_DOLG"), 3).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        VisitRow(rows(), 10, 1).handle(10).date(kVisitDay).doctor(1).insert();
        start();
        // With DB_UPDATE off, switching off REF_MKB_EDIT is enough to leave the user without
        // rights, which two tests below rely on.
        CurrentUser.REF_MKB_EDIT = true;
        CurrentUser.DB_UPDATE = false;
        // Answers for the visit editor's controls. The main code comes with a trailing point, as
        // "J06.", and the new document must hold "J06".
        registry().SetLink(links::VisitEditorText, [](const QString &control, bool) {
            if (control == QLatin1String("edMainMKB"))
                return QStringLiteral("J06.");
            return control == QLatin1String("laNameMainMKB") ? QStringLiteral("ОРВИ") : QString();
        });
        // The main window's card shows nothing of the patient.
        currentPatient().SetCardShown({});
    }
    void TearDown() override
    {
        // The window is absent when a test never opened it or has already released it.
        if (w) {
            // The handler calls into the window, so it is taken off before Cancel() and the
            // closing, either of which might move the cursor. The window goes before the base's
            // teardown because it was built on the data module.
            w->HList().AfterScroll = nullptr;
            if (w->Editing())
                w->HList().Cancel();
            w->close();
            w.reset();
        }
        DatamodTest::TearDown();
    }

    // The window shown over patient `idp` as the openers leave it.
    THospitalListFM &open(int idp, bool fromVisit = true)
    {
        // Reopening reads the patient rows afresh; the cursor must then stand on idp, because the
        // window takes its patient from the data module.
        ClientDataSet *p = dm->cdsPatient;
        p->Close();
        p->Open();
        EXPECT_TRUE(p->Locate(QStringLiteral("IDP"), idp));
        if (fromVisit) {
            dm->ReopenVisits(idp, QString());
            EXPECT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
        }
        w = std::make_unique<THospitalListFM>(*dm);
        // The source and the scroll handler are set before the list is opened and the window
        // shown, since a patient without documents gets a new one at once, filled from the visit
        // or from the stay.
        w->FromVisit = fromVisit;
        ClientDataSet &h = w->HList();
        h.AfterScroll = [this](ClientDataSet &) { w->FcdsHospListAfterScroll(); };
        h.Close();
        // The query returns one patient's documents, so the parameter has to be in place between
        // Close() and Open().
        h.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = idp;
        h.Open();
        w->show();
        return *w;
    }
    // Reads the value held in the dataset, saved or not; stored() reads the database row instead.
    QVariant f(const char *name) { return w->HList().FieldValue(QString::fromLatin1(name)); }
    // Writes the field past the widgets, so no exit handler runs. Tests that need one call it
    // themselves, and the record must already be in edit.
    void set(const char *name, const QVariant &v) { w->HList().FieldByName(QString::fromLatin1(name)).SetValue(v); }
    QVariant stored(int id, const char *column)
    {
        // The column name becomes part of the SQL text, while the id is bound as a parameter.
        return scalar(QStringLiteral("select %1 from HOSPITAL_LIST where ID_HOSPITAL_LIST = ?").arg(QString::fromLatin1(column)),
                      {id});
    }
    // Inserts a document past the window, complete enough to be edited and saved again without a
    // complaint.
    void addStored(int id, int idp, const QString &number, const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        auto r = row(QStringLiteral("HOSPITAL_LIST"));
        r.set(QStringLiteral("ID_HOSPITAL_LIST"), id).set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("LIST_NUMBER"), number).set(QStringLiteral("DATEV"), kVisitDay)
            .set(QStringLiteral("KOD_MAIN"), 1).set(QStringLiteral("B_S"), 0);
        // Calling an empty std::function throws, and callers may leave this argument out.
        if (more)
            more(r);
        r.insert();
        // Ids chosen by hand are small, so the generator is moved far past them; otherwise a
        // document saved later by the window could get an id already in use.
        rows().execute(QStringLiteral("SET GENERATOR GEN_HOSPITAL_LIST_ID TO 1000"));
    }
    // The card belongs to patient 1. Degree and sex vary by test because they drive the kinship
    // code and the printed letter.
    void addRepresentative(const QString &degree, const QString &sex)
    {
        row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("KIN_LAST_NAME"), QStringLiteral("Иванова")).set(QStringLiteral("KIN_FIRST_NAME"), QStringLiteral("Анна"))
            .set(QStringLiteral("KIN_MIDDLE_NAME"), QStringLiteral("Петровна")).set(QStringLiteral("KIN_POLP"), sex)
            .set(QStringLiteral("KIN_BIRTHDAY"), QDate(1955, 6, 7)).set(QStringLiteral("KIN_DEGREE"), degree).insert();
    }

    std::unique_ptr<THospitalListFM> w;
};

TEST_F(HospListTest, NewDocumentFromVisitTakesDoctorDatesAndDiagnosis)
{
    // The user's default document type is changed behind the data module, so its dataset is
    // reopened to see the 1 that B_S is expected to take.
    platform::db::testing::byHand(rows(), QStringLiteral("update INITIAL set TIP_BS = 1 where USER_ID = ?"), {CurrentUser.ID});
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    initial->Close();
    initial->Open();
    open(1);
    // No documents and the right: a new one is started at once.
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(f("DOCTOR").toString(), QStringLiteral("Петров ИС"));
    // The post's name has 24 characters and the field keeps the first 20.
    EXPECT_EQ(f("DOCTOR_PROF").toString(), QStringLiteral("Врач-терапевт участковый").left(20));
    EXPECT_EQ(f("DATEV").toDate(), kVisitDay);
    EXPECT_EQ(f("DATE_BEGIN").toDate(), kVisitDay);
    EXPECT_EQ(f("MKB").toString(), QStringLiteral("J06"));
    EXPECT_EQ(f("VISIT_ID").toInt(), 10);
    EXPECT_EQ(f("B_S").toInt(), 1);
    EXPECT_EQ(f("KOD_MAIN").toInt(), 1);
    EXPECT_EQ(w->cbDBKod->currentText(), QStringLiteral("Заболевание"));
    EXPECT_TRUE(w->acSave->isEnabled());
    EXPECT_FALSE(w->acAdd->isEnabled());
    // A sick note saves without a number.
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The table was empty before the save, so its single row is the new document.
    const int id = scalar(QStringLiteral("select ID_HOSPITAL_LIST from HOSPITAL_LIST")).toInt();
    EXPECT_EQ(stored(id, "B_S").toInt(), 1);
    EXPECT_EQ(stored(id, "USER_ID").toInt(), CurrentUser.ID);
    EXPECT_EQ(stored(id, "DATE_INPUT").toDate(), QDate::currentDate());
    EXPECT_TRUE(w->acEdit->isEnabled() && w->acDel->isEnabled() && w->acList->isEnabled());
}

TEST_F(HospListTest, NewDocumentFromStayWithoutDischargeLeavesToDatesEmpty)
{
    // The stay has an admission date but no discharge date. The first must fill three start dates,
    // and the second must leave the end dates null instead of borrowing another date.
    row(QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), 5).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("DATE_ENTER"), QDate(2024, 2, 10)).set(QStringLiteral("DOCTOR"), 101)
        .set(QStringLiteral("MKB_MAIN"), QStringLiteral("I10")).set(QStringLiteral("HISTORY_NUM"), 77).insert();
    // The stay is loaded for patient 1 before the window opens, because the new document is filled
    // while opening.
    ClientDataSet *stay = dm->dataSet(QStringLiteral("FcdsStac"));
    stay->Close();
    stay->Params()[0].SetAsInteger(1);
    stay->Open();
    open(1, false);
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(f("STAC_ID").toInt(), 5);
    EXPECT_TRUE(f("VISIT_ID").isNull());
    for (const char *c : {"DATEV", "STAC_BEGIN", "DATE_BEGIN"})
        EXPECT_EQ(f(c).toDate(), QDate(2024, 2, 10)) << c;
    EXPECT_TRUE(f("STAC_END").isNull());
    EXPECT_TRUE(f("DATE_END").isNull());
    EXPECT_EQ(f("MKB").toString(), QStringLiteral("I10"));
    EXPECT_EQ(f("DOCTOR").toString(), QStringLiteral("Петров ИС"));
    EXPECT_EQ(f("B_S").toInt(), 0);

    // The print's row 54 takes the stay's case history number.
    platform::sheet::Workbook book;
    // Fills a bare workbook straight from the unsaved document, so neither a template nor a save
    // is needed.
    w->FillPrint(book);
    EXPECT_EQ(book.TextRC(54, 2), QStringLiteral("77"));
}

TEST_F(HospListTest, NumberChecksAndDuplicates)
{
    // The number belongs to another patient, which shows that the search for duplicates goes
    // beyond the patient on screen.
    addStored(1, 2, QStringLiteral("555"));
    open(1);
    ASSERT_TRUE(w->Editing());
    set("B_S", 0);
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заполнен номер больничного листка")});
    messages.clear();
    set("LIST_NUMBER", QStringLiteral("555"));
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Дубликат! Такой номер больничного уже есть у пациента: \rСидоров Олег Юрьевич")});
    // A refused save leaves the record in edit, so the number can be corrected and saved again.
    EXPECT_TRUE(w->Editing());
    messages.clear();
    set("LIST_NUMBER", QStringLiteral("556"));
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Its own unchanged number is no duplicate.
    w->acEditExecute();
    set("PREV_LIST", QStringLiteral("100"));
    EXPECT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select PREV_LIST from HOSPITAL_LIST where LIST_NUMBER = '556'")).toString(),
              QStringLiteral("100"));
}

TEST_F(HospListTest, ReleasePeriodCountsDaysAndCloses)
{
    open(1);
    ASSERT_TRUE(w->Editing());
    set("LIST_NUMBER", QStringLiteral("900"));
    set("DATE_BEGIN", QDate(2024, 3, 1));
    set("DATE_END", QDate(2024, 3, 10));
    set("WORK_BEGIN", QDate(2024, 4, 30));
    // The first exit only has to refresh the day count: 1 to 10 March, both ends included, gives
    // 10.
    w->dteFree1Exit();
    EXPECT_EQ(w->laDays->text(), QStringLiteral("Дней-10"));
    // Leaving the release end closes the document and sets the work start to the next day, 11
    // March, over the 30 April entered before.
    w->dteFree2Exit();
    EXPECT_EQ(f("CLOSED").toInt(), 1);
    EXPECT_EQ(f("WORK_BEGIN").toDate(), QDate(2024, 3, 11));
    EXPECT_EQ(w->cbClosed->currentText(), QStringLiteral("Закрыт"));
    // Closed without a released-to date is refused.
    set("DATE_END", QVariant());
    set("WORK_BEGIN", QVariant());
    // CLOSED is still 1 from the exit above, so clearing the dates alone brings the refusal.
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нельзя закрывать больничный без даты освобождения от работы")});
    messages.clear();
    set("DATE_END", QDate(2024, 3, 10));
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The day count is stored with the document, although the test never sets DAYSVN itself.
    EXPECT_EQ(scalar(QStringLiteral("select DAYSVN from HOSPITAL_LIST")).toInt(), 10);
}

TEST_F(HospListTest, CareReasonFillsFromRepresentative)
{
    open(1);
    ASSERT_TRUE(w->Editing());
    set("KOD_MAIN", 9);
    // Reason 9 is a care reason and needs a representative card, which patient 1 does not have
    // yet. The false result tells the caller that the fields were not filled.
    EXPECT_FALSE(w->cbDBKodExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заполнена карточка представителя пациента!")});
    messages.clear();
    addRepresentative(QStringLiteral("1"), QStringLiteral("Ж"));
    // The age is the patient's on the issue date. 1980 is a leap year, so 365 days later is 31
    // December 1980, which gives 11 months, and 366 days later is 1 January 1981, which gives 1
    // year.
    const QDate birthday(1980, 1, 1);
    set("YEARS", 7);
    set("DATEV", birthday.addDays(365));
    ASSERT_TRUE(w->cbDBKodExit());
    EXPECT_EQ(f("MONS").toInt(), 11);
    EXPECT_EQ(w->edDBCareMon1->text(), QStringLiteral("11"));
    // Under a year only MONS is written; the 7 entered before stays.
    EXPECT_EQ(f("YEARS").toInt(), 7);
    EXPECT_EQ(f("RELATIVE").toInt(), 38);
    EXPECT_EQ(f("POLCARE").toString(), QStringLiteral("Ж"));
    EXPECT_EQ(f("FIO1").toString(), QStringLiteral("Иванов Пётр Ильич"));
    set("DATEV", birthday.addDays(366));
    ASSERT_TRUE(w->cbDBKodExit());
    EXPECT_EQ(f("YEARS").toInt(), 1);
    EXPECT_EQ(w->edDBCareYear1->text(), QStringLiteral("1"));
    // Degree 4 has no kinship code, so the 41 chosen by hand must survive. The card is read again
    // on each exit: with the old degree 1 the field would have become 38.
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT_CONST_PARAMS set KIN_DEGREE = '4'"));
    set("RELATIVE", 41);
    ASSERT_TRUE(w->cbDBKodExit());
    EXPECT_EQ(f("RELATIVE").toInt(), 41);
}

TEST_F(HospListTest, CommissionBoxAndRememberedChair)
{
    // A number left in the option is not a name, so the chair must come out empty.
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set PREDVK = '7.0'"));
    open(1);
    EXPECT_TRUE(w->Chair.isEmpty());
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set PREDVK = 'Сидоров ВК'"));
    ClientDataSet *options = dm->dataSet(QStringLiteral("cdsSystemOptions"));
    // The dataset is closed so that FormShow() has to read the changed option.
    options->Close();
    w->FormShow();
    EXPECT_EQ(w->Chair, QStringLiteral("Сидоров ВК"));
    ASSERT_TRUE(w->Editing());
    w->cbVK->setChecked(true);
    // setChecked() does not emit clicked, so the handler is called by hand after it.
    w->cbVKClick();
    EXPECT_EQ(f("VK_PR").toString(), QStringLiteral("ПРЕД ВК"));
    EXPECT_EQ(f("VK_FIO").toString(), QStringLiteral("Сидоров ВК"));
    w->cbVK->setChecked(false);
    w->cbVKClick();
    EXPECT_TRUE(f("VK_PR").toString().isEmpty());
    // A name differing only by blanks is not written again.
    set("VK_FIO", QStringLiteral("  Сидоров ВК "));
    set("B_S", 1);
    // The two trailing blanks serve as a mark: they survive the save only if the option row was
    // not rewritten.
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set PREDVK = 'Сидоров ВК  '"));
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select PREDVK from SYSTEM_OPTIONS")).toString(), QStringLiteral("Сидоров ВК  "));
    w->acEditExecute();
    set("VK_FIO", QStringLiteral("petrov ПП"));
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // A really different name is remembered on save, with its Latin letters raised and the
    // Cyrillic ones kept.
    EXPECT_EQ(scalar(QStringLiteral("select PREDVK from SYSTEM_OPTIONS")).toString(), QStringLiteral("PETROV ПП"));
}

TEST_F(HospListTest, WithoutRightsNothingWritesAndRefusedWriteKeepsEditing)
{
    addStored(1, 1, QStringLiteral("100"));
    CurrentUser.REF_MKB_EDIT = false;
    open(1);
    EXPECT_FALSE(w->Editing());
    for (QAction *a : {w->acAdd, w->acEdit, w->acList, w->acPrint, w->acDel})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->cxDBTypeWork->isEnabled());
    // The box stays usable without rights and a click puts the record in edit, so the save has to
    // refuse by itself, not just through its disabled button.
    w->cxDBTypeWork->click();
    EXPECT_TRUE(w->Editing());
    EXPECT_FALSE(w->acSave->isEnabled());
    EXPECT_FALSE(w->acSaveExecute());
    w->HList().Cancel();

    CurrentUser.REF_MKB_EDIT = true;
    rows().execute(QStringLiteral("CREATE EXCEPTION E_HL_REFUSED 'refused'"));
    // Makes the database itself refuse the update when PREV_LIST is 'bad', so the failure comes
    // after the window's own checks have passed.
    rows().execute(QStringLiteral("CREATE TRIGGER HL_REFUSE FOR HOSPITAL_LIST BEFORE UPDATE AS BEGIN "
                                  "IF (NEW.PREV_LIST = 'bad') THEN EXCEPTION E_HL_REFUSED; END"));
    // The right was given back while the window was open; the actions are recomputed before
    // editing.
    w->UpdateActions();
    w->acEditExecute();
    set("PREV_LIST", QStringLiteral("bad"));
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(w->Editing());
    // The typed value stays in the dataset while the stored row is untouched, so nothing the user
    // entered is lost.
    EXPECT_EQ(f("PREV_LIST").toString(), QStringLiteral("bad"));
    EXPECT_TRUE(stored(1, "PREV_LIST").isNull());
}

TEST_F(HospListTest, PrintCells)
{
    // The sex is stored in lower case, while cell 25,2 is expected as a capital.
    addRepresentative(QStringLiteral("1"), QStringLiteral("ж"));
    addStored(1, 1, QStringLiteral("100"));
    open(1);
    ClientDataSet &h = w->HList();
    // One field is set and one cell read; rows and columns are the workbook's own numbers.
    struct Case
    {
        const char *column;
        QVariant value;
        int row, col;
        const char *want;
    };
    // Reason 2 prints its code and a word, reason 3 the code alone. DATEV is spread over four
    // cells: 05.03.2024, then 5, марта and 2024. With FIO1 filled, rows 24 to 26 take the
    // representative and row 42 the name in FIO1; with it empty, row 24 takes the patient.
    const Case cases[] = {
        {"KOD_MAIN", 2, 34, 2, "02"},      {"KOD_MAIN", 2, 34, 8, "травма"}, {"KOD_MAIN", 3, 34, 8, ""},
        {"KOD_MAIN", 3, 34, 2, "03"},      {"KOD_ADD", 17, 34, 4, "017"},    {"KOD_IZM", 5, 34, 6, "05"},
        {"DATE_END", QDate(2024, 3, 23), 47, 10, "двадцать третье"},
        {"DATE_END", QDate(2024, 3, 1), 47, 10, "первое"},
        {"YEARS", 5, 41, 2, "05"},         {"YEARS", 0, 41, 2, "00"},
        {"DATE_1", QDate(2024, 1, 9), 45, 2, "09.01.2024"}, {"DATE_1", QDate(2024, 1, 9), 45, 4, "января"},
        {"DATEV", QDate(2024, 3, 5), 23, 2, "05.03.2024"},  {"DATEV", QDate(2024, 3, 5), 23, 3, "5"},
        {"DATEV", QDate(2024, 3, 5), 23, 4, "марта"},       {"DATEV", QDate(2024, 3, 5), 23, 5, "2024"},
        {"FIO1", QStringLiteral("иванов"), 24, 2, "ИВАНОВА АННА ПЕТРОВНА"},
        {"FIO1", QStringLiteral("иванов"), 25, 2, "Ж"},
        {"FIO1", QStringLiteral("иванов"), 26, 2, "07.06.1955"},
        {"FIO1", QStringLiteral("иванов"), 42, 2, "ИВАНОВ"},
        {"FIO1", QVariant(), 24, 2, "ИВАНОВ ПЁТР ИЛЬИЧ"},
        {"FIO1", QVariant(), 25, 2, "Ж"},
    };
    for (const Case &c : cases) {
        // The print reads unsaved values, so a case needs no save, and Cancel() keeps its change
        // from reaching the next one.
        h.Edit();
        h.FieldByName(QString::fromLatin1(c.column)).SetValue(c.value);
        platform::sheet::Workbook book;
        // A leftover in a cell the document does not fill; it must be gone after the fill.
        book.SetTextRC(60, 9, QStringLiteral("old"));
        w->FillPrint(book);
        EXPECT_EQ(book.TextRC(c.row, c.col), QString::fromUtf8(c.want)) << c.column << " " << c.row << "," << c.col;
        EXPECT_TRUE(book.TextRC(60, 9).isEmpty());
        h.Cancel();
    }
}

TEST_F(HospListTest, PrintWithoutTemplateSaysSo)
{
    addStored(1, 1, QStringLiteral("100"));
    bool printed = false;
    // Records whether printing was reached. No template is stored, so the window must stop with
    // its message before calling this link.
    registry().SetLink(links::PrintReportDocument,
                       [&printed](QWidget *, const QString &, const std::function<void(platform::sheet::Workbook &)> &) {
                           printed = true;
                           return true;
                       });
    open(1);
    w->acPrintExecute();
    EXPECT_FALSE(printed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом \"Больничный\"")});
}

TEST_F(HospListTest, IcdCodeLookUpAndKeys)
{
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06")).set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("ОРВИ"))
        .insert();
    open(1);
    ASSERT_TRUE(w->Editing());
    // The point typed after the code is ignored in the search, so "J06." finds J06 and its name
    // becomes the tooltip.
    w->edMKB->setText(QStringLiteral("J06."));
    w->checkMkb(true);
    EXPECT_EQ(w->edMKB->toolTip(), QStringLiteral("ОРВИ"));
    EXPECT_TRUE(messages.texts().isEmpty());
    w->edMKB->setText(QStringLiteral("X99"));
    w->checkMkb(true);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    // An unknown code also clears the tooltip, or the name of the previous code would remain. An
    // empty field, tried next, is no error.
    EXPECT_TRUE(w->edMKB->toolTip().isEmpty());
    messages.clear();
    w->edMKB->clear();
    w->checkMkb(true);
    EXPECT_TRUE(messages.texts().isEmpty());

    // F7 saves from any field; Esc closes and drops what was not saved.
    w->activateWindow();
    // Focus and key events reach the fields reliably only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    set("B_S", 1);
    w->edDBWorkPlace->setFocus();
    QTest::keyClick(w->edDBWorkPlace, Qt::Key_F7);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST")).toInt(), 1);
    w->acAddExecute();
    QTest::keyClick(w->cbBS, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Editing());
    // The first document stays and the one begun after it was dropped, so the count is still 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST")).toInt(), 1);
}

TEST_F(HospListTest, LeavingFieldsRunsTheirExitsButOpeningADropDownDoesNot)
{
    open(1);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(w->Editing());
    w->dteFree2->setFocus();
    w->dteFree2->setValue(QDate(2024, 3, 5));
    // The real change of focus must run the exit: the work start becomes 6 March, and the count
    // runs from the visit's 1 March to 5 March, 5 days.
    w->edDBDocAppoint1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f("WORK_BEGIN").toDate(), QDate(2024, 3, 6));
    EXPECT_EQ(w->laDays->text(), QStringLiteral("Дней-5"));

    set("KOD_MAIN", 9);
    w->cbDBKod->setFocus();
    // The popup takes the focus from the box, but the user has not left the field, so the care
    // check must stay silent. Pending events are processed first, or a late focus event would go
    // unnoticed.
    w->cbDBKod->showPopup();
    QApplication::processEvents();
    EXPECT_TRUE(messages.texts().isEmpty());
    w->cbDBKod->hidePopup();
    w->cbDBKod->setFocus();
    // Moving on to another field is a true exit; the patient has no representative card, so the
    // message appears now.
    w->dteFree1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заполнена карточка представителя пациента!")});
}

TEST_F(HospListTest, DeleteAsksAndListNeedsDocuments)
{
    addStored(1, 1, QStringLiteral("100"));
    addStored(2, 1, QStringLiteral("101"));
    open(1);
    EXPECT_FALSE(w->pnlGrid->isVisible());
    w->acListExecute();
    EXPECT_TRUE(w->pnlGrid->isVisible());
    // The answer is queued before the call because the question is asked inside it.
    messages.queueAnswer(MessageButton::No);
    w->acDelExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите удалить больничный лист?")});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST")).toInt(), 2);
    // Two rounds, because deleting one document leaves the other current and the question is asked
    // anew.
    for (int i = 0; i < 2; ++i) {
        messages.queueAnswer(MessageButton::Yes);
        w->acDelExecute();
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST")).toInt(), 0);
    EXPECT_FALSE(w->acDel->isEnabled());
    EXPECT_TRUE(w->laDays->text().isEmpty());
    messages.clear();
    w->acListExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("У пациента нет больничных!")});
}

TEST_F(HospListTest, WorkPlaceFromThePatientCard)
{
    row(QStringLiteral("WORKING_PLACES")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 7)
        .set(QStringLiteral("NAME"), QStringLiteral("Общество Ромашка")).set(QStringLiteral("NAME_SHORT"), QStringLiteral("ООО Ромашка"))
        .insert();
    row(QStringLiteral("WORKING_PLACES")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 8)
        .set(QStringLiteral("NAME"), QStringLiteral("Завод")).insert();
    // Closed so that the places just inserted are read when it is next opened.
    dm->dataSet(QStringLiteral("cdsWPlaces"))->Close();
    struct Case { const char *code; const char *want; };
    // Place 7 has a short name, which wins. Place 8 has none, so the card's text is used. Code 9
    // is not in the list and a blank code names no place, so both give an empty field even though
    // the card has text.
    for (const Case &c : {Case{"7", "ООО Ромашка"}, Case{"8", "Завод с карточки"}, Case{"9", ""}, Case{" ", ""}}) {
        const QString code = QString::fromUtf8(c.code);
        CurrentPatient::Card card;
        card.workPlaceCode = code;
        card.workPlace = QStringLiteral("Завод с карточки");
        currentPatient().SetCardShown(card);
        open(1);
        ASSERT_TRUE(w->Editing());
        EXPECT_EQ(f("WORK_PLACE").toString(), QString::fromUtf8(c.want)) << c.code;
        // Drops the new document before the window goes, so the next round again finds a patient
        // without documents.
        w->HList().Cancel();
        w->close();
        w.reset();
    }
}

TEST_F(HospListTest, OpenersAreRegistered)
{
    // A separate registry, so the names can come only from the call under test.
    Registry r;
    RegisterOutpatient(r);
    EXPECT_TRUE(r.IsRegistered(QStringLiteral("THospitalListFM")));
    EXPECT_TRUE(r.IsRegistered(QStringLiteral("THospitalListFMFromStay")));
}

// Another desk stores a document under the same number at the same moment:
// its save holds the documents' lock and its row, uncommitted, while this
// desk's duplicate test runs.
TEST_F(HospListTest, TwoDesksSavingOneNumberAtOnceStoreOne)
{
    open(1);
    ASSERT_TRUE(w->Editing());
    set("B_S", 0);
    set("LIST_NUMBER", QStringLiteral("777"));
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](platform::db::Connection &c) {
        // The lock comes before the insert, the order a saving desk is meant to follow.
        routines::LockWritesOf(c, QStringLiteral("HOSPITAL_LIST"));
        c.execute(QStringLiteral("insert into HOSPITAL_LIST (ID_HOSPITAL_LIST, PATIENT_ID, LIST_NUMBER, B_S) "
                                 "values (900, 2, '777', 0)"));
    });
    // Must come before this desk's save: the other row is invisible until committed, so the
    // duplicate is found only if the save waits for that commit.
    other.commitSoon();
    EXPECT_FALSE(w->acSaveExecute());
    other.finish();
    // Row 900 belongs to patient 2, hence the name in the message.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Дубликат! Такой номер больничного уже есть у пациента: \rСидоров Олег Юрьевич")});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST where LIST_NUMBER = '777'")).toInt(), 1);
    // Still editing what was typed; another number is saved.
    EXPECT_TRUE(w->Editing());
    EXPECT_EQ(f("LIST_NUMBER").toString(), QStringLiteral("777"));
    messages.clear();
    set("LIST_NUMBER", QStringLiteral("778"));
    EXPECT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// A delete reached without either right (withdrawn after the button was
// enabled, or the routine called by other code) deletes nothing; the
// routine says why and leaves the box to the window.
TEST_F(HospListTest, DeleteWithoutTheRightIsRefused)
{
    addStored(1, 1, QStringLiteral("100"));
    open(1);
    // Withdrawn after the window opened, so its buttons were enabled under the old right and the
    // check must be made again at the delete.
    CurrentUser.REF_MKB_EDIT = false;
    w->acDelExecute();
    // The refusal is the single message, so the question about deleting was not asked.
    EXPECT_EQ(messages.texts(), QStringList{routines::NoRightText()});
    messages.clear();
    const platform::db::ApplyResult deleted = outpatient::DeleteHospList(w->HList());
    EXPECT_FALSE(deleted.written);
    EXPECT_EQ(deleted.error, routines::NoRightText());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOSPITAL_LIST")).toInt(), 1);
    // The record also stays in the dataset, so the window and the table still agree after the
    // refusal.
    EXPECT_EQ(w->HList().RecordCount(), 1);
}

} // namespace
