// The services window headless, opened as its openers do: browsing and the
// arrival in adding with its pre-fills, the visit editor's pre-fill, delete
// and close, the save's checks and its three ways of entering services,
// pricing, the settlement group and the prints.
#include "visits/TfmServ.h"
#include "platform/db/testing/ByHand.h"
#include "visits/tests/VisitEditorFixture.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "core/routines/VisitRoutines.h"
#include "core/testing/OtherDesk.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/api/ReferenceLinks.h"
#include "reports/api/ReportLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace visits::testing;
using platform::ui::MessageButton;

namespace {

// Read once at start, so that the dates a test stores and the dates it expects are counted from
// the same day.
const QDate kToday = QDate::currentDate();

// Tests store their rows first, then call openPatient() and open(), because the data sets read the
// rows when they are opened. The window stays alive after close(), so its state can still be
// checked.
class ServicesWindowTest : public VisitEditorTest
{
protected:
    void TearDown() override
    {
        // The window goes first: it holds a reference to dm, which the base class looks after, and
        // it may still use the links cleared below.
        w.reset();
        // Links live in the shared registry, and some of the functions set there capture locals of
        // a finished test by reference, so they must not reach the next test.
        registry().SetLink(links::PickServices, nullptr);
        registry().SetLink(links::DentalServices, nullptr);
        registry().SetLink(links::PrintReportDocument, nullptr);
        registry().SetLink(links::PrintPatientDocument, nullptr);
        registry().SetLink(links::ProtocolEditor, nullptr);
        currentPatient().Reset();
        // These are globals too; a clinic code left over would change the prices and pre-fills of
        // later tests.
        CurrentLpuCode = 0;
        HospitalLpuCode = 0;
        CurrentLpuFullName.clear();
        ServicesOpenMode = 0;
        VisitEditorTest::TearDown();
    }

    // The editor's books, three services of the reference, a dentist (202)
    // with two dental short codes, clinics 5 and 150, federal code 700005.
    void addServiceBooks()
    {
        // Runs first, because the updates below change patient and profession rows that must
        // already exist.
        addBooks();
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set COMPANY_KOD = 5, POLICY_SERIA = 'АБ', POLICY_NUM = '777'"));
        // A01 is the code the visit editor's pre-fill test expects to find in the window for
        // doctor 101.
        platform::db::testing::byHand(rows(), QStringLiteral("update PROFESSION set USL = 'A01' where KOD = 11"));
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 97)
            .set(QStringLiteral("NAME"), QStringLiteral("Стоматолог")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        DoctorRow(rows(), 2).code(202).name(QStringLiteral("Зубова"), QStringLiteral("Ольга")).speciality(97)
            .department(5).insert();
        // The two dental services have no labour units of their own; in the typed-list test these
        // come from the dental short codes. The prices do come from this table.
        const struct { const char *code, *name; double tarif, uet; } services[] = {
            {"A01", "Осмотр", 100, 1.5}, {"A02", "Анализ крови", 40, 0.5}, {"A03", "Рентген", 250, 2},
            {"B05", "Пломба", 300, 0}, {"B12", "Удаление зуба", 500, 0}};
        int id = 1;
        // Codes are plain Latin, while the names are Cyrillic and have to be decoded as UTF-8.
        for (const auto &s : services)
            row(QStringLiteral("INDUSL")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(s.code))
                .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(s.name)).set(QStringLiteral("TARIF"), s.tarif)
                .set(QStringLiteral("UET"), s.uet).insert();
        // The first element spells out its type so that the compiler can deduce the list; the
        // second then needs only braces.
        for (const auto &[kod, name] : {std::pair<int, const char *>{5, "ГБУЗ Районная больница"},
                                        {150, "ООО Клиника"}})
            row(QStringLiteral("HOSPITAL")).set(QStringLiteral("ID"), kod).set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name)).insert();
        // Payment 2 is the kind that is not OMS, which tests choose to get the reference price in
        // place of a dated tariff.
        row(QStringLiteral("PAYMENT_KIND")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
            .set(QStringLiteral("NAME"), QStringLiteral("Платно")).insert();
        row(QStringLiteral("MOFED")).set(QStringLiteral("KOD"), QStringLiteral("700005"))
            .set(QStringLiteral("NAMEK"), QStringLiteral("Районная больница")).insert();
    }

    // A stored service of patient 1; `more` sets further columns.
    void addService(int ids, const QString &kod, const QDate &daten, const QDate &datek,
                    const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        // Unless a test says more, a service is one unit by doctor 101 paid by OMS, with no visit,
        // direction, clinic or sum.
        auto r = row(QStringLiteral("SERVICES"));
        r.set(QStringLiteral("IDS"), ids).set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("DATEN"), daten).set(QStringLiteral("DATEK"), datek).set(QStringLiteral("KOLVO"), 1)
            .set(QStringLiteral("KODVR"), 101).set(QStringLiteral("PAYMENT"), 1);
        // Calling an empty std::function throws, so the default has to be tested for.
        if (more)
            more(r);
        r.insert();
    }

    // The user's initial values (ADMIN's row replaced).
    void initialValues(const std::function<void(platform::db::testing::RowBuilder &)> &set)
    {
        // The existing row is removed first, so that the user has exactly one set of initial
        // values, also when a test calls this twice.
        platform::db::testing::byHand(rows(), QStringLiteral("delete from INITIAL where USER_ID = ?"), {CurrentUser.ID});
        auto r = row(QStringLiteral("INITIAL"));
        r.set(QStringLiteral("ID_INITIAL"), 900).set(QStringLiteral("USER_ID"), CurrentUser.ID)
            .set(QStringLiteral("AUTO_KOD"), 0);
        set(r);
        r.insert();
        ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
        // Closed and opened again with the user's id, because an open data set would go on showing
        // the row just deleted.
        initial->Close();
        initial->Params().ParamByName(QStringLiteral("P_USER_ID")).SetAsInteger(CurrentUser.ID);
        initial->Open();
    }

    // The opener's part: the caller, cdsServ for the patient, the window shown.
    void open(int caller, bool canEdit = true)
    {
        // The right and the caller are set before the window is built, so that it starts in the
        // proper mode: adding with the right, browsing without it.
        CurrentUser.SERV_EDIT = canEdit;
        ServicesOpenMode = caller;
        ClientDataSet *serv = dm->cdsServ;
        serv->Close();
        serv->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        serv->Open();
        // On a second open in one test the new window is built before the assignment destroys the
        // previous one.
        w = std::make_unique<TfmServ>(*dm);
        w->show();
        // Lets the pending show and focus events run, so that visibility checks see the finished
        // window.
        QApplication::processEvents();
    }

    // The opener's part after the window closed.
    void close()
    {
        // Closing the window comes before the updates are dropped, since the window itself tries
        // to store posted changes as it closes; whatever it could not store is discarded here.
        w->accept();
        dm->cdsServ->CancelUpdates();
        dm->cdsServ->Close();
    }

    // Adding: a code, the doctor, the dates; then the save.
    void enter(const QString &code, const QString &doctor = QStringLiteral("101"), const QDate &day = kToday)
    {
        // Only sets the fields: no field is left by the user, so checks that run on leaving a
        // field are not started here. With the default day no question about an old date comes up.
        w->ledKod->setText(code);
        w->ledKodvr->setText(doctor);
        w->dteDateN->setValue(day);
        w->dteDateK->setValue(day);
    }
    // A disabled QAction ignores trigger(), so this goes through the same gate as the user's
    // button.
    void save() { w->action(QStringLiteral("acSave"))->trigger(); }
    // The direction chosen in its list.
    void chooseDirection(int direction)
    {
        w->cbDirect->setCurrentIndex(direction);
        // setCurrentIndex does not send activated(), which Qt keeps for a choice made by the user,
        // so it is sent by hand.
        emit w->cbDirect->activated(direction);
    }

    int servicesCount() { return count(QStringLiteral("select count(*) from SERVICES")); }
    QVariant stored(const char *column, int ids)
    {
        // The column name is placed in the text and the id is bound.
        return scalar(QStringLiteral("select %1 from SERVICES where IDS = ?").arg(QString::fromLatin1(column)), {ids});
    }

    std::unique_ptr<TfmServ> w;
};

