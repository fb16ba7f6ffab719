// The doctors' book saved from two desks: another workstation changes or
// deletes the doctor after this list read it; the change typed on the card
// ("Данные врача") is refused with the conflict text, the card comes back
// with what was typed, and the stored doctor keeps the other desk's values;
// cancelled, the list reads him again and the change made once more goes in.
#include "references/TfmEditDoctor.h"
#include "platform/db/testing/ByHand.h"
#include "references/TfmSPDoctor.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QLineEdit>
#include <QPushButton>

using platform::db::ClientDataSet;
using platform::ui::testkit::typeText;

namespace {

// Plays an edit made on a list row that has gone stale, first through its refusal and then, where
// the doctor still exists, through a repeat that succeeds. The fixture stores one doctor; the test
// shows the list, alters or removes that row over a second connection, and only then opens the
// card and saves. Cards are modal, so what happens in them is scripted with whenModal before
// acEditExecute is called. The outcome is read from the recorded messages, from the cdsDoctor
// dataset behind the list and from the table itself.
class DoctorCardTwoDesksTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts below would go on against a fixture that is not ready.
        if (HasFatalFailure())
            return;
        CurrentUser.REF_DOCT_SPEC_EDIT = true;
        platform::db::testing::RowBuilder(db(), QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
            .insert();
        addElement(QStringLiteral("DEPARTMENT"), 1, 3, QStringLiteral("Кабинет 3"));
        addElement(QStringLiteral("DOLG"), 1, 9, QStringLiteral("Врач"));
        // Speciality 4, department 3 and post 9 are the codes of the reference rows just inserted,
        // not their ids, which are all 1. SNILS is filled because it is the column the other desk
        // changes, while the card changes the surname, so the two edits never meet in one column.
        core::testing::DoctorRow(db(), 1)
            .code(1)
            .name(QStringLiteral("Акулов"), QStringLiteral("Иван"))
            .speciality(4)
            .department(3)
            .set(QStringLiteral("KOD_DOLG"), 9)
            .set(QStringLiteral("SNILS"), QStringLiteral("11122233344"))
            .insert();
    }
    void otherDesk(const QString &sql)
    {
        // Taking mainDb's parameters gives a separate session on the same database. It lasts only
        // for this call, and the checks further on expect db() to see its change.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
    }
    QVariant stored(const char *column)
    {
        // The column name is pasted into the SQL text, so pass nothing but a literal column name.
        return db().scalar(QStringLiteral("SELECT %1 FROM DOCTORS WHERE ID = 1").arg(QString::fromLatin1(column)));
    }
};

TEST_F(DoctorCardTwoDesksTest, ACardSavedAfterAnotherDeskIsRefusedAndComesBackWithWhatWasTyped)
{
    // The order of the cases matters: both run on the one doctor SetUp inserted, so the delete has
    // to come last. By then he is stored as "Петров", left there by the repeated edit of the first
    // case.
    struct Case
    {
        const char *what;
        const char *otherDesk;
        const char *text;
    } cases[] = {
        {"changed", "UPDATE DOCTORS SET SNILS = '99988877766' WHERE ID = 1", platform::db::kRowChangedText},
        {"deleted", "DELETE FROM DOCTORS WHERE ID = 1", platform::db::kRowGoneText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The message log is shared by both rounds; emptied here, it lets the count of one below
        // speak for this round alone.
        messages.clear();
        TfmSPDoctor fm;
        fm.EditMode = 1;
        fm.show();
        ClientDataSet &doctors = *dm->dataSet(QStringLiteral("cdsDoctor"));
        // Places the list on the doctor to be edited, and proves that the row was read before the
        // other desk touches it.
        ASSERT_TRUE(doctors.Locate(QStringLiteral("F_ID"), 1));
        otherDesk(QString::fromLatin1(c.otherDesk));

        bool cameBack = false;
        whenModal<TfmEditDoctor>([&](TfmEditDoctor *card) {
            card->edLastName->clear();
            typeText(card->edLastName, QStringLiteral("петров"));
            card->SaveClick();
            // acEditExecute does not return between the refusal and the second card, so the
            // handler for the returning card has to be registered from inside the first one.
            whenModal<TfmEditDoctor>([&](TfmEditDoctor *again) {
                cameBack = true;
                // "петров" was typed and "Петров" comes back: the card holds the typed surname
                // with its capital, not the stored "Акулов".
                EXPECT_EQ(again->edLastName->text(), QStringLiteral("Петров"));
                // Cancelling ends the exchange; a card left open would keep acEditExecute from
                // returning.
                again->btCancel->click();
            });
        });
        fm.acEditExecute();
        // The checks inside the nested handler count for nothing if no second card opens, so its
        // run is asserted separately.
        EXPECT_TRUE(cameBack);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(messages.records()[0].text, QStringLiteral("Ошибка при изменении доктора в БД\n")
                                                  + QString::fromUtf8(c.text));
        // The list reads the doctor again: as stored now, or without him.
        if (QByteArray(c.what) == "changed") {
            // The surname is still the stored one and SNILS already the other desk's, so the list
            // neither kept the refused edit nor its old copy of the row. The table is then checked
            // for the same pair.
            EXPECT_EQ(doctors.FieldByName(QStringLiteral("F_LAST_NAME")).AsString(), QStringLiteral("Акулов"));
            EXPECT_EQ(doctors.FieldByName(QStringLiteral("F_SNILS")).AsString(), QStringLiteral("99988877766"));
            EXPECT_EQ(stored("LAST_NAME").toString(), QStringLiteral("Акулов"));
            EXPECT_EQ(stored("SNILS").toString(), QStringLiteral("99988877766"));
            // The change made once more over what is stored goes in.
            messages.clear();
            // One handler is enough this time: the list now holds the row as stored, so the save
            // is accepted and no card returns. The final row combines both desks, "Петров" from
            // the card and 99988877766 from the other connection.
            whenModal<TfmEditDoctor>([&](TfmEditDoctor *card) {
                card->edLastName->clear();
                typeText(card->edLastName, QStringLiteral("петров"));
                card->SaveClick();
            });
            fm.acEditExecute();
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(stored("LAST_NAME").toString(), QStringLiteral("Петров"));
            EXPECT_EQ(stored("SNILS").toString(), QStringLiteral("99988877766"));
        } else {
            // A count of zero shows that the refused save did not bring the deleted doctor back as
            // a new row.
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")).toInt(), 0);
            EXPECT_FALSE(doctors.Locate(QStringLiteral("F_ID"), 1));
        }
    }
}

} // namespace
