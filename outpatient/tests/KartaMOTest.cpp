/*
 * Drives the TfmKartaMO examination card, which edits the patient's MEDOSM rows, from the values
 * of a new card through save checks, deletion, code lookups and failing pickers to the printed
 * sheet. SetUp stores one patient and one visit, and open() positions the datasets on them before
 * it builds the window, which then starts inserting a card. Tests write fields with set(), read
 * them with f() and compare what the user was told through messages, cleared before an action
 * whose texts matter. The last test checks the period text without a window.
 */
#include "outpatient/KartaMORules.h"
#include "platform/db/testing/ByHand.h"
#include "outpatient/TfmKartaMO.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "core/CurrentPatient.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;
using platform::ui::MessageButton;

namespace {

// The new card takes its end date, its paediatrician date and the period "0324" from this day.
const QDate kVisitDay(2024, 3, 5);

// Fixture with an eight-year-old patient and one visit; w stays null until a test calls open(),
// and f() and set() need it.
class KartaMOTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        // The patient's policy is АБ 123456 while the visit below carries ЕП 777. The difference
        // shows which of the two a value came from: the card takes the visit's, the print the
        // patient's.
        PatientRow(rows(), 1).name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич"))
            .birthday(QDate(2015, 6, 1)).policy(QStringLiteral("АБ"), QStringLiteral("123456")).insert();
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set GENDER = 'Мужской' where IDP = 1"));
        VisitRow(rows(), 10, 1).handle(10).date(kVisitDay).insert();
        platform::db::testing::byHand(rows(), QStringLiteral("update VISITS set COMP = 7, POLSERIA = 'ЕП', POLNUM = '777', DATE_POL = ? "
                                      "where IDV = 10"),
                       {QDate(2020, 1, 1)});
        start();
        registry().SetLink(links::VisitEditorText, [](const QString &control, bool) {
            return control == QLatin1String("edDBPlaceService") ? QStringLiteral("9") : QString();
        });
        CurrentPatient::Card card;
        card.address.full = QStringLiteral("г. Город, ул. Садовая, 5");
        // FillPrint takes the address from this card, not from the PATIENT row.
        currentPatient().SetCardShown(card);
    }
    void TearDown() override
    {
        // w is null when a test ends before open(), for instance after a failed SetUp.
        if (w) {
            w->close();
            w.reset();
        }
        DatamodTest::TearDown();
    }

    TfmKartaMO &open()
    {
        ClientDataSet *p = dm->cdsPatient;
        if (!p->Active())
            p->Open();
        // The order matters: the patient is located first, then the visits and the cards are
        // reopened for that patient, and the window comes last because it reads all three when
        // built.
        EXPECT_TRUE(p->Locate(QStringLiteral("IDP"), 1));
        dm->ReopenVisits(1, QString());
        EXPECT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
        ClientDataSet *cards = dm->ReopenPatientData(dm->FcdsMO);
        cards->KeyFields = QStringLiteral("ID");
        w = std::make_unique<TfmKartaMO>(*dm);
        w->show();
        return *w;
    }
    // Doctor 5, a paediatrician of the clinic.
    void addDoctorOrlova()
    {
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        // ID and KOD differ on purpose: the doctor's speciality(11) below refers to the code, not
        // to the row's ID of 1.
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Педиатр")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        core::testing::DoctorRow(rows(), 1).code(5).name(QStringLiteral("Орлова")).speciality(11).department(1).insert();
    }
    QVariant f(const char *name) { return w->MO().FieldValue(QString::fromLatin1(name)); }
    // Writes to the dataset rather than to a control, so a card must be in insertion or editing
    // when it is called.
    void set(const char *name, const QVariant &v) { w->MO().FieldByName(QString::fromLatin1(name)).SetValue(v); }
    // A card filled enough to be saved, saved.
    void saveFilledCard()
    {
        set("DAT_B_DD", QDate(2024, 3, 1));
        set("GR_ZDR", 3);
        set("NAZV1", 1);
        set("REZ_DISP", 1);
        set("HEIGHT", 120);
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well. Group 3 needs the first referral, which is why NAZV1 is set
        // above.
        ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }

    std::unique_ptr<TfmKartaMO> w;
};

