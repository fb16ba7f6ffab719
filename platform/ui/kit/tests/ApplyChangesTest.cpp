/*
 * Runs guarded writes against a PERSON table and checks what they leave behind. A test hands over
 * a lambda that appends a row to the fixture's dataset and may then throw, and afterwards reads
 * the dataset, the connection and the recorded messages. Success and failure alike must end with
 * no pending change and no open transaction. applyGuarded puts a failure in a message box itself,
 * while tryApplyGuarded returns it as a result that showApplyError can show later.
 */
#include "platform/ui/kit/ApplyChanges.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/kit/tests/PersonRows.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform::db;
namespace kit = platform::ui::kit;

namespace {

// appendPerson has to be public: the lambdas in the case table reach it through a reference to
// this class, and C++ does not let the derived test class use a protected member that way.
class ApplyChanges : public PersonRows
{
public:
    void appendPerson(int kod)
    {
        // ID is left unset. A kod of -1 gives a row the database refuses, which the first failure
        // case relies on.
        ds.Append();
        ds.FieldByName("NAME").SetAsString(QStringLiteral("Новиков"));
        ds.FieldByName("KOD").SetAsInteger(kod);
        ds.Post();
    }
};

TEST_F(ApplyChanges, WritesTheRowUnderItsOwnTransactionAndShowsNothing)
{
    EXPECT_TRUE(kit::applyGuarded(ds, QStringLiteral("Ошибка при сохранении:"), [&] { appendPerson(40); }));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(db.inTransaction());
    // Counted in the table through the connection, not in the dataset, so it shows the row was
    // really written.
    EXPECT_EQ(db.scalar("select count(*) from PERSON where KOD = 40").toLongLong(), 1);
}

TEST_F(ApplyChanges, AFailureDropsThePendingRowWritesNothingAndShowsTheOneErrorText)
{
    const struct
    {
        const char *what;
        // Takes the fixture as an argument because the table's lambdas capture nothing.
        std::function<void(ApplyChanges &)> work;
        // Only the beginning of the expected message: it is compared with startsWith, so whatever
        // the database adds after the error kind does not matter.
        QString text;
    } cases[] = {
        {"refused by the database", [](ApplyChanges &t) { t.appendPerson(-1); },
         QStringLiteral("Ошибка при сохранении:\rEDatabaseError  ")},
        {"a value that does not convert",
         [](ApplyChanges &t) {
             // The row is posted before the throw, so there is something to drop when the work
             // fails.
             t.appendPerson(50);
             throw Error(ErrorKind::Conversion, QStringLiteral("'x' is not a valid integer value"));
         },
         QStringLiteral("Ошибка при сохранении:\rEConvertError  'x' is not a valid integer value")},
        {"any other failure",
         [](ApplyChanges &t) {
             t.appendPerson(60);
             throw std::runtime_error("сбой");
         },
         QStringLiteral("Ошибка при сохранении:\rException  сбой")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Taken before the work, so an equal count afterwards shows the appended row has left the
        // dataset as well.
        const int rows = ds.RecordCount();
        EXPECT_FALSE(kit::applyGuarded(ds, QStringLiteral("Ошибка при сохранении:"), [&] { c.work(*this); },
                                       {kit::kBookSeparators, QStringLiteral("Ошибка")}));
        ASSERT_EQ(messages.records().size(), 1);
        EXPECT_TRUE(messages.records()[0].text.startsWith(c.text)) << messages.records()[0].text.toStdString();
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_EQ(ds.RecordCount(), rows);
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(db.scalar("select count(*) from PERSON").toLongLong(), 3);

        // Without a window: the same text comes back and no box is shown.
        messages.clear();
        // The same work runs a second time on the same dataset, which starts from the same state
        // only if the first failure was cleaned up completely.
        const kit::ApplyResult result =
            kit::tryApplyGuarded(ds, QStringLiteral("Ошибка при сохранении:"), [&] { c.work(*this); });
        EXPECT_TRUE(messages.records().empty());
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.error.startsWith(c.text)) << result.error.toStdString();
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_EQ(ds.RecordCount(), rows);
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(db.scalar("select count(*) from PERSON").toLongLong(), 3);
        // The window shows it as applyGuarded would have.
        kit::showApplyError(result, {kit::kBookSeparators, QStringLiteral("Ошибка")});
        ASSERT_EQ(messages.records().size(), 1);
        EXPECT_EQ(messages.records()[0].text, result.error);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    }
}

TEST_F(ApplyChanges, ARefusalByTheWritesOwnCheckHasNoTextAndNoBox)
{
    const kit::ApplyResult result = kit::tryApplyGuarded(ds, QStringLiteral("Ошибка при сохранении:"), [&] {
        appendPerson(70);
        throw Refusal();
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.error.isEmpty());
    // A result without text brings up no box, so a window may pass on a refusal without testing
    // for it first.
    kit::showApplyError(result);
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar("select count(*) from PERSON where KOD = 70").toLongLong(), 0);
}

} // namespace
