// The initial-values window's coded, doctor, ICD-10 and date fields, driven
// through the shown window with scripted pickers.
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"
#include "core/PasswordHash.h"

#include <QLineEdit>
#include <QPushButton>
#include "core/Registry.h"

#include "core/InitialFieldChecks.h"
#include "admin/TfmInitial.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using platform::ui::MessageButton;
using platform::ui::MessageIcon;
using platform::ui::testkit::typeText;

namespace {

// Fills the code books with a few known rows and drives the real window by keys, clicks and focus
// changes. A test may first call store(), then open(), acts on the fields, checks the column, the
// label, the focus and the boxes shown, and ends with finish().
class InitialFieldsTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the rows below are written through main(). TearDown
        // runs in the opposite order.
        ConnectedDatamodTest::SetUp();
        // Pickers are registered process-wide, and their lambdas hold references to a test's local
        // variables, so none may outlive its test.
        registry().Clear();
        // The rows get an ID that differs from their KOD, for instance 1 and 5 for the region, so
        // a lookup by the wrong column would find nothing.
        auto element = [this](const char *table, int id, int code, const char *name) {
            platform::db::testing::RowBuilder(main(), QString::fromLatin1(table))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), code)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .insert();
        };
        element("REGIONS", 1, 5, "Заречный район");
        element("DEPARTMENT", 1, 3, "Кабинет 3");
        element("PROFILK", 1, 2, "Терапевтический");
        // The speciality with code 4, which addDoctor gives to each doctor; labels show it as
        // "Терапевт (4)".
        platform::db::testing::RowBuilder(main(), QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
            .insert();
        // Two doctors share code 7.
        addDoctor(10, 7, "Иванов", "Пётр", "Сергеевич");
        // No patronymic: the label must end after "Анна", without a stray blank.
        addDoctor(11, 7, "Петрова", "Анна", "");
        addDoctor(12, 8, "Сидоров", "Олег", "Ильич");
        platform::db::testing::RowBuilder(main(), QStringLiteral("INDICES"))
            .set(QStringLiteral("ID_INDICES"), 1)
            .set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Холера"))
            .set(QStringLiteral("KOD_ALT"), QStringLiteral("A00"))
            .insert();
        // The 0 is the USER_ID that the update below and store() address. An UPDATE that finds no
        // row changes nothing, so this has to run before them.
        main().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS(0)"));
        platform::db::testing::byHand(main(), QStringLiteral(
            "UPDATE INITIAL SET CHECK_MEDCARD = 0, STAC_WORK_PLACE = 0 WHERE USER_ID = 0"));
    }
    void TearDown() override
    {
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }
    // Speciality 4 and department 3 are fixed, and both exist in the books filled by SetUp. `id`
    // is what the DOCTOR column refers to, while `code` is what the user types, and it need not be
    // unique.
    void addDoctor(int id, int code, const char *last, const char *first, const char *middle)
    {
        // An empty patronymic is stored as an empty text, not NULL.
        core::testing::DoctorRow(main(), id)
            .code(code)
            .name(QString::fromUtf8(last), QString::fromUtf8(first))
            .set(QStringLiteral("MIDDLE_NAME"), QString::fromUtf8(middle))
            .speciality(4)
            .department(3)
            .insert();
    }
    // Takes the SET part of an UPDATE as raw SQL. Call it before open(), which starts the data
    // module, so that the values are already there when the window loads them.
    void store(const QString &assignments)
    {
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET ") + assignments + QStringLiteral(" WHERE USER_ID = 0"));
    }
    platform::db::ClientDataSet *initial() { return dm->dataSet(QStringLiteral("cdsInitialValues")); }
    // Reads the data set's current record, so a value the window has just put there is seen before
    // any Post. It needs `dm`, hence a call to open() first.
    QVariant column(const char *name) { return initial()->FieldByName(QString::fromLatin1(name)).Value(); }

    // The window shown and active, so that focus moves as for the user.
    std::unique_ptr<TfmInitial> open(QWidget *page = nullptr)
    {
        if (!dm)
            start();
        auto w = std::make_unique<TfmInitial>();
        w->show();
        w->activateWindow();
        // Qt reports a focus widget only while the window is active; without this wait the focus
        // checks would depend on how fast the desktop is.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        if (page)
            w->pcInitial->setCurrentWidget(page);
        return w;
    }
    // Closing with changed values brings up a question, so the answer No is queued beforehand and
    // the edits are dropped. With nothing changed no answer is queued.
    void finish(TfmInitial &w)
    {
        if (initial()->Modified())
            messages.queueAnswer(MessageButton::No);
        w.close();
    }
    // Date fields and other composite widgets may pass the focus to an inner editor, so a focused
    // child counts as well. With no focus anywhere the result is false.
    static bool focused(QWidget *w)
    {
        QWidget *f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    // Searches one page only, because the pages have save buttons with the same caption.
    static QPushButton *saveOf(QWidget *page)
    {
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Сохранить"))
                return b;
        return nullptr;
    }
    // Focus is set first, so the field being left runs its own leaving check before the key
    // arrives at the new one.
    static void key(QWidget *w, Qt::Key k)
    {
        w->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w, k);
    }
    // Looks at the latest box only; tests that care how many were shown count the records
    // themselves. The ASSERT leaves this helper but not the calling test.
    void expectBox(const QString &text, MessageIcon icon, const QString &caption = QStringLiteral("Ошибка"))
    {
        ASSERT_FALSE(messages.records().empty());
        EXPECT_EQ(messages.records().back().text, text);
        EXPECT_EQ(messages.records().back().caption, caption);
        EXPECT_EQ(messages.records().back().icon, icon);
    }
};

