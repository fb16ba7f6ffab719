// The stay card saved while another desk is in the middle of a save of the
// rows it writes: a wait that runs out says to try again, with nothing
// written and the server's text nowhere; a desk that ended meanwhile leaves
// the row as read (the save goes in) or changed (refused as changed).
#include "hospital/TStacionarFM.h"
#include "platform/db/testing/ByHand.h"
#include "hospital/tests/StayFixture.h"

#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/RowWrite.h"

#include <QAction>

using namespace hospital;
using namespace hospital::testing;

namespace {

const QString kSaveError = QStringLiteral("Ошибка при сохранении госпитализации\n");

class StaySaveTwoDesksTest : public StayTest
{
protected:
    void SetUp() override
    {
        StayTest::SetUp();
        // Another patient's stay numbered 41: the card proposes 42.
        addPatient(9);
        addStay(900, 9, d(1, 1, 2024), d(5, 1, 2024),
                [](RowBuilder &r) { r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("41")); });
    }
    void TearDown() override
    {
        card.reset();
        StayTest::TearDown();
    }

    // The card over patient `idp`, its save's lock wait short.
    void showCard(int idp)
    {
        card.reset();
        openPatient(idp);
        platform::db::ConnectionParams quick = db().params();
        quick.lockTimeoutSeconds = 2;
        db().setParams(quick);
        card = std::make_unique<TStacionarFM>();
        card->show();
        card->updateActions();
    }
    // A new stay admitted today, with the case history number proposed.
    void addProposed()
    {
        card->acAdd->trigger();
        const QVariant proposed = get("HISTORY_NUM");
        ASSERT_FALSE(proposed.toString().isEmpty());
        fillStay(QDate::currentDate());
        set("HISTORY_NUM", proposed);
    }
    // A stay of `idp` stored by the card, then opened for editing with its
    // conclusion typed over.
    void editStored(int idp)
    {
        showCard(idp);
        card->acAdd->trigger();
        fillStay(QDate::currentDate());
        set("HISTORY_NUM", QString::number(600 + idp));
        card->acSave->trigger();
        ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        showCard(idp);
        card->acEdit->trigger();
        ASSERT_EQ(card->EditState, StayEditing);
        set("EXPERT_OPINION", QStringLiteral("Заключение этого места"));
    }
    QStringList save()
    {
        messages.clear();
        card->acSave->trigger();
        const QStringList texts = messages.texts();
        messages.clear();
        return texts;
    }
    int staysOf(int idp) { return count(QStringLiteral("select count(*) from STACIONAR where IDP = ?"), {idp}); }
    QVariant stayColumn(int idp, const char *column)
    {
        return stored(QStringLiteral("select %1 from STACIONAR where IDP = ?").arg(QString::fromLatin1(column)), {idp});
    }

    std::unique_ptr<TStacionarFM> card;
};

// Another desk holds the series' lock (drawing a number), the stay's row or
// the patient's card (the one it marks) past this desk's lock wait: the box
// says to try again and no more, nothing of the save is stored and the card
// keeps what was typed; once that desk has ended, having left the rows as
// this desk read them, the same save goes in.
TEST_F(StaySaveTwoDesksTest, ASaveWaitingPastTheLockTimeoutSaysToTryAgainAndGoesInAfter)
{
    using Connection = platform::db::Connection;
    const struct
    {
        const char *held;
        int idp;
        std::function<void(Connection &)> otherDesk;
        StayEditState state;
    } cases[] = {
        {"the series' lock, a new stay's number drawn", 1,
         [](Connection &c) { HospitalStayRoutines::DrawHistoryNumber(c); }, StayAdding},
        {"the stay's row", 2,
         [](Connection &c) { platform::db::testing::byHand(c, QStringLiteral("update STACIONAR set PALATA = PALATA where IDP = 2")); },
         StayEditing},
        {"the patient's card, which the stay marks", 3,
         [](Connection &c) { platform::db::testing::byHand(c, QStringLiteral("update PATIENT set LAST_NAME = LAST_NAME where IDP = 3")); },
         StayAdding},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        addPatient(c.idp);
        if (c.state == StayEditing) {
            editStored(c.idp);
        } else {
            showCard(c.idp);
            addProposed();
        }
        const int before = staysOf(c.idp);
        const QVariant markBefore = scalar(QStringLiteral("select IS_STAC from PATIENT where IDP = ?"), {c.idp});
        const QVariant typedNumber = get("HISTORY_NUM");
        core::testing::OtherDesk other(mainDb->params());
        other.midSave(c.otherDesk);

        EXPECT_EQ(save(), QStringList{kSaveError + QString::fromUtf8(platform::db::kLockWaitText)});
        EXPECT_EQ(staysOf(c.idp), before);
        EXPECT_EQ(scalar(QStringLiteral("select IS_STAC from PATIENT where IDP = ?"), {c.idp}), markBefore);
        if (c.state == StayEditing)
            EXPECT_TRUE(stayColumn(c.idp, "EXPERT_OPINION").isNull());
        EXPECT_FALSE(db().inTransaction());
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->EditState, c.state);
        EXPECT_EQ(get("HISTORY_NUM"), typedNumber);

        other.commitSoon();
        other.finish();
        const QStringList again = save();
        EXPECT_TRUE(again.isEmpty()) << again.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(card->isVisible());
        EXPECT_EQ(staysOf(c.idp), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from PATIENT where IDP = ? and IS_STAC = 2"), {c.idp}), 1);
        if (c.state == StayEditing)
            EXPECT_EQ(stayColumn(c.idp, "EXPERT_OPINION").toString(), QStringLiteral("Заключение этого места"));
    }
    // The other desk drew 42 and stored no stay with it; this one drew 43.
    EXPECT_EQ(stayColumn(1, "HISTORY_NUM").toString().trimmed(), QStringLiteral("43"));
}

