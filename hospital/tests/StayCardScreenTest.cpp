// The stay card on the smallest screen the clinics work on (the test
// binaries' offscreen screen is 1280x1024): every field of every page keeps
// its own height and is reached by scrolling, while browsing too.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"
#include "platform/ui/testkit/TestKit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace hospital;
using namespace hospital::testing;

namespace {

// The page's own scroll area (not a grid or a text box) holding `w`.
QScrollArea *rowsAreaOf(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            return area;
    return nullptr;
}

bool isField(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
        || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)
        || (qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QScrollArea *>(w));
}

// What is wrong with a field's size as laid out, empty when nothing: a
// line at least its size hint high, a grid or text box at least three rows;
// a button as wide as its text, a box at least its minimum.
QString crushed(QWidget *w)
{
    const bool button = qobject_cast<QAbstractButton *>(w);
    const int narrowest = button ? w->sizeHint().width() : qobject_cast<QLabel *>(w) ? 0 : w->minimumSizeHint().width();
    if (w->width() < narrowest)
        return QStringLiteral("%1: %2 px wide of %3").arg(w->objectName(), QString::number(w->width()),
                                                         QString::number(narrowest));
    int least = 0;
    int has = w->height();
    if (auto *grid = qobject_cast<QTableView *>(w)) {
        least = 3 * grid->verticalHeader()->defaultSectionSize();
        has = grid->viewport()->height();
    } else if (auto *text = qobject_cast<QAbstractScrollArea *>(w)) {
        least = 3 * text->fontMetrics().lineSpacing();
        has = text->viewport()->height();
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().isEmpty())
            return {};
        least = label->fontMetrics().height();
    } else {
        least = w->sizeHint().height();
    }
    return has >= least ? QString() : QStringLiteral("%1: %2 px of %3").arg(w->objectName(), QString::number(has),
                                                                             QString::number(least));
}

// The fields shown in `from`, not looking inside a field (a date box's
// edit, a grid's cells).
void collectFields(QWidget *from, QList<QWidget *> &out)
{
    for (QObject *o : from->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisible() || qobject_cast<QTabBar *>(w) || qobject_cast<QScrollBar *>(w))
            continue;
        if (isField(w))
            out << w;
        else
            collectFields(w, out);
    }
}

class StayCardScreenTest : public StayTest
{
};

TEST_F(StayCardScreenTest, EveryFieldOfEveryPageKeepsItsHeightAndIsReachedByScrolling)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    openPatient(1);
    auto card = std::make_unique<TStacionarFM>();
    card->show();
    QApplication::processEvents();
    const QRect screen = card->screen()->availableGeometry();
    ASSERT_LE(screen.height(), 1024);
    EXPECT_TRUE(screen.contains(card->geometry())) << "the card leaves the screen";
    ASSERT_EQ(card->EditState, StayBrowsing);

    const auto check = [&card](const QString &where) {
        QList<QWidget *> fields;
        collectFields(card.get(), fields);
        ASSERT_GT(fields.size(), 10) << where.toStdString();
        for (QWidget *w : fields) {
            const QString fault = crushed(w);
            EXPECT_TRUE(fault.isEmpty()) << where.toStdString() << ": " << fault.toStdString();
            QScrollArea *area = rowsAreaOf(w);
            if (!area) {
                EXPECT_TRUE(card->rect().contains(QRect(w->mapTo(card.get(), QPoint()), w->size())))
                    << where.toStdString() << ": " << w->objectName().toStdString() << " outside the card";
                continue;
            }
            // Browsing closes the fields, not the scrolling.
            EXPECT_TRUE(area->verticalScrollBar()->isEnabled()) << area->objectName().toStdString();
            // Scrolled to its top left corner, as far as the bars go (Qt's
            // own scroll to a widget shows a text box's caret only).
            const QPoint inRows = w->mapTo(area->widget(), QPoint());
            area->horizontalScrollBar()->setValue(inRows.x());
            area->verticalScrollBar()->setValue(inRows.y());
            const QRect at(w->mapTo(area->viewport(), QPoint()), w->size());
            EXPECT_TRUE(area->viewport()->rect().contains(at))
                << where.toStdString() << ": " << w->objectName().toStdString() << " not reached by scrolling";
        }
    };
    const auto everyPage = [&](const QString &size) {
        for (int page = 0; page < card->pgcStac->count(); ++page) {
            card->pgcStac->setCurrentIndex(page);
            QApplication::processEvents();
            check(card->pgcStac->tabText(page) + size);
        }
    };
    everyPage(QString());
    const QSize opened = card->size();
    // Made shorter, the pages scroll all the more.
    card->resize(card->width(), 640);
    QApplication::processEvents();
    ASSERT_EQ(card->height(), 640);
    everyPage(QStringLiteral(", the card 640 px high"));

    // The COVID page with its entry panel open under the list.
    card->acEdit->trigger();
    card->pgcStac->setCurrentWidget(card->tsCov);
    card->acAddCov->trigger();
    ASSERT_TRUE(card->pnlEdit->isVisible());
    QApplication::processEvents();
    check(QStringLiteral("Ковид, a drug being added, the card 640 px high"));
    card->resize(opened);
    QApplication::processEvents();
    check(QStringLiteral("Ковид, a drug being added"));
    card->acAddCov->trigger();
    card->acCancel->trigger();
}

// A conclusion typed into its box on the discharge page's scrolling rows,
// as a person does (the page chosen, a click into the box, the keys), is
// what the save stores, on a new stay and on one edited.
TEST_F(StayCardScreenTest, TextTypedOnAScrollingPageIsStored)
{
    addPatient(1);
    // The payment kind the stay names, checked as the page's first field is left.
    RowBuilder(rows(), QStringLiteral("PAYMENT_KIND"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("ОМС"))
        .insert();
    openPatient(1);
    const auto typeConclusion = [](TStacionarFM &card, const QString &text) {
        card.pgcStac->setCurrentWidget(card.tsLeaveOut);
        QApplication::processEvents();
        QTest::mouseClick(card.memExpert->viewport(), Qt::LeftButton);
        ASSERT_TRUE(card.memExpert->hasFocus());
        card.memExpert->selectAll();
        platform::ui::testkit::typeText(QApplication::focusWidget(), text);
        QApplication::processEvents();
    };
    const auto conclusion = [this] {
        return stored(QStringLiteral("SELECT EXPERT_OPINION FROM STACIONAR")).toString();
    };
    {
        TStacionarFM card;
        card.show();
        QApplication::setActiveWindow(&card);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
        card.updateActions();
        card.acAdd->trigger();
        fillStay(d(1, 3, 2024));
        typeConclusion(card, QStringLiteral("Первое заключение"));
        card.updateActions();
        card.acSave->trigger();
        EXPECT_EQ(messages.texts(), QStringList());
        ASSERT_EQ(card.result(), QDialog::Accepted);
    }
    EXPECT_EQ(conclusion(), QStringLiteral("Первое заключение"));
    TStacionarFM card;
    card.show();
    QApplication::setActiveWindow(&card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.updateActions();
    card.acEdit->trigger();
    typeConclusion(card, QStringLiteral("Второе"));
    card.updateActions();
    card.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList());
    ASSERT_EQ(card.result(), QDialog::Accepted);
    EXPECT_EQ(conclusion(), QStringLiteral("Второе"));
}

} // namespace
