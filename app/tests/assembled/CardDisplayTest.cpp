// What the card shows of the current patient beside its bound boxes: the
// unbound date boxes, the second SNILS, the invalidity ICD-10 box and the
// attachment clinic; and the Enter moves of the document and policy boxes.
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "references/TReferencesFM.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>

namespace {

using platform::db::DataSetState;

class CardDisplayTest : public MainWindowTest
{
protected:
    // Uses the window already open, if there is one, so a test can step from patient to patient in
    // one card. The boxes that are not bound to the dataset are filled by ShowPatientRefNames,
    // which therefore has to come after the row is found.
    TfmMain &showPatient(int idp)
    {
        TfmMain &w = window ? *window : openWindow();
        w.BindCard();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        w.ShowPatientRefNames();
        return w;
    }
};

// Filling a date box from the row and changing it by the user go through the same box. The first
// must leave the dataset in Browse, the second must put it into Edit and reach the table on
// saving.
TEST_F(CardDisplayTest, DateBoxesLoadWithoutEditingAndAChangeEditsTheRow)
{
    addPatient(1, QStringLiteral("Датов"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("BIRTHDAY"), QDate(1970, 2, 3)).set(QStringLiteral("DATE_FLUO"), QDate(2026, 1, 15));
    });
    TfmMain &w = showPatient(1);
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse) << "loading the boxes is no change";
    EXPECT_EQ(w.dteBirthDay->value().toDate(), QDate(1970, 2, 3));
    EXPECT_EQ(w.dteLastFluo->value().toDate(), QDate(2026, 1, 15));
    EXPECT_TRUE(w.dtePoliceBegin->isNull());

    // This box was empty on loading, so the new value shows both that a change starts the edit and
    // that a date can be added where there was none.
    w.dtePoliceBegin->setValue(QDate(2026, 6, 1));
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit);
    EXPECT_EQ(w.PatientCardState, 1);
    // An emptied box has to be written as a null date, which is checked after the save.
    w.dteLastFluo->setNull();
    // The social status and the gender are not under test here; they are filled so that the save
    // goes through.
    platform::ui::testkit::typeText(w.edDBSocialStatus, QStringLiteral("1"));
    w.cbDBGender->setCurrentIndex(1);
    w.SavePatient();
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT POLICE_DATE_BEGIN FROM PATIENT WHERE IDP = 1")).toDate(),
              QDate(2026, 6, 1));
    EXPECT_TRUE(main().scalar(QStringLiteral("SELECT DATE_FLUO FROM PATIENT WHERE IDP = 1")).isNull());

    // Emptying the boxes from code, as opposed to the change above, must not count as an edit of
    // the saved row.
    w.ClearDateBoxes();
    EXPECT_TRUE(w.dteBirthDay->isNull());
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse);
}