TEST_F(KartaMOTest, NewCardTakesTheVisit)
{
    open();
    // The patient has no cards yet, so the window opens in insertion without acAdd being pressed.
    ASSERT_EQ(w->MO().State(), platform::db::DataSetState::Insert);
    EXPECT_EQ(f("DAT_E_DD").toDate(), kVisitDay);
    EXPECT_EQ(f("PEDIATR").toDate(), kVisitDay);
    EXPECT_EQ(f("PERIOD_R").toString(), QStringLiteral("0324"));
    EXPECT_EQ(f("DD_STAGE").toInt(), 1);
    EXPECT_EQ(f("DD_TYPE").toInt(), 5);
    EXPECT_EQ(f("MBR").toInt(), 1);
    EXPECT_EQ(f("OBR").toInt(), 0);
    EXPECT_EQ(f("IDP").toInt(), 1);
    EXPECT_EQ(f("IDV").toInt(), 10);
    // The insurer and the policy come from the visit's COMP, POLSERIA and DATE_POL.
    EXPECT_EQ(f("SMO").toInt(), 7);
    EXPECT_EQ(f("POLSER").toString(), QStringLiteral("ЕП"));
    EXPECT_EQ(f("DATE_POL").toDate(), QDate(2020, 1, 1));
    // The start date is the one date the visit does not supply. Saving stays disabled until it is
    // entered, as the last two steps show.
    EXPECT_TRUE(f("DAT_B_DD").isNull());
    EXPECT_FALSE(w->acSave->isEnabled());
    EXPECT_FALSE(w->acAdd->isEnabled());
    w->dteDatN->setDate(QDate(2024, 3, 1));
    EXPECT_TRUE(w->acSave->isEnabled());
}

TEST_F(KartaMOTest, SaveChecks)
{
    open();
    // Each case changes one aspect of a card that would otherwise be saved. In the first, PEDIATR
    // keeps its default of 05.03.2024, equal to the end date, which is allowed; one day later is
    // refused.
    const struct Case
    {
        const char *name;
        std::function<void()> change;
        QString message;  // empty: saved
        // Index of the pcEtap page the refusal must bring up; -1 where the card is saved and no
        // page is checked.
        int page;
    } cases[] = {
        {"paediatrician on the end date", [] {}, QString(), -1},
        {"paediatrician a day later", [this] { set("PEDIATR", kVisitDay.addDays(1)); },
         QStringLiteral("Дата посещения педиатра позже даты окончания!"), 0},
        {"group 3 without referral 1",
         [this] {
             set("GR_ZDR", 3);
             set("NAZV2", 1);
         },
         QStringLiteral("Для такой группы здоровья должно быть хотя бы одно назначение!"), 1},
        {"referral 2 to an investigation of no kind",
         [this] {
             set("NAZV1", 1);
             set("NAZV2", 3);
         },
         QStringLiteral("Не задан вид обследования!"), 1},
        {"preliminary without institution", [this] { set("DD_TYPE", 6); },
         QStringLiteral("Не задан вид образовательного учреждения!"), 1},
        {"preliminary with institution",
         [this] {
             set("DD_TYPE", 6);
             set("VIDOBR", 2);
         },
         QString(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refused card stays in editing, and so does the one open() began, so it is cancelled
        // before a new card is added.
        if (w->Editing())
            w->MO().Cancel();
        w->acAddExecute();
        set("DAT_B_DD", QDate(2024, 3, 1));
        set("GR_ZDR", 1);
        set("REZ_DISP", 0);
        // Runs after the common values so that it can override them: GR_ZDR goes from 1 to 3 in
        // the referral case.
        c.change();
        w->UpdateActions();
        // The refusal shows its page whichever was shown.
        w->pcEtap->setCurrentIndex(c.page == 0 ? 1 : 0);
        // Drops earlier texts, since the refusal must be the single message in the list.
        messages.clear();
        const bool saved = w->acSaveExecute();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(saved) << messages.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(w->Editing());
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            EXPECT_EQ(w->pcEtap->currentIndex(), c.page);
            EXPECT_TRUE(w->Editing());
        }
    }
    // Two of the six cases save, the first and the last. The condition also checks that saving
    // stamps the user and the current date.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEDOSM where IDP = 1 and USER_ID = ? and DATE_INPUT = ?"),
                    {CurrentUser.ID, QDate::currentDate()}),
              2);
}

