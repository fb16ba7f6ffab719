// The doctor's road through the visit editor from the main window, the way a
// user takes it: a first visit with its codes picked by F3 (each added to its
// book first), a diagnosis, a save without a result, the cancel of the next
// visit the editor goes on to, and the visit reopened, printed and found by
// the month's outpatient registry. Also an edit of a saved visit the same way.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"
#include "app/tests/assembled/VisitEditorSteps.h"

#include "core/testing/DomainRows.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "references/TReferencesFM.h"
#include "registries/TfmReestr.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"
#include "visits/TVisitsFM.h"
#include "visits/TfmEditDis.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

using platform::ui::MessageButton;
using namespace visit_steps;

const QDate kToday = QDate::currentDate();

class VisitRoadTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_saved = {CurrentLpuCode, HospitalLpuCode, CurrentLpuKind};
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            platform::sheet::Workbook &b = *view.book();
            coupon = QStringList{b.TextRC(25, 7), b.TextRC(25, 8), b.TextRC(49, 5), b.TextRC(49, 8),
                                 b.TextRC(23, 5), b.TextRC(23, 7)}
                         .join(QLatin1Char('|'));
            return true;
        };
    }
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        std::tie(CurrentLpuCode, HospitalLpuCode, CurrentLpuKind) = m_saved;
        MainWindowTest::TearDown();
    }

    // Patient 1 of insurer 12 attached to clinic 172 (and patient 2), doctor 2 (a therapist of profession 30 with a
    // tariff), empty books of purposes and places, "ОМС" 1 in the payments'
    // book, "Выздоровление" 1 in the results', J06.9 in the ICD-10, and the coupon's template.
    void prepare(const std::function<void()> &more = {})
    {
        addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"), QStringLiteral("Петрович"),
                   [](platform::db::testing::RowBuilder &p) {
                       p.set(QStringLiteral("BIRTHDAY"), QDate(1980, 5, 17))
                           .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
                           .set(QStringLiteral("COMPANY_KOD"), 12)
                           .set(QStringLiteral("POLICY_NUM"), QStringLiteral("2255667788990011"))
                           .set(QStringLiteral("VPOLICY"), QStringLiteral("Новый ОМС"))
                           .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 1))
                           .set(QStringLiteral("MY_HOSPITAL_KOD"), 172);
                   });
        addPatient(2, QStringLiteral("Борисов"), QStringLiteral("Олег"));
        const auto row = [this](const char *table) {
            return platform::db::testing::RowBuilder(main(), QString::fromLatin1(table));
        };
        row("DEPARTMENT").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        row("PROFESSION").set(QStringLiteral("ID"), 1030).set(QStringLiteral("KOD"), 30)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 0)
            .set(QStringLiteral("KODD"), 27).set(QStringLiteral("V021"), 76).set(QStringLiteral("TARIFIN"), 97)
            .insert();
        core::testing::DoctorRow(main(), 7).code(2)
            .name(QStringLiteral("Сергеева"), QStringLiteral("Анна"), QStringLiteral("Ивановна"))
            .speciality(30).department(1).insert();
        row("TARIF").set(QStringLiteral("ID"), 1).set(QStringLiteral("OTD"), 99).set(QStringLiteral("WID"), 4)
            .set(QStringLiteral("SPEC"), 30).set(QStringLiteral("VIDPA"), 0).set(QStringLiteral("TARIF_TYPE"), 2)
            .set(QStringLiteral("DATEP"), QDate(2020, 1, 1)).set(QStringLiteral("PRICE"), 510.25)
            .set(QStringLiteral("MTR"), 480).insert();
        row("INSURANCE").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 12)
            .set(QStringLiteral("KOD_REGION"), 70).set(QStringLiteral("NAME"), QStringLiteral("СМО")).insert();
        row("PAYMENT_KIND").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("ОМС")).insert();
        row("RESULTS").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Выздоровление")).insert();
        row("INDICES").set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Острая инфекция верхних дыхательных путей"))
            .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06.9")).insert();
        platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 91202"));
        if (more)
            more();
        platform::sheet::Workbook t;
        reports::InitNewTable(t);
        const auto report = [this] { return platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT")); };
        TfmMain &w = openWindow();
        window_ = &w;
        // As the start-up makes it, owned by the main window.
        fmReestr = new TfmReestr(&w);
        report().set(QStringLiteral("NPP"), 1).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), 1)
            .set(QStringLiteral("KODALT"), QStringLiteral("Талон")).set(QStringLiteral("NAMEFOLDER"), QStringLiteral("Талон"))
            .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
        CurrentLpuCode = 172;
        HospitalLpuCode = 0;
        CurrentLpuKind = QStringLiteral("Главное ЛПУ");
        ASSERT_TRUE(out.isValid());
        dm->BackupPathTab = out.path();
    }

    // "Посещения пациента" with `steps` run in the editor, which they close.
    void visitsWindow(const std::function<void(TVisitsFM &)> &steps)
    {
        bool ran = false;
        whenModal<TVisitsFM>([&](TVisitsFM *e) {
            QApplication::processEvents();
            steps(*e);
            ran = true;
            if (e->isVisible())
                QTest::keyClick(e, Qt::Key_Escape);
        });
        QAction *view = window_->actionNamed(QStringLiteral("acViewVisits"));
        ASSERT_TRUE(view->isEnabled());
        view->trigger();
        ASSERT_TRUE(ran);
    }

    // The list moves to the other patient and back: the visits are read again.
    void findAgain()
    {
        window_->edFindText->setText(QStringLiteral("Бор"));
        QApplication::processEvents();
        window_->edFindText->setText(QStringLiteral("Абр"));
        QApplication::processEvents();
        ASSERT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(), 1);
    }

    // What the editor shows of the current visit: purpose, place, payment
    // codes with their names.
    static std::string shown(TVisitsFM &e)
    {
        return QStringList{e.edDBVisitPurpose->text(), e.laVisitPurpose->text(), e.edDBPlaceService->text(),
                           e.laPlaceService->text(),   e.edDBPaymentKind->text(), e.laPaymentKind->text()}
            .join(QLatin1Char('|'))
            .toStdString();
    }

    // PURPOSE|WHERE_SERV_KOD|PAYMENT|DOCTOR|HIGH_BLOOD_PRESSURE|LOW_BLOOD_PRESSURE as stored.
    std::string stored(int idv)
    {
        const auto r = main().query(
            QStringLiteral("SELECT PURPOSE, WHERE_SERV_KOD, PAYMENT, DOCTOR, HIGH_BLOOD_PRESSURE, LOW_BLOOD_PRESSURE "
                           "FROM VISITS WHERE IDV = ?"),
            {idv});
        if (r.rows.isEmpty())
            return "no row";
        QStringList t;
        for (const QVariant &v : r.rows.first())
            t << (v.isNull() ? QString() : v.toString());
        return t.join(QLatin1Char('|')).toStdString();
    }

    // "Реестр по поликлинике" for this month, insurer 12: the visits written.
    QStringList registryVisits()
    {
        QStringList written;
        QString fileName;
        whenModal<TfmReestr>([&](TfmReestr *r) {
            r->DateEhStart->setDate(QDate(kToday.year(), kToday.month(), 1));
            r->DateEhFinish->setDate(QDate(kToday.year(), kToday.month(), kToday.daysInMonth()));
            r->EditSMO->setText(QStringLiteral("12"));
            QTest::mouseClick(r->bnExecute, Qt::LeftButton);
            fileName = RegistryFileName;
            r->reject();
        });
        window_->aclPatientsUpdate();
        QAction *menu = window_->actionNamed(QStringLiteral("miReestr"));
        EXPECT_TRUE(menu->isEnabled());
        menu->trigger();
        if (fileName.isEmpty())
            return written;
        platform::dbf::DbfTable file;
        file.open(QDir(out.path()).filePath(fileName), platform::dbf::DbfTable::Access::ReadOnly);
        for (file.first(); !file.eof(); file.next())
            written << file.asString(QStringLiteral("OTKAZ_FF")).trimmed();
        return written;
    }

    TfmMain *window_ = nullptr;
    QString coupon;
    QTemporaryDir out;
    std::tuple<int, int, QString> m_saved;
};

