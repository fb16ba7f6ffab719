// The attachment dialog over a connected data module: what showing reads
// from the patient row, attaching and detaching as stored in PATIENT, and
// the death use's checks and ICD-10 pick.
#include "classifiers/TfmPrik.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/InitialValuePickers.h"
#include "references/TIndicesFM.h"
#include "core/routines/PatientRoutines.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

using platform::db::testing::RowBuilder;

namespace {

// SetUp stores this date as LAST_UPDATE_DATE, the boundary of attachment: an UPDATE_DATE on or
// after it counts as attached, an earlier one as not. So 1 and 11 March 2024 are attached, 29
// February is not.
const QDate kLastUpdate(2024, 3, 1);

// The order in a test is addPatient, openPatient, then showAttach or showDeath. The dialog works
// on the current row of cdsPatient, while stored reads the PATIENT table by SQL, so the checks see
// what really reached the database.
class TfmPrikTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        // Showing the dialog changes this flag and it outlives the dialog, so each test starts
        // from a known value.
        VisitCostPreset = false;
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = ?"), {kLastUpdate});
    }

    // A patient row; `more` sets further columns. Call before openPatient.
    void addPatient(int idp, const QString &gender, const std::function<void(RowBuilder &)> &more = {})
    {
        RowBuilder row(main(), QStringLiteral("PATIENT"));
        row.set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Петрова"))
            .set(QStringLiteral("GENDER"), gender);
        // The extra columns have to be set before the insert, which writes the row in one go.
        if (more)
            more(row);
        row.insert();
    }
    // Connects (first time) and makes `idp` the current row of cdsPatient.
    void openPatient(int idp)
    {
        // The connection is made once per test; later calls only reopen the dataset, which lets a
        // loop move from patient to patient.
        if (!dm) {
            start();
            ASSERT_TRUE(dm->IsConnected());
            // The stand-in main window does not follow the rows: what the
            // context says from here on is the dialog's own.
            dm->cdsPatient->AfterScroll = nullptr;
            // Drops whatever was counted while the module was starting, so that a later count of 1
            // means one signal from the dialog.
            patientChanges = 0;
        }
        // Reopening reads the rows again, and Locate then fails the test if `idp` is not among
        // them.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }
    // The column name goes into the SQL text because a parameter cannot stand for an identifier;
    // `idp` is bound. A NULL comes back as a null QVariant, whose toInt() is 0, so a check against
    // 0 does not tell NULL from a stored zero.
    QVariant stored(int idp, const char *column)
    {
        return dm->SQLConnection1.scalar(
            QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = ?").arg(QString::fromLatin1(column)), {idp});
    }

    // The dialog as the main window's opener shows it, over a stand-in
    // main window.
    std::unique_ptr<TfmPrik> showAttach()
    {
        // The dialog has both a Qt parent and a unique_ptr. The pointer goes first, at the end of
        // the test's scope, and deleting a child takes it off its parent's list, so it is not
        // deleted twice.
        auto fm = std::make_unique<TfmPrik>(&mainWindow);
        fm->bnOK->setVisible(false);
        fm->show();
        return fm;
    }
    // The same form serves for a death: the title and date label are changed, the attachment
    // controls hidden and pnKill shown. bnOK stays visible here, unlike in showAttach.
    std::unique_ptr<TfmPrik> showDeath()
    {
        auto fm = std::make_unique<TfmPrik>(&mainWindow);
        fm->setWindowTitle(QStringLiteral("Отметка умерших"));
        fm->Label1->setText(QStringLiteral("Дата смерти"));
        // The element type is spelled out because check boxes and buttons have different pointer
        // types, from which no common one would be deduced.
        for (QWidget *w : std::initializer_list<QWidget *>{fm->cbPolka, fm->cbStom, fm->cbGinec, fm->cbZajav,
                                                            fm->bnPrik, fm->bnOtkr})
            w->setVisible(false);
        fm->pnKill->setVisible(true);
        fm->show();
        return fm;
    }

    QWidget mainWindow;
    // The main window's attachment line follows the context's signal.
    int patientChanges = 0;
    QMetaObject::Connection followed =
        QObject::connect(&currentPatient(), &CurrentPatient::Changed, [this] { ++patientChanges; });
    void TearDown() override
    {
        // The lambda holds `this` and was connected without a receiver object, so nothing else
        // ends the connection when the fixture goes; a later signal would reach a destroyed
        // counter.
        QObject::disconnect(followed);
        ConnectedDatamodTest::TearDown();
    }
};

TEST_F(TfmPrikTest, ShowingTicksTheAttachmentOnlyWhileItIsCurrent)
{
    // The first and third cases sit on either side of the boundary: the same day still counts, one
    // day earlier does not.
    const struct {
        const char *name;
        QDate updateDate;
        bool attached;
    } cases[] = {
        {"attached at the last update", kLastUpdate, true},
        {"attached later than it", kLastUpdate.addDays(10), true},
        {"attached before it", kLastUpdate.addDays(-1), false},
        {"never attached", QDate(), false},
    };
    int idp = 0;
    for (const auto &c : cases)
        addPatient(++idp, QStringLiteral("Женский"), [&c](RowBuilder &r) {
            // An invalid QDate is passed as a null QVariant so that the column is NULL. The dates
            // and places below are the same in each case, which leaves UPDATE_DATE as the only
            // reason for a different form.
            r.set(QStringLiteral("UPDATE_DATE"), c.updateDate.isValid() ? QVariant(c.updateDate) : QVariant())
                .set(QStringLiteral("DATEPRIK"), QDate(2023, 5, 10))
                .set(QStringLiteral("DATE_PRIK"), QVariant())
                .set(QStringLiteral("MY_HOSPITAL_KOD"), 1)
                .set(QStringLiteral("STOM_HOSP_KOD"), 1)
                .set(QStringLiteral("GIN_HOSP_KOD"), 7);
        });
    // The numbering restarts so that the second loop meets the rows in the order the first one
    // inserted them.
    idp = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openPatient(++idp);
        ASSERT_EQ(CurrentLpuCode, 1);
        // An attached case leaves the flag true; without this reset the next case could be reading
        // its predecessor's value.
        VisitCostPreset = false;
        auto fm = showAttach();
        EXPECT_EQ(fm->bnPrik->isEnabled(), !c.attached);
        EXPECT_EQ(fm->bnOtkr->isEnabled(), c.attached);
        EXPECT_EQ(fm->cbPolka->isChecked(), c.attached);
        // The row holds 7 here, not the current code 1, and the box is still ticked: another
        // institution's code is enough.
        EXPECT_EQ(fm->cbGinec->isChecked(), c.attached);
        // No application date is "by application" only when DATEPRIK is empty too.
        EXPECT_FALSE(fm->cbZajav->isChecked());
        EXPECT_EQ(fm->dtePrik->value(), c.attached ? QVariant(QDate(2023, 5, 10)) : QVariant());
        // The hidden dental box still sets the visit insert's flag.
        EXPECT_FALSE(fm->cbStom->isVisibleTo(fm.get()));
        EXPECT_EQ(VisitCostPreset, c.attached);
    }
}