TEST_F(KartaMOTest, DoubleClickFillsEmptyDatesAndDeletingTheLastCardDisablesCommands)
{
    open();
    // An empty examination date does nothing.
    w->dtePediatrDblClick(static_cast<platform::ui::NullableDateEdit *>(w->control(QStringLiteral("HIRURG"))));
    // HIRURG is still empty in the new card, so there was no date to copy.
    EXPECT_TRUE(f("DAT_B_DD").isNull());
    set("HIRURG", QDate(2024, 3, 2));
    // PEDIATR already holds the visit date, which now goes to the date fields that are empty.
    w->dtePediatrDblClick(w->dtePediatr);
    for (const char *c : {"DAT_B_DD", "NEVR", "KARBOKSI", "TIREOTR", "FOLLIKUL", "REABINVD", "DATE_INPUT"})
        EXPECT_EQ(f(c).toDate(), kVisitDay) << c;
    // Dates entered earlier are kept: 02.03.2024 by hand and 01.01.2020 from the visit's policy.
    EXPECT_EQ(f("HIRURG").toDate(), QDate(2024, 3, 2));
    EXPECT_EQ(f("DATE_POL").toDate(), QDate(2020, 1, 1));

    set("GR_ZDR", 1);
    set("REZ_DISP", 0);
    // DAT_B_DD was filled by the double click, so the card has the start date that saving needs.
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    for (QAction *a : {w->acEdit, w->acDel, w->acList, w->acPrint})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // Queued before the trigger because the deletion asks for confirmation while it runs.
    messages.queueAnswer(MessageButton::Yes);
    w->acDel->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEDOSM")), 0);
    for (QAction *a : {w->acEdit, w->acDel, w->acList, w->acPrint})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->acAdd->isEnabled());
    messages.clear();
    // Called directly: the action is disabled by now, and trigger() does nothing on a disabled
    // action.
    w->acListExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("У пациента нет медосмотров!")});
}

TEST_F(KartaMOTest, DoctorAndClinicCodesMissingFromTheirBooks)
{
    addDoctorOrlova();
    row(QStringLiteral("HOSPITAL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
        .set(QStringLiteral("NAME"), QStringLiteral("Детская больница")).insert();
    open();
    // control() finds an edit by its field name; HIRURGK takes a doctor's code and HIRURGL a
    // clinic's.
    auto *doctor = static_cast<QLineEdit *>(w->control(QStringLiteral("HIRURGK")));
    auto *clinic = static_cast<QLineEdit *>(w->control(QStringLiteral("HIRURGL")));
    const struct
    {
        QLineEdit *edit;
        QString code;
        bool known;
        QString message;
    } cases[] = {{doctor, QStringLiteral("5"), true, {}},
                 {doctor, QStringLiteral("6"), false, QStringLiteral("Код доктора отсутствует в справочнике")},
                 {clinic, QStringLiteral("3"), true, {}},
                 {clinic, QStringLiteral("4"), false, QStringLiteral("Такой код ЛПУ отсутствует в справочнике")}};
    for (const auto &c : cases) {
        messages.clear();
        c.edit->setText(c.code);
        // The exit handlers return whether the field may be left: true for a known code, false
        // with one message for an unknown one.
        const bool left = c.edit == doctor ? w->doctorExit(c.edit) : w->clinicExit(c.edit);
        EXPECT_EQ(left, c.known) << c.code.toStdString();
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // The loop left the unknown code 6 in the field; leaving it with 5 again must put the doctor's
    // name into the hint.
    doctor->setText(QStringLiteral("5"));
    w->doctorExit(doctor);
    EXPECT_TRUE(doctor->toolTip().contains(QStringLiteral("Орлова")));
}

// The doctor's hint names the code as it is when the hint shows; the list
// panel comes with its command and goes when its grid is left.
TEST_F(KartaMOTest, HintOfADoctorCodeAndTheListPanel)
{
    addDoctorOrlova();
    open();
    auto *doctor = static_cast<QLineEdit *>(w->control(QStringLiteral("HIRURGK")));
    for (const auto &[code, named] : {std::pair{QStringLiteral("5"), true}, std::pair{QStringLiteral("6"), false}}) {
        // The text changes without the exit handler running, so a hint computed on leaving would
        // still name Орлова for code 6.
        doctor->setText(code);
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), doctor->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(doctor, &help);
        EXPECT_EQ(doctor->toolTip().contains(QStringLiteral("Орлова")), named) << code.toStdString();
    }

    // Saving ends the insertion and enables acList, which needs at least one card.
    ASSERT_NO_FATAL_FAILURE(saveFilledCard());
    // Qt gives hasFocus() and focus changes only to an active window, so the test waits for
    // activation before it opens the list.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->acList->trigger();
    ASSERT_TRUE(w->pnlGrid->isVisible());
    EXPECT_TRUE(w->Grid->hasFocus());
    // The fields are read-only while browsing: the button is the next stop.
    w->bCancel->setFocus();
    EXPECT_FALSE(w->pnlGrid->isVisible());
}

// A book that cannot be opened is said once, in the card's words, for the
// double click, F3 and the referral's speciality alike; the field stays.
TEST_F(KartaMOTest, APickerThatFailsIsSaidOnceAndLeavesTheField)
{
    // The return type is written out because the body only throws; a deduced type would be void
    // and would not fit a picker.
    const auto failing = [](QWidget *) -> std::optional<PickedRow> {
        throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Справочник недоступен"));
    };
    const QStringList books{QStringLiteral("DOCTOR"), QStringLiteral("VISIT_ANOTHER"), QStringLiteral("PROFESSION")};
    for (const QString &book : books)
        registry().RegisterPicker(book, failing);
    // The ASSERTs below can leave the test early; the guard takes the throwing pickers out of the
    // registry on that path too.
    auto unregister = qScopeGuard([&] {
        for (const QString &book : books)
            registry().RegisterPicker(book, nullptr);
    });
    CurrentUser.REF_DOCT_SPEC_EDIT = true;
    open();
    const struct
    {
        const char *control;
        bool f3;
    } cases[] = {{"HIRURGK", false}, {"HIRURGL", true}, {"edSpec1", false}};
    for (const auto &c : cases) {
        messages.clear();
        auto *edit = qobject_cast<QLineEdit *>(w->control(QString::fromLatin1(c.control)));
        ASSERT_TRUE(edit) << c.control;
        // Kept for comparison: a picker that throws must not touch the text.
        const QString before = edit->text();
        if (c.f3)
            QTest::keyClick(edit, Qt::Key_F3);
        else
            QTest::mouseDClick(edit, Qt::LeftButton);
        const QStringList texts = messages.texts();
        // Exactly one message: the error must not be shown by the picker's caller and again
        // further out.
        ASSERT_EQ(texts.size(), 1) << c.control;
        EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("Ошибка в карте медосмотра"))) << texts.at(0).toStdString();
        EXPECT_TRUE(texts.at(0).contains(QStringLiteral("Справочник недоступен")));
        EXPECT_EQ(edit->text(), before) << c.control;
    }
}