TEST_F(ServicesWindowTest, WithoutTheRightItOnlyBrowsesEachRow)
{
    addServiceBooks();
    // The older of the two rows, with a policy kind the box does not take over and with no
    // direction, visit or clinic.
    addService(1, QStringLiteral("A02"), QDate(2025, 1, 10), QDate(2025, 1, 10), [](auto &r) {
        r.set(QStringLiteral("VPOLIS"), QStringLiteral("Бумажный"));
    });
    // The newer row fills nearly every field of the panel, so that moving to the sparse one shows
    // which fields are reset.
    addService(2, QStringLiteral("A01"), QDate(2025, 2, 1), QDate(2025, 2, 3), [](auto &r) {
        r.set(QStringLiteral("VPOLIS"), QStringLiteral("Новый ОМС")).set(QStringLiteral("MKB"), QStringLiteral("I10"))
            .set(QStringLiteral("P_DIRECT"), 0).set(QStringLiteral("LPU"), 5).set(QStringLiteral("A181"), 1)
            .set(QStringLiteral("NAPR_NUM"), QStringLiteral("17")).set(QStringLiteral("SUMMA"), 0)
            .set(QStringLiteral("IDV"), 44);
    });
    openPatient();
    open(1, false);

    // EditMode is 0 while adding, 1 while changing a stored service and 2 while browsing.
    EXPECT_EQ(w->EditMode, 2);
    for (const char *a : {"acAdd", "acRename", "acDel", "acSave", "acPrintSt"})
        EXPECT_FALSE(w->action(QString::fromLatin1(a))->isEnabled()) << a;
    EXPECT_FALSE(w->pnlInputData->isEnabled());
    // The newest service first.
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A01"));
    // The row stores just the code; the name shown is looked up in the services reference. The
    // doctor's hint, the diagnosis and the payment name below come from their references in the
    // same way.
    EXPECT_EQ(w->lbNameUsl->text(), QStringLiteral("Осмотр"));
    EXPECT_EQ(w->dteDateN->value().toDate(), QDate(2025, 2, 1));
    EXPECT_EQ(w->ledKodvr->toolTip(), QStringLiteral("Терапевт Иванова Анна Петровна"));
    EXPECT_EQ(w->laMKB->text(), QStringLiteral("Гипертензия"));
    EXPECT_EQ(w->lbFin->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w->edIDV->text(), QStringLiteral("44"));
    EXPECT_EQ(w->cbVPolis->currentText(), QStringLiteral("Новый ОМС"));
    EXPECT_TRUE(w->cb181->isChecked());
    EXPECT_EQ(w->cbDirect->currentIndex(), 0);
    // The clinic field is shown because the row has a direction, here 0.
    EXPECT_TRUE(w->ledLPU->isVisible());
    EXPECT_EQ(w->ledLPU->text(), QStringLiteral("5"));
    EXPECT_EQ(w->ledLPU->toolTip(), QStringLiteral("ГБУЗ Районная больница"));
    EXPECT_EQ(w->ledNaprNum->text(), QStringLiteral("17"));

    // The next row: a policy kind of another text leaves the box as it was.
    dm->cdsServ->Next();
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A02"));
    EXPECT_EQ(w->cbVPolis->currentText(), QStringLiteral("Новый ОМС"));
    // A row without a visit shows 0, not an empty field or the 44 of the row before.
    EXPECT_EQ(w->edIDV->text(), QStringLiteral("0"));
    EXPECT_FALSE(w->cb181->isChecked());
    EXPECT_FALSE(w->ledLPU->isVisible());
    close();
    // The test's close() does not touch this global, so it is the window that sets it back.
    EXPECT_EQ(ServicesOpenMode, 0);
}

