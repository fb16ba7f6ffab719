// The documents and cards of the visit editor: which cards F10 opens, the
// visit history's rows and the cost certificate written into workbooks, and
// the dispensary-observation services inserted all or none.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "patients/api/PatientDocumentLinks.h"
#include "reports/api/ReportLinks.h"
#include "visits/VisitCommandRules.h"
#include "visits/VisitDocuments.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace visits::testing;
using platform::sheet::Workbook;
using visits::VisitCard;

namespace {

// Checks the editor's documents from the plain rules up to whole commands. Rules that need no
// window are called directly; the rest run in an editor whose outgoing calls end in the registry,
// where a test puts its own commands, links and pickers and records what reaches them. An action
// is enabled only after its receiver is registered and the actions are updated, so receivers are
// set before the editor is shown or UpdateActions() is called again. Workbooks are filled in
// memory and read back cell by cell. Data changed by hand in the database must be reopened before
// the editor sees it.
TEST(VisitCommandRulesTest, CardsOfF10ByPurposeResultAndDoctor)
{
    // The three values decide together. Purpose 18 gives the examination card with result 30 and
    // doctor 101, but nothing with result 31 and doctor 2001; purpose 17 with result 31 still
    // gives the investigations card to doctor 3301. The order of a list matters too, since it is
    // the order in which the cards open.
    const struct
    {
        int purpose, result;
        const char *doctor;
        QList<VisitCard> cards;
    } cases[] = {{7, 30, "3412", {VisitCard::Dispanserisation, VisitCard::Investigations}},
                 {18, 31, "2001", {}},
                 {18, 30, "101", {VisitCard::MedicalExam}},
                 {17, 31, "3301", {VisitCard::Investigations}},
                 {15, 30, "101", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(visits::CardsOfVisit(c.purpose, c.result, QString::fromLatin1(c.doctor)), c.cards)
            << c.purpose << " " << c.result << " " << c.doctor;
}

TEST(VisitCommandRulesTest, HistoryDoctorNameTakesInitials)
{
    // With no patronymic the single initial stands without a dot, while two initials each take
    // one, as in "Иванова А.П.".
    EXPECT_EQ(visits::HistoryDoctorName(QStringLiteral("Петров"), QStringLiteral("Пётр"), QString()),
              QStringLiteral("Петров П"));
    EXPECT_EQ(visits::HistoryDoctorName(QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("Петровна")),
              QStringLiteral("Иванова А.П."));
    // A first name of blanks counts as missing, so the surname comes back alone with no space
    // after it.
    EXPECT_EQ(visits::HistoryDoctorName(QStringLiteral("Сидоров"), QStringLiteral(" "), QString()),
              QStringLiteral("Сидоров"));
}

// Base of the document tests. It keeps the editor and the list of opened commands, and clears what
// the tests put into the global registry.
class VisitDocumentsTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;
    // Names of the recorded commands in the order they were called.
    QStringList opened;

    void TearDown() override
    {
        // Goes first, because the registered functions refer to this fixture and to locals of the
        // test body that are already gone. Once cleared, nothing that happens while the editor
        // closes can reach them.
        registry().Clear();
        // A global flag that one test raises; left on, it would switch off commands in the tests
        // that run after it.
        ForcedRightsLpu = false;
        w.reset();
        VisitEditorTest::TearDown();
    }

    // Registers a stand-by command that only notes its name and reports success. It also checks
    // that the editor passes itself as the parent window.
    void record(const char *command)
    {
        registry().RegisterCommand(QString::fromLatin1(command), [this, command](QWidget *parent) {
            EXPECT_EQ(parent, w.get());
            opened << QString::fromLatin1(command);
            return true;
        });
    }

    // A doctor Петров Пётр (code 3412) and Петров's visits.
    void addSecondDoctor()
    {
        // No patronymic is given, which is why the history later shows this doctor as "Петров П".
        DoctorRow(rows(), 2).code(3412).name(QStringLiteral("Петров"), QStringLiteral("Пётр")).speciality(11)
            .department(5).insert();
    }
};

TEST_F(VisitDocumentsTest, F10OpensTheRegisteredCardsInOrder)
{
    addBooks();
    addSecondDoctor();
    addVisit(10, 1, QDate(2024, 3, 1), [](VisitRow &v) {
        v.set(QStringLiteral("PURPOSE"), 7).set(QStringLiteral("RESULT"), 30);
    });
    // Gives the visit to doctor 3412. With purpose 7 and result 30 this is the first row of the
    // rule table above, so both cards are due.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET DOCTOR = 2"));
    openPatient();
    w = showEditor();
    QAction *isDD = w->action(QStringLiteral("acIsDD"));
    // Nobody offers the cards yet.
    EXPECT_FALSE(isDD->isEnabled());
    record("TfmDD");
    record("TfmIssl");
    // The enabled state is worked out when the actions are updated; registering a command does not
    // change it by itself.
    w->UpdateActions();
    ASSERT_TRUE(isDD->isEnabled());
    isDD->trigger();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TfmDD"), QStringLiteral("TfmIssl")}));
    EXPECT_TRUE(dm->FcdsDD->Active());
    EXPECT_EQ(dm->FcdsDD->Params().ParamByName(QStringLiteral("P_IDV")).AsInteger(), 0);

    // A purpose field holding no number ends it before any window.
    opened.clear();
    // The digit is followed by a letter, so the whole text is no number. The command must stop
    // with one message and not go on with the leading 7.
    w->edDBVisitPurpose->setText(QStringLiteral("7а"));
    isDD->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(messages.texts().size(), 1);
    messages.clear();

    // Enabled, yet nothing to open: purpose 18 with result 31 by another doctor.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET PURPOSE = 18, RESULT = 31, DOCTOR = 1"));
    // The row was changed behind the editor's back, so the visits are read again before the
    // actions are updated.
    dm->ReopenVisits(1, QString());
    w->UpdateActions();
    // Being enabled depends on less than the choice of cards does: the action can be on although
    // the rule then returns an empty list, and the trigger opens nothing.
    ASSERT_TRUE(isDD->isEnabled());
    isDD->trigger();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(VisitDocumentsTest, HistoryKeepsOneBodyRowAndWritesFromTheCurrentVisit)
{
    addBooks();
    addSecondDoctor();
    // Five visits on consecutive days, 10 on 1 March to 14 on 5 March. The editor will stand on
    // 11, so one visit lies before it and three after.
    for (int i = 0; i < 5; ++i)
        addVisit(10 + i, 1, QDate(2024, 3, 1 + i), [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET DOCTOR = 2 WHERE IDV = 12"));
    core::testing::DiagnosisRow(rows(), 100, 11, 1, QStringLiteral("I10")).mainInVisit(1).set(QStringLiteral("DISP_TYPE"), 1).insert();
    core::testing::DiagnosisRow(rows(), 101, 12, 1, QStringLiteral("S06.0")).mainInVisit(1).set(QStringLiteral("DISP_TYPE"), 2).insert();
    openPatient();
    w = showEditor();
    goToVisit(11);

    Workbook book;
    // With this text in the first cell the last head row comes out as 100, so the body begins in
    // row 101.
    book.SetTextRC(1, 1, QStringLiteral("    1     1"));
    const int head = visits::TemplateLastHeadRow(book);
    ASSERT_EQ(head, 100);
    // Marks three body rows in column 9, which the history does not write to. Afterwards the mark
    // in row 101 shows which template row was kept, and the empty cells below show that the other
    // two went.
    for (int r = head + 1; r <= head + 3; ++r)
        book.SetTextRC(r, 9, QStringLiteral("строка %1").arg(r - head));
    w->WriteVisitHistory(book);

    EXPECT_EQ(book.TextRC(head + 1, 9), QStringLiteral("строка 1"));
    EXPECT_TRUE(book.TextRC(head + 2, 9).isEmpty());
    EXPECT_TRUE(book.TextRC(head + 3, 9).isEmpty());
    // Row 101 holds visit 11 of 2 March and row 104 holds visit 14 of 5 March. Visit 10 lies
    // before the current one and is not written, so row 105 stays empty.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(book.TextRC(head + i, 2), QDate(2024, 3, 1 + i).toString(QStringLiteral("dd.MM.yyyy"))) << i;
    EXPECT_TRUE(book.TextRC(head + 5, 2).isEmpty());
    EXPECT_EQ(book.TextRC(head + 1, 3), QStringLiteral("I10"));
    EXPECT_EQ(book.TextRC(head + 1, 4), QStringLiteral("Гипертензия"));
    // Observation type 1 is written as "Взят" and 2 as "Снят". Visit 13 has no diagnosis, and its
    // cell gets a single space, not an empty text.
    EXPECT_EQ(book.TextRC(head + 1, 5), QStringLiteral("Взят"));
    EXPECT_EQ(book.TextRC(head + 2, 5), QStringLiteral("Снят"));
    EXPECT_EQ(book.TextRC(head + 3, 5), QStringLiteral(" "));
    EXPECT_EQ(book.TextRC(head + 1, 6), QStringLiteral("Терапевт"));
    EXPECT_EQ(book.TextRC(head + 1, 7), QStringLiteral("Иванова А.П."));
    EXPECT_EQ(book.TextRC(head + 2, 7), QStringLiteral("Петров П"));
    EXPECT_EQ(book.TextRC(head + 1, 8), QStringLiteral("Выздоровление"));
    // The editor is back on the visit it was on.
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 11);
    // The status bar is checked as well as the dataset: writing the history walks through later
    // visits, and both have to come back.
    EXPECT_EQ(w->stbVisitData->panelText(1), QStringLiteral("11"));
}

// The coupon, the referral and the history go to the main window's patient
// documents with what the editor shows; the examination protocol opens on the
// visit with the doctor's speciality; "ЛПУ (фед)" is picked from the federal
// organisations.
TEST_F(VisitDocumentsTest, DocumentsAndProtocolGoThroughTheirLinks)
{
    addBooks();
    addVisit(10, 1, QDate(2024, 3, 5), [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    openPatient();
    w = showEditor();
    goToVisit(10);
    // The links are not set yet, so the four actions must be off.
    for (const char *name : {"acPrint", "acPrintN", "acHist", "acDH"})
        EXPECT_FALSE(w->action(QString::fromLatin1(name))->isEnabled()) << name;

    QList<links::PatientDocument> documents;
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *owner, const links::PatientDocument &d) {
        EXPECT_EQ(owner, w.get());
        documents << d;
        // A document that brings a row writer expects the receiver to supply the workbook. It is
        // tried on a book with the same mark as in the history test, so the only visit lands in
        // row 101.
        if (d.rows) {
            Workbook book;
            book.SetTextRC(1, 1, QStringLiteral("    1     1"));
            d.rows(book);
            EXPECT_EQ(book.TextRC(101, 2), QStringLiteral("05.03.2024"));
        }
        return true;
    });
    QList<links::ProtocolEditorCall> protocols;
    registry().SetLink(links::ProtocolEditor, [&](QWidget *, const links::ProtocolEditorCall &call) {
        protocols << call;
        return true;
    });
    // Editing is allowed before the actions are updated, so that neither this flag nor a missing
    // link can hold the four of them back.
    w->CanEdit = true;
    w->UpdateActions();
    for (const char *name : {"acPrint", "acPrintN", "acHist", "acDH"}) {
        QAction *a = w->action(QString::fromLatin1(name));
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    // Four actions were triggered but only three make patient documents; acDH goes to the protocol
    // link instead. The kinds 3, 6 and 9 follow the order of the triggers.
    ASSERT_EQ(documents.size(), 3);
    EXPECT_EQ(documents[0].kind, 3);
    EXPECT_EQ(documents[0].visit.dteDBVisitDate, QStringLiteral("05.03.2024"));
    EXPECT_EQ(documents[0].visit.edKodDoctor, QStringLiteral("101"));
    EXPECT_EQ(documents[0].visit.edDBResult, QStringLiteral("1"));
    EXPECT_EQ(documents[1].kind, 6);
    EXPECT_EQ(documents[2].kind, 9);
    ASSERT_EQ(protocols.size(), 1);
    EXPECT_EQ(protocols[0].mode, 0);
    EXPECT_EQ(protocols[0].speciality, 11);
    // The protocol reads what the editor shows, and a control's hint.
    ASSERT_TRUE(protocols[0].visitText);
    EXPECT_EQ(protocols[0].visitText(QStringLiteral("edKodDoctor")), QStringLiteral("101"));
    // The same function serves both texts: the plain control name gives its content, and the name
    // followed by ":hint" gives its tooltip.
    EXPECT_EQ(protocols[0].visitText(QStringLiteral("edKodDoctor:hint")), w->edKodDoctor->toolTip());

    registry().RegisterPicker(QStringLiteral("MOFED"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{0, QStringLiteral("690001"), QStringLiteral("ГБУЗ Областная больница")};
    });
    // A double click runs the picker. The picked code goes into the field, the name into its
    // tooltip, and the visit enters Edit, so the choice can be saved with it.
    QTest::mouseDClick(w->edLPUfed, Qt::LeftButton);
    EXPECT_EQ(w->edLPUfed->text(), QStringLiteral("690001"));
    EXPECT_EQ(w->edLPUfed->toolTip(), QStringLiteral("ГБУЗ Областная больница"));
    EXPECT_EQ(dm->cdsVisit->State(), platform::db::DataSetState::Edit);
}

// Prints the cost certificate into a workbook kept by the fixture, with the report link standing
// in for the real printing.
class CostCertificateTest : public VisitDocumentsTest
{
protected:
    // One book serves every print of a test, so a later print writes over the cells of the one
    // before.
    Workbook printed;
    int prints = 0;

    // Prepares everything the certificate needs. The link is set before the editor is shown, so
    // the print action is already enabled and no further update is needed.
    void prepare()
    {
        addBooks();
        addVisit(10, 1, QDate(2024, 3, 5));
        openPatient();
        // The form is looked up in CAT, on a connection of its own, by the code "Стоимость".
        // Without this row the print ends in a message and never reaches the link.
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 1).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), 1)
            .set(QStringLiteral("KODALT"), QStringLiteral("Стоимость")).set(QStringLiteral("TABF1"), QByteArray("x"))
            .insert();
        registry().SetLink(links::PrintReportDocument,
                           [this](QWidget *, const QString &code, const std::function<void(Workbook &)> &fill) {
                               EXPECT_EQ(code, QStringLiteral("Стоимость"));
                               // Fills column 12 of rows 21 to 75 before each print, the first and
                               // last of which are checked later. If the writer did not clear
                               // them, the filler would still be there.
                               for (int r = 21; r <= 75; ++r)
                                   printed.SetTextRC(r, 12, QStringLiteral("шаблон"));
                               fill(printed);
                               ++prints;
                               return true;
                           });
        CurrentLpuFullName = QStringLiteral("ГБУЗ Городская поликлиника № 1");
        w = showEditor();
        goToVisit(10);
    }

    // Adds a tariff that differs from the others only in speciality, first day and price; the
    // remaining keys are fixed to the values that the certificate looks for.
    void tariff(int id, int spec, const QDate &from, double mtr)
    {
        row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), id).set(QStringLiteral("OTD"), 99)
            .set(QStringLiteral("WID"), 4).set(QStringLiteral("SPEC"), spec).set(QStringLiteral("DATEP"), from)
            .set(QStringLiteral("MTR"), mtr).insert();
    }
};

