// The institutions and faculties books: the unique institution code, the
// delete guards, moving every patient of one institution to another, the
// faculties of the patient's institution, and the faculty card's checks.
#include "classifiers/TfmFakult.h"
#include "platform/db/testing/ByHand.h"
#include "classifiers/TfmVUZ.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "references/api/ReferenceLinks.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::db::testing::RowBuilder;
using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

namespace {

// Drives the institutions window, the faculties window and the faculty card over one small set of
// rows, mostly by calling their action methods directly. Patients and faculties refer to an
// institution by its KOD, and patients refer to a faculty by its text code. An answer to a
// question must be queued before the call that asks it, and a handler for a modal window must be
// set before the call that opens it. Results are read by SQL, from the recorded messages and from
// the count of PatientsChanged signals.
class PlacesOfStudyTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        // Медицинский has ID 3 but KOD 5, so a VUZ of 5 finds it only when matched by KOD.
        for (const auto &[id, kod, name] : {std::tuple{1, 1, "Политех"}, std::tuple{2, 2, "Университет"},
                                            std::tuple{3, 5, "Медицинский"}})
            RowBuilder(main(), QStringLiteral("VUZ"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .insert();
        // Institution 5 has two faculties and institution 2 has one; ОБЩ carries 0, a code no
        // institution has.
        const std::tuple<int, const char *, const char *, int> faculties[] = {
            {1, "ЛЕЧ", "Лечебный", 5}, {2, "ПЕД", "Педиатрический", 5}, {3, "ФИЗ", "Физический", 2},
            {4, "ОБЩ", "Общий", 0}};
        for (const auto &[id, kod, name, vuz] : faculties)
            RowBuilder(main(), QStringLiteral("FAKULT"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), QString::fromUtf8(kod))
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .set(QStringLiteral("VUZ"), vuz)
                .insert();
        // Patients 1 and 2 study at institution 1, patient 3 at 2 and nobody at 5. Only patient 1
        // has a faculty, ФИЗ, which is what later blocks its deletion.
        for (const auto &[idp, vuz, fak] : {std::tuple{1, 1, "ФИЗ"}, std::tuple{2, 1, ""}, std::tuple{3, 2, ""}})
            RowBuilder(main(), QStringLiteral("PATIENT"))
                .set(QStringLiteral("IDP"), idp)
                .set(QStringLiteral("LAST_NAME"), QStringLiteral("Студентов"))
                .set(QStringLiteral("VUZ"), vuz)
                .set(QStringLiteral("FAKULT"), QString::fromUtf8(fak))
                .insert();
        start();
        registry().Clear();
        // The connection has no receiver object to end it, so its handle is kept for TearDown;
        // otherwise a later signal would call into a destroyed fixture.
        refreshCount = QObject::connect(&currentPatient(), &CurrentPatient::PatientsChanged, [this] { ++refreshes; });
    }
    void TearDown() override
    {
        QObject::disconnect(refreshCount);
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }
    // The window is shown without a modal loop, so a test can call its actions one after another.
    // It has to be shown, because pnlInput->isVisible() is false while its window is hidden.
    std::unique_ptr<TfmVUZ> institutions()
    {
        auto fm = std::make_unique<TfmVUZ>();
        fm->show();
        return fm;
    }
    // Moves the list's current row, the one that delete, copy and assign work on.
    bool locate(TfmVUZ &fm, int kod) { return fm.institutions()->Locate(QStringLiteral("KOD"), kod); }
    int refreshes = 0;
    QMetaObject::Connection refreshCount;
};

TEST_F(PlacesOfStudyTest, AnInstitutionCodeIsUniqueAndOneWithPatientsStays)
{
    auto fm = institutions();
    fm->acAddExecute();
    fm->edKod->setText(QStringLiteral("2"));
    fm->edName->setText(QStringLiteral("Ещё один"));
    // A refused save returns false, stores nothing and leaves the panel open with what was typed.
    EXPECT_FALSE(fm->acSaveExecute());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Предприятие с таким кодом уже есть в справочнике")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VUZ")), 3);
    EXPECT_TRUE(fm->pnlInput->isVisible());

    // Only the code is retyped; the name from the refused attempt is still in its field and is
    // stored with 7.
    fm->edKod->setText(QStringLiteral("7"));
    EXPECT_TRUE(fm->acSaveExecute());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VUZ WHERE KOD = 7 AND NAME = 'Ещё один'")), 1);
    EXPECT_FALSE(fm->pnlInput->isVisible());

    messages.clear();
    // Two patients refer to institution 1, so the refusal comes at once, with no question and no
    // answer queued.
    ASSERT_TRUE(locate(*fm, 1));
    fm->acDelExecute();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("На это учреждение есть ссылки у пациентов.\r\rУдаление невозможно.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VUZ WHERE KOD = 1")), 1);

    messages.clear();
    // No patient has code 7, so this time the question is asked and takes the queued Yes.
    messages.queueAnswer(MessageButton::Yes);
    ASSERT_TRUE(locate(*fm, 7));
    fm->acDelExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите удалить \"Ещё один\" ?")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VUZ WHERE KOD = 7")), 0);
}