TEST_F(ServicesWindowTest, CostCertificateIsOffWhileTheSumShowsZero)
{
    addServiceBooks();
    addService(1, QStringLiteral("A01"), QDate(2025, 2, 1), QDate(2025, 2, 3));
    openPatient();
    // Returns true without calling the fill function: this test looks at whether the action is
    // enabled and prints nothing.
    registry().SetLink(links::PrintReportDocument,
                       [](QWidget *, const QString &, const std::function<void(platform::sheet::Workbook &)> &) {
                           return true;
                       });
    open(1);
    // With the right to edit the window arrives adding, so tests about a stored row cancel first
    // to reach browsing.
    w->bCancelClick();
    ASSERT_EQ(w->EditMode, 2);
    w->ledSumma->setText(QStringLiteral("0"));
    // Called directly so that the enabled state is worked out at once from the text just set.
    w->UpdateActions();
    EXPECT_FALSE(w->action(QStringLiteral("acPrintSt"))->isEnabled());
    // An empty sum does not count as zero: the certificate is refused for "0" and allowed for no
    // text at all.
    w->ledSumma->clear();
    w->UpdateActions();
    EXPECT_TRUE(w->action(QStringLiteral("acPrintSt"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("acDel"))->isEnabled());
    close();
}

TEST_F(ServicesWindowTest, ArrivesAddingWithTheUserInitialValues)
{
    addServiceBooks();
    openPatient();
    // The values differ from what the window would show without them, such as dates other than
    // today, so each one found in a field must come from this row.
    initialValues([](auto &r) {
        r.set(QStringLiteral("KOD_SERV"), QStringLiteral("A03")).set(QStringLiteral("SPEC"), 101)
            .set(QStringLiteral("MKB_SERV"), QStringLiteral("I10")).set(QStringLiteral("DATEN"), QDate(2025, 5, 2))
            .set(QStringLiteral("DATEK"), QDate(2025, 5, 4)).set(QStringLiteral("DIRECT_S"), 1);
    });
    CurrentLpuCode = 295;
    CurrentLpuFullName = QStringLiteral("Поликлиника № 295");
    // The policy kind comes from the card shown and the policy date from the current patient,
    // while company and number come from the stored patient row.
    CurrentPatient::Card card;
    card.policyKind = QStringLiteral("Электронн");
    currentPatient().SetCardShown(card);
    currentPatient().SetPolicy(QString(), QDate(2020, 2, 1), QVariant());
    open(1);

    EXPECT_EQ(w->EditMode, 0);
    EXPECT_TRUE(w->pnlInputData->isEnabled());
    // The list is locked while a service is being entered, so the current row cannot change under
    // the entry.
    EXPECT_FALSE(w->dbgServ->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("acSave"))->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("acAdd"))->isEnabled());
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A03"));
    EXPECT_EQ(w->lbNameUsl->text(), QStringLiteral("Рентген"));
    EXPECT_EQ(w->ledKolvo->text(), QStringLiteral("1"));
    // Clinic 295 is no 132 and pays by OMS: the dated tariff, none here.
    EXPECT_EQ(w->ledSumma->text(), QStringLiteral("0"));
    // Labour units come from the services reference even when the dated tariff gives no price.
    EXPECT_EQ(w->ledUET->text(), QStringLiteral("2"));
    EXPECT_EQ(w->dteDateN->value().toDate(), QDate(2025, 5, 2));
    EXPECT_EQ(w->dteDateK->value().toDate(), QDate(2025, 5, 4));
    EXPECT_EQ(w->ledKodvr->text(), QStringLiteral("101"));
    EXPECT_EQ(w->ledKodvr->toolTip(), QStringLiteral("Терапевт Иванова Анна Петровна"));
    EXPECT_EQ(w->laMKB->text(), QStringLiteral("Гипертензия"));
    EXPECT_EQ(w->cbDirect->currentIndex(), 1);
    // With direction 1 the clinic is the user's own, 295, and its hint is the full name set above.
    EXPECT_EQ(w->ledLPU->text(), QStringLiteral("295"));
    EXPECT_EQ(w->ledLPU->toolTip(), QStringLiteral("Поликлиника № 295"));
    EXPECT_EQ(w->edSMO->text(), QStringLiteral("5"));
    EXPECT_EQ(w->edNum->text(), QStringLiteral("777"));
    EXPECT_EQ(w->cbVPolis->currentText(), QStringLiteral("Электронн"));
    EXPECT_EQ(w->dteDatPol->value().toDate(), QDate(2020, 2, 1));
    EXPECT_EQ(w->edDBPayment->text(), QStringLiteral("1"));
    EXPECT_EQ(w->lbFin->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w->ledDep->text(), QStringLiteral("5"));
    // Opened from outside the visit editor, so the new service belongs to no visit.
    EXPECT_EQ(w->edIDV->text(), QStringLiteral("0"));
    close();
}

TEST_F(ServicesWindowTest, FromTheVisitEditorTheVisitPreFillsAndCountsTheCase)
{
    addServiceBooks();
    const QDate day1(2025, 3, 1), day2(2025, 3, 5), day3(2025, 3, 9);
    // The policy ВС 42 differs from the patient's АБ 777, so finding ВС 42 in the window proves
    // that it was taken from the visit.
    const auto visit = [](VisitRow &v) {
        v.set(QStringLiteral("RESULT"), 1).set(QStringLiteral("PAYMENT"), 1).set(QStringLiteral("COMP"), 5)
            .set(QStringLiteral("POLSERIA"), QStringLiteral("ВС")).set(QStringLiteral("POLNUM"), QStringLiteral("42"))
            .set(QStringLiteral("DATE_POL"), QDate(2021, 6, 1));
    };
    // Visits 10 and 11 share case 1, and visit 12 is alone in case 2. The number of visits in the
    // case decides the code that is pre-filled.
    addVisit(10, 1, day1, visit);
    addVisit(11, 1, day2, visit);
    addVisit(12, 2, day3, visit);
    openPatient();
    auto editor = showEditor();
    // The policy kind is not among the columns stored with the visit; the window is expected to
    // take it from the editor's box.
    editor->cbVPolis->setCurrentIndex(2);

    goToVisit(12);   // alone in its case
    // Caller 2 is the visit editor, and the window then pre-fills from the current visit and not
    // from the user's initial values.
    open(2);
    EXPECT_EQ(w->dteDateN->value().toDate(), day3);
    EXPECT_EQ(w->dteDateK->value().toDate(), day3);
    EXPECT_EQ(w->edSMO->text(), QStringLiteral("5"));
    EXPECT_EQ(w->edSer->text(), QStringLiteral("ВС"));
    EXPECT_EQ(w->edNum->text(), QStringLiteral("42"));
    EXPECT_EQ(w->edIDV->text(), QStringLiteral("12"));
    EXPECT_EQ(w->dteDatPol->value().toDate(), QDate(2021, 6, 1));
    EXPECT_EQ(w->cbVPolis->currentText(), editor->cbVPolis->currentText());
    EXPECT_EQ(w->edDBPayment->text(), QStringLiteral("1"));
    EXPECT_EQ(w->lbFin->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w->ledKodvr->text(), QStringLiteral("101"));
    // A case of one visit gives the bare code; with two visits, as below, the suffix is added.
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A01"));
    close();

    goToVisit(10);   // the first of two in its case
    open(2);
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A01 ОБР"));
    // The row belongs to the visit.
    w->ledKod->setText(QStringLiteral("A01"));
    messages.queueAnswer(MessageButton::Yes);   // a visit of long ago
    save();
    // The visit's id must reach the stored row together with its date, as that is what ties the
    // service to the visit.
    EXPECT_EQ(count(QStringLiteral("select count(*) from SERVICES where IDV = 10 and DATEN = ?"), {day1}), 1);
    EXPECT_EQ(w->EditMode, 0) << "the next service is entered at once";
    close();
    ASSERT_TRUE(messages.problems().isEmpty()) << messages.problems().toStdString();
    editor.reset();
}