TEST_F(CostCertificateTest, WritesTheVisitPatientClinicAndTariff)
{
    prepare();
    // Three prices compete for a visit of 5 March by a doctor of speciality 11. The general 410.5
    // yields to the doctor's own 520.25, and 999 is passed over because it starts on 1 April.
    tariff(1, 0, QDate(2024, 1, 1), 410.5);
    tariff(2, 11, QDate(2024, 1, 1), 520.25);
    tariff(3, 11, QDate(2024, 4, 1), 999);   // not yet valid on the visit's day
    QAction *a = w->action(QStringLiteral("acPrintSt"));
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_EQ(prints, 1);
    EXPECT_EQ(printed.TextRC(104, 2), QStringLiteral("ГБУЗ Городская поликлиника № 1"));
    EXPECT_EQ(printed.TextRC(107, 9), QStringLiteral("05.03.2024"));
    EXPECT_EQ(printed.TextRC(109, 3), QStringLiteral("Петров Иван Иванович"));
    EXPECT_EQ(printed.TextRC(111, 3), QStringLiteral("05.03.2024"));
    EXPECT_EQ(printed.TextRC(111, 5), QStringLiteral("05.03.2024"));
    EXPECT_EQ(printed.TextRC(116, 2), QStringLiteral("Амбулаторно-поликлиническая помощь"));
    EXPECT_DOUBLE_EQ(printed.NumberRC(116, 8), 520.25);
    // The form's data rows are cleared.
    EXPECT_TRUE(printed.TextRC(21, 12).isEmpty());
    EXPECT_TRUE(printed.TextRC(75, 12).isEmpty());

    // Speciality 0's tariff when the doctor's has none, else 0.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM TARIF WHERE SPEC = 11"));
    // The editor is not reopened between the prints, so the changed price shows that the tariff is
    // looked up anew each time.
    a->trigger();
    EXPECT_DOUBLE_EQ(printed.NumberRC(116, 8), 410.5);
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM TARIF"));
    a->trigger();
    EXPECT_DOUBLE_EQ(printed.NumberRC(116, 8), 0.0);
}