TEST_F(InitialFieldsTest, NamesShownOnLoad)
{
    // DOCTOR holds a doctor's id, while SPEC and LABOR_AN hold codes: 11 is Петрова with code 7,
    // and 8 is Сидоров, whose id is 12. The ICD code is stored with a trailing point and must
    // still be found as A00.
    store(QStringLiteral("REGION_KOD = 5, PURPOSE = 99, DOCTOR = 11, SPEC = 8, MKB_KOD = 'A00.', "
                         "CASE_KOD = 1, OTDEL = 3, STAC_PROFILK = 2, LABOR_AN = 8"));
    auto w = open();
    EXPECT_EQ(w->lbRegion->text(), QStringLiteral("Заречный район"));
    EXPECT_TRUE(w->lbPurpose->text().isEmpty()); // not in its book
    // Code 7 belongs to two doctors, but the stored id 11 settles which one, so the field shows
    // the code and the label the right name.
    EXPECT_EQ(w->edDoctor->text(), QStringLiteral("7"));
    EXPECT_EQ(w->lbDoctor->text(), QStringLiteral("Терапевт (4) Петрова Анна"));
    EXPECT_EQ(w->lbSpec->text(), QStringLiteral("Терапевт (4) Сидоров Олег Ильич"));
    EXPECT_EQ(w->lbLaborAn->text(), QStringLiteral("Терапевт (4) Сидоров Олег Ильич"));
    EXPECT_EQ(w->lbMkb->text(), QStringLiteral("Холера"));
    EXPECT_EQ(w->lbCase->text(), QStringLiteral("Диагноз установлен ранее"));
    EXPECT_EQ(w->lbOtdel->text(), QStringLiteral("Кабинет 3"));
    EXPECT_EQ(w->lbStacProfilk->text(), QStringLiteral("Терапевтический"));

    // "Очистить" on the visit page empties the doctor-code field and the labels.
    w->acClearVisit->trigger();
    EXPECT_TRUE(w->edDoctor->text().isEmpty());
    EXPECT_TRUE(w->lbDoctor->text().isEmpty());
    EXPECT_TRUE(w->lbMkb->text().isEmpty());
    EXPECT_TRUE(w->lbCase->text().isEmpty());
    finish(*w);
}

