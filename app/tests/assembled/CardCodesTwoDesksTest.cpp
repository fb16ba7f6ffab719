// Two desks give patients the same medical card number or patient code:
// leaving the box found it free, and another desk stored it before this
// desk saved, or was storing it under the codes' lock as this desk saved.
// The save decides: it is refused naming the code and who has it, and the
// card stays over what was typed.
#include "app/tests/assembled/CardFieldsFixture.h"

#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"

#include <optional>

namespace {

// Patient 1 is the one on this desk's card, and patient 2 is the one to whom the other desk gives
// the code, over a connection of its own with the same parameters.
class CardCodesTwoDesksTest : public CardFieldsTest
{
protected:
    void SetUp() override
    {
        CardFieldsTest::SetUp();
        addBooks();
    }
    // A column name cannot be bound as a parameter, so it is put into the text and must be a
    // literal of the test; the value is bound.
    int holding(const char *column, const QString &value)
    {
        return main()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE %1 = ?").arg(QString::fromLatin1(column)), {value})
            .toInt();
    }
};

TEST_F(CardCodesTwoDesksTest, ACodeAnotherDeskStoredSinceTheBoxWasLeftIsRefusedAtTheSave)
{
    addPatient(1, QStringLiteral("Первов"), QStringLiteral("Иван"), {}, savable);
    addPatient(2, QStringLiteral("Второв"), QStringLiteral("Олег"), {}, savable);
    // Two patients stored with one number before: a save that keeps it is
    // not this save's doing.
    for (int idp : {3, 4})
        addPatient(idp, QStringLiteral("Старов"), QStringLiteral("Пётр"), {}, [](auto &row) {
            savable(row);
            row.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("М-2"));
        });
    start();
    // With this setting on, leaving the medical card box looks the number up. The dataset is then
    // reopened to read it.
    main().execute(QStringLiteral("UPDATE INITIAL SET CHECK_MEDCARD = 1 WHERE USER_ID = ?"), {CurrentUser.ID});
    platform::db::ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    initial->Close();
    initial->Open();
    TfmMain &w = showCard(1);

    // With `atOnce` false the other desk has finished before the save starts; with true it is in
    // the middle of its own save. Each case has a fresh code, so what patient 2 keeps from an
    // earlier round does not disturb the next.
    const struct
    {
        const char *what;
        QLineEdit *box;
        const char *column;
        const char *code;
        bool atOnce;
        const char *taken;
    } cases[] = {
        {"a medical card stored before the save", w.edDBMedCard, "MEDCARD_KOD", "М-7", false,
         "Такой код медкарты уже есть!"},
        {"a patient code stored before the save", w.edDBPatientKod, "KOD_PATIENT", "77", false,
         "Пациент с таким кодом уже есть!"},
        {"a medical card being stored as this desk saves", w.edDBMedCard, "MEDCARD_KOD", "М-8", true,
         "Такой код медкарты уже есть!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString code = QString::fromUtf8(c.code);
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
        edit();
        typeInto(c.box, code);
        // No message here proves that the code was still free when the box was left. The other
        // desk must write only after this point.
        leave(c.box, w.edDBFirstName);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();

        const QString store =
            QStringLiteral("UPDATE PATIENT SET %1 = ? WHERE IDP = 2").arg(QString::fromLatin1(c.column));
        // Filled only for the `atOnce` case, and declared outside the branch so that it lives on
        // through SavePatient until finish().
        std::optional<core::testing::OtherDesk> other;
        if (c.atOnce) {
            other.emplace(mainDb->params());
            // The lambda holds `store` and `code` by reference; both are declared before `other`
            // in the same round and so outlive it. The lock is taken before the update, as a
            // saving desk would do.
            other->midSave([&](platform::db::Connection &o) {
                routines::LockWritesOf(o, QStringLiteral("PATIENT CODES"));
                o.execute(store, {code});
            });
            // Arranged before SavePatient, so that the save meets the other desk's transaction
            // while it is still open.
            other->commitSoon();
        } else {
            platform::db::Connection before(QStringLiteral("OTHER_DESK"));
            before.connect(mainDb->params());
            before.execute(store, {code});
        }
        messages.clear();
        w.SavePatient();
        if (other)
            other->finish();

        EXPECT_EQ(messages.texts(),
                  QStringList{QString::fromUtf8(c.taken) + QStringLiteral("\nКод %1 у пациента Второв Олег.\n").arg(code)
                              + QStringLiteral("Данные пациента не сохранены: измените код и сохраните снова.")});
        // Only patient 2 has the code. Had the refused save gone through, the count would be 2.
        EXPECT_EQ(holding(c.column, code), 1);
        EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
        EXPECT_EQ(field(c.column).toString(), code);
        EXPECT_EQ(c.box->text(), code);
        // A transaction left open after the refusal could go on holding locks against the other
        // desks.
        EXPECT_FALSE(dm->SQLConnection1.inTransaction());
        // Ends the edit, so that the next round starts from the stored row of patient 1.
        w.acCancelUpdateExecute();
        messages.clear();
    }

    // Patient 3 shares "М-2" with patient 4, but only the first name is changed, so the save must
    // not be refused over a code it leaves alone.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 3));
    edit();
    typeInto(w.edDBFirstName, QStringLiteral("Павел"));
    w.SavePatient();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT FIRST_NAME FROM PATIENT WHERE IDP = 3")).toString(),
              QStringLiteral("Павел"));
}

} // namespace