TEST_F(CostCertificateTest, MissingTemplateAndRestrictedClinic)
{
    prepare();
    // The action stays enabled without the form's row; the absence is noticed only when the
    // command runs, and it is reported with the code.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("DELETE FROM CAT WHERE KODALT = 'Стоимость'"));
    w->action(QStringLiteral("acPrintSt"))->trigger();
    EXPECT_EQ(prints, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом: Стоимость")});
    messages.clear();

    // A clinic of code 8: the "not restricted" commands stay off even when
    // their windows are there.
    for (const char *command : {"TfmIzve", "THospitalListFM"})
        record(command);
    registry().SetLink(links::ProtocolEditor, [](QWidget *, const links::ProtocolEditorCall &) { return true; });
    // All four are first seen enabled with every receiver in place, so when they go off below, the
    // flag is the only thing that changed.
    w->UpdateActions();
    for (const char *name : {"acPrintSt", "acIzve", "acHospList", "acDH"})
        EXPECT_TRUE(w->action(QString::fromLatin1(name))->isEnabled()) << name;
    ForcedRightsLpu = true;
    w->UpdateActions();
    for (const char *name : {"acPrintSt", "acIzve", "acHospList", "acDH"})
        EXPECT_FALSE(w->action(QString::fromLatin1(name))->isEnabled()) << name;
}

// ---- "Вставка услуг ДН" ---------------------------------------------------------

class DispensaryServicesTest : public VisitDocumentsTest
{
protected:
    // Opens a visit whose policy, payer and dates are all filled, as the services copy them. The
    // memo is the user's list of service codes, one to a line.
    void prepare(const QString &memo)
    {
        addBooks();
        addVisit(10, 1, QDate(2024, 3, 5), [](VisitRow &v) {
            v.set(QStringLiteral("PURPOSE"), 33).set(QStringLiteral("RESULT"), 1)
                .set(QStringLiteral("POLSERIA"), QStringLiteral("АБ")).set(QStringLiteral("POLNUM"), QStringLiteral("123456"))
                .set(QStringLiteral("COMP"), 5).set(QStringLiteral("CARE_GENDER"), QStringLiteral("Новый ОМС"))
                .set(QStringLiteral("DATE_INPUT"), QDate(2024, 3, 6)).set(QStringLiteral("DATE_POL"), QDate(2020, 1, 15));
        });
        core::testing::DiagnosisRow(rows(), 100, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
        openPatient();
        // The list is stored in the user's INITIAL row. If there is none it is created first,
        // since the UPDATE below would otherwise change nothing and the list would be empty.
        if (count(QStringLiteral("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = ?"), {CurrentUser.ID}) == 0)
            rows().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS (?)"), {CurrentUser.ID});
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE INITIAL SET MEMUSL = ? WHERE USER_ID = ?"), {memo, CurrentUser.ID});
        // Closed so that the next use reads the new list and not the values fetched earlier.
        dm->dataSet(QStringLiteral("cdsInitialValues"))->Close();
        w = showEditor();
        goToVisit(10);
    }
    // Counts the stored services of the visit, so a rolled back insert is not included.
    int services() { return count(QStringLiteral("SELECT COUNT(*) FROM SERVICES WHERE IDV = 10")); }
};

TEST_F(DispensaryServicesTest, EachLineBecomesAServiceOfTheVisit)
{
    // The lines end in CR and LF here and in a bare LF in the failing case below; neither may
    // leave a stray character in the stored code.
    prepare(QStringLiteral("B04.015.001\r\nA09.05.023\r\nB01.047.002"));
    ASSERT_TRUE(w->bUslDN->isVisibleTo(w.get()));
    w->bUslDN->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Готово!")});
    messages.clear();
    ASSERT_EQ(services(), 3);
    // Sorted by key, the rows come in the order of the lines: index 0 is the first code and index
    // 2 the third.
    const auto r = rows().query(QStringLiteral("SELECT * FROM SERVICES WHERE IDV = 10 ORDER BY IDS"));
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString(), QStringLiteral("B04.015.001"));
    EXPECT_EQ(r.value(2, QStringLiteral("KOD")).toString(), QStringLiteral("B01.047.002"));
    // What each service takes over from its visit. Both DATEN and DATEK get the visit's day, MKB
    // the main diagnosis, KODVR the doctor's code and not the key, and DATE_INPUT the visit's own
    // input date, not today's.
    const struct
    {
        const char *column;
        QVariant value;
    } expected[] = {{"PATIENT_ID", 1},
                    {"DATEN", QDate(2024, 3, 5)},
                    {"DATEK", QDate(2024, 3, 5)},
                    {"POLSER", QStringLiteral("АБ")},
                    {"POLNUM", QStringLiteral("123456")},
                    {"VPOLIS", QStringLiteral("Новый ОМС")},
                    {"SMO", 5},
                    {"DATE_POL", QDate(2020, 1, 15)},
                    {"MKB", QStringLiteral("I10")},
                    {"KODVR", 101},
                    {"KOLVO", 1},
                    {"USER_ID", CurrentUser.ID},
                    {"DATE_INPUT", QDate(2024, 3, 6)}};
    // Checks the middle row, so the values are not just set on the first or the last service. They
    // are compared as text, because the column types may differ from those written in the table
    // above.
    for (const auto &e : expected)
        EXPECT_EQ(r.value(1, QString::fromLatin1(e.column)).toString(), e.value.toString()) << e.column;

    // A second run finds the visit's services.
    w->bUslDN->click();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("В этом посещении уже есть услуги. Добавить по шаблону нельзя!")});
    messages.clear();
    EXPECT_EQ(services(), 3);
}

TEST_F(DispensaryServicesTest, EmptyListAndAFailingLine)
{
    // An empty list is no error: the command reports that it is done and adds nothing. The visit
    // therefore still has no services, and the second run in this test is not refused.
    prepare(QString());
    w->bUslDN->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Готово!")});
    messages.clear();
    EXPECT_EQ(services(), 0);

    // The third code is longer than the column: none of the three stays.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE INITIAL SET MEMUSL = ? WHERE USER_ID = ?"),
                   {QStringLiteral("B04.015.001\nA09.05.023\nA09.05.023.001.002.003.004"), CurrentUser.ID});
    // The list was changed directly in the table, so the dataset is closed again to have the new
    // text read.
    dm->dataSet(QStringLiteral("cdsInitialValues"))->Close();
    checkMessages = false;
    w->bUslDN->click();
    // The first two codes fit their column and would have been inserted alone. Zero rows shows
    // that all lines share one transaction, which is rolled back when the third fails.
    EXPECT_EQ(services(), 0);
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the beginning is compared, so the test does not depend on the wording that follows it.
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при добавлении услуг")));
}

} // namespace
