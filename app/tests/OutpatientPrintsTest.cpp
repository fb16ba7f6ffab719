// The home-call journals "Вызов_дом" and "Вызов_дом2" and the minors'
// examination card "МОСМ" printed from their windows into the seeded
// templates, with SHOW_PRINT_SETUP off, to PDF and read back.
#include "app/tests/DocumentPrintStandIn.h"
#include "platform/db/testing/ByHand.h"
#include "app/tests/DocumentPrints.h"
#include "app/tests/WrittenValues.h"

#include "core/testing/DomainRows.h"
#include "outpatient/TfmCallsHome.h"
#include "outpatient/TfmKartaMO.h"
#include "core/CurrentPatient.h"
#include "reports/RegisterReports.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace templates_testing;
using core::testing::DoctorRow;
using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;

namespace {

// Gives what follows the first occurrence of the label on the first line that contains it, with
// runs of blanks made one. The rest of the line comes along, so a second label printed there is
// part of the result. Without a match the string is empty, and the equality and startsWith checks
// below then fail.
QString after(const QString &text, const QString &label)
{
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (l.contains(label))
            return l.section(label, 1).simplified();
    return {};
}

// SetUp only seeds the templates. A test inserts its rows first and then calls connect(), which
// starts the program side and installs the print hook. A triggered print action then leaves its
// result twice: as cells in `sheet` and as a page in out.pdf.
class OutpatientPrintsTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp returns
        // here normally and has to be asked about before its database path is used.
        if (HasFatalFailure())
            return;
        seedTemplatesInto(tabDb->path(), home.path());
    }
    void TearDown() override
    {
        // The hook is static and captures this fixture, so it must not outlive the test.
        TTableF1FM::PrintHook = nullptr;
        // The window was built over *dm and is destroyed before the base class takes its own state
        // down.
        if (window) {
            window->close();
            window.reset();
        }
        registry().Clear();
        DatamodTest::TearDown();
    }
    void connect()
    {
        start();
        RegisterReports(registry());
        ShowPrintSetup = false;
        // With the old file gone, a print that never happens shows as a missing PDF and not as the
        // previous result.
        QFile::remove(pdfPath());
        // Stands in for the printer: the book is copied through a blob, so its cells can be read
        // after the view is gone, and the same view is then printed to an A4 PDF. The path is
        // captured by value, and the result of PrintTo is what the caller gets as success or
        // failure.
        TTableF1FM::PrintHook = [this, path = pdfPath()](platform::sheet::SheetView &view, bool) {
            sheet.ReadFromBlob(view.book()->WriteToBlob());
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(path);
            return view.PrintTo(printer);
        };
    }
    // Makes the patient the current record of the shared data set, opening it if needed. The
    // assertion ends only this function; the caller runs on after a failure.
    void current(int idp)
    {
        ClientDataSet *p = dm->cdsPatient;
        if (!p->Active())
            p->Open();
        ASSERT_TRUE(p->Locate(QStringLiteral("IDP"), idp));
    }
    QString pdfPath() const { return home.filePath(QStringLiteral("out.pdf")); }

    std::unique_ptr<QWidget> window;
    platform::sheet::Workbook sheet;  // the last one printed
};

// The texts are UTF-8 literals and go through fromUtf8 wherever they are used. The hour rises with
// the index, so newest first is the array read backwards.
struct Call
{
    const char *last, *address, *reason;
    int hour;
    // A doctor's code, compared with the call's own DOCTOR 5: 5 is the same doctor, 6 the second
    // one. A null QVariant leaves the column null for the unserved call.
    QVariant served;
    const char *result;
};
// One served by the call's own doctor, one by another doctor of the book,
// one not served.
const Call kCalls[] = {
    {"Первов", "ул. Садовая, 1", "Температура", 10, 5, "Осмотрен на дому"},
    {"Вторев", "ул. Лесная, 2", "Давление", 11, 6, "Направлен в стационар"},
    {"Третьев", "ул. Мира, 3", "Кашель", 12, QVariant(), ""},
};