TEST_F(VisitRoadTest, FirstVisitSavedWithoutAResultKeepsWhatWasEnteredAfterTheNextIsCancelled)
{
    prepare();
    if (HasFatalFailure())
        return;
    window_->edFindText->setText(QStringLiteral("Абр"));
    ASSERT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(), 1);
    const std::string entered = "2|Заболевание|2|Поликлиника|1|ОМС";

    // The first visit: "Посещений пока нет. Добавить новое посещение?" – "Да".
    messages.queueAnswer(MessageButton::Yes);
    int idv = 0;
    visitsWindow([&](TVisitsFM &e) {
        messages.clear();
        // Leaving the doctor's code of a visit without diagnoses opens the diagnosis editor.
        addDiagnosis([&] {
            typeInto(e.edKodDoctor, QStringLiteral("2"));
            QTest::keyClick(e.edKodDoctor, Qt::Key_Return);
        });
        // The new diagnosis is shown with its name at once.
        EXPECT_EQ(e.edMainMKB->text(), QStringLiteral("J06.9"));
        EXPECT_EQ(e.laNameMainMKB->text().toStdString(), "Острая инфекция верхних дыхательных путей");
        EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString().toStdString(),
                  "Острая инфекция верхних дыхательных путей");
        // The purpose's code is the fund's: 1 is urgent care.
        pick(e.edDBVisitPurpose, QStringLiteral("Заболевание"), QStringLiteral("2"));
        pick(e.edDBPlaceService, QStringLiteral("Поликлиника"));
        // The payment's code typed and left by Enter: named all the same.
        typeInto(e.edDBPaymentKind, QStringLiteral("1"));
        QTest::keyClick(e.edDBPaymentKind, Qt::Key_Return);
        EXPECT_EQ(shown(e), entered);
        idv = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
        click(e, "bSaveVisit");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        // The editor goes on to the next visit of the case; its cancel drops it.
        EXPECT_NE(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), idv);
        click(e, "sbCancel");
        EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), idv);
        // The saved visit again, every code with its name.
        EXPECT_EQ(shown(e), entered);
    });
    ASSERT_GT(idv, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1")), 1);
    EXPECT_EQ(stored(idv), "2|2|1|7||");

    // Read again and reopened: shown and printed as entered; the case is
    // closed with a result picked on it.
    findAgain();
    visitsWindow([&](TVisitsFM &e) {
        EXPECT_EQ(shown(e), entered);
        e.findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
        EXPECT_EQ(coupon.toStdString(), entered);
        pick(e.edDBResult);
        e.cbObr->setCurrentIndex(0);
        click(e, "bSaveVisit");
        EXPECT_FALSE(e.isVisible()) << messages.texts().join(QLatin1Char('|')).toStdString();
    });
    EXPECT_EQ(stored(idv), "2|2|1|7||");
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT RESULT FROM VISITS WHERE IDV = ?"), {idv}).toInt(), 1);

    // The month's registry takes it.
    messages.clear();
    EXPECT_EQ(registryVisits(), QStringList{QString::number(idv)});
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
}