TEST_F(InitialFieldsTest, SharedDoctorCodeOffersExactlyThoseTwo)
{
    auto w = open(nullptr);
    w->pcInitial->setCurrentWidget(w->tsVisit);
    QList<qint64> offered;
    // The picker walks cdsDoctor as the window has prepared it, so `offered` records what a user
    // could choose from. It returns id 11 without a name, so the window has to build the label
    // itself.
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [&](QWidget *) -> std::optional<InitialPick> {
        auto *doctors = dm->dataSet(QStringLiteral("cdsDoctor"));
        for (doctors->First(); !doctors->Eof(); doctors->Next())
            offered << doctors->FieldByName(QStringLiteral("F_ID")).AsLargeInt();
        return InitialPick{11, QStringLiteral("7"), QString()};
    });
    typeText(w->edDoctor, QStringLiteral("7"));
    QTest::keyClick(w->edDoctor, Qt::Key_Return); // moves on, then the leaving check
    // Ids are appended at each opening, so a second opening, by Enter and then by the leaving
    // check, would make four entries instead of two.
    EXPECT_EQ(offered, (QList<qint64>{10, 11}));
    EXPECT_EQ(column("DOCTOR").toInt(), 11);
    EXPECT_EQ(w->lbDoctor->text(), QStringLiteral("Терапевт (4) Петрова Анна"));
    EXPECT_TRUE(focused(w->edMkb));
    // The narrowing to one code must be lifted afterwards, or later lookups would see only the two
    // doctors with code 7.
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsDoctor"))->Filtered());
    EXPECT_TRUE(messages.records().empty());

    // A code of one doctor asks nothing.
    w->edDoctor->clear();
    typeText(w->edDoctor, QStringLiteral("8"));
    w->edMkb->setFocus();
    EXPECT_EQ(column("DOCTOR").toInt(), 12);
    // Still the two ids from before: code 8 has a single holder, so the picker was not opened.
    EXPECT_EQ(offered.size(), 2);

    // Emptying the field makes DOCTOR null; emptying it again changes nothing.
    w->edDoctor->setFocus();
    w->edDoctor->clear();
    w->edMkb->setFocus();
    EXPECT_TRUE(column("DOCTOR").isNull());
    EXPECT_TRUE(w->lbDoctor->text().isEmpty());
    // Posting brings the data set back to Browse. Passing through the empty field after that must
    // not start a new edit, which would make the window ask about unsaved changes.
    initial()->Post();
    w->edDoctor->setFocus();
    w->edMkb->setFocus();
    EXPECT_EQ(initial()->State(), platform::db::DataSetState::Browse);
    finish(*w);
}

TEST_F(InitialFieldsTest, DoctorCodeRefusals)
{
    auto w = open();
    w->pcInitial->setCurrentWidget(w->tsVisit);
    struct Case { const char *typed; QString message; };
    // The first code is a proper number that no doctor has, the second is not a number at all;
    // each has its own message.
    for (const Case &c : {Case{"99", QStringLiteral("Код доктора отсутствует в справочнике")},
                          Case{"7x", QStringLiteral("Должно быть число")}}) {
        w->edDoctor->clear();
        typeText(w->edDoctor, QString::fromLatin1(c.typed));
        w->edMkb->setFocus();
        expectBox(c.message, MessageIcon::None);
        EXPECT_TRUE(focused(w->edDoctor)) << c.typed;
        // A refused code does not reach the column, although its text was in the field when it was
        // left.
        EXPECT_TRUE(column("DOCTOR").isNull());
    }
    w->edDoctor->clear();
    w->edMkb->setFocus();
    // Leaving the field empty is allowed, so the count stays at the two refusals.
    EXPECT_EQ(messages.records().size(), 2u);
    finish(*w);
}