// Patient 1 with the three calls of today; the journal open over them.
class HomeCallPrintsTest : public OutpatientPrintsTest
{
protected:
    // Inserts patient, district, speciality, department, doctors and calls, and only then connects
    // and builds the window. The returned reference stays valid while the fixture's `window` holds
    // the form.
    TfmCallsHome &open()
    {
        const QDate today = QDate::currentDate();
        PatientRow(rows(), 1).name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
            .birthday(QDate(1980, 1, 1)).insert();
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set DISTRICT_KOD = 3 where IDP = 1"));
        row(QStringLiteral("DISTRICTS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Третий")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        DoctorRow(rows(), 1).code(5).name(QStringLiteral("Борисов"), QStringLiteral("Иван")).speciality(11).department(1)
            .set(QStringLiteral("DIST"), 3).insert();
        DoctorRow(rows(), 2).code(6).name(QStringLiteral("Алексеев"), QStringLiteral("Пётр")).speciality(11).department(1)
            .set(QStringLiteral("DIST"), 3).insert();
        int idc = 0;
        // IDC runs 1 to 3 in array order and is also the day of birth, so the call of "Вторев" has
        // IDC 2 and 02.01.1950. All three belong to patient 1 but carry a surname of their own, by
        // which the printed rows are told apart.
        for (const Call &c : kCalls) {
            ++idc;
            row(QStringLiteral("CALLSHOME")).set(QStringLiteral("IDC"), idc).set(QStringLiteral("IDP"), 1)
                .set(QStringLiteral("CALLDATE"), today).set(QStringLiteral("CALLTIME"), QTime(c.hour, 0))
                .set(QStringLiteral("LAST_NAME"), QString::fromUtf8(c.last)).set(QStringLiteral("FIRST_NAME"), QStringLiteral("Имя"))
                .set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Отч")).set(QStringLiteral("BIRTHDAY"), QDate(1950, 1, idc))
                .set(QStringLiteral("ADDR"), QString::fromUtf8(c.address)).set(QStringLiteral("REASON"), QString::fromUtf8(c.reason))
                .set(QStringLiteral("DISTRICT"), 3).set(QStringLiteral("DOCTOR"), 5)
                .set(QStringLiteral("DOCTORNAME"), QStringLiteral("Борисов И."))
                .set(QStringLiteral("SERVED"), c.served).set(QStringLiteral("RESULT"), QString::fromUtf8(c.result))
                .set(QStringLiteral("IDV"), 0).insert();
        }
        connect();
        CurrentUser.REF_REGISTER_EDIT = true;
        current(1);
        auto w = std::make_unique<TfmCallsHome>(*dm, 0);
        // The reference is taken before the pointer moves into `window`; the move changes the
        // owner, not the address of the form.
        TfmCallsHome &fm = *w;
        window = std::move(w);
        fm.show();
        // The filter action is triggered only when the journal did not open with the three calls
        // already.
        if (fm.Calls().RecordCount() != 3)
            fm.acFilter->trigger();
        // ASSERT needs a function returning void, so the count is only expected here and asserted
        // again by the test that depends on it.
        EXPECT_EQ(fm.Calls().RecordCount(), 3);
        return fm;
    }
};

} // namespace