TEST_F(ServicesWindowTest, EnterOrderChecksAndEscape)
{
    addServiceBooks();
    addService(1, QStringLiteral("A01"), QDate(2025, 2, 1), QDate(2025, 2, 3));
    openPatient();
    open(1);
    // Qt reports a focus widget only for the active window, and the checks below compare that
    // widget.
    w->activateWindow();
    // Returns the widget that has the focus after Enter. The same field coming back means that its
    // check refused to let the user go.
    const auto enterIn = [](QWidget *field) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    w->ledKod->setText(QStringLiteral("Z99"));
    EXPECT_EQ(enterIn(w->ledKod), w->ledKod);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    messages.clear();
    w->ledKod->setText(QStringLiteral("A02"));
    // Emptied so that leaving the code field has to put the quantity back to 1.
    w->ledKolvo->clear();
    EXPECT_EQ(enterIn(w->ledKod), w->dteDateN);
    EXPECT_EQ(w->lbNameUsl->text(), QStringLiteral("Анализ крови"));
    EXPECT_EQ(w->ledKolvo->text(), QStringLiteral("1"));
    EXPECT_EQ(enterIn(w->dteDateN), w->dteDateK);
    EXPECT_EQ(enterIn(w->dteDateK), w->ledKolvo);
    // Text that is no number is replaced by 1, and the focus still moves on.
    w->ledKolvo->setText(QStringLiteral("x"));
    EXPECT_EQ(enterIn(w->ledKolvo), w->ledKodvr);
    EXPECT_EQ(w->ledKolvo->text(), QStringLiteral("1"));
    w->ledKodvr->setText(QStringLiteral("999"));
    EXPECT_EQ(enterIn(w->ledKodvr), w->ledKodvr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код доктора отсутствует в справочнике")});
    messages.clear();
    w->ledKodvr->setText(QStringLiteral("101"));
    // With valid values Enter walks code, start, end, quantity, doctor, department, diagnosis and
    // then the save button.
    EXPECT_EQ(enterIn(w->ledKodvr), w->ledDep);
    w->ledDep->setText(QStringLiteral("5"));
    EXPECT_EQ(enterIn(w->ledDep), w->medKodMKB);
    w->medKodMKB->setText(QStringLiteral("I10"));
    EXPECT_EQ(enterIn(w->medKodMKB), w->bSave);
    EXPECT_EQ(w->laMKB->text(), QStringLiteral("Гипертензия"));

    // A calendar closed on a start after the end moves the end along.
    w->dteDateN->setValue(QDate(2025, 3, 10));
    w->dteDateK->setValue(QDate(2025, 3, 5));
    // Setting the value does not count as closing the calendar, so the handler is called directly:
    // the start of 10 March is after the end of 5 March, and the end becomes 10 March.
    w->DateCalendarClosed(w->dteDateN);
    EXPECT_EQ(w->dteDateK->value().toDate(), QDate(2025, 3, 10));

    // Esc while adding cancels, while browsing closes.
    w->bSave->setFocus();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(w->EditMode, 2);
    EXPECT_TRUE(w->isVisible());
    // After cancelling, the panel shows the stored row again and not the values typed above.
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A01"));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Nothing of the cancelled entry was stored; the one row is the one the test put in.
    EXPECT_EQ(servicesCount(), 1);
    // Esc has already closed the window, so only the data set is left to close.
    dm->cdsServ->Close();
}

TEST_F(ServicesWindowTest, DeletingTheLastServiceAsksAndClearsThePanel)
{
    addServiceBooks();
    addService(1, QStringLiteral("A01"), QDate(2025, 2, 1), QDate(2025, 2, 3));
    openPatient();
    open(1);
    w->bCancelClick();
    ASSERT_EQ(w->ledKod->text(), QStringLiteral("A01"));

    // Refusal goes first, while there is still a row to keep; the count below shows that nothing
    // was deleted.
    messages.queueAnswer(MessageButton::No);
    w->action(QStringLiteral("acDel"))->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите удалить услугу?"));
    // Enter on the question must not delete, hence No as the default button.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(servicesCount(), 1);

    messages.queueAnswer(MessageButton::Yes);
    w->action(QStringLiteral("acDel"))->trigger();
    EXPECT_EQ(servicesCount(), 0);
    // With no row left there is nothing to show, so the panel must be emptied and must not keep
    // the deleted service.
    EXPECT_TRUE(w->ledKod->text().isEmpty());
    EXPECT_TRUE(w->lbNameUsl->text().isEmpty());
    EXPECT_TRUE(w->dteDateN->isNull());
    EXPECT_EQ(w->edIDV->text(), QStringLiteral("0"));
    // An empty list has nothing to delete, so the action goes off by itself.
    EXPECT_FALSE(w->action(QStringLiteral("acDel"))->isEnabled());
    close();
}

TEST_F(ServicesWindowTest, ClosingWithARefusedChangeShowsTheErrorAndCloses)
{
    addServiceBooks();
    addService(1, QStringLiteral("A01"), QDate(2025, 2, 1), QDate(2025, 2, 3));
    openPatient();
    open(1);
    // A change posted to the list and not applied; another workstation
    // removes the row meanwhile.
    dm->cdsServ->Edit();
    dm->cdsServ->FieldByName(QStringLiteral("KOLVO")).SetValue(3);
    dm->cdsServ->Post();
    // Deleted straight in the database, so cdsServ still believes that the row exists, and its
    // change finds no row when it is applied.
    platform::db::testing::byHand(main(), QStringLiteral("delete from SERVICES where IDS = 1"));
    close();
    // The failed save does not hold the user in the window: one message is shown and the window
    // closes, and the change is dropped.
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(messages.records().size(), 1u);
    // Only the beginning is compared, as the rest of the text is left open by this test.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Услуга не сохранена.")));
    EXPECT_EQ(ServicesOpenMode, 0);
}

TEST_F(ServicesWindowTest, OldStartDateAsksAndOneCodeSavesOneRow)
{
    addServiceBooks();
    openPatient();
    open(1);
    // The limit is 60 days: 61 days back brings the question, and 60 days back, further down, does
    // not.
    enter(QStringLiteral("A02"), QStringLiteral("101"), kToday.addDays(-61));
    // No ends the save, leaving the entry in the window, where the dates are then corrected.
    messages.queueAnswer(MessageButton::No);
    save();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Дата услуги более двухмесячной давности.\rЭто правильно?")});
    EXPECT_EQ(servicesCount(), 0);
    messages.clear();

    w->dteDateN->setValue(kToday.addDays(-60));
    w->dteDateK->setValue(kToday.addDays(-60));
    w->ledKolvo->setText(QStringLiteral("2"));
    // The typed 999 must not be stored. The sum is worked out again from the reference: 40 for A02
    // times 2 gives the 80 checked below.
    w->ledSumma->setText(QStringLiteral("999"));   // an added row's sum is the entry's
    w->edDBPayment->setText(QStringLiteral("2"));  // not OMS: the reference price
    save();
    EXPECT_TRUE(messages.texts().isEmpty());
    const auto r = main().query(QStringLiteral("select KOD, KOLVO, SUMMA, SUM_UET, DATEN, USER_ID, PAYMENT, IDV "
                                               "from SERVICES"));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("A02"));
    EXPECT_EQ(r.value(0, QStringLiteral("KOLVO")).toInt(), 2);
    EXPECT_EQ(visits::ServiceNumber(r.value(0, QStringLiteral("SUMMA"))), 80);
    // 0.5 units for A02 times the quantity 2.
    EXPECT_EQ(visits::ServiceNumber(r.value(0, QStringLiteral("SUM_UET"))), 1);
    EXPECT_EQ(r.value(0, QStringLiteral("DATEN")).toDate(), kToday.addDays(-60));
    EXPECT_EQ(r.value(0, QStringLiteral("PAYMENT")).toInt(), 2);
    // No visit was involved, and this is stored as 0.
    EXPECT_EQ(r.value(0, QStringLiteral("IDV")).toInt(), 0);
    // Adding goes on at once.
    EXPECT_EQ(w->EditMode, 0);
    // The fields are emptied after a save, so the next service does not start with the code of the
    // last one.
    EXPECT_TRUE(w->ledKod->text().isEmpty());
    close();
}

