#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/KeyboardLayout.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/PeriodHead.h"
#include "platform/ui/kit/RowColours.h"
#include "platform/ui/kit/ScrollRows.h"
#include "platform/ui/kit/Window.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QFormLayout>

#include <gtest/gtest.h>

#include <functional>

namespace kit = platform::ui::kit;
using platform::text::kCyrillicLayout;
using platform::text::kLatinLayout;
using platform::text::RequestedKeyboardLayout;
using platform::text::SwitchKeyboardLayout;
using platform::ui::testkit::typeText;

namespace {

// A shown, active dialog with an ICD box and a plain box after it.
class IcdFieldTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        code = new QLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(code);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QDialog window;
    QLineEdit *code = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(IcdFieldTest, RussianKeysGiveTheLatinLettersOfTheSameKeysUnderTheMask)
{
    auto *field = new kit::IcdField(code);
    EXPECT_EQ(code->inputMask(), QStringLiteral(">n00.00"));
    struct Case { QString typed, shown; };
    for (const Case &c : {Case{QStringLiteral("ф00"), QStringLiteral("A00.")},
                          Case{QStringLiteral("ш101"), QStringLiteral("I10.1")},
                          Case{QStringLiteral("k2599"), QStringLiteral("K25.99")},
                          // The mask refuses what no ICD code holds.
                          Case{QStringLiteral("a1x2"), QStringLiteral("A12.")}}) {
        code->clear();
        typeText(code, c.typed);
        EXPECT_EQ(code->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(kit::IcdField::StoredCode(code->text()), c.shown.endsWith(QLatin1Char('.')) ? c.shown.chopped(1) : c.shown);
    }
    Q_UNUSED(field);
    EXPECT_EQ(kit::IcdField::StoredCode(QStringLiteral(" .")), QString());
}

TEST_F(IcdFieldTest, UnmaskedBoxesAreShapedByTheWindowAndPastedTextIsTurnedToo)
{
    new kit::IcdField(code, nullptr, false);
    EXPECT_TRUE(code->inputMask().isEmpty());
    code->setFocus();
    code->insert(QStringLiteral("Ш10ю1")); // a paste
    EXPECT_EQ(code->text(), QStringLiteral("I10.1"));
}

TEST_F(IcdFieldTest, TheLatinLayoutLastsUntilTheCodeIsAcceptedAndLeft)
{
    auto *field = new kit::IcdField(code);
    bool known = true;
    int checks = 0;
    field->Check = [&] {
        ++checks;
        if (!known)
            platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        return known;
    };
    field->Next = [this]() -> QWidget * { return other; };

    for (const int before : {419, 409}) {
        const QString expected = before == 409 ? kLatinLayout : kCyrillicLayout;
        other->setFocus();
        SwitchKeyboardLayout(before);
        code->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);

        // A refused code keeps the focus and the Latin layout; coming back
        // does not take the Latin layout for the one found before.
        known = false;
        checks = 0;
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")})
            << messages.texts().join(QLatin1Char('|')).toStdString() << before;
        messages.clear();
        EXPECT_TRUE(code->hasFocus());
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);

        // Accepted by leaving, the found layout comes back.
        known = true;
        other->setFocus();
        EXPECT_FALSE(code->hasFocus());
        EXPECT_EQ(RequestedKeyboardLayout(), expected) << before;

        // Accepted by Enter, likewise, and the focus goes on.
        SwitchKeyboardLayout(before);
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Return);
        EXPECT_TRUE(other->hasFocus());
        EXPECT_EQ(RequestedKeyboardLayout(), expected) << before;
    }

    // The window closing gives the layout back too.
    SwitchKeyboardLayout(419);
    code->setFocus();
    EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
    window.hide();
    EXPECT_EQ(RequestedKeyboardLayout(), kCyrillicLayout);
}