TEST_F(PlacesOfStudyTest, AssignMovesThePatientsOfTheCopiedInstitutionOnlyForTheRegistersEditors)
{
    auto fm = institutions();
    ASSERT_TRUE(locate(*fm, 2));
    fm->acAssignWPKodExecute(); // nothing copied: nothing happens
    EXPECT_TRUE(messages.texts().isEmpty());

    // The copied row is the source and the row current at the time of assigning is the target:
    // here from 1 to 5.
    ASSERT_TRUE(locate(*fm, 1));
    fm->acSaveWPKodExecute();
    ASSERT_TRUE(locate(*fm, 5));
    messages.queueAnswer(MessageButton::Yes);
    fm->acAssignWPKodExecute();
    EXPECT_EQ(messages.texts(),
              (QStringList{"Вы действительно хотите место учебы \r\"Политех\" заменить на \"Медицинский\" ?",
                           "Успешное завершение замены места учебы."}));
    // With No as the default, pressing Enter by habit moves nobody.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    // Patients 1 and 2 moved from 1 to 5, while patient 3 stays at 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE VUZ = 5")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE VUZ = 2")), 1);
    // One signal covers the whole move, although two patients changed.
    EXPECT_EQ(refreshes, 1);

    // The copy is used once.
    messages.clear();
    // A successful move forgets the copied institution, so a second call ends before its question,
    // as if nothing had been copied.
    fm->acAssignWPKodExecute();
    EXPECT_TRUE(messages.texts().isEmpty());

    CurrentUser.REF_REGISTER_EDIT = false;
    // The actions take up the changed right when UpdateActions runs, so it is called by hand.
    fm->UpdateActions();
    EXPECT_FALSE(fm->acAssignWPKod->isEnabled());
    EXPECT_FALSE(fm->acSaveWPKod->isEnabled());
}

TEST_F(PlacesOfStudyTest, TheFacultiesOfTheInstitutionShowFilteredWithTheirInstitution)
{
    QStringList shown;
    QStringList status;
    bool ticked = false;
    // Runs inside ShowFaculties below, which returns only after the window has closed.
    whenModal<TfmFakult>([&](TfmFakult *fm) {
        platform::db::ClientDataSet *ds = fm->faculties();
        // Walks only the rows the filter lets through, which for code 5 are ЛЕЧ and ПЕД.
        for (ds->First(); !ds->Eof(); ds->Next())
            shown << ds->FieldByName(QStringLiteral("F_KOD")).AsString();
        ticked = fm->acFilterOnOff->isChecked();
        // Both filtered faculties belong to institution 5, so the status bar names Медицинский.
        status << fm->StatusBar1->text();
        // Unticking shows all; the faculty of institution 0 has none.
        fm->acFilterOnOff->trigger();
        EXPECT_EQ(ds->RecordCount(), 4);
        // Code 0 matches no institution, and the status bar says "Не определена" instead of a
        // name.
        ASSERT_TRUE(ds->Locate(QStringLiteral("F_KOD"), QStringLiteral("ОБЩ")));
        status << fm->StatusBar1->text();
        ASSERT_TRUE(ds->Locate(QStringLiteral("F_KOD"), QStringLiteral("ФИЗ")));
        status << fm->StatusBar1->text();
        // Choosing closes the window with success, which ShowFaculties passes on as true.
        fm->acSelectExecute();
    });
    EXPECT_TRUE(ShowFaculties(nullptr, 0, QStringLiteral("5")));
    EXPECT_EQ(shown, (QStringList{"ЛЕЧ", "ПЕД"}));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(status, (QStringList{"Медицинский", "Не определена", "Университет"}));
    // The caller reads the choice from the current row of the shared cdsFak. ФИЗ belongs to
    // institution 2, so once the filter is off the choice is not tied to the code passed in.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsFak"))->FieldByName(QStringLiteral("F_KOD")).AsString(), QStringLiteral("ФИЗ"));
}