TEST_F(InitialFieldsTest, IcdCodeLosesItsTrailingPoint)
{
    auto w = open();
    w->pcInitial->setCurrentWidget(w->tsVisit);
    // Russian keys give the Latin code: "ф" is the key of "A", "ю" of ".".
    typeText(w->edMkb, QStringLiteral("ф00ю"));
    EXPECT_EQ(w->edMkb->text(), QStringLiteral("A00."));
    // Enter strips the point before the lookup: "A00." becomes "A00" in the field and in the
    // column, and only that form is in the book.
    QTest::keyClick(w->edMkb, Qt::Key_Return);
    EXPECT_EQ(column("MKB_KOD").toString(), QStringLiteral("A00"));
    EXPECT_EQ(w->edMkb->text(), QStringLiteral("A00"));
    EXPECT_EQ(w->lbMkb->text(), QStringLiteral("Холера"));
    EXPECT_TRUE(focused(w->cbCase));

    // A lone point clears the label and moves on; an unknown code stays.
    w->edMkb->clear();
    typeText(w->edMkb, QStringLiteral("."));
    // With its point taken away nothing is left, so this goes the way of an empty field and no box
    // appears.
    QTest::keyClick(w->edMkb, Qt::Key_Return);
    EXPECT_TRUE(w->lbMkb->text().isEmpty());
    EXPECT_TRUE(focused(w->cbCase));
    EXPECT_TRUE(messages.records().empty());
    w->edMkb->clear();
    // The code has the right shape but is not among the INDICES rows, so it is refused and the
    // focus stays.
    typeText(w->edMkb, QStringLiteral("Z99"));
    QTest::keyClick(w->edMkb, Qt::Key_Return);
    expectBox(QStringLiteral("Такой код отсутствует в справочнике"), MessageIcon::Error);
    EXPECT_TRUE(focused(w->edMkb));
    // At most six characters.
    typeText(w->edMkb, QStringLiteral("1234"));
    // The refused "Z99" is still in the field. The typing adds to it, and of "1234" only three
    // characters fit before the limit of six.
    EXPECT_EQ(w->edMkb->text(), QStringLiteral("Z99123"));
    finish(*w);
}

TEST_F(InitialFieldsTest, IcdFieldAsksForLatinAndRestoresTheLayout)
{
    auto w = open();
    w->pcInitial->setCurrentWidget(w->tsVisit);
    // What comes back on leaving is one of two layouts, not the exact number from before: 407
    // returns as Cyrillic just as 419 does, and only 409 returns as Latin.
    struct Case { int before; QString inside, after; };
    for (const Case &c : {Case{419, kLatinLayout, kCyrillicLayout}, Case{407, kLatinLayout, kCyrillicLayout},
                          Case{409, kLatinLayout, kLatinLayout}}) {
        // The focus starts on another field and the layout is switched there, so entering edMkb is
        // a real focus change that finds the layout of this case.
        w->edResult->setFocus();
        SwitchKeyboardLayout(c.before);
        w->edMkb->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), c.inside) << c.before;
        w->cbCase->setFocus();
        EXPECT_EQ(RequestedKeyboardLayout(), c.after) << c.before;
    }
    finish(*w);
}

TEST_F(InitialFieldsTest, PlainDateLimit)
{
    auto w = open();
    w->pcInitial->setCurrentWidget(w->tsVisit);
    w->deDateVisit->setFocus();
    // One day before the earliest date accepted. Setting the value triggers nothing yet; the check
    // comes when the field is left.
    w->deDateVisit->setValue(QDate(1889, 12, 31));
    w->edPurpose->setFocus();
    expectBox(QStringLiteral("Некорректное значение даты\r31.12.1889"), MessageIcon::None);
    // The refused date is emptied and the focus brought back, so the user starts again from a
    // blank field.
    EXPECT_TRUE(w->deDateVisit->isNull());
    EXPECT_TRUE(focused(w->deDateVisit));

    w->deDateVisit->setValue(QDate(1890, 1, 1));
    w->edPurpose->setFocus();
    // The first day of 1890 itself is valid: the count is still the one from the refusal.
    EXPECT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(w->deDateVisit->value(), QVariant(QDate(1890, 1, 1)));

    // Delete empties the date and moves on.
    key(w->deDateVisit, Qt::Key_Delete);
    EXPECT_TRUE(w->deDateVisit->isNull());
    EXPECT_TRUE(focused(w->edPurpose));
    finish(*w);
}