// Clicking the window's cancel after an unknown code drops the entry
// without the check; going on from the button to another field checks the
// code. Another button captioned so (a panel's) is left to as to a field.
TEST_F(IcdFieldTest, OnlyTheWindowsCancelLeavesWithoutTheCheck)
{
    auto *cancel = kit::markWindowCancel(new QPushButton(QStringLiteral("Отменить"), &window));
    window.layout()->addWidget(cancel);
    auto *panelCancel = new QPushButton(QStringLiteral("Отменить"), &window);
    window.layout()->addWidget(panelCancel);
    int cancelled = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] {
        ++cancelled;
        code->clear();
    });
    auto *field = new kit::IcdField(code);
    field->Check = [&] {
        if (kit::IcdField::StoredCode(code->text()).isEmpty())
            return true;
        platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        return false;
    };
    cancel->show();
    panelCancel->show();
    QApplication::processEvents();

    code->setFocus();
    typeText(code, QStringLiteral("Z99"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cancelled, 1);

    // The button reached but not pressed: the code is checked on going on.
    code->setFocus();
    typeText(code, QStringLiteral("Z99"));
    cancel->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(messages.texts().isEmpty());
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_TRUE(code->hasFocus());
    EXPECT_EQ(cancelled, 1);

    // Any other field is checked as before.
    messages.clear();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});

    // So is a button that is not the window's cancel, whatever its caption.
    for (const char *caption : {"Отменить", "Отмена"}) {
        messages.clear();
        panelCancel->setText(QString::fromUtf8(caption));
        code->setFocus();
        panelCancel->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")}) << caption;
        EXPECT_TRUE(code->hasFocus()) << caption;
    }
}

TEST_F(IcdFieldTest, OtherLatinBoxesHaveTheLatinLayoutWhileFocused)
{
    kit::latinLayoutWhileFocused(code);
    for (const int before : {419, 409}) {
        other->setFocus();
        SwitchKeyboardLayout(before);
        code->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
        // A box coming up is no leaving.
        QDialog box(&window);
        box.show();
        box.activateWindow();
        box.setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
        box.hide();
        code->setFocus();
        other->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), before == 409 ? kLatinLayout : kCyrillicLayout) << before;
    }
}

TEST_F(IcdFieldTest, BoxesAskForTheirLayoutEachTimeTheyAreEnteredAndGiveNothingBack)
{
    auto *plain = new QLineEdit(&window);
    window.layout()->addWidget(plain);
    plain->show();
    kit::layoutOnEntering(code, 419);
    kit::layoutOnEntering(other, 409);
    for (const int before : {409, 419}) {
        plain->setFocus();
        SwitchKeyboardLayout(before);
        code->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kCyrillicLayout);
        plain->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kCyrillicLayout) << before;
        other->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
        plain->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout) << before;
    }
    // A validator's view of Russian keys.
    EXPECT_EQ(kit::latinOfKeys(QStringLiteral("Ш10.ф")), QStringLiteral("I10.a"));
}

TEST(DateBox, StartsEmptyOrOnItsDateAndTakesATypedDateOnLeaving)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    kit::DateBox *empty = kit::dateBox(&window, "deEmpty");
    kit::DateBox *dated = kit::dateBox(&window, "deDated", QDate(2024, 3, 5));
    auto *other = new QLineEdit(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{empty, dated, other})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(empty->objectName(), QStringLiteral("deEmpty"));
    EXPECT_EQ(empty->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(empty->isNull());
    EXPECT_FALSE(empty->value().isValid());
    EXPECT_EQ(dated->value().toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(dated->text(), QStringLiteral("05.03.2024"));

    // The caret waits at the start, nothing selected.
    dated->setFocus();
    QApplication::processEvents();
    auto *line = dated->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->cursorPosition(), 0);
    EXPECT_FALSE(line->hasSelectedText());

    // A date typed with points (a day and a month of one digit) waits while
    // the year is short and is taken on leaving.
    typeText(empty, QStringLiteral("7.4.2023"));
    EXPECT_TRUE(empty->isTyping() || empty->date() == QDate(2023, 4, 7));
    other->setFocus();
    EXPECT_EQ(empty->value().toDate(), QDate(2023, 4, 7));

    // Delete over the whole text empties it again.
    empty->setFocus();
    empty->findChild<QLineEdit *>()->selectAll();
    QTest::keyClick(empty, Qt::Key_Delete);
    other->setFocus();
    EXPECT_TRUE(empty->isNull());
}

