// The texts the windows show, read from each window as the user brings it
// up: captions, labels, hints and column heads, and the titles and heads
// that must not be cut.
#include "app/tests/assembled/MainWindowFixture.h"

#include "admin/TfmElemRasp.h"
#include "core/testing/DomainRows.h"
#include "hospital/TStacServFM.h"
#include "outpatient/THospitalListFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "schedule/ScheduleData.h"

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

using platform::db::ClientDataSet;

// Brings up a series of windows and compares their captions, labels, hints and column heads with
// the expected wording, in places also checking that a title fits. A table of cases drives the
// test: each case either names a command that opens a modal window or builds a window itself, and
// carries the check to run on it. A command blocks while its dialog is open, so a timer finds the
// dialog, runs the check and closes it. The lookup helpers answer "?" or false for a widget that
// is not found, which turns a missing widget into a failed expectation.
QString head(QWidget *window, const char *grid, int column)
{
    auto *view = window->findChild<QTableView *>(QString::fromLatin1(grid));
    return view ? view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QStringLiteral("?");
}

// The column's width is at least what its title needs.
bool headWhole(QWidget *window, const char *grid, int column, bool bold = false)
{
    auto *view = window->findChild<QTableView *>(QString::fromLatin1(grid));
    if (!view)
        return false;
    QHeaderView *h = view->horizontalHeader();
    // The header's hint is measured in its ordinary font. For a title drawn in bold, the
    // difference between the two text widths is added: with a hint of 96, and a title 80 wide in
    // normal type and 88 in bold, the column needs 104.
    int need = h->sectionSizeHint(column);
    if (bold) {
        const QString title = view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QFont f = h->font();
        f.setBold(true);
        need += QFontMetrics(f).horizontalAdvance(title) - h->fontMetrics().horizontalAdvance(title);
    }
    return h->sectionSize(column) >= need;
}

// A label of the window showing exactly this text.
bool hasLabel(QWidget *window, const QString &text)
{
    // The comparison is exact, trailing blanks included, so a caller looking for "Плановая дата "
    // must pass its final space.
    for (const QLabel *l : window->findChildren<QLabel *>())
        if (l->text() == text)
            return true;
    return false;
}

// With hint set, the tooltip is read instead of the caption. Qt derives a tooltip from the
// action's text when none was set, so such an action does not give an empty string.
QString actionText(QWidget *window, const char *name, bool hint = false)
{
    auto *a = window->findChild<QAction *>(QString::fromLatin1(name));
    return a ? (hint ? a->toolTip() : a->text()) : QStringLiteral("?");
}

using ShownTextsTest = MainWindowTest;