TEST_F(TfmPrikTest, AttachRefusesAMissingDateOrPlace)
{
    addPatient(1, QStringLiteral("Женский"));
    openPatient(1);
    auto fm = showAttach();
    // Neither date nor place is given yet, but only the date is reported: the checks stop at the
    // first failure, date before place.
    fm->bnPrik->click();
    fm->dtePrik->setValue(QDate(2024, 3, 5));
    fm->bnPrik->click();
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Не задана дата прикрепления"), QStringLiteral("Не задано место прикрепления")}));
    EXPECT_TRUE(fm->isVisible());
    // A refused click must not leave the row in edit.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
    EXPECT_TRUE(stored(1, "DATEPRIK").isNull());
}

TEST_F(TfmPrikTest, AttachStoresTheCardAndPrependsANote)
{
    // The text already in the card shows that the note is put before it and does not replace it.
    addPatient(1, QStringLiteral("Женский"),
               [](RowBuilder &r) { r.set(QStringLiteral("ANY_TEXT"), QStringLiteral("аллергия")); });
    openPatient(1);
    {
        auto fm = showAttach();
        fm->dtePrik->setValue(QDate(2024, 3, 5));
        fm->cbPolka->setChecked(true);
        fm->cbGinec->setChecked(true);
        fm->cbZajav->setChecked(true);
        fm->bnPrik->click();
        EXPECT_FALSE(fm->isVisible());
    }
    EXPECT_EQ(patientChanges, 1);
    // The card gets the last update's date, not the 5 March that was typed; the typed date goes to
    // DATEPRIK, and to DATE_PRIK as well when cbZajav is ticked.
    EXPECT_EQ(stored(1, "UPDATE_DATE").toDate(), kLastUpdate);
    EXPECT_EQ(stored(1, "DATEPRIK").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(stored(1, "DATE_PRIK").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(stored(1, "MY_HOSPITAL_KOD").toInt(), 1);
    EXPECT_EQ(stored(1, "GIN_HOSP_KOD").toInt(), 1);
    EXPECT_EQ(stored(1, "STOM_HOSP_KOD").toInt(), 0);

    // A second attachment, not by application: its line comes first.
    {
        auto fm = showAttach();
        EXPECT_FALSE(fm->bnPrik->isEnabled()); // attached now
        EXPECT_TRUE(fm->cbZajav->isChecked());
        fm->dtePrik->setValue(QDate(2024, 4, 1));
        fm->cbZajav->setChecked(false);
        // The handler is called directly because click() does nothing on a disabled button.
        fm->bnPrikClick();
    }
    EXPECT_EQ(stored(1, "ANY_TEXT").toString(),
              QStringLiteral("Прикреплен 01.04.2024\r\nПрикреплен 05.03.2024\r\nаллергия"));
    EXPECT_TRUE(stored(1, "DATE_PRIK").isNull());
    // No changes are left pending in the dataset.
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(TfmPrikTest, BeforeTheFirstRefreshTheAttachmentCountsFromToday)
{
    // Replaces the date SetUp has stored, before the module connects.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = NULL"));
    addPatient(1, QStringLiteral("Женский"));
    openPatient(1);
    {
        auto fm = showAttach();
        fm->dtePrik->setValue(QDate(2024, 3, 5));
        fm->cbPolka->setChecked(true);
        fm->bnPrik->click();
    }
    const QDate today = QDate::currentDate();
    EXPECT_EQ(stored(1, "UPDATE_DATE").toDate(), today);
    EXPECT_EQ(stored(1, "DATEPRIK").toDate(), QDate(2024, 3, 5));
    EXPECT_TRUE(IsAttachedPatient(stored(1, "UPDATE_DATE").toDate(), PatientRoutines(*dm).LastUpdateDate()));
    // The size is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(today.toString(QStringLiteral("dd.MM.yyyy"))))
        << messages.texts().front().toStdString();
    // Shown again, the patient is attached.
    auto again = showAttach();
    EXPECT_TRUE(again->bnOtkr->isEnabled());
    EXPECT_FALSE(again->bnPrik->isEnabled());
}

TEST_F(TfmPrikTest, AManCannotBeAttachedToTheWomensConsultation)
{
    addPatient(1, QStringLiteral("Мужской"));
    openPatient(1);
    auto fm = showAttach();
    fm->dtePrik->setValue(QDate(2024, 3, 5));
    // The tick satisfies the check for a place, so the attachment goes through and its dates are
    // stored, but for a man the code itself is not.
    fm->cbGinec->setChecked(true);
    fm->bnPrik->click();
    EXPECT_EQ(stored(1, "GIN_HOSP_KOD").toInt(), 0);
    EXPECT_EQ(stored(1, "MY_HOSPITAL_KOD").toInt(), 0);
    EXPECT_EQ(stored(1, "DATEPRIK").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(stored(1, "UPDATE_DATE").toDate(), kLastUpdate);
}

TEST_F(TfmPrikTest, DetachDatesTheCardBeforeTheLastUpdate)
{
    addPatient(1, QStringLiteral("Женский"), [](RowBuilder &r) {
        r.set(QStringLiteral("UPDATE_DATE"), kLastUpdate)
            .set(QStringLiteral("DATEPRIK"), QDate(2023, 5, 10))
            .set(QStringLiteral("DATE_PRIK"), QDate(2023, 5, 10))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 1)
            .set(QStringLiteral("GIN_HOSP_KOD"), 1);
    });
    openPatient(1);
    {
        auto fm = showAttach();
        ASSERT_TRUE(fm->bnOtkr->isEnabled());
        fm->bnOtkr->click();
        EXPECT_FALSE(fm->isVisible());
    }
    EXPECT_EQ(patientChanges, 1);
    // One day before the last update: 1 March 2024 less a day is 29 February, a leap year. Only
    // this date and DATE_PRIK change; the place and DATEPRIK stay.
    EXPECT_EQ(stored(1, "UPDATE_DATE").toDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(stored(1, "DATE_PRIK").isNull());
    EXPECT_EQ(stored(1, "MY_HOSPITAL_KOD").toInt(), 1);
    EXPECT_EQ(stored(1, "DATEPRIK").toDate(), QDate(2023, 5, 10));

    auto again = showAttach();
    EXPECT_TRUE(again->bnPrik->isEnabled());
    EXPECT_FALSE(again->bnOtkr->isEnabled());
    // The boxes are clear although MY_HOSPITAL_KOD is still 1, since the form goes by UPDATE_DATE
    // first.
    EXPECT_FALSE(again->cbPolka->isChecked() || again->cbGinec->isChecked() || again->cbZajav->isChecked());
}

TEST_F(TfmPrikTest, DeathOkNeedsTheDateAndACode)
{
    addPatient(1, QStringLiteral("Мужской"));
    openPatient(1);
    auto fm = showDeath();
    EXPECT_TRUE(fm->edMKBKill->text().trimmed() == QStringLiteral(".")); // the mask's empty form
    fm->bnOK->click();
    fm->dtePrik->setValue(QDate(2024, 3, 5));
    fm->bnOK->click();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не задана дата смерти"), QStringLiteral("Не указан код МКБ")}));
    EXPECT_TRUE(fm->isVisible());
    // The refusal puts the focus in the field that has to be filled in.
    EXPECT_EQ(fm->focusWidget(), fm->edMKBKill);

    // Typed in lower case to show that the field turns the letter into a capital.
    fm->edMKBKill->setText(QStringLiteral("i21.0"));
    EXPECT_EQ(fm->edMKBKill->text(), QStringLiteral("I21.0"));
    fm->bnOK->click();
    EXPECT_EQ(fm->result(), QDialog::Accepted);
    EXPECT_FALSE(fm->isVisible());
}

TEST_F(TfmPrikTest, DoubleClickOnTheCodePicksFromTheClassifier)
{
    // The classifier's picker, as the program registers it.
    RegisterBookPickers(registry());
    // The guard empties the shared registry even when an ASSERT leaves the test early.
    auto unregister = qScopeGuard([] { registry().Clear(); });
    addPatient(1, QStringLiteral("Мужской"));
    RowBuilder(main(), QStringLiteral("INDICES"))
        .set(QStringLiteral("ID_INDICES"), 1)
        .set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("I21.0"))
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Острый трансмуральный инфаркт"))
        .insert();
    openPatient(1);
    auto fm = showDeath();
    bool picked = false;
    // The double click does not return until the modal picker closes, so the choice is queued
    // beforehand and runs inside the picker's own event loop.
    QTimer::singleShot(0, [&picked] {
        auto *picker = qobject_cast<TIndicesFM *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        platform::db::ClientDataSet &indices = *Datamod->dataSet(QStringLiteral("cdsIndices"));
        // Lifts any range on the dataset so that Locate searches all its rows.
        indices.CancelRange();
        picked = indices.Locate(QStringLiteral("KOD_ALT"), QStringLiteral("I21.0"));
        picker->accept();
    });
    QTest::mouseDClick(fm->edMKBKill, Qt::LeftButton);
    ASSERT_TRUE(picked);
    EXPECT_EQ(fm->edMKBKill->text(), QStringLiteral("I21.0"));
    EXPECT_EQ(fm->edMKBKill->toolTip(), QStringLiteral("Острый трансмуральный инфаркт"));
    // The pick writes the code into the patient row but does not post it, hence the Cancel below.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("WORK_CONDITION5")).AsString(), QStringLiteral("I21.0"));
    dm->cdsPatient->Cancel();
}

} // namespace