TEST_F(InitialFieldsTest, CodeChecks)
{
    auto w = open();
    // Enter checks the region: missing keeps the focus, found names it and moves on.
    typeText(w->edRegion, QStringLiteral("9x9")); // a number column takes digits only
    EXPECT_EQ(w->edRegion->text(), QStringLiteral("99"));
    QTest::keyClick(w->edRegion, Qt::Key_Return);
    expectBox(QStringLiteral("Такой код отсутствует в справочнике"), MessageIcon::Error);
    EXPECT_TRUE(focused(w->edRegion));
    // The field is bound to its column, so a refused code remains there, unlike in the doctor
    // field, where the column stays null.
    EXPECT_EQ(column("REGION_KOD").toInt(), 99); // the typed text stays in the column
    w->edRegion->clear();
    typeText(w->edRegion, QStringLiteral("5"));
    QTest::keyClick(w->edRegion, Qt::Key_Return);
    EXPECT_EQ(w->lbRegion->text(), QStringLiteral("Заречный район"));
    EXPECT_TRUE(focused(w->cbLocality));

    // The department is checked on leaving, with its own plain message.
    w->pcInitial->setCurrentWidget(w->tsServices);
    typeText(w->edOtdel, QStringLiteral("4"));
    QTest::keyClick(w->edOtdel, Qt::Key_Return);
    // This message has an empty caption and no icon, unlike the region's, so both are checked too.
    expectBox(QStringLiteral("Код отделения отсутствует в справочнике отделений"), MessageIcon::None, QString());
    EXPECT_TRUE(focused(w->edOtdel));
    w->edOtdel->clear();
    typeText(w->edOtdel, QStringLiteral("3"));
    // The focus is sent to edLpuS, yet it ends on cbDirectS: a successful check picks the next
    // field itself and overrides where the user was going.
    w->edLpuS->setFocus();
    EXPECT_EQ(w->lbOtdel->text(), QStringLiteral("Кабинет 3"));
    EXPECT_TRUE(focused(w->cbDirectS));

    // The bed profile: Enter checks and stays.
    w->pcInitial->setCurrentWidget(w->tsStac);
    typeText(w->edStacProfilk, QStringLiteral("2"));
    QTest::keyClick(w->edStacProfilk, Qt::Key_Return);
    EXPECT_EQ(w->lbStacProfilk->text(), QStringLiteral("Терапевтический"));
    EXPECT_TRUE(focused(w->edStacProfilk));
    // One box for the region and one for the department; the correct codes added none.
    EXPECT_EQ(messages.records().size(), 2u);
    finish(*w);
}