TEST_F(ServicesWindowTest, SaveChecksStopInTheirOrder)
{
    addServiceBooks();
    openPatient();
    open(1);
    struct Case
    {
        const char *what;
        // Fills the window with an entry that has one thing wrong; most cases start from a good
        // entry and then spoil one field.
        std::function<void()> prepare;
        QString message;
        QWidget *TfmServ::*focus;
    };
    // The good entry is A01 by doctor 101 for today. In the date order case only the start moves
    // to tomorrow, so it falls after the end. Index 2 of the direction list asks for an executor,
    // and index 2 of the referral list asks for the referring doctor's speciality.
    const Case cases[] = {
        {"no code", [&] { enter(QString()); }, QStringLiteral("Не задан код услуги"), nullptr},
        {"no doctor", [&] { enter(QStringLiteral("A01"), QString()); }, QStringLiteral("Не задан код врача"), nullptr},
        {"executor", [&] { enter(QStringLiteral("A01")); w->cbDirect->setCurrentIndex(2); },
         QStringLiteral("Не задан код МО исполнителя"), nullptr},
        {"no start", [&] { enter(QStringLiteral("A01")); w->dteDateN->setNull(); },
         QStringLiteral("Не задана дата начала"), nullptr},
        {"order", [&] { enter(QStringLiteral("A01")); w->dteDateN->setValue(kToday.addDays(1)); },
         QStringLiteral("Дата начала больше даты окончания"), nullptr},
        {"unknown doctor", [&] { enter(QStringLiteral("A01"), QStringLiteral("999")); },
         QStringLiteral("Код доктора отсутствует в справочнике"), nullptr},
        {"no payment", [&] { enter(QStringLiteral("A01")); w->edDBPayment->clear(); },
         QStringLiteral("Не задан вид оплаты"), nullptr},
        {"MRI referral", [&] { enter(QStringLiteral("A01")); w->cbNapr->setCurrentIndex(2); },
         QStringLiteral("Не задан код специальности направившего врача!"), nullptr},
        {"unknown payment", [&] { enter(QStringLiteral("A01")); w->edDBPayment->setText(QStringLiteral("7")); },
         QStringLiteral("Такой код отсутствует в справочнике"), nullptr},
        {"unknown code", [&] { enter(QStringLiteral("Z99")); }, QStringLiteral("Такой код отсутствует в справочнике"),
         nullptr},
    };
    for (const Case &c : cases) {
        // Starts a fresh entry, because the refused save leaves the spoiled fields of the case
        // before in the window.
        w->acAddExecute();
        c.prepare();
        save();
        // Comparing the whole list also shows that the save stops at the first failed check and
        // does not pile up messages.
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.what;
        messages.clear();
    }

    // a181 takes only referral type 11: the box is unticked.
    w->acAddExecute();
    enter(QStringLiteral("A01"));
    w->cb181->setChecked(true);
    save();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("В реестр \"а181\" можно отправить услуги только с типом направления  11")});
    EXPECT_FALSE(w->cb181->isChecked());
    // Counts for all the refused saves in this test, as none of them may leave a row.
    EXPECT_EQ(servicesCount(), 0);
    messages.clear();
    close();
}

TEST_F(ServicesWindowTest, DuplicateAsksWhenAddingNotWhenChanging)
{
    addServiceBooks();
    // Same patient, code and day as the entry below, which is what makes that entry a duplicate.
    addService(1, QStringLiteral("A01"), kToday, kToday, [](auto &r) {
        r.set(QStringLiteral("LPU"), 5).set(QStringLiteral("P_DIRECT"), 1);
    });
    openPatient();
    open(1);
    enter(QStringLiteral("A01"));
    messages.queueAnswer(MessageButton::No);
    save();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такая услуга за эту дату уже есть!\rСохранить тем не менее?"));
    // Enter on the question must not store the second row, so the default is No.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(servicesCount(), 1);
    messages.clear();

    // Changing the same service: no question; an emptied LPU keeps the stored one.
    w->bCancelClick();
    // Changing starts from the browsed row, so the adding left open by the refused save is
    // cancelled first.
    w->acRenameExecute();
    ASSERT_EQ(w->EditMode, 1);
    EXPECT_EQ(w->ledLPU->text(), QStringLiteral("5"));
    // An emptied clinic does not erase the stored one: LPU is still 5 after the save, while the
    // quantity does change to 4.
    w->ledLPU->clear();
    w->ledKolvo->setText(QStringLiteral("4"));
    save();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(stored("KOLVO", 1).toInt(), 4);
    EXPECT_EQ(stored("LPU", 1).toInt(), 5);
    // After a change the window returns to browsing; after adding it stays in adding.
    EXPECT_EQ(w->EditMode, 2);
    close();
}

