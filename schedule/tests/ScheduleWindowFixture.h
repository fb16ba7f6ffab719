// The schedule fixture for the windows: a clock the test sets, the colours
// at their defaults, and small ways to book and read slots.
#pragma once

#include "ScheduleFixture.h"
#include "platform/db/testing/ByHand.h"

#include "schedule/ScheduleClock.h"
#include "schedule/ScheduleColors.h"
#include "schedule/ScheduleCommands.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

class FixedScheduleClock : public ScheduleClock
{
public:
    QDateTime Now() const override { return now; }
    QDateTime now;
};

class ScheduleWindowFixture : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        StartScheduleColors();
        day = monday.addDays(8);   // next week's Tuesday: bookable, in the future
    }

    void TearDown() override
    {
        SetScheduleClock(nullptr);
        ScheduleFixture::TearDown();
    }

    // The windows' clock stands at the date and time.
    void setClock(const QDate &date, const QTime &time)
    {
        clock.now = QDateTime(date, time);
        SetScheduleClock(&clock);
    }

    // Book, reserve or mark a slot through plain statements.
    void setSlot(int elem, const QDate &date, const char *start, const QString &column, const QVariant &value)
    {
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET %1 = ? WHERE ID_ELEMENT = ? AND WORK_DATE = ? "
                                      "AND START_TIME = ?")
                           .arg(column),
                       {value, elem, date, at(start)});
    }

    // PATIENT || ':' || FORE of the slot ("" when free: "-:0").
    QString slotState(int elem, const QDate &date, const char *start)
    {
        return scalar(QStringLiteral("SELECT COALESCE(CAST(ID_PATIENT AS VARCHAR(12)), '-') || ':' || FORE FROM SCHEDULE_DETAIL "
                                     "WHERE ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?"),
                      {elem, date, at(start)})
            .toString();
    }

    // A user whose own element is `element` (0: none).
    void addScheduleUser(int id, int element)
    {
        addUser(id, QStringLiteral("USER%1").arg(id), QStringLiteral("x"), 2);
        if (element)
            platform::db::testing::byHand(rows(), QStringLiteral("UPDATE USERS SET IDR = ? WHERE ID_USERS = ?"), {element, id});
    }

    // The error boxes' texts, the boxes then forgotten.
    QStringList takeTexts()
    {
        const QStringList out = messages.texts();
        messages.clear();
        return out;
    }

    FixedScheduleClock clock;
    QDate day;
};

// Closes any modal window that comes up while it lives, noting that one did.
class ModalGuard
{
public:
    ModalGuard()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                opened = true;
                w->close();
            }
        });
        m_timer.start();
    }
    bool opened = false;

private:
    QTimer m_timer;
};