// Patient 1 has a value for each of the fields shown beside the bound boxes, patient 2 has none or
// an unknown one. Showing 2 after 1 in the same window proves that the labels, hints and boxes of
// the first patient are taken away again.
TEST_F(CardDisplayTest, ShowsSecondSnilsInvalidityCodeAndAttachmentClinic)
{
    // The classifier gets G80.1 alone from this test. Patient 1 carries that code and finds its
    // name, while Z99.9 of patient 2 has no row here.
    platform::db::testing::RowBuilder(main(), QStringLiteral("INDICES"))
        .set(QStringLiteral("ID_INDICES"), 1)
        .set(QStringLiteral("REF_ID"), 0)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("G80.1"))
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Спастическая диплегия"))
        .insert();
    platform::db::testing::RowBuilder(main(), QStringLiteral("HOSPITAL"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 12)
        .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника № 12"))
        .insert();
    addPatient(1, QStringLiteral("Первый"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("SNILS_BAD"), QString())
            .set(QStringLiteral("INVAL_MKB_KOD"), QStringLiteral("G80.1"))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 12);
    });
    addPatient(2, QStringLiteral("Второй"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("INVAL_MKB_KOD"), QStringLiteral("Z99.9"));
    });

    TfmMain &w = showPatient(1);
    EXPECT_FALSE(w.edSNILSBAD->isHidden()) << "an empty text is a value";
    EXPECT_FALSE(w.medInvalMKBKod->isHidden());
    EXPECT_FALSE(w.laMKB->isHidden());
    EXPECT_EQ(w.medInvalMKBKod->text(), QStringLiteral("G80.1"));
    EXPECT_EQ(w.medInvalMKBKod->toolTip(), QStringLiteral("Спастическая диплегия"));
    EXPECT_EQ(w.edDBPatientHosp->toolTip(), QStringLiteral("Поликлиника № 12"));
    EXPECT_EQ(w.laPatientHosp->text(), QStringLiteral("Поликлиника № 12")) << "named beside its code";
    // Bold marks a patient attached elsewhere: the code 12 differs from CurrentLpuCode at this
    // point.
    EXPECT_TRUE(w.edDBPatientHosp->font().bold()) << "not the current clinic";
    // The own clinic, whose details give no full name: named from the book.
    const int ownCode = CurrentLpuCode;
    CurrentLpuCode = 12;
    // The same patient is shown again because the font and the name are worked out on showing, not
    // when CurrentLpuCode changes.
    showPatient(1);
    EXPECT_FALSE(w.edDBPatientHosp->font().bold());
    EXPECT_EQ(w.laPatientHosp->text(), QStringLiteral("Поликлиника № 12"));
    CurrentLpuCode = ownCode;

    showPatient(2);
    EXPECT_TRUE(w.edSNILSBAD->isHidden());
    EXPECT_TRUE(w.medInvalMKBKod->isHidden()) << "a code missing from the classifier";
    EXPECT_TRUE(w.laMKB->isHidden());
    EXPECT_EQ(w.edDBPatientHosp->toolTip(), QString());
    EXPECT_EQ(w.laPatientHosp->text(), QString());

    // The country is kept as its position in the list.
    EXPECT_EQ(w.cbStrana->count(), 246);
    EXPECT_EQ(w.cbStrana->currentIndex(), -1);
    // The list counts from 0 and the field from 1: index 245, the last of 246 entries, is stored
    // as 246, and a stored 1 below selects the first entry, Абхазия.
    w.cbStrana->setCurrentIndex(245);
    // Emitted by hand, since QComboBox sends activated for a choice made by the user and not for
    // setCurrentIndex.
    emit w.cbStrana->activated(245);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("STOM_HOSP_KOD")).AsInteger(), 246);
    // The row is already in Edit from the choice above, so the field can be set directly; the
    // Cancel further down drops both values.
    dm->cdsPatient->FieldByName(QStringLiteral("STOM_HOSP_KOD")).SetAsInteger(1);
    w.ShowPatientRefNames();
    EXPECT_EQ(w.cbStrana->currentText(), QStringLiteral("Абхазия"));
    dm->cdsPatient->Cancel();

    w.laRegion->setText(QStringLiteral("Томский р-н"));
    w.ClearRefLabels();
    EXPECT_TRUE(w.laRegion->text().isEmpty());
}

// Enter in a box moves the focus along the card's own order. Each step gives the focus to a box,
// presses Return there and looks where the focus landed.
TEST_F(CardDisplayTest, EnterMovesThroughDocumentAndPolicyBoxes)
{
    addPatient(1, QStringLiteral("Клавишин"));
    TfmMain &w = showPatient(1);
    const auto enterIn = [](QWidget *from) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        return QApplication::focusWidget();
    };
    // A date or combo box may hand its focus to an inner line edit, so the focus counts as inside
    // when it is on the box or on one of its descendants.
    const auto inside = [](QWidget *focus, QWidget *box) { return focus == box || box->isAncestorOf(focus); };
    EXPECT_TRUE(inside(enterIn(w.edDBDocNumber), w.dteDateDok));
    EXPECT_TRUE(inside(enterIn(w.dteDateDok), w.edVorgan));
    EXPECT_TRUE(inside(enterIn(w.edVorgan), w.edDBRegion));

    // Policy kind: a new card with a work place goes on to the privilege box,
    // any other to the social status.
    w.PatientCardState = TfmMain::CardNew;
    // Both conditions are needed for the jump to the privilege box: the card is new and the work
    // place is filled. The work place stays filled below, so there it is the editing state that
    // sends the focus to the social status.
    w.edDBWork->setText(QStringLiteral("15"));
    EXPECT_TRUE(inside(enterIn(w.cbVPolis), w.edDBLgota));
    w.PatientCardState = TfmMain::CardEditing;
    EXPECT_TRUE(inside(enterIn(w.cbZan), w.edDBSocialStatus));
}