TEST_F(ServicesWindowTest, TypedListsAndPickedSets)
{
    addServiceBooks();
    openPatient();
    // Short code 5 stands for service B05 with 1.5 units, and 12 for B12 with 2 units.
    registry().SetLink(links::DentalServices, [] {
        return QHash<int, links::DentalService>{{5, {QStringLiteral("B05"), 1.5}}, {12, {QStringLiteral("B12"), 2}}};
    });
    open(1);

    // Once "-" was typed, a part without a hyphen is refused.
    w->ledKod->setFocus();
    // Typed key by key, because it is the typing of the hyphen that switches list entry on.
    QTest::keyClicks(w->ledKod, QStringLiteral("5-"));
    EXPECT_TRUE(w->ListEntry);
    // Replacing the text does not switch list entry off, so plain "A01" is now read as a list and
    // lacks its hyphen.
    enter(QStringLiteral("A01"));
    save();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует дефис в подстроке: A01")});
    messages.clear();

    // A dentist's list: short codes to the services reference, closing after.
    enter(QStringLiteral("5-2, 12-1"), QStringLiteral("202"));
    save();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const auto r = main().query(QStringLiteral("select KOD, KOLVO, SUMMA, SUM_UET from SERVICES order by KOD"));
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.value(0, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("B05"));
    EXPECT_EQ(r.value(0, QStringLiteral("KOLVO")).toInt(), 2);
    // B05 costs 300, so two make 600; the units are 1.5 times 2, that is 3.
    EXPECT_EQ(visits::ServiceNumber(r.value(0, QStringLiteral("SUMMA"))), 600);
    EXPECT_EQ(visits::ServiceNumber(r.value(0, QStringLiteral("SUM_UET"))), 3);
    EXPECT_EQ(r.value(1, QStringLiteral("KOD")).toString().trimmed(), QStringLiteral("B12"));
    EXPECT_EQ(r.value(1, QStringLiteral("KOLVO")).toInt(), 1);
    EXPECT_EQ(visits::ServiceNumber(r.value(1, QStringLiteral("SUMMA"))), 500);
    // A typed list closes the window after the save, unlike a single code or a picked set, which
    // go on to the next entry. The data set is therefore closed by hand below.
    EXPECT_FALSE(w->isVisible());
    dm->cdsServ->CancelUpdates();
    dm->cdsServ->Close();

    // Three services picked at once: three rows of one each, then the next entry.
    platform::db::testing::byHand(rows(), QStringLiteral("delete from SERVICES"));
    // Stands in for the picking dialog: three services with name, price and units, then the code
    // and name to show in the window.
    registry().SetLink(links::PickServices, [](QWidget *) -> std::optional<links::PickedServices> {
        return links::PickedServices{{{QStringLiteral("A01"), QStringLiteral("Осмотр"), 100, 1.5},
                                      {QStringLiteral("A02"), QStringLiteral("Анализ крови"), 40, 0.5},
                                      {QStringLiteral("A03"), QStringLiteral("Рентген"), 250, 2}},
                                     QStringLiteral("A02"),
                                     QStringLiteral("Анализ крови")};
    });
    open(1);
    w->ledKodvr->setText(QStringLiteral("101"));
    w->edDBPayment->setText(QStringLiteral("2"));   // priced as picked: not OMS, the reference prices
    w->ledKodPick();
    // With several services picked the label says that it is a list, while the code field shows
    // the one code handed back.
    EXPECT_EQ(w->lbNameUsl->text(), QStringLiteral("Список услуг"));
    EXPECT_EQ(w->PickedCount, 3);
    EXPECT_EQ(w->ledKod->text(), QStringLiteral("A02"));
    save();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const auto p = main().query(QStringLiteral("select KOD, KOLVO, SUMMA from SERVICES order by KOD"));
    ASSERT_EQ(p.rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.value(i, QStringLiteral("KOLVO")).toInt(), 1);
    // Rows are ordered by code, so index 2 is A03 with its price of 250.
    EXPECT_EQ(visits::ServiceNumber(p.value(2, QStringLiteral("SUMMA"))), 250);
    EXPECT_EQ(w->EditMode, 0);
    // The picked set is used up by the save; the emptied code and name show that the next entry
    // starts without it.
    EXPECT_TRUE(w->ledKod->text().isEmpty());
    EXPECT_TRUE(w->lbNameUsl->text().isEmpty());
    close();
}

TEST_F(ServicesWindowTest, PricesFollowTheTariffsInsurerClinicAndReferralType)
{
    addServiceBooks();
    // The tariff rows below carry the same region code, which is how a dated tariff is matched to
    // the doctor's service.
    platform::db::testing::byHand(rows(), QStringLiteral("update DOCTORS set OKATO = '69000' where KOD = 101"));
    // Two tariffs for A01 in clinic 7: from 1 January 110, or 160 for insurers of other regions,
    // and from 1 July 120, or 170.
    for (const auto &[id, dat, price, mtr] : {std::tuple<int, QDate, double, double>{1, QDate(2025, 1, 1), 110, 160},
                                             {2, QDate(2025, 7, 1), 120, 170}})
        row(QStringLiteral("TARIFUSL")).set(QStringLiteral("ID"), id).set(QStringLiteral("LPU"), 7)
            .set(QStringLiteral("OKATO_MP"), QStringLiteral("69000")).set(QStringLiteral("COD_USL"), QStringLiteral("A01"))
            .set(QStringLiteral("DAT"), dat).set(QStringLiteral("PRICE"), price).set(QStringLiteral("MTR_PRICE"), mtr)
            .insert();
    openPatient();
    CurrentLpuCode = 7;
    HospitalLpuCode = 0;
    open(1);
    // Prices two units of A01 for a given end date and returns the sum as shown. The exit handlers
    // are called directly, since setting text does not leave a field.
    const auto sumAt = [&](const QDate &end) {
        w->ledKod->setText(QStringLiteral("A01"));
        w->ledKodvr->setText(QStringLiteral("101"));
        w->dteDateK->setValue(end);
        w->ledKolvo->setText(QStringLiteral("2"));
        w->ledKodExit();
        w->ledKolvoExit();
        return w->ledSumma->text();
    };
    // The tariff of 1 January still holds on 30 June: 110 times 2.
    EXPECT_EQ(sumAt(QDate(2025, 6, 30)), QStringLiteral("220"));
    // A tariff counts from its own first day: 120 times 2.
    EXPECT_EQ(sumAt(QDate(2025, 7, 1)), QStringLiteral("240"));
    // Before the first tariff there is no price, and the sum is 0 and not the reference price.
    EXPECT_EQ(sumAt(QDate(2024, 12, 31)), QStringLiteral("0"));
    // Units do not depend on the tariff: 1.5 from the reference times 2.
    EXPECT_EQ(w->ledUET->text(), QStringLiteral("3"));

    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set COMPANY_KOD = 101"));
    // Reopened to read the new insurer, and then placed on patient 1 again, as reopening does not
    // promise to keep the position.
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    // Insurer 101 is priced by the second column: 170 times 2.
    EXPECT_EQ(sumAt(QDate(2025, 7, 1)), QStringLiteral("340"));

    CurrentLpuCode = 132;
    // Clinic 132 takes the reference price even though dated tariffs exist for the service: 100
    // times 2.
    EXPECT_EQ(sumAt(QDate(2025, 7, 1)), QStringLiteral("200"));
    CurrentLpuCode = 7;

    // Type 11 without a diagnostic tariff: named, the price kept.
    w->cbNapr->setCurrentIndex(11);
    w->cbNaprExit();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В тарифах диаг.исследований нет такой услуги")});
    // The field held 200 from the clinic 132 step, so 340 shows that leaving the referral type
    // prices the service again by the ordinary tariff when no diagnostic one is found.
    EXPECT_EQ(w->ledSumma->text(), QStringLiteral("340"));
    messages.clear();
    close();
}