// However the box is entered (the window putting the focus there, Tab,
// Shift+Tab, a click anywhere in its text), its caret waits at the start and
// a day typed there changes the day only.
TEST(DateBox, ADayTypedIntoABoxJustEnteredChangesTheDayOnly)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    kit::DateBox *box = kit::dateBox(&window, "deVisit");
    auto *after = new QLineEdit(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{before, box, after})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *line = box->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);

    const struct
    {
        const char *how;
        std::function<void()> enter;
    } ways[] = {
        {"by the window", [box] { box->setFocus(); }},
        {"by Tab", [before] {
             before->setFocus();
             QTest::keyClick(before, Qt::Key_Tab);
         }},
        {"by Shift+Tab", [after] {
             after->setFocus();
             QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
         }},
        {"by a click on the year", [line] {
             const int x = line->fontMetrics().horizontalAdvance(QStringLiteral("05.03.20"));
             QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
         }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        after->setFocus();
        box->setDate(QDate(2024, 3, 5));
        QApplication::processEvents();
        w.enter();
        QApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(line->cursorPosition(), 0);
        EXPECT_FALSE(line->hasSelectedText());
        QTest::keyClicks(box, QStringLiteral("17"));
        EXPECT_EQ(line->text(), QStringLiteral("17.03.2024"));
        EXPECT_EQ(box->value().toDate(), QDate(2024, 3, 17));
        after->setFocus();
        EXPECT_EQ(box->value().toDate(), QDate(2024, 3, 17));
    }
}

TEST(DateBox, AKeptDateComesBackWhenEmptied)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    kit::DateBox *box = kit::dateBox(&window, "deKept");
    kit::DateBox *given = kit::dateBox(&window, "deGiven", QDate(2023, 1, 2));
    auto *other = new QLineEdit(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{box, given, other})
        layout->addWidget(w);
    kit::keepDateSet(box);
    kit::keepDateSet(given);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Nothing set yet: nothing to put back.
    box->setNull();
    EXPECT_TRUE(box->isNull());
    // The date the box was made with counts as set.
    given->setNull();
    EXPECT_EQ(given->value().toDate(), QDate(2023, 1, 2));

    box->setDate(QDate(2024, 3, 5));
    box->setDate(QDate(2024, 3, 6));
    box->setNull();
    EXPECT_EQ(box->value().toDate(), QDate(2024, 3, 6));
    // Delete over the whole text, as the user empties it.
    box->setFocus();
    box->findChild<QLineEdit *>()->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    other->setFocus();
    EXPECT_EQ(box->value().toDate(), QDate(2024, 3, 6));
    EXPECT_EQ(box->text(), QStringLiteral("06.03.2024"));
    // A typed date is kept from then on.
    typeText(box, QStringLiteral("01.02.2025"));
    other->setFocus();
    box->setNull();
    EXPECT_EQ(box->value().toDate(), QDate(2025, 2, 1));
}

TEST(DateBox, TheLongPickerShowsTheDayInWords)
{
    QDialog window;
    QDateEdit *today = kit::longDatePicker(&window, "dtpToday");
    EXPECT_EQ(today->objectName(), QStringLiteral("dtpToday"));
    EXPECT_EQ(today->date(), QDate::currentDate());
    EXPECT_TRUE(today->calendarPopup());

    QDateEdit *picker = kit::longDatePicker(&window, "dtpDay", QDate(2024, 3, 5));
    picker->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    picker->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(picker->text(), QStringLiteral("5 марта 2024 г."));
    // Up steps the day.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    picker->stepUp();
    EXPECT_EQ(picker->date(), QDate(2024, 3, 6));
}

