// The export commands over a clinic's database: the refusal of the default
// clinic, the archive and its members, the list window, the pregnancy
// summary, the period dialog and the skin-venereal command.
#include "ExchangeFixture.h"
#include "platform/db/testing/ByHand.h"

#include "exchange/TListFM.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include "platform/text/CodePage.h"

using namespace exchange::testing;

namespace {

// The hypertension, skin-venereal and pregnancy exports here run over March 2024. Both ends belong
// to the period: the first export test enters one visit on kUpper itself and expects it packed,
// and another a day later and expects it left out.
const QDate kUpper(2024, 3, 31);
const QDate kLower(2024, 3, 1);

} // namespace

TEST_F(ExchangeTest, DefaultClinicRefusesTheExport)
{
    // The code is set by hand and start() is not called, so the command sees clinic 1, the default
    // one.
    CurrentLpuCode = 1;
    // Run gives true even though the export refuses: the result says that the command was handled,
    // not that anything was exported. The refusal shows only in the message.
    ASSERT_TRUE(registry().Run(QStringLiteral("acAGToXML"), nullptr));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В качестве текущего ЛПУ выбрано используемое по умолчанию,\n"
                                                           "требуется установленное в Вашем ЛПУ")});
    // The refusal comes before the package folder is made, so a refused export leaves no trace on
    // disk.
    EXPECT_FALSE(QDir(file(QStringLiteral("AG"))).exists());
}

TEST_F(ExchangeTest, HypertensionArchiveHoldsTheRegisterAndThePeriod)
{
    ownClinic(2);
    agPatient(7, 2);
    // The address parts behind FULL_ADDRESS. The street is found by KOD 5, not by the ID 1 of its
    // row, and house 12, building А and flat 5 then give "Ленина, 12/А, 5".
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET STREET_KOD = 5, HOUSE_NUMBER = 12, KORPUS_NAME = 'А', "
                                  "FLAT_NUMBER = 5 WHERE IDP = 7"));
    row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
        .set(QStringLiteral("NAME"), QStringLiteral("Ленина")).insert();
    // Patient 8 belongs to the same clinic but is not in the hypertension register, so the single
    // row expected in PATIENT.XML proves that the register selects patients, not the clinic alone.
    core::testing::PatientRow(rows(), 8).name(QStringLiteral("Вне"), QStringLiteral("Регистра")).clinic(2).insert();
    row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 27)
        .set(QStringLiteral("NAME"), QStringLiteral("терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
    row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1).insert();
    core::testing::DoctorRow(rows(), 1).name(QStringLiteral("Сидоров"), QStringLiteral("Пётр"))
        .speciality(27).department(1).insert();
    // Visits 10 and 11 share the visit date of 30 March and differ in the day they were entered:
    // 31 March against 1 April. Only the first is packed, so the period is compared with
    // DATE_INPUT, not with the date of the visit.
    core::testing::VisitRow(rows(), 10, 7).handle(1).date(QDate(2024, 3, 30)).doctor(1)
        .set(QStringLiteral("DATE_INPUT"), kUpper).insert();
    visit(11, 7, 1, QDate(2024, 3, 30), kUpper.addDays(1));
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 7).insert();
    core::testing::DiagnosisRow(rows(), 100, 10, 7, QStringLiteral("I10")).insert();
    start();
    ASSERT_EQ(CurrentLpuCode, 2);

    runExport(QStringLiteral("acAGToXML"), kLower, kUpper);

    const QString zipPath = archive(QStringLiteral("AG"), 2);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Успешное завершение экспорта АГ-данных, файл :\n\n") + zipPath});
    platform::zip::ZipReader zip(zipPath);
    ASSERT_TRUE(zip.open());
    QStringList names;
    for (const auto &m : zip.members())
        names << m.name;
    // The comparison covers order as well as names, so adding, dropping or moving a member in the
    // package breaks it.
    EXPECT_EQ(names, (QStringList{"PATIENT.XML", "CONST_PARAMS.XML", "VISIT.XML", "VISIT_AG.XML", "DISP.XML",
                                  "DISEASES.XML", "AG_INVALID.XML", "AG_HOSP.XML", "AG_DRUGS.XML",
                                  "AG_DIFFICULTIES.XML"}));
    EXPECT_EQ(QDir(file(QStringLiteral("AG"))).entryList(QDir::Files), QStringList{QStringLiteral("AG2.ZIP")})
        << "no member file is left";

    const auto patients = member(zipPath, QStringLiteral("PATIENT.XML"));
    ASSERT_EQ(patients.Rows.size(), 1);
    // The key is made unique across clinics from the clinic code and the stored key: 2 * 1000000 +
    // 7 = 2000007.
    EXPECT_EQ(cell(patients, 0, "IDP").toInt(), 2000007);
    EXPECT_EQ(cell(patients, 0, "MY_HOSPITAL_KOD").toInt(), 2);
    EXPECT_EQ(cell(patients, 0, "FULL_ADDRESS").toString(), QStringLiteral("Ленина, 12/А, 5"));
    EXPECT_EQ(cell(patients, 0, "UPDATE_DATE").toDate(), QDate::currentDate());
    const auto visits = member(zipPath, QStringLiteral("VISIT.XML"));
    ASSERT_EQ(visits.Rows.size(), 1) << "the visit entered the day after the period stays home";
    EXPECT_EQ(cell(visits, 0, "IDV").toInt(), 10);
    // The visit keeps its own key 10 while its reference to the patient is rekeyed. It has to
    // match the IDP in PATIENT.XML, or the visit would lose its patient on the receiving side.
    EXPECT_EQ(cell(visits, 0, "PATIENT_ID").toInt(), 2000007);
    // The text is put together from three rows: the profession found by code 27, then the doctor's
    // last and first name.
    EXPECT_EQ(cell(visits, 0, "DOCTOR_INFO").toString(), QStringLiteral("терапевт Сидоров Пётр"));
    EXPECT_EQ(cell(visits, 0, "DOCTOR_PROF").toInt(), 27);
    const auto diseases = member(zipPath, QStringLiteral("DISEASES.XML"));
    ASSERT_EQ(diseases.Rows.size(), 1);
    EXPECT_EQ(cell(diseases, 0, "PATIENT_ID").toInt(), 7) << "a diagnosis keeps its stored keys";
    const auto agVisits = member(zipPath, QStringLiteral("VISIT_AG.XML"));
    ASSERT_EQ(agVisits.Rows.size(), 1);
    EXPECT_EQ(cell(agVisits, 0, "PATIENT_ID").toInt(), 2000007);
}