TEST_F(InitialFieldsTest, PickersFillTheFieldAndMoveOn)
{
    auto w = open();
    int opened = 0;
    // The pick carries an id, a code and a name. For a coded field the code goes into the column,
    // so 12 is expected there and not the id 1.
    registry().RegisterPicker(QStringLiteral("NAS_PUNKT_KOD"), [&](QWidget *) -> std::optional<InitialPick> {
        ++opened;
        return InitialPick{1, QStringLiteral("12"), QStringLiteral("Сосновка")};
    });
    // An empty optional stands for a picker closed without a choice.
    registry().RegisterPicker(QStringLiteral("WORKING_PLACE_KOD"),
                               [&](QWidget *) -> std::optional<InitialPick> { return std::nullopt; });

    // F3 does nothing in the settlement; a double click opens its book.
    key(w->edNasPunkt, Qt::Key_F3);
    EXPECT_EQ(opened, 0);
    QTest::mouseDClick(w->edNasPunkt, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(column("NAS_PUNKT_KOD").toInt(), 12);
    EXPECT_EQ(w->edNasPunkt->text(), QStringLiteral("12"));
    EXPECT_EQ(w->lbNasPunkt->text(), QStringLiteral("Сосновка"));
    EXPECT_TRUE(focused(w->edDistrict));

    // Cancelling the work places still moves to the insurer.
    key(w->edWorkPlace, Qt::Key_F3);
    // The column must stay null although the focus moves on, so a cancelled picker writes nothing.
    EXPECT_TRUE(focused(w->edCompany));
    EXPECT_TRUE(column("WORKING_PLACE_KOD").isNull());

    // The classifier's code goes to the ICD-10 field, then on to the doctor;
    // a cancelled operation code stays where it is.
    registry().RegisterPicker(QStringLiteral("MKB_ST"), [](QWidget *) -> std::optional<InitialPick> {
        return InitialPick{0, QStringLiteral("A00"), QStringLiteral("Холера")};
    });
    registry().RegisterPicker(QStringLiteral("KOD_OPER"),
                               [](QWidget *) -> std::optional<InitialPick> { return std::nullopt; });
    // A widget on a hidden page cannot take the focus, so the page is brought up before the key
    // helper is used.
    w->pcInitial->setCurrentWidget(w->tsStac);
    key(w->edMkbSt, Qt::Key_F3);
    EXPECT_EQ(column("MKB_ST").toString(), QStringLiteral("A00"));
    EXPECT_EQ(w->lbMkbSt->text(), QStringLiteral("Холера"));
    EXPECT_TRUE(focused(w->edVrach));
    key(w->edKodOper, Qt::Key_F3);
    // Unlike the work place above, cancelling here does not move the focus.
    EXPECT_TRUE(focused(w->edKodOper));
    EXPECT_TRUE(messages.records().empty());
    finish(*w);
}

TEST_F(InitialFieldsTest, SurgeonAndAnalysisDoctor)
{
    auto w = open();
    // Both fields get the same pick, with an empty name. Code 7 has two holders, so only the id 11
    // can lead to Петрова, while the column still stores the code 7.
    const auto pickPetrova = [](QWidget *) -> std::optional<InitialPick> {
        return InitialPick{11, QStringLiteral("7"), QString()};
    };
    registry().RegisterPicker(QStringLiteral("HIRURG"), pickPetrova);
    registry().RegisterPicker(QStringLiteral("LABOR_AN"), pickPetrova);

    w->pcInitial->setCurrentWidget(w->tsStac);
    key(w->edHirurg, Qt::Key_F3);
    EXPECT_EQ(column("HIRURG").toInt(), 7);
    EXPECT_EQ(w->lbHirurg->text(), QStringLiteral("Петрова - Терапевт"));

    w->pcInitial->setCurrentWidget(w->tsOther);
    QTest::mouseDClick(w->edLaborAn, Qt::LeftButton);
    EXPECT_EQ(column("LABOR_AN").toInt(), 7);
    // The analysis doctor's label depends on the way the value came in: "Петрова А" from the
    // picker, "Сидоров О.И." after typing a code, and the long form with the speciality when the
    // window loads.
    EXPECT_EQ(w->lbLaborAn->text(), QStringLiteral("Петрова А"));

    // Leaving the analysis doctor checks the typed code.
    w->edLaborAn->setFocus();
    w->edLaborAn->clear();
    typeText(w->edLaborAn, QStringLiteral("99"));
    // Leaving runs the check. Code 99 has no doctor, so the label is emptied and the focus comes
    // back instead of staying on the date.
    w->deDateAn->setFocus();
    expectBox(QStringLiteral("Такой код отсутствует в справочнике"), MessageIcon::Error);
    EXPECT_TRUE(w->lbLaborAn->text().isEmpty());
    EXPECT_TRUE(focused(w->edLaborAn));
    w->edLaborAn->clear();
    typeText(w->edLaborAn, QStringLiteral("8"));
    w->deDateAn->setFocus();
    EXPECT_EQ(w->lbLaborAn->text(), QStringLiteral("Сидоров О.И."));
    EXPECT_EQ(messages.records().size(), 1u);
    // The focus was sent to deDateAn, but a code that is found moves it on to the page's save
    // button.
    EXPECT_TRUE(focused(saveOf(w->tsOther)));
    finish(*w);
}

TEST_F(InitialFieldsTest, DeleteEmptiesListsAndTheCharacter)
{
    // Both values are stored before the window opens, so that Delete has something to remove.
    store(QStringLiteral("GENDER = 'Мужской', CASE_KOD = 2"));
    auto w = open();
    key(w->cbGender, Qt::Key_Delete);
    EXPECT_EQ(w->cbGender->currentIndex(), -1);
    // Compared as text, which comes out empty for a null as well as for an empty string; CASE_KOD
    // below is required to be null.
    EXPECT_EQ(column("GENDER").toString(), QString());

    w->pcInitial->setCurrentWidget(w->tsVisit);
    EXPECT_EQ(w->lbCase->text(), QStringLiteral("Диагноз установлен впервые"));
    key(w->cbCase, Qt::Key_Delete);
    EXPECT_TRUE(column("CASE_KOD").isNull());
    EXPECT_TRUE(w->lbCase->text().isEmpty());
    EXPECT_TRUE(focused(saveOf(w->tsVisit)));
    finish(*w);
}

TEST_F(InitialFieldsTest, EnterOrder)
{
    auto w = open();
    // Each case is a page, the field where Enter is pressed and the field that must have the focus
    // afterwards. On the hospital page edKodOper and edHirurg lead to each other, so Enter goes
    // back and forth between them.
    struct Case { QWidget *page, *from, *to; };
    for (const Case &c : {Case{w->tsPatient, w->cbGender, w->cbDocument},
                          Case{w->tsPatient, w->cbDocument, w->edRegion},
                          Case{w->tsPatient, w->edNasPunkt, w->edDistrict},
                          Case{w->tsPatient, w->chCheckMedcard, w->edWPlace},
                          Case{w->tsPatient, w->edWPlace2, w->edAddToWorkPlace},
                          Case{w->tsVisit, w->deDateVisit, w->edPurpose},
                          Case{w->tsServices, w->deDateN, w->deDateK},
                          Case{w->tsServices, w->deDateK, w->edKodServ},
                          Case{w->tsServices, w->edKodServ, w->edSpec},
                          Case{w->tsServices, w->cbDirectS, w->edLpuS},
                          Case{w->tsStac, w->edKodOper, w->edHirurg},
                          Case{w->tsStac, w->edHirurg, w->edKodOper},
                          Case{w->tsOther, w->deVisitsSel, w->chSmpActive},
                          Case{w->tsOther, w->chSmpActive, w->deSmpSel},
                          Case{w->tsOther, w->edPayAn, w->edLaborAn}}) {
        // The page comes first, since neither field of the pair could take the focus while its
        // page is hidden.
        w->pcInitial->setCurrentWidget(c.page);
        key(c.from, Qt::Key_Return);
        EXPECT_TRUE(focused(c.to)) << c.from->metaObject()->className() << " "
                                   << c.from->objectName().toStdString();
    }
    // Arrows move between the check boxes without ticking them.
    w->pcInitial->setCurrentWidget(w->tsPatient);
    key(w->chCh18, Qt::Key_Down);
    EXPECT_TRUE(focused(w->chChFull));
    // Only the focus may move: a tick changed by an arrow key would alter the stored values
    // unnoticed.
    EXPECT_FALSE(w->chCh18->isChecked());
    // The hospital's own code keeps the focus on Enter.
    w->pcInitial->setCurrentWidget(w->tsStac);
    key(w->edOurStacHosp, Qt::Key_Return);
    EXPECT_TRUE(focused(w->edOurStacHosp));
    // The coded fields are empty during the whole walk, so none of the leaving checks may show a
    // box.
    EXPECT_TRUE(messages.records().empty());
    finish(*w);
}

// Checks the picker table against the real schema. Table and column names are plain strings there,
// so a misspelt one would otherwise show up only when its usage query runs.
TEST(InitialPickerBooksTest, UsageChecksNameExistingColumns)
{
    // A database of its own, built from the main script; no window or data module is needed for
    // this check.
    platform::db::testing::TestDatabase db(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::Connection c(QStringLiteral("BOOKS"));
    c.connect(db.params());
    // Must be fatal, because the next check follows the pointer.
    ASSERT_NE(InitialFieldChecks::pickerBook(QStringLiteral("STAC_PROFILK")), nullptr);
    EXPECT_EQ(InitialFieldChecks::pickerBook(QStringLiteral("STAC_PROFILK"))->usageTableName,
              QStringLiteral("STACIONAR"));
    for (const InitialFieldChecks::PickerBook &b : InitialFieldChecks::pickerBooks()) {
        platform::db::Params p;
        p.append(b.usageTableName);
        p.append(b.usageFieldName);
        // Firebird's system table has one row for each column of each table, so a pair that exists
        // gives 1 and a misspelt one 0. The comparison is case-sensitive: the names must be in
        // capitals, as Firebird stores unquoted ones.
        const int n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                              "WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
                               p)
                          .toInt();
        EXPECT_EQ(n, 1) << b.column.toStdString() << ": " << b.usageTableName.toStdString() << "."
                        << b.usageFieldName.toStdString();
    }
}

} // namespace