TEST(PeriodHead, GivesItsValuesAndOnlyTheAskedParts)
{
    QDialog window;
    kit::PeriodHeadParts parts;
    parts.icdFrom = "edNMKB";
    parts.icdTo = "edVMKB";
    parts.doctorCode = "edKodDoctor";
    parts.doctorName = "laDoctorFamily";
    auto *head = new kit::PeriodHead(&window, parts);

    // Every part is found by its name.
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("DateEhStart")), head->Start);
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("DateEhFinish")), head->Finish);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("edNMKB")), head->IcdFrom);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lbDoctors"))->text(), QStringLiteral("Врач"));
    EXPECT_EQ(window.findChild<QFrame *>(QStringLiteral("pnDoctor")), head->DoctorPanel);
    EXPECT_EQ(head->IcdFrom->inputMask(), QStringLiteral(">n00.00"));

    EXPECT_FALSE(head->StartDate().isValid()); // empty until set
    head->SetPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
    EXPECT_EQ(head->StartDate(), QDate(2024, 1, 1));
    EXPECT_EQ(head->FinishDate(), QDate(2024, 1, 31));
    // Emptied, a period's end comes back.
    head->Finish->setNull();
    EXPECT_EQ(head->FinishDate(), QDate(2024, 1, 31));

    head->IcdFrom->setText(QStringLiteral("K25"));
    head->IcdTo->setText(QStringLiteral("K25.9"));
    head->DoctorCode->setText(QStringLiteral(" 12 "));
    EXPECT_EQ(head->IcdFromCode(), QStringLiteral("K25"));
    EXPECT_EQ(head->IcdToCode(), QStringLiteral("K25.9"));
    EXPECT_EQ(head->DoctorCodeText(), QStringLiteral("12"));

    // A head of dates only.
    kit::PeriodHeadParts datesOnly;
    datesOnly.start = "DateStart";
    datesOnly.finish = "DateFinish";
    kit::PeriodHead plain(nullptr, datesOnly);
    EXPECT_EQ(plain.Start->objectName(), QStringLiteral("DateStart"));
    EXPECT_EQ(plain.IcdFrom, nullptr);
    EXPECT_EQ(plain.DoctorCode, nullptr);
    EXPECT_EQ(plain.DoctorPanel, nullptr);
    EXPECT_TRUE(plain.IcdFromCode().isEmpty());
    EXPECT_TRUE(plain.DoctorCodeText().isEmpty());
}

class DataSetPieces : public platform::db::testing::DatabaseTest
{
protected:
    DataSetPieces() : DatabaseTest(QStringLiteral(KIT_TEST_SCRIPT)) {}

    void SetUp() override
    {
        DatabaseTest::SetUp();
        ds.SetConnection(&db);
        ds.SetCommandText("select ID, NAME, KOD from PERSON order by ID");
        ds.Open();
    }

    platform::db::ClientDataSet ds;
};