TEST_F(ServicesWindowTest, SettlementDirectionsFederalCodesAndReferralNumber)
{
    addServiceBooks();
    openPatient();
    // Set before the window opens, since the settlement clinic is taken from these values when the
    // direction is chosen.
    initialValues([](auto &r) { r.set(QStringLiteral("LPU_S"), 5); });
    // Earlier referrals this year: services up to 17, visits up to 20.
    addService(1, QStringLiteral("A01"), QDate(kToday.year(), 1, 1), QDate(kToday.year(), 1, 1), [](auto &r) {
        r.set(QStringLiteral("P_DIRECT"), 0).set(QStringLiteral("NAPR_NUM"), QStringLiteral("17"));
    });
    // A referral on a visit shares the numbering with those on services, so its 20 has to count as
    // well.
    addVisit(10, 1, QDate(kToday.year(), 1, 2), [](VisitRow &v) {
        v.set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("20"));
    });
    open(1);
    w->cbDirectSelect(0);
    EXPECT_TRUE(w->ledLPU->isVisible());
    EXPECT_TRUE(w->pnNapr->isVisible());
    EXPECT_FALSE(w->pnLPUdr->isVisible());
    EXPECT_EQ(w->ledLPU->text(), QStringLiteral("5"));
    EXPECT_EQ(w->ledLPU->toolTip(), QStringLiteral("ГБУЗ Районная больница"));
    EXPECT_EQ(w->ledFrom->text(), QStringLiteral("700005"));
    // One more than the larger of 17 and 20.
    EXPECT_EQ(w->ledNaprNum->text(), QStringLiteral("21"));

    // A clinic of another region (code 100 and more) leaves the field.
    initialValues([](auto &r) { r.set(QStringLiteral("LPU_S"), 150); });
    // Begins a new entry under the initial values just replaced.
    w->acAddExecute();
    // A recognisable value: finding it again after the choice proves that the field was left
    // alone.
    w->ledFrom->setText(QStringLiteral("699999"));
    w->cbDirectSelect(0);
    EXPECT_EQ(w->ledLPU->text(), QStringLiteral("150"));
    EXPECT_EQ(w->ledFrom->text(), QStringLiteral("699999"));

    // The executor's group, chosen in the list; an unknown federal code is named.
    w->activateWindow();
    w->cbDirect->setFocus();
    w->cbDirectSelect(2);
    // The executor's direction swaps the panels: the clinic field goes and the executor's fields
    // appear.
    EXPECT_FALSE(w->ledLPU->isVisible());
    EXPECT_TRUE(w->pnLPUdr->isVisible());
    w->ledMOfed->setFocus();
    w->ledMOfed->setText(QStringLiteral("123456"));
    w->ledMedRab->setFocus();   // leaving the field checks it and keeps the focus there
    // The focus may be handed back through the event queue, so the queue is emptied before
    // looking.
    QApplication::processEvents();
    EXPECT_TRUE(w->ledMOfed->hasFocus());
    ASSERT_EQ(messages.records().size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Код MO не найден в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    w->ledMOfed->setText(QStringLiteral("700005"));
    // The check can also be called directly; it returns true for a known code and puts the
    // clinic's name in the hint.
    EXPECT_TRUE(w->ledMOfedCheck(w->ledMOfed));
    EXPECT_EQ(w->ledMOfed->toolTip(), QStringLiteral("Районная больница"));
    messages.clear();
    close();
}

// Another desk stores the number this desk proposed (its save holds the
// numbers' lock and its row, uncommitted) while this desk saves a picked
// set: the save draws the next number, one for the whole set. A number
// typed by hand is stored as typed.
TEST_F(ServicesWindowTest, TwoDesksProposedOneReferralNumberAndStoreTwo)
{
    addServiceBooks();
    openPatient();
    addService(9001, QStringLiteral("A01"), QDate(kToday.year(), 1, 1), QDate(kToday.year(), 1, 1), [](auto &r) {
        r.set(QStringLiteral("P_DIRECT"), 0).set(QStringLiteral("NAPR_NUM"), QStringLiteral("17"));
    });
    // A number that is not all digits takes no part in the numbering: with 17 and A-12 stored, the
    // next number is 18.
    addService(9002, QStringLiteral("A01"), QDate(kToday.year(), 1, 2), QDate(kToday.year(), 1, 2), [](auto &r) {
        r.set(QStringLiteral("P_DIRECT"), 0).set(QStringLiteral("NAPR_NUM"), QStringLiteral("A-12"));
    });
    registry().SetLink(links::PickServices, [](QWidget *) -> std::optional<links::PickedServices> {
        return links::PickedServices{{{QStringLiteral("A01"), QStringLiteral("Осмотр"), 100, 1.5},
                                      {QStringLiteral("A02"), QStringLiteral("Анализ крови"), 40, 0.5}},
                                     QStringLiteral("A01"),
                                     QStringLiteral("Осмотр")};
    });
    open(1);
    w->ledKodvr->setText(QStringLiteral("101"));
    // Two services are picked, so that the save has to give one number to a whole set and not one
    // to each row.
    w->ledKodPick();
    // Choosing the direction proposes a number but reserves nothing, which leaves room for another
    // desk to take it first.
    chooseDirection(0);
    ASSERT_EQ(w->ledNaprNum->text(), QStringLiteral("18"));

    core::testing::OtherDesk other(mainDb->params());
    // Draws a number as a save would and uses it in a row that stays uncommitted, so this desk's
    // save meets a taken number it cannot see yet.
    other.midSave([](platform::db::Connection &c) {
        const qint64 number = VisitRoutines::DrawReferralNumber(c, kToday.year());
        EXPECT_EQ(number, 18);
        c.execute(QStringLiteral("INSERT INTO SERVICES (IDS, PATIENT_ID, KOD, DATEN, DATEK, P_DIRECT, NAPR_NUM) "
                                 "VALUES (9000, 1, 'B05', ?, ?, 0, ?)"),
                  {kToday, kToday, QString::number(number)});
    });
    // Ordered before save(), which runs on this same thread and waits for the other desk; a commit
    // asked for afterwards would come too late to release it.
    other.commitSoon();
    save();
    other.finish();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from SERVICES where NAPR_NUM = '18'")), 1);
    // Both rows of the set carry 19, and 18 stays with the other desk alone.
    EXPECT_EQ(count(QStringLiteral("select count(*) from SERVICES where NAPR_NUM = '19' and P_DIRECT = 0")), 2);

    enter(QStringLiteral("A03"));
    chooseDirection(0);
    // 19 is now stored, so the proposal moves on to 20.
    EXPECT_EQ(w->ledNaprNum->text(), QStringLiteral("20"));
    w->ledNaprNum->setText(QStringLiteral("Б-7"));
    save();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from SERVICES where NAPR_NUM = 'Б-7'")), 1);
    close();
}