// Three body rows, newest first, under the journal's head.
TEST_F(HomeCallPrintsTest, EachJournalShowsThreeCallsInThreeBodyRows)
{
    const QDate today = QDate::currentDate();
    TfmCallsHome &fm = open();
    ASSERT_EQ(fm.Calls().RecordCount(), 3);

    for (QAction *command : {fm.acPrint, fm.acPrint2}) {
        SCOPED_TRACE(command->objectName().toStdString());
        // Each command must write its own file; otherwise the second could pass on the page of the
        // first.
        QFile::remove(pdfPath());
        command->trigger();
        const PrintedPdf pdf = readPdf(pdfPath());
        ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Журнал вызовов на дом")));
        EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 21, 90) + writtenCells(sheet, 101, 103)), QString());
        // The head: today's date and the current call's doctor.
        const QString head = pdf.text.section(QStringLiteral("№"), 0, 0);
        EXPECT_TRUE(head.contains(today.toString(QStringLiteral("dd.MM.yyyy")))) << pdf.text.toStdString();
        EXPECT_TRUE(head.contains(QStringLiteral("Борисов И.")));
        const QStringList lines = pdf.text.split(QLatin1Char('\n'));
        // A body row a call, newest first; its number, time, birthday, address,
        // district and reason on the row's line.
        int previous = -1;
        // Row i shows kCalls[2 - i]. For i = 0 that is "Третьев": the line starts with "1 ", has
        // the time 12:00 and the birthday 03.01.1950 from 3 - i padded to two digits.
        for (int i = 0; i < 3; ++i) {
            const Call &c = kCalls[2 - i];
            int at = -1;
            // Finds the one line with the surname. No match leaves -1 and a second match gives -2;
            // neither is greater than `previous`, which starts at -1, so the assertion below
            // rejects both. The same comparison proves that the rows go down the page in order.
            for (int l = 0; l < lines.size(); ++l)
                if (lines[l].contains(QString::fromUtf8(c.last)))
                    at = at < 0 ? l : -2;
            ASSERT_GT(at, previous) << c.last << "\n" << pdf.text.toStdString();
            const QString line = lines[at].simplified();
            EXPECT_TRUE(line.startsWith(QString::number(i + 1) + QLatin1Char(' '))) << line.toStdString();
            for (const QString &v : {today.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" %1:00").arg(c.hour),
                                     QStringLiteral("%1.01.1950").arg(3 - i, 2, 10, QLatin1Char('0')),
                                     QString::fromUtf8(c.address).section(QLatin1Char(','), 0, 0),
                                     QString::fromUtf8(c.reason)})
                EXPECT_TRUE(line.contains(v)) << v.toStdString() << "\n" << pdf.text.toStdString();
            previous = at;
        }
        // The performers: the call's own doctor by the name stored with
        // it, another one by the book's name; the unserved call has none.
        EXPECT_EQ(int(pdf.text.count(QStringLiteral("Осмотрен на дому"))), 1);
        EXPECT_EQ(int(pdf.text.count(QStringLiteral("Направлен в стационар"))), 1);
        // "Алексеев" is the doctor with code 6 and appears in no call's DOCTORNAME, so the name
        // can only come through SERVED.
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Алексеев")));
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Saving a call with the coupon option prints the coupon-referral of the
// call's patient with the call's date and doctor.
TEST_F(HomeCallPrintsTest, TheCouponAfterASavedCallShowsItsDateAndDoctor)
{
    TfmCallsHome &fm = open();
    standInDocumentPrint(*dm, [](const QString &, bool) { return QString(); });
    // The option is global. It is on just for the edit and save, and goes off before the first
    // assertion on the PDF, which could leave the test early.
    PrintCouponWithHomeCall = true;
    ASSERT_TRUE(fm.Calls().Locate(QStringLiteral("IDC"), 3));  // not served yet
    fm.acEdit->trigger();
    fm.acSave->trigger();
    PrintCouponWithHomeCall = false;
    const PrintedPdf pdf = readPdf(pdfPath());
    ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Талон-направление")));
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 21, 90)), QString()) << pdf.text.toStdString();
    // Cuts the page down to the part after the referral's heading, so that the date and doctor
    // labels are not found in the text above it.
    const QString referral = pdf.text.section(QStringLiteral("Направление на приём"), 1);
    EXPECT_TRUE(after(referral, QStringLiteral("Дата:")).startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))))
        << pdf.text.toStdString();
    EXPECT_TRUE(after(referral, QStringLiteral("Специалист, участок:")).startsWith(QStringLiteral("Борисов")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Fills the card through its data set and one real editor, saves it, prints it and compares the
// page with the values entered. The visit of 5 March 2024 supplies the end of the examination
// period and the paediatrician's date.
TEST_F(OutpatientPrintsTest, TheMinorsCardPrintsItsValuesOnOneA4Page)
{
    const QDate visitDay(2024, 3, 5);
    PatientRow(rows(), 1).name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич"))
        .birthday(QDate(2015, 6, 1)).policy(QStringLiteral("АБ"), QStringLiteral("123456")).insert();
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set GENDER = 'Мужской' where IDP = 1"));
    VisitRow(rows(), 10, 1).handle(10).date(visitDay).insert();
    connect();
    // Answers for the visit editor, which is not open in this test: "9" for the place of service
    // and an empty text for any other control.
    registry().SetLink(links::VisitEditorText, [](const QString &control, bool) {
        return control == QLatin1String("edDBPlaceService") ? QStringLiteral("9") : QString();
    });
    CurrentPatient::Card card;
    card.address.full = QStringLiteral("г. Город, ул. Садовая, 5");
    currentPatient().SetCardShown(card);
    // The current patient is global state; the guard resets it on every way out, including a
    // failed assertion.
    auto restore = qScopeGuard([] { currentPatient().Reset(); });
    current(1);
    dm->ReopenVisits(1, QString());
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
    dm->ReopenPatientData(dm->FcdsMO)->KeyFields = QStringLiteral("ID");
    auto w = std::make_unique<TfmKartaMO>(*dm);
    TfmKartaMO &fm = *w;
    window = std::move(w);
    fm.show();
    const auto set = [&fm](const char *name, const QVariant &v) {
        fm.MO().FieldByName(QString::fromLatin1(name)).SetValue(v);
    };
    set("DAT_B_DD", QDate(2024, 3, 1));
    set("GR_ZDR", 3);
    set("NAZV1", 1);
    set("REZ_DISP", 1);
    set("HEIGHT", 120);
    // The weight as a user types it.
    auto *weight = fm.findChild<QLineEdit *>(QStringLiteral("edWeight"));
    ASSERT_TRUE(weight);
    weight->setFocus();
    // Goes through the line edit with a decimal comma, then Tab takes the focus away before the
    // save. The page is expected to show "25,50" for the typed "25,5".
    QTest::keyClicks(weight, QStringLiteral("25,5"));
    QTest::keyClick(weight, Qt::Key_Tab);
    ASSERT_TRUE(fm.acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();

    fm.acPrint->trigger();
    const PrintedPdf pdf = readPdf(pdfPath());
    ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.portrait);
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 21, 90)), QString()) << pdf.text.toStdString();
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Пациент:")).startsWith(QStringLiteral("Петров И.С."))) << pdf.text.toStdString();
    EXPECT_EQ(after(pdf.text, QStringLiteral("Адрес:")), QStringLiteral("г. Город, ул. Садовая, 5"));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Полис, серия:")).startsWith(QStringLiteral("АБ")));
    // Height and weight share one printed line, so the text after the height label also holds the
    // weight with its label.
    EXPECT_EQ(after(pdf.text, QStringLiteral("Рост, см:")), QStringLiteral("120 Вес, кг: 25,50")) << pdf.text.toStdString();
    EXPECT_EQ(after(pdf.text, QStringLiteral("Период осмотра: с")), QStringLiteral("01.03.2024 по 05.03.2024"));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Группа здоровья:")).startsWith(QStringLiteral("3")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Педиатр (B01.031.001)")).startsWith(QStringLiteral("05.03.2024")));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}