TEST_F(PlacesOfStudyTest, TheFacultyCardRefusesAnotherFacultysCodeAndAnUnknownInstitution)
{
    // Builds the handler that fills in and saves one card. UpdateSave is called by hand before the
    // click, and a card that refused the save is rejected so that the action that opened it can
    // return.
    const auto fill = [](const char *name, const char *code, const char *vuz) {
        return [=](TfmInputFak *card) {
            card->edName->setText(QString::fromUtf8(name));
            card->edKod->setText(QString::fromUtf8(code));
            card->edVuz->setText(QString::fromUtf8(vuz));
            card->UpdateSave();
            card->bSaveClick();
            if (card->isVisible())
                card->reject();
        };
    };
    auto fm = std::make_unique<TfmFakult>();
    fm->PrepareGrid();
    fm->show();
    platform::db::ClientDataSet *ds = fm->faculties();

    // Institution 5 exists, so the code alone is at fault: "леч" counts as equal to the stored
    // "ЛЕЧ".
    whenModal<TfmInputFak>(fill("Новый", "леч", "5"));
    fm->acAddExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Найдена запись с таким же кодом")}) << "ЛЕЧ in other case";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAKULT")), 4);

    messages.clear();
    // НОВ is free, so the refusal can only come from institution 9, which is not in VUZ.
    whenModal<TfmInputFak>(fill("Новый", "НОВ", "9"));
    fm->acAddExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код ВУЗа не найден в справочнике")});
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));

    messages.clear();
    whenModal<TfmInputFak>(fill("Новый", "НОВ", "5"));
    fm->acAddExecute();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAKULT WHERE KOD = 'НОВ' AND NAME = 'Новый' AND VUZ = 5")), 1);
    // After the save the list stands on the new faculty.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("F_KOD")).AsString(), QStringLiteral("НОВ"));

    // Changing a faculty and keeping its own code is accepted.
    ASSERT_TRUE(ds->Locate(QStringLiteral("F_KOD"), QStringLiteral("ЛЕЧ")));
    // "леч" again matches ЛЕЧ, but that is the row being changed, and the check for duplicates
    // leaves it out.
    whenModal<TfmInputFak>(fill("Лечебное дело", "леч", "5"));
    fm->acEditExecute();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAKULT WHERE ID = 1 AND NAME = 'Лечебное дело'")), 1);

    // A faculty a patient studies at stays.
    ASSERT_TRUE(ds->Locate(QStringLiteral("F_KOD"), QStringLiteral("ФИЗ")));
    // Patient 1 has ФИЗ in his FAKULT field, so the deletion is refused without a question.
    fm->acDelExecute();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAKULT WHERE KOD = 'ФИЗ'")), 1);
}

// The workbook's rows (as the import window leaves them in the list) are
// written with their institution and district.
TEST_F(PlacesOfStudyTest, AnImportedFacultyKeepsItsInstitutionAndDistrict)
{
    // Covers the four cases of institution and district: both given, only one of them, and
    // neither. An empty QVariant stands for an empty cell.
    const std::tuple<const char *, QVariant, QVariant> sheet[] = {
        {"ЛЕЧ", 5, 7}, {"ПЕД", 5, QVariant()}, {"ФИЗ", QVariant(), 3}, {"ОБЩ", QVariant(), QVariant()}};
    // Takes the place of the import window. It captures the test's locals by reference, which
    // holds because acImportExecute calls it while they are alive.
    registry().SetLink(links::ImportBookRows,
                       [&](QWidget *, platform::db::ClientDataSet &target, const QString &table,
                           const std::function<void(platform::db::ClientDataSet &)> &insertRow) {
                           EXPECT_EQ(table, QStringLiteral("FAKULT"));
                           // Empties only the table; the window's dataset keeps its loaded rows,
                           // so Locate still finds them and whatever is in FAKULT afterwards was
                           // written by insertRow.
                           platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM FAKULT"));
                           for (const auto &[kod, vuz, uch] : sheet) {
                               EXPECT_TRUE(target.Locate(QStringLiteral("F_KOD"), QString::fromUtf8(kod)));
                               target.Edit();
                               target.FieldByName(QStringLiteral("F_VUZ")).SetValue(vuz);
                               target.FieldByName(QStringLiteral("F_UCH")).SetValue(uch);
                               target.Post();
                               // Writes the dataset's current row to the table, so the row must be
                               // located and posted first.
                               insertRow(target);
                           }
                           return true;
                       });
    auto fm = std::make_unique<TfmFakult>();
    fm->PrepareGrid();
    fm->show();
    ASSERT_TRUE(fm->acImport->isEnabled());
    fm->acImportExecute();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    for (const auto &[kod, vuz, uch] : sheet) {
        SCOPED_TRACE(kod);
        const auto stored =
            main().query(QStringLiteral("SELECT VUZ, UCH FROM FAKULT WHERE KOD = ?"), {QString::fromUtf8(kod)});
        ASSERT_EQ(stored.rows.size(), 1);
        // An empty cell must arrive as NULL; a stored 0 would fail here.
        EXPECT_EQ(stored.value(0, QStringLiteral("VUZ")).isNull(), vuz.isNull());
        EXPECT_EQ(stored.value(0, QStringLiteral("UCH")).isNull(), uch.isNull());
        if (!uch.isNull())
            EXPECT_EQ(stored.value(0, QStringLiteral("UCH")).toInt(), uch.toInt());
    }
}

} // namespace