TEST_F(VisitRoadTest, AnEditSavedWithoutAResultStaysAfterTheNextIsCancelled)
{
    // A visit of today without a result, as an earlier save left it.
    prepare([this] {
        core::testing::VisitRow(main(), 50, 1).handle(50).date(kToday).doctor(7)
            .set(QStringLiteral("PURPOSE"), 1).set(QStringLiteral("WHERE_SERV_KOD"), 1)
            .set(QStringLiteral("PAYMENT"), 0).set(QStringLiteral("COMP"), 12).set(QStringLiteral("LISTVN"), 0)
            .set(QStringLiteral("DATE_INPUT"), kToday).set(QStringLiteral("HOSPITAL_KOD"), 0).insert();
        core::testing::DiagnosisRow(main(), 500, 50, 1, QStringLiteral("J06.9")).mainInVisit(1)
            .set(QStringLiteral("CASE_KOD"), 1).insert();
        main().execute(QStringLiteral("SET GENERATOR GEN_VISIT_ID TO 100"));
    });
    if (HasFatalFailure())
        return;
    window_->edFindText->setText(QStringLiteral("Абр"));
    visitsWindow([&](TVisitsFM &e) {
        ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 50);
        pick(e.edDBPaymentKind);
        typeInto(e.edDBBPHigh, QStringLiteral("120"));
        typeInto(e.edDBBPLow, QStringLiteral("80"));
        click(e, "bSaveVisit");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_NE(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 50);
        click(e, "sbCancel");
        EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 50);
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1")), 1);
    EXPECT_EQ(stored(50), "1|1|1|7|120|80");
    findAgain();
    visitsWindow([&](TVisitsFM &e) {
        EXPECT_EQ(e.edDBPaymentKind->text(), QStringLiteral("1"));
        EXPECT_EQ(e.edDBBPHigh->text(), QStringLiteral("120"));
        EXPECT_EQ(e.edDBBPLow->text(), QStringLiteral("80"));
    });
}

} // namespace