TEST_F(ServicesWindowTest, PrintsTheServiceTheCertificateAndOpensTheDescription)
{
    addServiceBooks();
    // The sum has a fraction and the row has a clinic, direction and referral number but no
    // department, so the prints show both filled and empty fields.
    addService(1, QStringLiteral("A03"), QDate(2025, 2, 1), QDate(2025, 2, 3), [](auto &r) {
        r.set(QStringLiteral("SUMMA"), 250.5).set(QStringLiteral("NAPR_NUM"), QStringLiteral("8"))
            .set(QStringLiteral("LPU"), 5).set(QStringLiteral("P_DIRECT"), 0);
    });
    openPatient();
    CurrentLpuFullName = QStringLiteral("Поликлиника № 1");
    platform::sheet::Workbook book;
    // Takes the place of the real print: it runs the window's fill function on a local workbook,
    // whose cells are read after the action has returned.
    registry().SetLink(links::PrintReportDocument,
                       [&](QWidget *, const QString &code, const std::function<void(platform::sheet::Workbook &)> &fill) {
                           EXPECT_EQ(code, QStringLiteral("Стоимость"));
                           fill(book);
                           return true;
                       });
    links::PatientDocument printed;
    // The document is copied, so its fields can be examined after the call is over.
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *, const links::PatientDocument &d) {
        printed = d;
        return true;
    });
    links::ProtocolEditorCall protocol;
    registry().SetLink(links::ProtocolEditor, [&](QWidget *, const links::ProtocolEditorCall &call) {
        protocol = call;
        return true;
    });
    // An entry in the catalogue of report tables under the same code that the print link is asked
    // for.
    platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
        .set(QStringLiteral("NPP"), 1).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), 1)
        .set(QStringLiteral("KODALT"), QStringLiteral("Стоимость")).set(QStringLiteral("TABF1"), QByteArray("x"))
        .insert();
    open(1, false);
    // Without the right to edit even the prints are off, although a row is shown.
    for (const char *a : {"acPrint", "acPrintSt", "acProtokol"})
        EXPECT_FALSE(w->action(QString::fromLatin1(a))->isEnabled()) << "browsing without the right: " << a;
    close();
    open(1);
    w->bCancelClick();
    ASSERT_TRUE(w->action(QStringLiteral("acPrintSt"))->isEnabled());

    // The sum is shown with a decimal comma, while the workbook below receives it as a number.
    EXPECT_EQ(w->ledSumma->text(), QStringLiteral("250,5"));
    w->action(QStringLiteral("acPrintSt"))->trigger();
    EXPECT_EQ(book.TextRC(107, 9), kToday.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(book.TextRC(109, 3), QStringLiteral("Петров Иван Иванович"));
    EXPECT_EQ(book.TextRC(104, 2), QStringLiteral("Поликлиника № 1"));
    EXPECT_EQ(book.TextRC(111, 3), QStringLiteral("01.02.2025"));
    EXPECT_EQ(book.TextRC(111, 5), QStringLiteral("03.02.2025"));
    EXPECT_EQ(book.TextRC(116, 2), QStringLiteral("Рентген"));
    // Read as a number and not as text, so the cell holds the sum itself and not the text from the
    // window.
    EXPECT_DOUBLE_EQ(book.NumberRC(116, 8), 250.5);

    w->action(QStringLiteral("acPrint"))->trigger();
    EXPECT_EQ(printed.kind, 4);
    EXPECT_EQ(printed.service.ledKod, QStringLiteral("A03"));
    EXPECT_EQ(printed.service.lbNameUsl, QStringLiteral("Рентген"));
    EXPECT_EQ(printed.service.dteDateN, QStringLiteral("01.02.2025"));
    // The print gets the doctor's full name and speciality from the field's hint, since the field
    // itself holds just the code.
    EXPECT_EQ(printed.service.ledKodvrHint, QStringLiteral("Терапевт Иванова Анна Петровна"));
    EXPECT_EQ(printed.service.ledLPUHint, QStringLiteral("ГБУЗ Районная больница"));
    EXPECT_EQ(printed.service.ledNaprNum, QStringLiteral("8"));
    // The stored service has no department, so there is no name to hand over.
    EXPECT_TRUE(printed.service.ledDepHint.isEmpty());

    w->action(QStringLiteral("acProtokol"))->trigger();
    EXPECT_EQ(protocol.mode, 5);
    // The mode is passed in the call and is also left in the global, and both have to agree.
    EXPECT_EQ(ProtocolMode, 5);
    // An empty function would throw when called, so the test stops here if the window gave none.
    ASSERT_TRUE(protocol.openerText);
    // A field name with ":hint" returns the field's tool tip; the bare name, as on the next line,
    // returns its text. Both are read from the window, which must still exist at this point.
    EXPECT_EQ(protocol.openerText(QStringLiteral("ledKodvr:hint")), QStringLiteral("Терапевт Иванова Анна Петровна"));
    EXPECT_EQ(protocol.openerText(QStringLiteral("lbNameUsl")), QStringLiteral("Рентген"));
    close();
}

} // namespace