// Another desk holds the stay's row and ends while this desk's save waits
// for it: the row left as read (that desk wrote what was there) takes the
// save, and so does a row changed only in a column the card shows but did
// not change (kept as that desk stored it); the conclusion the card wrote
// changed there is refused as changed by another user, the stay deleted as
// deleted, in the dataset's words alone.
TEST_F(StaySaveTwoDesksTest, AStayRowAnotherDeskEndedMeanwhileIsWrittenOrRefusedAsChanged)
{
    const struct
    {
        const char *otherDesk;
        bool written;
        const char *refusal = platform::db::kRowChangedText;
        const char *ward = nullptr;  // the ward kept as the other desk stored it
    } cases[] = {
        {"update STACIONAR set PALATA = PALATA where IDP = ?", true},
        {"update STACIONAR set PALATA = '7' where IDP = ?", true, platform::db::kRowChangedText, "7"},
        {"update STACIONAR set EXPERT_OPINION = 'Заключение другого места' where IDP = ?", false},
        {"delete from STACIONAR where IDP = ?", false, platform::db::kRowGoneText},
    };
    int idp = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        addPatient(++idp);
        editStored(idp);
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([&](platform::db::Connection &o) { platform::db::testing::byHand(o, QString::fromUtf8(c.otherDesk), {idp}); });
        other.commitSoon();
        const QStringList texts = save();
        other.finish();
        EXPECT_FALSE(db().inTransaction());
        if (c.written) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(stayColumn(idp, "EXPERT_OPINION").toString(), QStringLiteral("Заключение этого места"));
            if (c.ward)
                EXPECT_EQ(stayColumn(idp, "PALATA").toString().trimmed(), QString::fromLatin1(c.ward));
            continue;
        }
        EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), (kSaveError + QString::fromUtf8(c.refusal)).toStdString());
        EXPECT_NE(stayColumn(idp, "EXPERT_OPINION").toString(), QStringLiteral("Заключение этого места"));
        EXPECT_EQ(card->EditState, StayEditing);
        EXPECT_EQ(get("EXPERT_OPINION").toString(), QStringLiteral("Заключение этого места"));
        card->acCancel->trigger();
    }
}

// Another desk admitted the same patient and marked him after this desk read
// him: the mark is worked out from the stays, not typed, so this desk's new
// stay goes in at the first save, the stored mark stays as the newest stay
// gives it and the list's row follows it.
TEST_F(StaySaveTwoDesksTest, ANewStayGoesInAfterAnotherDeskMarkedThePatientMeanwhile)
{
    addPatient(1);
    showCard(1);
    addProposed();
    {
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        other.execute(QStringLiteral("insert into STACIONAR (IDH, IDP, DATE_ENTER, HISTORY_NUM) values (800, 1, ?, '77')"),
                      {QDate::currentDate().addDays(-1)});
        platform::db::testing::byHand(other, QStringLiteral("update PATIENT set IS_STAC = 2 where IDP = 1"));
    }
    const QStringList texts = save();
    EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(staysOf(1), 2);
    EXPECT_EQ(scalar(QStringLiteral("select IS_STAC from PATIENT where IDP = 1")).toInt(), 2);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_STAC")).AsInteger(), 2);
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
}

} // namespace
