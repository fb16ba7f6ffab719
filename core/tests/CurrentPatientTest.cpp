// The current-patient context: what it takes from the patient's row, the
// caption name, making a handed-back patient current in both list modes,
// and the shown row as other libraries reach it: its values, never its key.
#include "RoutinesFixture.h"

#include "core/CurrentPatient.h"
#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QScopeGuard>

#include <stdexcept>

namespace {

// Runs the current-patient functions on the patient list of a real data module. The context behind
// currentPatient() is shared by the tests, so each one has to leave it empty for the next.
class CurrentPatientTest : public RoutinesFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes `dm`; the check below allows for a base set-up
        // that ended without one.
        RoutinesFixture::SetUp();
        // The test feeds the context itself, as the main window does.
        if (dm)
            dm->cdsPatient->AfterScroll = nullptr;
    }
    void TearDown() override
    {
        // The context is emptied while the module it followed still exists, before the base takes
        // that down.
        currentPatient().Reset();
        RoutinesFixture::TearDown();
    }
    // The key as the list itself has it, so that the checks don't rely on the context they are
    // testing.
    int currentIdp() const { return dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(); }
};

// Three patients with one surname differ only in first name and patronymic; following each in turn
// shows how the caption is put together.
TEST_F(CurrentPatientTest, FollowsTheRowAndNamesThePatientByInitials)
{
    const struct {
        const char *first, *middle, *caption;
    } cases[] = {
        {"Иван", "Петрович", "Абрамов И.П."},
        {"Иван", "", "Абрамов И."},
        // No first name: no patronymic's initial either.
        {"", "Петрович", "Абрамов"},
    };
    // Both loops count keys from 1 in the order of `cases`, so case 0 is patient 1 in the
    // inserting loop and in the checking one.
    int idp = 0;
    for (const auto &c : cases) {
        core::testing::PatientRow(db(), ++idp)
            .name(QStringLiteral("Абрамов"), QString::fromUtf8(c.first), QString::fromUtf8(c.middle))
            .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 2))
            .insert();
    }
    CurrentPatient &context = currentPatient();
    int changes = 0;
    const auto counting = QObject::connect(&context, &CurrentPatient::Changed, [&changes] { ++changes; });
    // The slot writes to the local `changes`, while the context lives on. The guard is declared
    // after the counter and so runs before it goes, also when a check throws.
    auto disconnect = qScopeGuard([counting] { QObject::disconnect(counting); });
    idp = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        selectPatient(++idp);
        context.Follow(dm->cdsPatient, QStringLiteral("СК Мед"));
        EXPECT_EQ(context.Key(), idp);
        EXPECT_EQ(context.CaptionName(), QString::fromUtf8(c.caption));
        EXPECT_EQ(context.InsurerName(), QStringLiteral("СК Мед"));
        EXPECT_EQ(context.PolicyEnd().toDate(), QDate(2030, 1, 2));
        // Only the end of the policy was stored, so its beginning must come out as null and not as
        // some default date.
        EXPECT_TRUE(context.PolicyBegin().isNull());
    }
    // One signal for each of the three Follow() calls, although the insurer's name was the same
    // every time.
    EXPECT_EQ(changes, 3);
    // An empty list is no patient, whatever the card showed.
    dm->cdsPatient->Close();
    // The insurer's name is passed again on purpose: with no row to follow it must be dropped, not
    // kept beside an empty patient.
    context.Follow(dm->cdsPatient, QStringLiteral("СК Мед"));
    EXPECT_EQ(context.Key(), 0);
    EXPECT_TRUE(context.InsurerName().isEmpty());
    EXPECT_TRUE(context.CaptionName().isEmpty());
}

