// The stay's case history number from two desks: a proposed number is drawn
// again at the write under the series' lock, and a typed one is held against
// the stays stored under that lock.
#include "hospital/tests/StayFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/ui/Messages.h"

using namespace hospital;
using namespace hospital::testing;
using platform::ui::MessageButton;

namespace {

class StayNumbersTest : public StayTest
{
protected:
    // Another desk's new stay of patient 1 with `number`, mid-save: the
    // series' lock taken as its save takes it, the row stored, uncommitted.
    static std::function<void(platform::db::Connection &)> otherStay(int idh, const QString &typed = {})
    {
        return [=](platform::db::Connection &c) {
            QString number = typed;
            if (number.isEmpty())
                number = QString::number(HospitalStayRoutines::DrawHistoryNumber(c));
            else
                HospitalStayRoutines::LockHistoryNumbers(c);
            c.execute(QStringLiteral("INSERT INTO STACIONAR (IDH, IDP, DATE_ENTER, HISTORY_NUM) VALUES (?, 1, ?, ?)"),
                      {idh, QDate::currentDate(), number});
        };
    }
    int stored(const QString &number)
    {
        return StayTest::stored(QStringLiteral("select count(*) from STACIONAR where HISTORY_NUM = ?"), {number})
            .toInt();
    }
};

// Both desks were proposed 42: the other desk stores it, this desk's save
// waits for it and stores 43, which the card then shows.
TEST_F(StayNumbersTest, TwoDesksProposedOneHistoryNumberAndStoreTwo)
{
    addPatient(1);
    addStay(101, 1, d(1, 1, 2024), d(5, 1, 2024), [](RowBuilder &r) { r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("41")); });
    openPatient(1);
    HospitalStayRoutines card(*dm);
    card.AppendStay();
    const QString proposed = get("HISTORY_NUM").toString();
    ASSERT_EQ(proposed, QStringLiteral("42"));
    fillStay(QDate::currentDate());
    set("HISTORY_NUM", proposed);

    core::testing::OtherDesk other(mainDb->params());
    other.midSave(otherStay(200));
    other.commitSoon();
    ASSERT_TRUE(card.WriteStay(StayAdding)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    other.finish();
    EXPECT_EQ(stored(QStringLiteral("42")), 1);
    EXPECT_EQ(stored(QStringLiteral("43")), 1);
    EXPECT_EQ(get("HISTORY_NUM").toString(), QStringLiteral("43"));

    // The next stay is proposed the number after both.
    EXPECT_EQ(card.ProposeHistoryNumber(), QStringLiteral("44"));
}

// A number typed as long as the column holds (16 digits) would leave the
// next drawn one no room: it is kept as typed, and the next stay is still
// given the number after the series' last, which fits.
TEST_F(StayNumbersTest, AHistoryNumberAsLongAsItsColumnLeavesTheNextStayRoom)
{
    addPatient(1);
    addStay(101, 1, d(1, 1, 2024), d(5, 1, 2024), [](RowBuilder &r) { r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("41")); });
    const auto typed = [this](int idh, const char *number) {
        addStay(idh, 1, d(6, 1, 2024), d(9, 1, 2024),
                [=](RowBuilder &r) { r.set(QStringLiteral("HISTORY_NUM"), QString::fromLatin1(number)); });
    };
    // Before the series' first draw, and after it.
    typed(102, "9999999999999999");
    openPatient(1);
    HospitalStayRoutines card(*dm);
    card.AppendStay();
    ASSERT_EQ(get("HISTORY_NUM").toString(), QStringLiteral("42"));
    fillStay(QDate::currentDate());
    set("HISTORY_NUM", QStringLiteral("42"));
    ASSERT_TRUE(card.WriteStay(StayAdding)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("42")), 1);
    typed(104, "9999999999999999");
    EXPECT_EQ(card.ProposeHistoryNumber(), QStringLiteral("43"));

    typed(103, "999999999999998");
    EXPECT_EQ(card.ProposeHistoryNumber(), QStringLiteral("999999999999999"));
}

// A number typed that another desk stores while this desk saves: the save
// asks, once the other desk is done, whether to give it again; "Нет" writes
// nothing and keeps the stay as typed, "Да" writes it.
TEST_F(StayNumbersTest, ATypedNumberAnotherDeskStoredMeanwhileIsAsked)
{
    addPatient(1);
    openPatient(1);
    for (const MessageButton answer : {MessageButton::No, MessageButton::Yes}) {
        SCOPED_TRACE(answer == MessageButton::Yes ? "Да" : "Нет");
        platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("delete from STACIONAR"));
        openPatient(1);
        HospitalStayRoutines card(*dm);
        card.AppendStay();
        fillStay(QDate::currentDate());
        set("HISTORY_NUM", QStringLiteral("77"));
        const QVariant idh = get("IDH");

        core::testing::OtherDesk other(mainDb->params());
        other.midSave(otherStay(300, QStringLiteral("77")));
        other.commitSoon();
        messages.clear();
        messages.queueAnswer(answer);
        const StayQuestion ask = [](const QString &question, bool yesByDefault) {
            return platform::ui::askYesNo(question, platform::ui::kConfirmCaption,
                                          yesByDefault ? MessageButton::Yes : MessageButton::No)
                == MessageButton::Yes;
        };
        const bool written = bool(card.WriteStay(StayAdding, QDate::currentDate(), ask));
        other.finish();
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Госпитализация с таким номером истории болезни уже есть! Сохранить?")});
        EXPECT_EQ(written, answer == MessageButton::Yes);
        EXPECT_EQ(stored(QStringLiteral("77")), answer == MessageButton::Yes ? 2 : 1);
        EXPECT_EQ(get("IDH"), idh);
        EXPECT_EQ(get("HISTORY_NUM").toString(), QStringLiteral("77"));
        if (!written)
            card.CancelStay(StayAdding);
    }
}

} // namespace