TEST_F(ShownTextsTest, WindowsShowTheirTextsWhole)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"), QStringLiteral("Петрович"));
    // The visit belongs to patient 1 and is stored before the main window opens.
    core::testing::VisitRow(main(), 10, 1).handle(1).date(QDate(2024, 3, 1)).insert();
    TfmMain &w = openWindow();
    core::testing::DoctorRow(main(), 1).name(QStringLiteral("Врачев")).insert();
    ScheduleData(*dm).InsertElement(1, QStringLiteral("0"), QStringLiteral("1"));

    // The elements of the schedule as the user's dialog lists them.
    ClientDataSet elements;
    // This table lives in memory: its field is defined first, CreateDataSet then makes the table,
    // and only after that can a row be appended. It is declared outside the loop because the
    // picker receives a pointer to it and must not outlive it.
    elements.AddFieldDef(QStringLiteral("SUBJECT"), platform::db::FieldType::String, 50);
    elements.CreateDataSet();
    elements.AppendRecord({QStringLiteral("Врачев")});

    // A case takes one of three forms: menu and item together, item alone, or build with both
    // names null. The loop looks at build first.
    struct Case
    {
        const char *name;
        // Run from the main window: an item of a menu, or a command.
        const char *menu;
        // With a menu this is the item's caption and is read as UTF-8; without one it is the name
        // passed to actionNamed.
        const char *item;
        // Or the window as its opener builds it.
        std::function<QWidget *()> build;
        // An ASSERT inside a check leaves that check only; the dialog is still closed and the loop
        // goes on.
        std::function<void(QWidget *)> check;
    };
    const Case cases[] = {
        {"KSG groups", "miReferences", "Клинико-статистические группы (КСГ)", {},
         [](QWidget *win) { EXPECT_EQ(win->windowTitle(), QStringLiteral("Клинико-статистические группы")); }},
        {"KLADR streets", "miReferences", "Улицы (КЛАДР)", {},
         [](QWidget *win) { EXPECT_EQ(win->windowTitle(), QStringLiteral("Улицы КЛАДР")); }},
        {"services book", "miReferences", "Медицинские услуги", {},
         [](QWidget *win) { EXPECT_EQ(actionText(win, "acNewService"), QStringLiteral("Новая услуга")); }},
        {"ICD-10 list", "miReferences", "МКБ-Х", {},
         [](QWidget *win) { EXPECT_TRUE(headWhole(win, "grIndices", 0)) << head(win, "grIndices", 0).toStdString(); }},
        {"dispensary rows", nullptr, "acDispensary", {},
         [](QWidget *win) { EXPECT_EQ(head(win, "dbgDispensary", 0), QStringLiteral("Код МКБ")); }},
        {"schedule editor", "miAdmin", "Расписание", {},
         [](QWidget *win) {
             auto *grid = win->findChild<QTableView *>(QStringLiteral("DBGrid"));
             ASSERT_NE(grid, nullptr);
             // Today's title is drawn in bold.
             const QString today = QLocale(QLocale::Russian, QLocale::Russia)
                                       .toString(QDate::currentDate(), QStringLiteral("ddd, d MMM yyyy"));
             // Columns 1 to 7 are measured. The one whose head equals today's date in the Russian
             // format is held to the wider bold measure, the others to the plain hint.
             for (int c = 1; c <= 7; ++c)
                 EXPECT_TRUE(headWhole(win, "DBGrid", c, head(win, "DBGrid", c) == today))
                     << head(win, "DBGrid", c).toStdString() << " " << grid->horizontalHeader()->sectionSize(c) << " of "
                     << grid->horizontalHeader()->sectionSizeHint(c);
         }},
        {"attachment", "miActions", "Прикрепление", {},
         [](QWidget *win) {
             QFont bold = win->font();
             bold.setBold(true);
             EXPECT_EQ(win->windowTitle(), QStringLiteral("Прикрепление пациента"));
             // The window must be 120 pixels wider than its title set in bold: a title of 160
             // needs a width of at least 280.
             EXPECT_GE(win->width(), QFontMetrics(bold).horizontalAdvance(win->windowTitle()) + 120);
         }},
        {"visit editor", nullptr, "acViewVisits", {},
         [](QWidget *win) {
             for (const char *text : {"ЛПУ в напр.", "Номер напр.", "Плановая дата "})
                 EXPECT_TRUE(hasLabel(win, QString::fromUtf8(text))) << text;
             auto *number = win->findChild<QLineEdit *>(QStringLiteral("edNapr"));
             ASSERT_NE(number, nullptr);
             EXPECT_EQ(number->toolTip(), QStringLiteral("Номер направления"));
             EXPECT_EQ(actionText(win, "acFilterAGVisits"), QStringLiteral("Фильтр АГ-визитов"));
             EXPECT_EQ(actionText(win, "acPrepareAGVisit"), QStringLiteral("Подготовить карту АГ-наблюдения"));
             EXPECT_EQ(actionText(win, "acPrepareAGVisit", true), QStringLiteral("Подготовить АГ-карту "));
             EXPECT_EQ(actionText(win, "acChangeDisease", true), QStringLiteral("Исправить заболевание"));
         }},
        {"main window's print hints", nullptr, nullptr, [&w]() -> QWidget * { return &w; },
         [](QWidget *win) {
             EXPECT_EQ(actionText(win, "acVellor", true), QStringLiteral("Печать стат. талона"));
             EXPECT_EQ(actionText(win, "acSved2", true), QStringLiteral("Печать справки"));
         }},
        {"schedule element picker", nullptr, nullptr,
         [&elements]() -> QWidget * { return new TfmElemRasp(nullptr, &elements); },
         [](QWidget *win) { EXPECT_EQ(head(win, "DBGrid1", 0), QStringLiteral("Элемент расписания")); }},
        {"sick leave", nullptr, nullptr, [this]() -> QWidget * { return new THospitalListFM(*dm); },
         [](QWidget *win) {
             EXPECT_TRUE(hasLabel(win, QStringLiteral("в службе занятости")));
             auto *care = win->findChild<QGroupBox *>(QStringLiteral("gbCare"));
             ASSERT_NE(care, nullptr);
             EXPECT_EQ(care->title(), QStringLiteral("По уходу "));
             // Searched for inside the group box and not in the whole window, so the field must
             // also sit under the right heading.
             EXPECT_NE(care->findChild<QLineEdit *>(QStringLiteral("edDBCareYear1")), nullptr);
         }},
        {"oncology", nullptr, nullptr, []() -> QWidget * { return new TStacServFM(); },
         [](QWidget *win) {
             for (const char *name : {"laINJ", "laINJ4"})
                 EXPECT_EQ(win->findChild<QLabel *>(QString::fromLatin1(name))->text(), QStringLiteral("Дата введения"));
             for (const char *name : {"laSh", "laSh4"})
                 EXPECT_EQ(win->findChild<QLabel *>(QString::fromLatin1(name))->text(), QStringLiteral("Код схемы"));
         }},
    };

    // A modal window is read as it comes up, then closed.
    const Case *current = nullptr;
    // Counts the dialogs seen during one command. None leaves it at 0 and a second one, such as an
    // unexpected message, makes it 2, so the comparison with 1 catches both.
    int read = 0;
    QTimer closer;
    closer.setInterval(10);
    // The ticks arrive inside the dialog's own event loop, while trigger() has not yet returned.
    // The check has to come before reject(), since the opener may destroy the window as soon as it
    // closes.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !current)
            return;
        ++read;
        current->check(dialog);
        dialog->reject();
    });
    closer.start();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        read = 0;
        // Emptied for each case, so the text printed on a failure holds only the messages of that
        // case.
        messages.clear();
        // Brings the commands' enabled state up to date, which the isEnabled() assertion below
        // depends on.
        w.aclPatientsUpdate();
        if (c.build) {
            // (Built, not shown: showing starts their work on a patient.)
            QWidget *window = c.build();
            c.check(window);
            // The main window is lent by its case and still needed; the other builders return a
            // new window that the loop owns.
            if (window != &w)
                delete window;
            continue;
        }
        QAction *command = c.menu ? menuItem(w, c.menu, QString::fromUtf8(c.item))
                                  : w.actionNamed(QString::fromLatin1(c.item));
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isEnabled());
        // Returns only after the timer has closed the dialog, so read is final on the next line.
        command->trigger();
        EXPECT_EQ(read, 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }
    // The timer keeps running until the test ends, and with no current case a late tick does
    // nothing.
    current = nullptr;
}

} // namespace