TEST_F(ExchangeTest, PatientWithoutClinicIsListedThenExportedUnderTheCurrentCode)
{
    ownClinic(2);
    // The second argument is the clinic, and 0 stands for a patient with none. Such patients are
    // what brings up the list window before the export goes on.
    agPatient(7, 0);
    // Without a birthday the listed line still ends in the separator " - ", with nothing after it.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET BIRTHDAY = NULL WHERE IDP = 7"));
    start();
    QStringList listed;
    {
        // The watch has to exist before runExport, because the window opens and is answered inside
        // that call. The inner block ends it before the second watch, which presses the other
        // button, is set up.
        ModalWatch<TListFM> list([&](TListFM *w) {
            for (int i = 0; i < w->lxList->count(); ++i)
                listed << w->lxList->item(i)->text();
            w->btContinue->click();
        });
        runExport(QStringLiteral("acAGToXML"), kLower, kUpper);
    }
    EXPECT_EQ(listed, QStringList{QStringLiteral("Петров Иван Иванович - ")});
    // The global pointer to the window is null again once the export returns, so nothing may hold
    // on to it after that.
    EXPECT_EQ(ListFM, nullptr);
    const auto patients = member(archive(QStringLiteral("AG"), 2), QStringLiteral("PATIENT.XML"));
    ASSERT_EQ(patients.Rows.size(), 1);
    // The patient is stored with clinic 0, yet the package carries the current code 2.
    EXPECT_EQ(cell(patients, 0, "MY_HOSPITAL_KOD").toInt(), 2);
    messages.clear();

    // Cancelled in the list window: nothing is written, the old archive is gone.
    ModalWatch<TListFM> cancel([](TListFM *w) { w->btCancel->click(); });
    runExport(QStringLiteral("acAGToXML"), kLower, kUpper);
    EXPECT_TRUE(QDir(file(QStringLiteral("AG"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ExchangeTest, PregnancySummaryCountsVisitsAndPregnancyVisits)
{
    ownClinic(2);
    core::testing::PatientRow(rows(), 7)
        .name(QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("Петровна"))
        .birthday(QDate(1990, 5, 6)).clinic(2).set(QStringLiteral("IS_PREG"), 1).insert();
    for (int idv : {10, 11, 12})
        visit(idv, 7, 1, QDate(2024, 3, 2), QDate(2024, 3, 2));
    // VISITS_PREG rows are tied to visits by ID_VISITS_PREG, which holds the visit's key. Visits
    // 10 and 12 get one and 11 does not, hence three visits of which two are pregnancy visits.
    for (int idv : {10, 12})
        row(QStringLiteral("VISITS_PREG")).set(QStringLiteral("ID_VISITS_PREG"), idv)
            .set(QStringLiteral("PATIENT_ID"), 7).insert();
    start();
    QStringList summary;
    QString caption;
    ModalWatch<TListFM> list([&](TListFM *w) {
        caption = w->windowTitle();
        for (int i = 0; i < w->lxList->count(); ++i)
            summary << w->lxList->item(i)->text();
        // Here the window only informs: the continue button is hidden, and leaving through
        // btCancel does not stop the export, as the archive and the success message below show.
        EXPECT_TRUE(w->btContinue->isHidden());
        w->btCancel->click();
    });
    runExport(QStringLiteral("acPREGToXML"), kLower, kUpper);
    EXPECT_EQ(caption, QStringLiteral("Список БЖ-пациентов"));
    ASSERT_EQ(summary.size(), 1);
    // Name and birthday are padded to 50 characters so that the counts line up in a column. This
    // line has 34 characters and gets 16 spaces.
    EXPECT_EQ(summary.first(), QStringLiteral("Иванова Анна Петровна - 06.05.1990").leftJustified(50)
                                   + QStringLiteral("Посещений - 3, из них БР - 2"));
    const QString zipPath = archive(QStringLiteral("PREG"), 2);
    EXPECT_EQ(member(zipPath, QStringLiteral("VISIT_PREG.XML")).Rows.size(), 2);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Успешное завершение экспорта данных БЖ, файл :\n\n") + zipPath});
}

TEST_F(ExchangeTest, PeriodDialogStartsOnlyWithAnOrderedPeriod)
{
    TAGExportFM d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Экспорт данных"));
    const struct
    {
        // QVariant rather than QDate, so that a bound can also be left empty.
        QVariant lower, upper;
        bool enabled;
    } cases[] = {
        {QDate(2024, 3, 1), QDate(2024, 3, 31), true},
        {QDate(2024, 3, 1), QDate(2024, 3, 1), true},
        {QDate(2024, 3, 2), QDate(2024, 3, 1), false},
        {QVariant(), QDate(2024, 3, 1), false},
        {QDate(2024, 3, 1), QVariant(), false},
    };
    for (const auto &c : cases) {
        d.dteLowBound->setValue(c.lower);
        d.dteHighBound->setValue(c.upper);
        // Called directly, so the button's state does not depend on an event loop getting round to
        // it. A period of one day, with equal bounds, is allowed; reversed bounds or an empty one
        // on either side disable the start.
        d.ActionListUpdate();
        EXPECT_EQ(d.acBeginExport->isEnabled(), c.enabled) << c.lower.toString().toStdString() << " "
                                                           << c.upper.toString().toStdString();
    }
}

TEST_F(ExchangeTest, SkinVenerealExportOnlyClearsItsFolder)
{
    CurrentLpuCode = 2;
    QDir().mkpath(file(QStringLiteral("RKV")));
    // One old archive and one loose member file, both empty, since only their names matter. The
    // command must remove both kinds.
    for (const char *name : {"RKV/RKV2.ZIP", "RKV/VISIT_RKV.XML"}) {
        QFile f(file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    runExport(QStringLiteral("acRKVToXML"), kLower, kUpper);
    EXPECT_TRUE(QDir(file(QStringLiteral("RKV"))).entryList(QDir::Files).isEmpty());
    // Unlike the other exports, this one ends without a success message, as it writes no archive.
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ExchangeTest, ListWindowSavesItsLinesInCodePage1251)
{
    TListFM w;
    // Given in reverse alphabetical order on purpose: the saved file must come out sorted, with
    // Абрамов first.
    w.SetLines({QStringLiteral("Якушев"), QStringLiteral("Абрамов")});
    const QString path = file(QStringLiteral("list.txt"));
    // The path is the answer to the file chooser and has to be queued before btPrintClick asks for
    // it.
    messages.queueFile(path);
    w.btPrintClick();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every line ends in CR LF, the last one included, and the bytes are compared in code page
    // 1251, so a change of encoding fails here too.
    EXPECT_EQ(f.readAll(), platform::text::toCp1251Lossy(QStringLiteral("Абрамов\r\nЯкушев\r\n")));
    EXPECT_EQ(messages.records().front().filter, QStringLiteral("*.txt|*.txt"));
}