// The same call is tried in both settings of WholePatientList, and the record count tells them
// apart: two when the row is only located, one when the list is reopened.
TEST_F(CurrentPatientTest, AHandedBackPatientIsLocatedOrTheOnePatientListReopenedOnHim)
{
    addPatient(1, QStringLiteral("Абрамов"));
    addPatient(2, QStringLiteral("Борисова"));
    selectPatient(1);

    currentPatient().WholePatientList = true;
    EXPECT_TRUE(MakePatientCurrent(*dm, 2));
    EXPECT_EQ(currentIdp(), 2);
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 2);
    // Nobody chosen, or nobody of that key: the list stays as it was.
    EXPECT_FALSE(MakePatientCurrent(*dm, 0));
    // Key 99 belongs to nobody. The check after it shows that a failed search leaves patient 2
    // current.
    EXPECT_FALSE(MakePatientCurrent(*dm, 99));
    EXPECT_EQ(currentIdp(), 2);

    // The list now holds both patients with 2 current; asking for 1 has to bring it down to his
    // row alone.
    currentPatient().WholePatientList = false;
    EXPECT_TRUE(MakePatientCurrent(*dm, 1));
    EXPECT_EQ(currentIdp(), 1);
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 1);
}

// Reads one patient through ShownPatientRow with no module, with a closed list and with a shown
// row, then tries the key by each way in.
TEST_F(CurrentPatientTest, TheShownRowReadsItsValuesButNeverItsKey)
{
    core::testing::PatientRow(db(), 4)
        .name(QStringLiteral("Борисова"), QStringLiteral("Анна"))
        .set(QStringLiteral("BIRTHDAY"), QDate(1980, 5, 6))
        .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
        .insert();
    // A bare nullptr wouldn't say which overload of RowOf() is meant; the cast picks the one
    // taking a pointer.
    const ShownPatientRow none = currentPatient().RowOf(static_cast<const TDatamod *>(nullptr));
    EXPECT_FALSE(none.Has());
    EXPECT_FALSE(none.FindField(QStringLiteral("LAST_NAME")));
    EXPECT_THROW(none.FieldByName(QStringLiteral("LAST_NAME")), platform::db::Error);

    dm->cdsPatient->Close();
    // The row is taken while the list is closed and used again after selectPatient(): it reads the
    // list at the moment of asking, so the same object then has the patient.
    const ShownPatientRow row = currentPatient().RowOf(*dm);
    EXPECT_FALSE(row.Has());
    EXPECT_TRUE(row.Birthday().isNull());
    EXPECT_TRUE(row.Gender().isEmpty());
    selectPatient(4);
    ASSERT_TRUE(row.Has());
    EXPECT_EQ(row.FieldByName(QStringLiteral("LAST_NAME")).AsString().trimmed(), QStringLiteral("Борисова"));
    EXPECT_EQ(row.FieldValue(QStringLiteral("first_name")).toString().trimmed(), QStringLiteral("Анна"));
    EXPECT_EQ(row.Birthday(), QDate(1980, 5, 6));
    EXPECT_EQ(row.Gender(), QStringLiteral("Женский"));
    EXPECT_FALSE(row.FindField(QStringLiteral("NO_SUCH_COLUMN")));
    EXPECT_THROW(row.FieldByName(QStringLiteral("NO_SUCH_COLUMN")), platform::db::Error);
    // The key, however the lookup would find it: Key() is the key.
    for (const char *key : {"IDP", "idp", "Idp"}) {
        SCOPED_TRACE(key);
        // A std::logic_error, unlike the platform::db::Error of an unknown column: asking for the
        // key is a mistake in the calling code, not in the data.
        EXPECT_THROW(row.FieldByName(QString::fromLatin1(key)), std::logic_error);
        EXPECT_THROW(row.FindField(QString::fromLatin1(key)), std::logic_error);
        EXPECT_THROW(row.FieldValue(QString::fromLatin1(key)), std::logic_error);
    }
    EXPECT_THROW(ShownPatientEdit(*dm).FieldByName(QStringLiteral("idp")), std::logic_error);
    // Ends an edit that the line above may have opened on the list, so the lookups that follow
    // start from a list at rest.
    dm->cdsPatient->Cancel();
    // Another patient's values by his key, his key not among them.
    const QVariantList names = LookupPatient(*dm, 4, QStringLiteral("LAST_NAME;BIRTHDAY")).toList();
    // Two columns give a list of two in the order asked, so index 1 is BIRTHDAY. The size is
    // asserted first because at(1) needs it.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(1).toDate(), QDate(1980, 5, 6));
    EXPECT_FALSE(LookupPatient(*dm, 99, QStringLiteral("LAST_NAME")).isValid());
    // The key is recognised inside a list of columns as well, in lower case and behind a space.
    EXPECT_THROW(LookupPatient(*dm, 4, QStringLiteral("LAST_NAME; idp")), std::logic_error);
}