TEST_F(KartaMOTest, Print)
{
    open();
    ASSERT_NO_FATAL_FAILURE(saveFilledCard());

    bool printed = false;
    registry().SetLink(links::PrintReportDocument,
                       [&printed](QWidget *, const QString &, const std::function<void(platform::sheet::Workbook &)> &) {
                           printed = true;
                           return true;
                       });
    w->acPrint->trigger();
    EXPECT_FALSE(printed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует отчет с кодом 'МОСМ'")});
    // The lambda refers to the local variable printed, so the link is removed before that variable
    // goes out of scope.
    registry().SetLink(links::PrintReportDocument, nullptr);

    platform::sheet::Workbook book;
    // Two cells filled beforehand: the text at row 70 must be cleared by FillPrint and the heading
    // at row 10 must remain.
    book.SetTextRC(70, 5, QStringLiteral("старое"));
    book.SetTextRC(10, 2, QStringLiteral("шапка"));
    w->FillPrint(book);
    // The health group set by saveFilledCard(); the start date 01.03.2024 and the height 120 below
    // come from there too.
    EXPECT_EQ(book.TextRC(60, 2), QStringLiteral("3"));
    EXPECT_EQ(book.TextRC(59, 4), QStringLiteral("1"));
    EXPECT_EQ(book.TextRC(33, 2), QStringLiteral("5"));
    EXPECT_EQ(book.TextRC(32, 2), QStringLiteral("01.03.2024"));
    EXPECT_EQ(book.TextRC(44, 2), QStringLiteral("05.03.2024"));
    EXPECT_EQ(book.TextRC(23, 4), QStringLiteral("г. Город, ул. Садовая, 5"));
    // The full name Петров Иван Сергеевич is shortened to the surname and initials, and Мужской to
    // its first letter.
    EXPECT_EQ(book.TextRC(24, 2), QStringLiteral("Петров И.С."));
    EXPECT_EQ(book.TextRC(25, 2), QStringLiteral("М"));
    EXPECT_EQ(book.TextRC(25, 3), QStringLiteral("120"));
    // The series of the patient's own policy, although the card stored the visit's ЕП.
    EXPECT_EQ(book.TextRC(22, 3), QStringLiteral("АБ"));
    EXPECT_TRUE(book.TextRC(70, 5).isEmpty());
    EXPECT_EQ(book.TextRC(10, 2), QStringLiteral("шапка"));
}

// Two digits of the month, then two of the year: 30.11.2009 gives "1109". An invalid date gives an
// empty text.
TEST(KartaMORules, SettlementPeriod)
{
    EXPECT_EQ(outpatient::SettlementPeriod(QDate(2024, 3, 5)), QStringLiteral("0324"));
    EXPECT_EQ(outpatient::SettlementPeriod(QDate(2009, 11, 30)), QStringLiteral("1109"));
    EXPECT_TRUE(outpatient::SettlementPeriod(QDate()).isEmpty());
}

} // namespace
