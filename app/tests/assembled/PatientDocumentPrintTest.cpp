// The main window's patient documents over small templates of the report
// tables: the template found or chosen, the patient stamped, the window
// shown or the workbook printed, the window's resets; the link other
// windows print through; the consent to the processing of personal data.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "classifiers/TfmPrik.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/api/ReferenceLinks.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include <functional>

namespace {

using platform::sheet::Workbook;

// Runs `step` inside the modal loop of the next dialog of type T shown.
template <class T>
class WhenShown : public QObject
{
public:
    // The filter sits on the application, because the dialog is created deep inside the call under
    // test and a test has no pointer to it beforehand.
    explicit WhenShown(std::function<void(T &)> step) : m_step(std::move(step)) { qApp->installEventFilter(this); }
    // Ends the watch with the scope. Tests that expect several dialogs put each watcher in its own
    // block, since two alive at once would both act on the same dialog.
    ~WhenShown() override { qApp->removeEventFilter(this); }
    // Counts show events, so a test can also require that no dialog of this type appeared.
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<T *>(watched)) {
                ++shown;
                // The show event comes before the dialog's modal loop runs. A zero timer puts the
                // step off until that loop takes events, where closing the dialog ends it
                // properly; with the dialog as context, the step is dropped if the dialog is
                // destroyed first.
                QTimer::singleShot(0, dialog, [this, dialog] { m_step(*dialog); });
            }
        // The event is only observed; returning true would keep it from the dialog.
        return false;
    }

private:
    std::function<void(T &)> m_step;
};

// Every test starts with patient 1 stored and with printing replaced by a hook that counts the
// prints and keeps the dialog flag and the patient's name from the workbook. A test adds the
// templates it needs, sets ShowPrintSetup, triggers an action of the main window and compares
// three things: what was shown, what was printed and what stored() reads back from PATIENT.
class PatientDocumentPrintTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
        // Returning true reports a successful print. The lambda holds the fixture's pointer in a
        // static hook, so TearDown has to clear it before the fixture goes.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool showDialog) {
            ++printed;
            withDialog = showDialog;
            // The cell where the tests expect the patient's full name, read here because the
            // workbook may be gone after the print.
            printedName = view.book()->TextRC(24, 5);
            return true;
        };
    }
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        MainWindowTest::TearDown();
    }
    // Stores an otherwise empty table under the given code, by which the print commands look
    // templates up. The key must differ between templates of one test, while the code may repeat:
    // that is how a choice between several arises.
    void addTemplate(int key, const QString &code, const QString &name = QStringLiteral("Шаблон"))
    {
        Workbook t;
        reports::InitNewTable(t);
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), key).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), key)
            .set(QStringLiteral("KODALT"), code).set(QStringLiteral("NAMEFOLDER"), name)
            .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
    }
    // Reads the database and not the window's dataset, so a change that is still pending or was
    // refused does not show up here.
    QVariant stored(const char *column)
    {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(column)));
    }
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    int printed = 0;
    // Starts as true so that a later false can only have come from the hook.
    bool withDialog = true;
    QString printedName;
};

TEST_F(PatientDocumentPrintTest, WithoutATemplateItSaysSoAndStampsNothing)
{
    TfmMain &w = openWindow();
    // A marker: a document that was opened empties this box, so the text surviving to the end
    // shows that the command stopped earlier.
    w.edFindText->setText(QStringLiteral("Ив"));
    w.actionNamed(QStringLiteral("acVellor"))->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует отчет с кодом 'Талон'")});
    // The stamp must not be written before a template is found.
    EXPECT_TRUE(stored("CHAR3X3").isNull());
    EXPECT_EQ(w.PrintDocumentKind, 1);
    EXPECT_EQ(w.edFindText->text(), QStringLiteral("Ив")) << "nothing was opened";
}