// Keep() has two outcomes: with nothing else pending the change is stored at once, and with a card
// edit open it joins that edit. Cancel() and a closed list follow.
TEST_F(CurrentPatientTest, AChangeOfTheShownRowKeepsACardEditUnderWayPending)
{
    addPatient(1, QStringLiteral("Абрамов"));
    platform::db::ClientDataSet &list = *dm->cdsPatient;
    // Nothing under way: kept, the row shows it as stored.
    selectPatient(1);
    {
        // Each edit object has a block of its own, so it is gone before the list is checked or
        // edited again.
        ShownPatientEdit shown(*dm);
        ASSERT_TRUE(shown.Has());
        EXPECT_FALSE(shown.OtherPending());
        shown.FieldByName(QStringLiteral("IS_AG")).SetAsInteger(1);
        shown.Keep();
    }
    EXPECT_EQ(list.ChangeCount(), 0);
    EXPECT_EQ(currentPatient().RowOf(*dm).FieldByName(QStringLiteral("IS_AG")).AsInteger(), 1);
    // A card edit under way: it stays pending with the change.
    list.Edit();
    list.FieldByName(QStringLiteral("FIRST_NAME")).SetAsString(QStringLiteral("Пётр"));
    {
        ShownPatientEdit shown(*dm);
        EXPECT_TRUE(shown.OtherPending());
        shown.FieldByName(QStringLiteral("IS_MI")).SetAsInteger(1);
        shown.Keep();
    }
    // The name from the card and IS_MI belong to one row, so they count as one change, still
    // waiting to be stored.
    EXPECT_EQ(list.ChangeCount(), 1);
    // Drops both pending values, so IS_MI is 0 again and the last check on it can tell a cancelled
    // change from a kept one.
    list.CancelUpdates();
    // Cancelled: the row as it was.
    {
        ShownPatientEdit shown(*dm);
        shown.FieldByName(QStringLiteral("IS_MI")).SetAsInteger(1);
        shown.Cancel();
    }
    EXPECT_FALSE(currentPatient().RowOf(*dm).Editing());
    EXPECT_EQ(currentPatient().RowOf(*dm).FieldByName(QStringLiteral("IS_MI")).AsInteger(), 0);
    // No patient shown: nothing is edited.
    list.Close();
    EXPECT_FALSE(ShownPatientEdit(*dm).Has());
}

// Two listeners are compared: AfterScroll, which the pause silences, and the watch, which goes on
// seeing the row move.
TEST_F(CurrentPatientTest, TheFollowingPausesUntilPutBackAndTheWatchSeesTheRowMove)
{
    addPatient(1, QStringLiteral("Абрамов"));
    addPatient(2, QStringLiteral("Борисова"));
    selectPatient(1);
    platform::db::ClientDataSet &list = *dm->cdsPatient;
    int followed = 0;
    // Set after selectPatient(), so that opening and placing the list isn't counted.
    list.AfterScroll = [&followed](platform::db::ClientDataSet &) { ++followed; };
    int watched = 0;
    QObject context;
    WatchPatientRow(*dm, &context, [&watched] { ++watched; });

    // The pause lasts until the returned function is called; dropping that function unused would
    // leave the following off.
    const std::function<void()> putBack = PausePatientFollowing(*dm);
    list.Next();
    EXPECT_EQ(followed, 0);
    // How often the watch is told of one move isn't fixed, so the check asks only that it was
    // told.
    EXPECT_GT(watched, 0);
    putBack();
    // Next() went to the second patient unseen; this goes back to the first and is the one move
    // counted.
    list.Prior();
    EXPECT_EQ(followed, 1);
    // The count grows though the row stays where it is: the following is run again on the same
    // patient.
    ShowPatientAfresh(*dm);
    EXPECT_EQ(followed, 2);
    // The handler refers to the local `followed`, and the list outlives this function; a scroll
    // during the tear-down would write to a variable that is gone.
    list.AfterScroll = nullptr;
}

} // namespace
