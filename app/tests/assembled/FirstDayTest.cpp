// The README's first day on a new database: the books the administrator
// fills, a patient entered in the card, a doctor's visit with its purpose,
// place, payment and result picked (added to their empty books from the
// picker), and the month's "Реестр по поликлинике" finding that visit.
#include "app/tests/assembled/MainWindowFixture.h"
#include "app/tests/assembled/VisitEditorSteps.h"

#include "core/testing/DomainRows.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "registries/TfmReestr.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using platform::ui::MessageButton;
using namespace visit_steps;

class FirstDayTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_saved = {CurrentLpuCode, HospitalLpuCode, CurrentLpuKind};
    }
    void TearDown() override
    {
        std::tie(CurrentLpuCode, HospitalLpuCode, CurrentLpuKind) = m_saved;
        MainWindowTest::TearDown();
    }
    platform::db::testing::RowBuilder row(const char *table)
    {
        return platform::db::testing::RowBuilder(main(), QString::fromLatin1(table));
    }

    std::tuple<int, int, QString> m_saved;
    QTemporaryDir out;
};

TEST_F(FirstDayTest, TheMonthsRegistryFindsTheFirstVisit)
{
    const QDate today = QDate::currentDate();
    // What the administrator enters before the doctors start, each book's
    // first row with the code it proposes: a territory, the social status,
    // the first insurer, this clinic in the book of clinics under its own
    // code (1 on a new database), a department, a speciality and a doctor,
    // and a diagnosis of the classifier.
    row("REGIONS").set(QStringLiteral("ID"), 122).set(QStringLiteral("KOD"), 2)
        .set(QStringLiteral("NAME"), QStringLiteral("Алтайский край")).insert();
    row("SOCIAL").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Работающий")).insert();
    row("INSURANCE").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("KOD_REGION"), 2).set(QStringLiteral("NAME"), QStringLiteral("СМО")).insert();
    row("HOSPITAL").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
    row("DEPARTMENT").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
    row("PROFESSION").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
    core::testing::DoctorRow(main(), 1).code(1)
        .name(QStringLiteral("Сергеева"), QStringLiteral("Анна"), QStringLiteral("Ивановна"))
        .speciality(1).department(1).insert();
    row("INDICES").set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Острая инфекция верхних дыхательных путей"))
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06.9")).insert();

    TfmMain &w = openWindow();
    // As the start-up makes it, owned by the main window.
    fmReestr = new TfmReestr(&w);
    ASSERT_TRUE(out.isValid());
    dm->BackupPathTab = out.path();
    // A new database's own clinic.
    ASSERT_EQ(CurrentLpuCode, 1);

    // The patient: Ctrl+A, the card filled, F7.
    w.acAddPatientExecute();
    platform::ui::testkit::typeText(w.edDBLastName, QStringLiteral("Абрамов"));
    w.cbDBGender->setCurrentIndex(0);
    w.dteBirthDay->setValue(QDate(1980, 5, 17));
    typeInto(w.edDBSocialStatus, QStringLiteral("1"));
    typeInto(w.edDBRegion, QStringLiteral("2"));
    typeInto(w.edDBInsurCompany, QStringLiteral("1"));
    typeInto(w.edDBPatientHosp, QStringLiteral("1"));
    w.SavePatient();
    ASSERT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse)
        << messages.texts().join(QLatin1Char('|')).toStdString();
    const int idp = currentPatient().Key();
    ASSERT_GT(idp, 0);

    // The visit: the doctor, the diagnosis, the purpose and the payment "ОМС"
    // with the fund's codes typed over the proposed ones, the place with the
    // code its empty book proposes, and a result, which closes the case and
    // the editor.
    messages.clear();
    messages.queueAnswer(MessageButton::Yes); // "Посещений пока нет. Добавить новое посещение?"
    QString paymentProposed;
    int idv = 0;
    bool ran = false;
    whenModal<TVisitsFM>([&](TVisitsFM *e) {
        QApplication::processEvents();
        messages.clear();
        addDiagnosis([&] {
            typeInto(e->edKodDoctor, QStringLiteral("1"));
            QTest::keyClick(e->edKodDoctor, Qt::Key_Return);
        });
        pick(e->edDBVisitPurpose, QStringLiteral("Заболевание"), QStringLiteral("2"));
        pick(e->edDBPlaceService, QStringLiteral("Поликлиника"));
        pick(e->edDBPaymentKind, QStringLiteral("ОМС"), QStringLiteral("1"), &paymentProposed);
        pick(e->edDBResult, QStringLiteral("Выздоровление"));
        e->cbObr->setCurrentIndex(0); // "Вид обращения", asked with a result
        idv = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
        click(*e, "bSaveVisit");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(e->isVisible());
        ran = true;
        if (e->isVisible())
            QTest::keyClick(e, Qt::Key_Escape);
    });
    w.aclPatientsUpdate();
    QAction *visits = w.actionNamed(QStringLiteral("acViewVisits"));
    ASSERT_TRUE(visits->isEnabled());
    visits->trigger();
    ASSERT_TRUE(ran);
    // An empty book proposes code 2 for its first row: "ОМС" is typed.
    EXPECT_EQ(paymentProposed, QStringLiteral("2"));
    const auto stored = main().query(
        QStringLiteral("SELECT PURPOSE, PAYMENT, RESULT, COMP FROM VISITS WHERE IDV = ? AND PATIENT_ID = ?"),
        {idv, idp});
    ASSERT_EQ(stored.rows.size(), 1);
    EXPECT_EQ(stored.rows[0][0].toInt(), 2);
    EXPECT_EQ(stored.rows[0][1].toInt(), 1);
    EXPECT_EQ(stored.rows[0][2].toInt(), 2);
    EXPECT_EQ(stored.rows[0][3].toInt(), 1);

    // "Отчеты → Реестр по поликлинике" for this month, as it opens.
    messages.clear();
    QString fileName;
    whenModal<TfmReestr>([&](TfmReestr *r) {
        r->DateEhStart->setDate(QDate(today.year(), today.month(), 1));
        r->DateEhFinish->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
        QTest::mouseClick(r->bnExecute, Qt::LeftButton);
        fileName = RegistryFileName;
        r->reject();
    });
    w.aclPatientsUpdate();
    QAction *menu = w.actionNamed(QStringLiteral("miReestr"));
    ASSERT_TRUE(menu->isEnabled());
    menu->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    ASSERT_FALSE(fileName.isEmpty());
    platform::dbf::DbfTable file;
    file.open(QDir(out.path()).filePath(fileName), platform::dbf::DbfTable::Access::ReadOnly);
    QStringList written;
    for (file.first(); !file.eof(); file.next())
        written << file.asString(QStringLiteral("OTKAZ_FF")).trimmed();
    EXPECT_EQ(written, QStringList{QString::number(idv)});
}

} // namespace