TEST_F(PatientDocumentPrintTest, ACancelledChoicePrintsAndStampsNothing)
{
    TfmMain &w = openWindow();
    // Two templates with one code make the command ask which to use.
    addTemplate(1, QStringLiteral("Справка"), QStringLiteral("Справка 1"));
    addTemplate(2, QStringLiteral("Справка"), QStringLiteral("Справка 2"));
    QString caption;
    // Replaces the list dialog; returning false is the user's cancel, and the caption is kept to
    // check what was asked.
    registry().SetLink(links::PickFromList, [&](QWidget *, platform::db::ClientDataSet &, const QString &,
                                                 const QString &c, int, int) {
        caption = c;
        return false;
    });
    w.actionNamed(QStringLiteral("acSved2"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Отчеты с типом 'Справка'"));
    EXPECT_EQ(printed, 0);
    EXPECT_TRUE(stored("CHAR3X3").isNull());
}

TEST_F(PatientDocumentPrintTest, ShownWithPrintSetupThenFreedAndTheSearchEmptied)
{
    TfmMain &w = openWindow();
    addTemplate(1, QStringLiteral("Талон"));
    // With print setup on, the table is shown in its window and the print is left to the user, so
    // the hook stays uncalled.
    ShowPrintSetup = true;
    w.edFindText->setText(QStringLiteral("Ив"));
    // Put there only to be found released after the document closes.
    w.SharedQuery = std::make_unique<platform::db::ClientDataSet>();
    messages.queueAnswer(platform::ui::MessageButton::No);  // the table is not stored
    QString shownName;
    // The name has to be read inside the step, since the table window no longer exists once the
    // action returns.
    WhenShown<TTableF1FM> table([&](TTableF1FM &fm) {
        shownName = fm.book().TextRC(24, 5);
        fm.close();
    });
    w.actionNamed(QStringLiteral("acVellor"))->trigger();
    EXPECT_EQ(table.shown, 1);
    EXPECT_EQ(shownName, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(printed, 0);
    // The stamp is stored when the document is made ready, even though nothing was printed.
    EXPECT_EQ(stored("CHAR3X3").toString(), today());
    EXPECT_TRUE(w.findChildren<TTableF1FM *>().isEmpty());
    EXPECT_EQ(w.edFindText->text(), QString());
    EXPECT_EQ(w.SharedQuery, nullptr);
    // The stamp put the patient's row into editing; it has to be back in browsing afterwards.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
}

TEST_F(PatientDocumentPrintTest, PrintedAtOnceWithoutPrintSetup)
{
    TfmMain &w = openWindow();
    addTemplate(1, QStringLiteral("Сведения"));
    ShowPrintSetup = false;
    // Never shown: a show would end at once.
    WhenShown<TTableF1FM> table([](TTableF1FM &fm) { fm.done(QDialog::Rejected); });
    w.actionNamed(QStringLiteral("acSved"))->trigger();
    EXPECT_EQ(printed, 1);
    // Without print setup the print goes straight out, with no printer dialog either.
    EXPECT_FALSE(withDialog);
    EXPECT_EQ(printedName, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(table.shown, 0);
    EXPECT_EQ(stored("CHAR3X3").toString(), today());
}

TEST_F(PatientDocumentPrintTest, TheHistoryShowsTheCallersRowsWhateverPrintSetupSays)
{
    openWindow();
    addTemplate(1, QStringLiteral("История"));
    // Would send the other documents directly to the printer; the history must be shown
    // regardless.
    ShowPrintSetup = false;
    messages.queueAnswer(platform::ui::MessageButton::No);  // the table is not stored
    QString row;
    QString name;
    WhenShown<TTableF1FM> table([&](TTableF1FM &fm) {
        name = fm.book().TextRC(24, 5);
        row = fm.book().TextRC(reports::LastHeadRow + 1, 2);
        fm.close();
    });
    // The request carries a kind and rows but no patient: the name expected below belongs to the
    // patient current in the window opened above.
    links::PatientDocument document;
    document.kind = 9;
    // Fills the first row under the table's heading, the same cell the step above reads back.
    document.rows = [](Workbook &b) { b.SetTextRC(reports::LastHeadRow + 1, 2, QStringLiteral("05.03.2024")); };
    const auto print = registry().Link(links::PrintPatientDocument);
    ASSERT_TRUE(print);
    EXPECT_TRUE(print(nullptr, document));
    EXPECT_EQ(table.shown, 1);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(name, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(row, QStringLiteral("05.03.2024"));
}

// Another desk stored the patient after this one read him: the stamp and the
// consent are refused, said once by the save, and given up, so the card is
// not left editing them; the consent's form is not printed, the document is.
TEST_F(PatientDocumentPrintTest, AStampOrConsentAnotherDeskOvertookIsSaidAndGivenUp)
{
    TfmMain &w = openWindow();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    addTemplate(1, QStringLiteral("Талон"));
    addTemplate(2, QStringLiteral("Справка"));
    ShowPrintSetup = false;
    // A second connection with its own name and the same parameters plays the other desk.
    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(mainDb->params());
    // Runs after the window has read the patient, so the values its save compares against are out
    // of date.
    platform::db::testing::byHand(other, QStringLiteral("UPDATE PATIENT SET CHAR3X3 = '01.02.2024', SOGLASEN = ? WHERE IDP = 1"),
                  {QDate(2024, 1, 1)});
    // One message, not one per step, and a row neither editing nor changed. An ASSERT that fails
    // here leaves only the lambda, not the test.
    const auto refusedOnce = [this] {
        const QStringList texts = messages.texts();
        ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("Ошибка при сохранении данных пациента в БД")))
            << texts.at(0).toStdString();
        EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
        EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    };

    w.actionNamed(QStringLiteral("acVellor"))->trigger();
    refusedOnce();
    // The refused stamp does not hold the document back.
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(stored("CHAR3X3").toString(), QStringLiteral("01.02.2024"));

    // Emptied so that refusedOnce() counts the consent's refusal alone.
    messages.clear();
    {
        WhenShown<TfmPrik> consent([](TfmPrik &fm) {
            fm.dtePrik->setValue(QDate(2024, 3, 5));
            fm.cbSoglas->setChecked(true);
            fm.bnOK->click();
        });
        w.actionNamed(QStringLiteral("acSoglas"))->trigger();
        EXPECT_EQ(consent.shown, 1);
    }
    refusedOnce();
    EXPECT_EQ(printed, 1) << "no form for a consent not stored";
    // The other desk's date stands; 05.03.2024 from the dialog was not written over it.
    EXPECT_EQ(stored("SOGLASEN").toDate(), QDate(2024, 1, 1));
}

TEST_F(PatientDocumentPrintTest, ConsentStoresTheDateOrClearsIt)
{
    // A bystander: the last check makes sure that no consent was written to his row.
    addPatient(2, QStringLiteral("Петров"));
    // Attached: the attachment's own use would show its date.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET UPDATE_DATE = ?, DATEPRIK = ? WHERE IDP = 1"),
                   {QDate(2023, 1, 1), QDate(2023, 1, 10)});
    TfmMain &w = openWindow();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    addTemplate(1, QStringLiteral("Справка"));
    ShowPrintSetup = false;
    QAction *consent = w.actionNamed(QStringLiteral("acSoglas"));
    ASSERT_TRUE(consent && consent->isEnabled());

    // OK with a date and the box ticked: stored, the form printed.
    QString title;
    bool boxShown = false;
    QDate offered;
    {
        // The dialog's state is copied out while it is open; the checks follow once the action has
        // returned.
        WhenShown<TfmPrik> withDate([&](TfmPrik &fm) {
            title = fm.windowTitle();
            boxShown = fm.cbSoglas->isVisible();
            offered = fm.dtePrik->date();
            fm.dtePrik->setValue(QDate(2024, 3, 5));
            fm.cbSoglas->setChecked(true);
            fm.bnOK->click();
        });
        consent->trigger();
    }
    EXPECT_EQ(title, QStringLiteral("Согласие обработки ПнД"));
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(offered, QDate::currentDate()) << "no consent yet: today";
    EXPECT_EQ(stored("SOGLASEN").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(printed, 1);

    // Another way out gives the change up.
    {
        WhenShown<TfmPrik> cancelled([&](TfmPrik &fm) {
            // The date stored by the first round is now offered in place of today's.
            offered = fm.dtePrik->date();
            fm.dtePrik->setValue(QDate(2024, 4, 1));
            fm.bnCanct->click();
        });
        consent->trigger();
    }
    EXPECT_EQ(offered, QDate(2024, 3, 5));
    // Checked in the dataset and in the database: giving up must undo the edit in the card as well
    // as keep it from being stored.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("SOGLASEN")).AsDate(), QDate(2024, 3, 5));
    EXPECT_EQ(stored("SOGLASEN").toDate(), QDate(2024, 3, 5));

    // OK with the date emptied: cleared, nothing printed though ticked.
    {
        WhenShown<TfmPrik> empty([&](TfmPrik &fm) {
            fm.dtePrik->setValue(QVariant());
            // Ticked on purpose, to show that the box alone does not print the form when there is
            // no date.
            fm.cbSoglas->setChecked(true);
            fm.bnOK->click();
        });
        consent->trigger();
    }
    EXPECT_TRUE(stored("SOGLASEN").isNull());
    // Still the one print from the first round.
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT SOGLASEN FROM PATIENT WHERE IDP = 2")), QVariant());
}

} // namespace