// Opening the calendar of an empty date box puts today's date in and starts the edit; closing it
// moves on to the next control, which differs from box to box.
TEST_F(CardDisplayTest, CalendarOfAnEmptyDateBoxOpensOnTodayAndClosingMovesOn)
{
    addPatient(1, QStringLiteral("Календарев"));
    TfmMain &w = showPatient(1);
    const struct
    {
        platform::ui::NullableDateEdit *box;
        QWidget *next;
    } cases[] = {{w.dteBirthDay, w.cbDBDocument},
                 {w.dtePoliceBegin, w.edDBSocialStatus},
                 {w.dteLastFluo, w.edDBPatientHosp}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->setFocus();
        // Five pixels from the right edge and at half height is where the box has its drop-down
        // button.
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(c.box->width() - 5, c.box->height() / 2));
        ASSERT_TRUE(c.box->calendarWidget()->isVisible());
        EXPECT_EQ(c.box->date(), QDate::currentDate());
        EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit);
        // The calendar lives in a popup window of its own, and hiding that window is what closing
        // the calendar amounts to.
        c.box->calendarWidget()->window()->hide();
        // The events are processed twice, so that work posted while the first pass runs is handled
        // as well before the focus is checked.
        QApplication::processEvents();
        QApplication::processEvents();
        // The window's own focusWidget is asked, because it names the child that has or would get
        // the focus even when the window is not the active one.
        EXPECT_EQ(w.focusWidget(), c.next);
    }
}

// One action serves several clinic boxes, and its Tag property decides which field the picked code
// goes to. The test picks twice with different tags and then checks that the edit right is asked
// for before the picker opens.
TEST_F(CardDisplayTest, ClinicPickerWritesTheCodeOfTheBoxNamedByTheTag)
{
    for (const auto &[id, name] : {std::pair{12, "Поликлиника № 12"}, std::pair{31, "Женская консультация"}})
        platform::db::testing::RowBuilder(main(), QStringLiteral("HOSPITAL"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), id)
            .set(QStringLiteral("NAME"), QString::fromUtf8(name))
            .insert();
    addPatient(1, QStringLiteral("Прикреплов"));
    TfmMain &w = showPatient(1);
    ASSERT_NE(w.acHospitalSelect, nullptr);

    // The picker shows the clinics; the user picks code `code`.
    const auto pick = [&w](int code) {
        bool shown = false;
        struct Filter : QObject
        {
            int code;
            bool *shown;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                // Acts on the first Show of a reference form; the flag keeps a later Show from
                // choosing a second time.
                if (auto *f = qobject_cast<TReferencesFM *>(o); f && e->type() == QEvent::Show && !*shown) {
                    *shown = true;
                    // Deferred by a zero timer so that the choice is made once the form is up and
                    // its loop is running. The code is copied into the lambda, and the form as
                    // context cancels the call if it is gone.
                    QTimer::singleShot(0, f, [f, c = code] {
                        // The row has to be made current first, as acSelectExecute takes no code
                        // and works on the form's current row.
                        f->DataSet()->Locate(QStringLiteral("F_KOD"), c);
                        f->acSelectExecute();
                    });
                }
                return false;
            }
        } filter;
        filter.code = code;
        filter.shown = &shown;
        qApp->installEventFilter(&filter);
        w.acHospitalSelectExecute();
        qApp->removeEventFilter(&filter);
        return shown;
    };

    ASSERT_TRUE(pick(12));
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger(), 12);
    EXPECT_EQ(w.edDBPatientHosp->text(), QStringLiteral("12"));
    EXPECT_EQ(w.edDBPatientHosp->toolTip(), QStringLiteral("Поликлиника № 12"));

    // With this tag the pick must land in GIN_HOSP_KOD. MY_HOSPITAL_KOD has to keep the 12 of the
    // first pick, which shows that the tag switches the target and does not add one.
    w.acHospitalSelect->setProperty("Tag", 292);
    ASSERT_TRUE(pick(31));
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("GIN_HOSP_KOD")).AsInteger(), 31);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger(), 12);
    EXPECT_EQ(w.edDBPatientGIN->toolTip(), QStringLiteral("Женская консультация"));

    // Without the right to edit patients nothing opens.
    CurrentUser.PAT_EDIT = false;
    // False here means that no reference form was shown during the call.
    EXPECT_FALSE(pick(12));
}

} // namespace