// The style a delegate gives a cell.
class ShownRowColours : public kit::RowColours
{
public:
    using RowColours::RowColours;
    QStyleOptionViewItem style(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

TEST_F(DataSetPieces, RowColoursDrawEveryCellOfARowAsItsLookSays)
{
    ASSERT_GE(ds.RecordCount(), 2);
    platform::ui::DataSetGridModel model(&ds);
    const int kod = ds.FieldByName("KOD").Index();
    const int firstKod = ds.ValueAt(0, kod).toInt();
    ShownRowColours colours(nullptr, [kod, firstKod](const platform::db::ClientDataSet &rows, int row) {
        kit::RowLook look;
        if (rows.ValueAt(row, kod).toInt() == firstKod) {
            look.bold = true;
            look.text = Qt::red;
            look.background = QColor(255, 206, 231);
        }
        look.highlight = Qt::blue;
        return look;
    });
    for (int column = 0; column < model.columnCount(); ++column) {
        const QStyleOptionViewItem first = colours.style(model.index(0, column));
        EXPECT_TRUE(first.font.bold());
        EXPECT_EQ(first.palette.color(QPalette::Text), QColor(Qt::red));
        EXPECT_EQ(first.backgroundBrush.color(), QColor(255, 206, 231));
        EXPECT_EQ(first.palette.color(QPalette::Highlight), QColor(Qt::blue));
        const QStyleOptionViewItem second = colours.style(model.index(1, column));
        EXPECT_FALSE(second.font.bold());
        EXPECT_NE(second.palette.color(QPalette::Text), QColor(Qt::red));
        EXPECT_EQ(second.backgroundBrush.style(), Qt::NoBrush);
    }
    // An index of another model is left alone.
    EXPECT_FALSE(colours.LookOf(QModelIndex()).has_value());
}

class TracedWindow : public kit::Window
{
public:
    int showings = 0, updates = 0, closings = 0;
    bool mayClose = true;
    void UpdateActions() override { ++updates; }

protected:
    void Showing() override { ++showings; }
    bool CloseQuery() override { return mayClose; }
    void Closed() override { ++closings; }
};

TEST_F(DataSetPieces, TheWindowBaseRunsItsLifeCycleAndUpdatesFromItsDatasets)
{
    TracedWindow w;
    w.Watch(&ds);
    w.show();
    EXPECT_EQ(w.showings, 1);
    EXPECT_GE(w.updates, 1);

    // Moving, editing and posting in a watched dataset update the window.
    int before = w.updates;
    ds.Next();
    EXPECT_GT(w.updates, before);
    before = w.updates;
    ds.Edit();
    ds.FieldByName("NAME").SetAsString(QStringLiteral("Петров"));
    ds.Post();
    EXPECT_GT(w.updates, before);

    // The close check holds every way out.
    w.mayClose = false;
    w.reject();
    w.accept();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.closings, 0);
    w.mayClose = true;
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.closings, 1);

    // Shown again: the showing runs again.
    w.show();
    EXPECT_EQ(w.showings, 2);
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.closings, 2);
}

// A window whose fields follow the focus, as the editors' do; what its
// hooks see is counted outside it, so that they may run after it is gone.
class HookedWindow : public kit::Window
{
public:
    explicit HookedWindow(int &ran)
    {
        auto *layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        layout->addWidget(first);
        layout->addWidget(second);
        kit::onFocusOut(first, [this, &ran] { ran += first->text().size() + 1; });
        kit::onFieldLeft(first, [&ran] { ++ran; });
        connect(qApp, &QApplication::focusChanged, this, [this, &ran](QWidget *old) {
            if (old == first)
                ++ran;
        });
    }

    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
};

TEST(WindowBase, ItsHooksEndWithItAndDoNotRunAsQtHidesWhatIsLeft)
{
    int ran = 0;
    auto *w = new HookedWindow(ran);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->first->setFocus(Qt::TabFocusReason);
    w->second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ran, 3) << "the focus leaving the field runs each of its hooks";

    // Destroyed while shown, the focus in the field: Qt's part of the window
    // still hides it and takes the focus away.
    w->first->setFocus(Qt::TabFocusReason);
    ran = 0;
    delete w;
    EXPECT_EQ(ran, 0);
}

// A window asks for the rows' whole height (Qt's own area stops at 24
// lines); a window shorter than that scrolls them at their own height, and
// a field the program gives the focus to comes into view.
TEST(ScrollRows, RowsKeepTheirHeightScrollAndFollowTheFocus)
{
    QDialog window;
    auto *rows = new QWidget;
    auto *form = new QFormLayout(rows);
    QList<QLineEdit *> edits;
    for (int i = 0; i < 40; ++i) {
        edits << new QLineEdit;
        form->addRow(QStringLiteral("Поле %1").arg(i), edits.last());
    }
    QScrollArea *area = kit::scrollingRows(rows, "sbxRows");
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(area);
    EXPECT_EQ(area->objectName(), QStringLiteral("sbxRows"));
    EXPECT_GE(window.sizeHint().height(), rows->sizeHint().height());

    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QLineEdit *e : edits)
        EXPECT_GE(e->height(), e->sizeHint().height());
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    edits.last()->setFocus(Qt::OtherFocusReason);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    const QRect at(edits.last()->mapTo(area->viewport(), QPoint()), edits.last()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(at));
}

} // namespace
