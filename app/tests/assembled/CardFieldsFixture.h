// The card with a few rows in each of its books: a KLADR territory (22,
// "Алтайский край", F_ID 122) and a local one (105), a locality 7, a street
// 12, districts 3 and 4, social status 1, privilege 2, invalidity kinds 2
// and 5, risk group 4, insurers 0, 6 and 8, work place 11.
#pragma once

#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

class CardFieldsTest : public MainWindowTest
{
protected:
    // A row of a book with ID, KOD and NAME.
    void bookRow(const char *table, int id, int code, const QString &name)
    {
        platform::db::testing::RowBuilder(main(), QString::fromLatin1(table))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .insert();
    }
    void addBooks()
    {
        bookRow("REGIONS", 122, 22, QStringLiteral("Алтайский край"));
        bookRow("REGIONS", 5, 105, QStringLiteral("Центральный"));
        bookRow("NPUNKT", 1, 7, QStringLiteral("Бийск"));
        bookRow("STREETS", 1, 12, QStringLiteral("Мира"));
        bookRow("DISTRICTS", 1, 3, QStringLiteral("Участок 3"));
        bookRow("DISTRICTS", 2, 4, QStringLiteral("Участок 4"));
        bookRow("SOCIAL", 1, 1, QStringLiteral("Работающий"));
        bookRow("LGOTA", 1, 2, QStringLiteral("Ветеран труда"));
        bookRow("INVAL", 1, 2, QStringLiteral("II группа"));
        bookRow("INVAL", 2, 5, QStringLiteral("Ребенок-инвалид прежний"));
        bookRow("GROUPS_RISK", 1, 4, QStringLiteral("Курящие"));
        bookRow("INSURANCE", 1, 0, QStringLiteral("Без полиса"));
        bookRow("INSURANCE", 2, 6, QStringLiteral("Страховая 6"));
        bookRow("INSURANCE", 3, 8, QStringLiteral("Страховая 8"));
        bookRow("WORKING_PLACES", 1, 11, QStringLiteral("Завод"));
    }

    // The window over the patients added so far, on patient `idp`.
    TfmMain &showCard(int idp = 1)
    {
        TfmMain &w = window ? *window : openWindow();
        w.BindCard();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        w.ShowPatientRefNames();
        return w;
    }
    // The row being edited, as the card's typing would start it.
    void edit() { dm->cdsPatient->Edit(); }
    // Focus into `from`, then to `to`: leaving `from` runs its check.
    void leave(QWidget *from, QWidget *to)
    {
        activate();
        from->setFocus();
        QApplication::processEvents();
        to->setFocus();
        QApplication::processEvents();
    }
    void typeInto(QLineEdit *edit, const QString &text)
    {
        activate();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        platform::ui::testkit::typeText(edit, text);
    }
    // The focus within the card's window (a modal window that just closed
    // leaves the offscreen window inactive: it is activated again).
    QWidget *focused() const
    {
        activate();
        return window ? window->focusWidget() : QApplication::focusWidget();
    }
    void activate() const
    {
        if (window && !window->isActiveWindow()) {
            window->activateWindow();
            QApplication::processEvents();
        }
    }
    // What the card's save asks of every patient.
    static void savable(platform::db::testing::RowBuilder &row)
    {
        row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .set(QStringLiteral("BIRTHDAY"), QDate(1980, 1, 1))
            .set(QStringLiteral("SOCIAL_STATUS_KOD"), 1);
    }
    QVariant field(const char *column) { return dm->cdsPatient->FieldByName(QString::fromLatin1(column)).Value(); }
};
