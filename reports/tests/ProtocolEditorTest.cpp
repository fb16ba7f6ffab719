// The examination-protocol editor: the new protocol workbook, storing by
// mode, the close question, the history, the call card and its template,
// the markers and the header, and the workbook commands it changes.
#include "reports/tests/ProtocolEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "platform/sheet/view/SheetView.h"
#include "references/api/ReferenceLinks.h"
#include "reports/CellDialogs.h"
#include "reports/TDHPatternsFM.h"
#include "reports/TPrintDlgFM.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace reports;
using platform::sheet::Workbook;
using platform::ui::MessageButton;
using reports::testing::whenModal;

namespace {

// Drives the protocol editor as a user would: a test opens it on a visit, call, service or
// template, changes the workbook, calls the click handlers and reads the stored block back from
// the database. Answers to questions and files are queued, and handlers for modal lists installed,
// before the call that needs them, because that call blocks until it is answered. The tests share
// global state, such as the edit right, ProtocolMode and PrintTarget, so many end by switching the
// right off. The later ones let a second desk change the same row and expect the save to be
// refused.
class ProtocolEditorTest : public reports::testing::ProtocolTest
{
};

TEST(ProtocolWorkbook, NewProtocolLayout)
{
    // This test has no fixture to restore the global, so the old value is kept and put back at the
    // end.
    const int side = SideColumnCount;
    SideColumnCount = 4;
    Workbook b;
    NewProtocolWorkbook(b);
    EXPECT_EQ(b.NumSheets(), 1);
    EXPECT_EQ(b.DefaultFontName(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(b.DefaultFontSize(), 10);
    EXPECT_EQ(b.DefaultFontCharSet(), 204);
    // Rows 1 to 98 are hidden and typing starts at row 99. With four side columns, 1 to 3 are
    // hidden and column 4 is the first one shown, which is also where the selection is put.
    EXPECT_TRUE(b.RowHidden(1) && b.RowHidden(98));
    EXPECT_FALSE(b.RowHidden(99));
    EXPECT_TRUE(b.ColHidden(1) && b.ColHidden(3));
    EXPECT_FALSE(b.ColHidden(4));
    // Cell (1, 1) packs two numbers into one text, each in a field of five characters with one
    // character between them: positions 0 to 4 and 6 to 10.
    EXPECT_EQ(b.TextRC(1, 1).mid(0, 5).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(b.TextRC(1, 1).mid(6, 5).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(b.SelStartRow(), 99);
    EXPECT_EQ(b.SelStartCol(), 4);
    // Widths are whole multiples of 256: 7680 is 30 × 256 and 12800 is 50 × 256.
    EXPECT_EQ(b.ColWidth(4), 7680);
    EXPECT_EQ(b.ColWidth(5), 12800);
    SideColumnCount = side;
}

TEST(ProtocolWorkbook, MarkerWordsAndTemplateFileNames)
{
    // A known word is found in either case and comes back in capitals. One extra character, even a
    // trailing space, makes it no marker at all, which gives an empty text.
    const std::pair<const char *, const char *> markers[] = {
        {"дата", "ДАТА"}, {"Сопутствующий", "СОПУТСТВУЮЩИЙ"}, {"б/л", "Б/Л"}, {"лс", "ЛС"}, {"дата ", ""}, {"датА1", ""}};
    for (const auto &[typed, marker] : markers)
        EXPECT_EQ(MarkerOf(QString::fromUtf8(typed)), QString::fromUtf8(marker)) << typed;

    QTemporaryDir dir;
    EXPECT_EQ(TemplateFilePath(dir.path(), QStringLiteral("Осмотр терапевта")),
              QDir(dir.path()).filePath(QStringLiteral("Осмотр терапевта.bin")));
    // A name that contains a path separator, is ".." or is blank gives no path, so a template name
    // cannot lead out of the folder.
    for (const char *bad : {"../x", "a/b", "..", "a\\b", "  "})
        EXPECT_FALSE(TemplateFilePath(dir.path(), QString::fromUtf8(bad))) << bad;
}

TEST_F(ProtocolEditorTest, VisitProtocolIsInsertedThenUpdated)
{
    TfmEHealth &w = openVisitEditor();
    Workbook &b = w.book();
    EXPECT_TRUE(b.RowHidden(98));
    EXPECT_EQ(b.DefaultFontName(), QStringLiteral("Times New Roman"));
    // These two globals are set by opening the editor. The print target is given back when the
    // editor is destroyed, as checked further down.
    EXPECT_EQ(PrintTarget, QStringLiteral("EH"));
    EXPECT_EQ(SideColumnCount, 4);

    b.SetTextRC(100, 5, QStringLiteral("Жалобы нет"));
    ASSERT_TRUE(w.SaveClick());
    const auto stored = main().query(QStringLiteral("select * from VISIT_EH"));
    ASSERT_EQ(stored.rows.size(), 1);
    // The keys come from the current visit 10 and patient 1, PROF from the speciality 11 in the
    // call, and USER_ID from CurrentUser.ID, which SetUp made 3.
    EXPECT_EQ(stored.value(0, QStringLiteral("IDV")).toInt(), 10);
    EXPECT_EQ(stored.value(0, QStringLiteral("IDP")).toInt(), 1);
    EXPECT_EQ(stored.value(0, QStringLiteral("TIP")).toInt(), 0);
    EXPECT_EQ(stored.value(0, QStringLiteral("PROF")).toInt(), 11);
    EXPECT_EQ(stored.value(0, QStringLiteral("USER_ID")).toInt(), 3);
    EXPECT_EQ(stored.value(0, QStringLiteral("DATE_INPUT")).toDate(), QDate::currentDate());

    b.SetTextRC(100, 5, QStringLiteral("Жалобы на кашель"));
    ASSERT_TRUE(w.SaveClick());
    // The second save must find the row written by the first and update it; an insert would make
    // the count 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VISIT_EH")), 1);
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(scalar(QStringLiteral("select TABT from VISIT_EH")).toByteArray()));
    EXPECT_EQ(back.TextRC(100, 5), QStringLiteral("Жалобы на кашель"));

    // Opened again, the stored protocol comes back.
    editor.reset();
    // The reset matters here: assigning a new editor directly would build it before the old one
    // had given the target back.
    EXPECT_TRUE(PrintTarget.isEmpty());
    TfmEHealth &again = openVisitEditor();
    EXPECT_EQ(again.book().TextRC(100, 5), QStringLiteral("Жалобы на кашель"));
    messages.queueAnswer(MessageButton::No);
    again.close();
}

TEST_F(ProtocolEditorTest, CloseQuestionByRightAndAnswer)
{
    // Without the right to edit, the window closes at once and no question is recorded.
    CurrentUser.REPORTS_EDIT = false;
    openVisitEditor().close();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_FALSE(editor->isVisible());

    CurrentUser.REPORTS_EDIT = true;
    TfmEHealth &w = openVisitEditor();
    w.book().SetTextRC(100, 5, QStringLiteral("текст"));
    // Cancel has to leave both the window and the typed text in place, since the user goes on
    // working in it.
    messages.queueAnswer(MessageButton::Cancel);
    w.close();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Сохранить таблицу ?")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("текст"));
    // Yes saves and then closes. The count of 1 also shows that neither the first editor nor the
    // cancelled close stored anything.
    messages.queueAnswer(MessageButton::Yes);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count(QStringLiteral("select count(*) from VISIT_EH")), 1);
}

// Closing a protocol just saved asks nothing; a change after the save, or a
// cell still open in the editor, is asked about.
TEST_F(ProtocolEditorTest, ClosingAProtocolJustSavedAsksNothing)
{
    TfmEHealth &w = openVisitEditor();
    w.book().SetTextRC(100, 5, QStringLiteral("Жалобы нет"));
    ASSERT_TRUE(w.SaveClick());
    w.close();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_FALSE(w.isVisible());

    TfmEHealth &again = openVisitEditor();
    // Saves first, so that the question below can be due only to the change that follows.
    ASSERT_TRUE(again.SaveClick());
    again.book().SetTextRC(100, 5, QStringLiteral("Жалобы на кашель"));
    messages.queueAnswer(MessageButton::Cancel);
    again.close();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сохранить таблицу ?")});
    ASSERT_TRUE(again.isVisible());

    // Drops the first question, so the list compared below holds just the one raised by the open
    // cell.
    messages.clear();
    ASSERT_TRUE(again.SaveClick());
    const QString typed = QStringLiteral("Температура");
    // The text is still in the cell editor and not in the workbook, so comparing the workbook with
    // the saved one would miss it.
    ASSERT_TRUE(again.Book->BeginCellEdit(&typed));
    messages.queueAnswer(MessageButton::Cancel);
    again.close();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сохранить таблицу ?")});
    EXPECT_TRUE(again.isVisible());
    // Giving up the cell edit leaves the workbook as it was saved, so this close goes through with
    // no answer queued.
    again.Book->CancelCellEdit();
    again.close();
    EXPECT_FALSE(again.isVisible());
}

TEST_F(ProtocolEditorTest, EarlierProtocolFromHistoryIsReadOnly)
{
    row(QStringLiteral("VISIT_EH")).set(QStringLiteral("IDV"), 9).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("DATE_VISIT"), QDate::currentDate().addDays(-30))
        .set(QStringLiteral("TABT"), blockWith(100, 5, QStringLiteral("прошлый"))).insert();
    row(QStringLiteral("VISIT_EH")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("DATE_VISIT"), QDate::currentDate())
        .set(QStringLiteral("TABT"), blockWith(100, 5, QStringLiteral("сегодня"))).insert();
    // Opens on the row of visit 10, the current visit, although the history also holds the row of
    // visit 9.
    TfmEHealth &w = openVisitEditor();
    EXPECT_TRUE(w.action(QStringLiteral("sbHist"))->isEnabled());
    EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("сегодня"));

    ASSERT_TRUE(w.History()->Locate(QStringLiteral("IDV"), 9));
    w.HistoryRowChosen();
    EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("прошлый"));
    EXPECT_FALSE(w.action(QStringLiteral("imSave"))->isEnabled());
    // The handler itself refuses as well as the disabled action, so an earlier protocol is not
    // written by a direct call either.
    EXPECT_FALSE(w.SaveClick());

    ASSERT_TRUE(w.History()->Locate(QStringLiteral("IDV"), 10));
    w.HistoryRowChosen();
    // Returning to the protocol of the current visit makes the editor writable again.
    EXPECT_TRUE(w.action(QStringLiteral("imSave"))->isEnabled());

    // Esc with the panel open closes only the panel.
    w.HistoryClick();
    ASSERT_TRUE(w.HistoryShown());
    w.EscapeKey();
    EXPECT_FALSE(w.HistoryShown());
    EXPECT_TRUE(w.isVisible());

    // An earlier protocol shown: the window closes without the question.
    ASSERT_TRUE(w.History()->Locate(QStringLiteral("IDV"), 9));
    w.HistoryRowChosen();
    w.EscapeKey();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.records().empty());
}

// Adds call 5 with number 77 for patient 1 and opens the editor on it in call card mode.
// openCall() sets up the data sets and the opener's texts, and expectCallCells() checks the cells
// that must be filled whether or not a template was found.
class CallCardTest : public reports::testing::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), 5).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("CALL_DATE"), QDate::currentDate()).set(QStringLiteral("CALL_NUMBER"), 77).insert();
    }
    TfmEHealth &openCall()
    {
        // The main window may show another patient than the call's.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        // Patient 2 exists in just one of the tests, so the result is not asserted. Elsewhere the
        // search finds nothing, which is fine here.
        dm->cdsPatient->Locate(QStringLiteral("IDP"), 2);
        auto &p = dm->FcdsSMPCalls->Params();
        p.ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2006, 1, 1));
        // The call list is read by a range of patient ids; equal ends narrow it to patient 1.
        p.ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(1);
        p.ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(1);
        dm->FcdsSMPCalls->Close();
        dm->FcdsSMPCalls->Open();
        EXPECT_TRUE(dm->FcdsSMPCalls->Locate(QStringLiteral("ID_SMP_CALLS"), 5));
        links::ProtocolEditorCall call;
        call.mode = ProtocolCallCard;
        // Answers a control named "dteCallTime" with "CallTime", so each time cell shows which
        // control it was read from. Other controls give an empty text.
        call.openerText = [](const QString &control) {
            return control.startsWith(QLatin1String("dte")) ? control.mid(3) : QString();
        };
        return openEditor(call);
    }
    void expectCallCells(const Workbook &b)
    {
        EXPECT_EQ(b.TextRC(100, 19), QStringLiteral("77"));
        const char *times[] = {"CallTime", "Pered", "Begin", "Arrival", "GoTime", "MO", "End", "InSMP"};
        // The eight times stand in row 110 in every second column, from 4 for the first to 4 + 2 ×
        // 7 = 18 for the last.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(b.TextRC(110, 4 + 2 * i), QString::fromLatin1(times[i])) << i;
        // The name must be that of the call's patient, whichever patient is current in the main
        // window.
        EXPECT_EQ(b.TextRC(112, 9), QStringLiteral("Петров"));
    }
};

TEST_F(CallCardTest, CallWithoutCardOpensTheCallCardTemplate)
{
    // The call has no stored card, so the editor starts from this template and writes the call's
    // cells into it. The text at (130, 5) shows that the template's own contents survive.
    addTemplate(1, QStringLiteral("Карта вызова"), 900, blockWith(130, 5, QStringLiteral("из шаблона")));
    TfmEHealth &w = openCall();
    expectCallCells(w.book());
    EXPECT_EQ(w.book().TextRC(130, 5), QStringLiteral("из шаблона"));
    // F5 inverts bold on the selection.
    w.book().SetSelection(130, 5, 130, 5);
    ASSERT_TRUE(w.action(QStringLiteral("sbBoldMark"))->isVisible());
    // Two clicks, since one would not tell inverting from plain setting: the first turns bold on
    // and the second turns it off.
    w.BoldMarkClick();
    EXPECT_TRUE(w.book().Font().bold);
    w.BoldMarkClick();
    EXPECT_FALSE(w.book().Font().bold);
    // A double click on a date marker fills nothing in a call card.
    w.book().SetTextRC(131, 1, QStringLiteral("ДАТА"));
    w.book().SetTextRC(131, 5, QStringLiteral("как было"));
    w.BookDblClick(131, 5);
    EXPECT_EQ(w.book().TextRC(131, 5), QStringLiteral("как было"));
}

TEST_F(CallCardTest, CallWithoutTemplateGetsOnlyItsCells)
{
    // Here patient 2 exists and really becomes current, so the check of the name shows that the
    // call's patient is used.
    core::testing::PatientRow(rows(), 2).name(QStringLiteral("Сидоров")).insert();
    TfmEHealth &w = openCall();
    expectCallCells(w.book());
    EXPECT_TRUE(w.book().TextRC(130, 5).isEmpty());
}

TEST_F(CallCardTest, StoringAsTemplateThenSavingSavesTheCallCard)
{
    // No speciality and no block: the template starts with an empty PATTERN_BLOB, so a value found
    // there later was put by the store.
    addTemplate(1, QStringLiteral("Пустой"), QVariant());
    TfmEHealth &w = openCall();
    // Has to be installed before the click, which does not return until the modal list closes.
    whenModal([](QWidget *list) { static_cast<TDHPatternsFM *>(list)->RowChosen(); });
    w.StoreAsTemplateClick();
    EXPECT_FALSE(scalar(QStringLiteral("select PATTERN_BLOB from DH_PATTERNS where ID_DH_PATTERNS = 1")).isNull());
    // Storing a template must leave the mode as it was. SaveClick stores by mode, so a mode left
    // on the template would send the next save to the wrong table.
    EXPECT_EQ(ProtocolMode, ProtocolCallCard);
    ASSERT_TRUE(w.SaveClick());
    EXPECT_FALSE(scalar(QStringLiteral("select FORMA_BLOB from SMP_CALLS where ID_SMP_CALLS = 5")).isNull());
    EXPECT_EQ(count(QStringLiteral("select count(*) from VISIT_EH")), 0);
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, MarkersFillTheirCells)
{
    TfmEHealth &w = openVisitEditor();
    Workbook &b = w.book();

    // A marker word typed anywhere in a row marks the row.
    b.SetTextRC(101, 6, QStringLiteral("дата"));
    // The mark appears after two events, sent here in order: the edit ends on the typed cell, then
    // the selection moves to another row.
    b.SetActiveCell(101, 6);
    w.BookEndEdit();
    b.SetActiveCell(102, 6);
    w.BookSelChange();
    EXPECT_EQ(b.TextRC(101, 1), QStringLiteral("ДАТА"));
    // The double click replaces the typed marker word in column 6 with the date, while the mark in
    // column 1 stays for the next time.
    w.BookDblClick(101, 6);
    EXPECT_EQ(b.TextRC(101, 6), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    // Only the main diagnosis: the accompanying ones stay empty.
    visitTexts[QStringLiteral("edMainMKB")] = QStringLiteral("I10");
    // Closed so that the diagnosis inserted next, directly into the database, is read when the
    // data set is opened again.
    dm->cdsDiseases->Close();
    core::testing::DiagnosisRow(rows(), 1, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    b.SetTextRC(103, 1, QStringLiteral("СОПУТСТВУЮЩИЙ"));
    w.BookDblClick(103, 5);
    EXPECT_TRUE(b.TextRC(103, 5).isEmpty());

    // A bound row of type 1 is for typing.
    b.SetNumberRC(104, 1, 12);
    b.SetNumberRC(104, 2, 1);
    w.BookDblClick(104, 5);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Введите значение вручную!"));

    // Picking a thesaurus section binds the row; no section leaves it unbound.
    registry().SetLink(links::PickThesaurusSection, [](QWidget *) -> std::optional<links::ThesaurusSectionPick> {
        return links::ThesaurusSectionPick{31, QStringLiteral("Жалобы"), 3};
    });
    // A double click in column 2 picks the section for the row, while one in column 5 picks values
    // from it. The pick {31, "Жалобы", 3} puts the code in column 1, the type in column 2 and the
    // name in column 4.
    w.BookDblClick(105, 2);
    EXPECT_EQ(b.NumberRC(105, 1), 31);
    EXPECT_EQ(b.NumberRC(105, 2), 3);
    EXPECT_EQ(b.TextRC(105, 4), QStringLiteral("Жалобы"));
    registry().SetLink(links::PickThesaurusSection,
                       [](QWidget *) -> std::optional<links::ThesaurusSectionPick> { return std::nullopt; });
    w.BookDblClick(106, 2);
    EXPECT_TRUE(b.TextRC(106, 1).isEmpty());
    // The link gets the code bound to the row, changes the text through the reference and returns
    // true to accept it.
    registry().SetLink(links::SelectThesaurusValues, [](int sectionCode, QString &text) {
        EXPECT_EQ(sectionCode, 31);
        text = QStringLiteral("кашель, насморк");
        return true;
    });
    // Row 105 was bound to section 31 by the pick above, so this step depends on that one.
    w.BookDblClick(105, 5);
    EXPECT_EQ(b.TextRC(105, 5), QStringLiteral("кашель, насморк"));
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, PrescriptionsOfTheVisitDay)
{
    // A doctor without a prescription code: the code "00000".
    const auto recept = [&](int id, int drug, const QString &signature) {
        row(QStringLiteral("RECEPTS")).set(QStringLiteral("ID_RECEPTS"), id).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("RECEPT_DATE"), QDate::currentDate()).set(QStringLiteral("KODVR"), QStringLiteral("00000"))
            .set(QStringLiteral("DRUG_KOD"), drug).set(QStringLiteral("SIGNATURE"), signature).insert();
    };
    // The drug is found by KOD_MINISTRY and not by its id: DRUG_KOD 101 belongs to the row with
    // ID_DRUGS 1, since 100 + 1 = 101.
    for (int i : {1, 2})
        row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), i).set(QStringLiteral("KOD_MINISTRY"), 100 + i)
            .set(QStringLiteral("MNN_NAME_LATIN"), QStringLiteral("MNN%1").arg(i))
            .set(QStringLiteral("DOSE_NAME_LATIN"), QStringLiteral("D%1").arg(i))
            .set(QStringLiteral("LF_L"), QStringLiteral("LF%1").arg(i)).set(QStringLiteral("FLAG_BK"), 0).insert();
    recept(1, 101, QStringLiteral("утром"));
    recept(2, 102, QStringLiteral("вечером"));
    TfmEHealth &w = openVisitEditor();
    w.book().SetTextRC(101, 1, QStringLiteral("ЛС"));
    w.BookDblClick(101, 5);
    // Each prescription gives name, dose, form and signature joined by commas. The prescriptions
    // follow one another with "; " and a carriage return between them and none after the last.
    EXPECT_EQ(w.book().TextRC(101, 5),
              QStringLiteral("MNN1, D1, LF1, утром; \rMNN2, D2, LF2, вечером"));
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, HeaderWritesThePatientsDocument)
{
    // The policy is set before the editor opens, because the header is written during opening.
    currentPatient().SetPolicy(QStringLiteral("СМО Сибирь"), QVariant(), QVariant());
    // The current patient is global. The guard resets it even when an assertion ends the test
    // early.
    auto restore = qScopeGuard([] { currentPatient().Reset(); });
    TfmEHealth &w = openVisitEditor();
    const Workbook &b = w.book();
    // Put together from three columns of the patient row: the document name, the series "12" and
    // the number 345.
    EXPECT_EQ(b.TextRC(27, 5), QStringLiteral("паспорт: серия 12 номер 345"));
    EXPECT_EQ(b.TextRC(24, 5), QStringLiteral("Петров Иван Ильич"));
    EXPECT_EQ(b.TextRC(26, 5), QStringLiteral("01.05.1970"));
    EXPECT_EQ(b.TextRC(33, 5), QStringLiteral("СМО Сибирь"));
    EXPECT_EQ(b.TextRC(21, 2), QStringLiteral("doctor"));
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, WorkbookCommandsOfTheEditor)
{
    TfmEHealth &w = openVisitEditor();
    Workbook &b = w.book();

    // Sizes through the report table's size rules.
    b.SetSelection(100, 5, 101, 6);
    ApplyCellSize(b, QStringLiteral("MrowH"), 10);
    EXPECT_EQ(b.RowHeight(101), 566);  // 10 mm × 1440 / 25.4, truncated as in the report table
    ApplyCellSize(b, QStringLiteral("McolW"), 12);
    // The width 12 becomes 12 × 256 = 3072.
    EXPECT_EQ(b.ColWidth(6), 3072);

    // The accompanying text: a count of 0 becomes 2 and rows 21-23 are shown.
    b.SetNumberSRC(b.NumSheets(), 3, 1, 0);
    b.SetRowHidden(21, 90, true);
    QAction *text = w.action(QStringLiteral("ShowSText"));
    // Sets a known state first, as trigger() inverts the check mark and the test relies on it
    // ending up checked.
    text->setChecked(false);
    text->trigger();
    EXPECT_TRUE(text->isChecked());
    EXPECT_EQ(b.NumberSRC(b.NumSheets(), 3, 1), 2);
    EXPECT_FALSE(b.RowHidden(21) || b.RowHidden(23));
    // The range follows the count: with 2 it runs from row 21 to 21 + 2 = 23, so row 24 stays
    // hidden.
    EXPECT_TRUE(b.RowHidden(24));
    text->trigger();
    EXPECT_TRUE(b.RowHidden(21));

    // "Бланк" leaves every value.
    b.SetNumberRC(100, 6, 42);
    w.action(QStringLiteral("mBlank"))->trigger();
    EXPECT_EQ(b.NumberRC(100, 6), 42);

    // The fourth save filter writes HTML pages.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("T1.HTM"));
    // The name is taken from the queue when the save dialog would open.
    messages.queueFile(path);
    w.SaveAsClick();
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().toLower().contains("<html"));
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, SecondEditorGivesThePrintTargetBack)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11, blockWith(100, 5, QStringLiteral("шаблон 1")));
    addTemplate(2, QStringLiteral("Другой"), 11, blockWith(100, 5, QStringLiteral("шаблон 2")));
    templates().Close();
    templates().Open();
    // The editor takes its template from the current row of the shared data set, so the row has to
    // be found before the window is built.
    ASSERT_TRUE(templates().Locate(QStringLiteral("ID_DH_PATTERNS"), 1));
    links::ProtocolEditorCall call;
    call.mode = ProtocolTemplate;
    TfmEHealth &first = openEditor(call);
    EXPECT_EQ(first.Keys().templateId, 1);
    EXPECT_EQ(PrintTargetView(), first.Book);
    {
        // Moves the same data set to template 2 while the first editor is open. The first must
        // keep its own key 1, which the save at the end proves.
        ASSERT_TRUE(templates().Locate(QStringLiteral("ID_DH_PATTERNS"), 2));
        TfmEHealth second(call);
        second.show();
        EXPECT_EQ(PrintTargetView(), second.Book);
        EXPECT_EQ(fmEHealth, &second);
        // Lets the second editor close without a question. The right stays off for the rest of the
        // test, and the first editor can still save.
        CurrentUser.REPORTS_EDIT = false;
        second.close();
    }
    // Closing the second editor hands the global pointer, the print target and its view back to
    // the first one, which is still open.
    EXPECT_EQ(fmEHealth, &first);
    EXPECT_EQ(PrintTarget, QStringLiteral("EH"));
    EXPECT_EQ(PrintTargetView(), first.Book);
    EXPECT_EQ(ProtocolMode, ProtocolTemplate);

    // Loading another template keeps the editor saving into its own row.
    ProtocolMode = ProtocolTemplate;
    // Stands in for the user: moves the list to template 2 and leaves it, which hands that
    // template to the editor.
    whenModal([](QWidget *list) {
        auto *l = static_cast<TDHPatternsFM *>(list);
        l->Templates()->Locate(QStringLiteral("ID_DH_PATTERNS"), 2);
        l->ExitClick();
    });
    first.LoadTemplateClick();
    EXPECT_EQ(first.book().TextRC(100, 5), QStringLiteral("шаблон 2"));
    ASSERT_TRUE(first.SaveClick());
    Workbook back;
    // Reads row 1, not row 2: the loaded contents changed, but the row that the editor writes to
    // did not.
    back.ReadFromBlob(scalar(QStringLiteral("select PATTERN_BLOB from DH_PATTERNS where ID_DH_PATTERNS = 1")).toByteArray());
    EXPECT_EQ(back.TextRC(100, 5), QStringLiteral("шаблон 2"));
}

} // namespace

namespace {

TEST_F(ProtocolEditorTest, AFailedSaveKeepsTheWindowOpen)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11, blockWith(100, 5, QStringLiteral("шаблон")));
    templates().Close();
    templates().Open();
    ASSERT_TRUE(templates().Locate(QStringLiteral("ID_DH_PATTERNS"), 1));
    links::ProtocolEditorCall call;
    call.mode = ProtocolTemplate;
    TfmEHealth &w = openEditor(call);
    // Another workstation deleted the template meanwhile.
    platform::db::testing::byHand(main(), QStringLiteral("delete from DH_PATTERNS"));
    // Nothing was typed, yet closing asks, because this editor has not saved yet. Yes leads to the
    // save that fails.
    messages.queueAnswer(MessageButton::Yes);
    w.close();
    // Two messages: the question whether to save, then the refusal.
    ASSERT_EQ(messages.texts().size(), 2);
    // Said as the template's own refusal, without the error's kind.
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Шаблон удален другим пользователем: изменения не сохранены."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("шаблон"));
    // No gives up the contents, which is the way out once the row no longer exists.
    messages.queueAnswer(MessageButton::No);
    w.close();
    EXPECT_FALSE(w.isVisible());
}

} // namespace

namespace {

TEST_F(ProtocolEditorTest, ServiceDescriptionIsStoredInItsService)
{
    row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), 4).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("DATEN"), QDate(2024, 3, 1)).insert();
    auto *services = dm->cdsServ;
    services->Close();
    services->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
    services->Open();
    // As with templates, the editor works on the current row of the data set, here service 4.
    ASSERT_TRUE(services->Locate(QStringLiteral("IDS"), 4));
    links::ProtocolEditorCall call;
    call.mode = ProtocolService;
    // Answers just the control that shows the service name, which is what the "УСЛУГА" marker
    // writes into its cell.
    call.openerText = [](const QString &control) {
        return control == QLatin1String("lbNameUsl") ? QStringLiteral("Осмотр терапевта") : QString();
    };
    TfmEHealth &w = openEditor(call);
    Workbook &b = w.book();
    EXPECT_TRUE(b.RowHidden(98));  // a new protocol
    b.SetTextRC(101, 1, QStringLiteral("УСЛУГА"));
    w.BookDblClick(101, 5);
    EXPECT_EQ(b.TextRC(101, 5), QStringLiteral("Осмотр терапевта"));
    b.SetTextRC(102, 1, QStringLiteral("ДАТА"));
    w.BookDblClick(102, 5);
    // In a service description the date marker gives the service's own date, 1 March 2024, where a
    // visit protocol gets today's.
    EXPECT_EQ(b.TextRC(102, 5), QStringLiteral("01.03.2024"));
    ASSERT_TRUE(w.SaveClick());
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(scalar(QStringLiteral("select OPIS from SERVICES where IDS = 4")).toByteArray()));
    EXPECT_EQ(back.TextRC(101, 5), QStringLiteral("Осмотр терапевта"));
    // The description belongs to the service row; a row in VISIT_EH would mean that the save went
    // by the wrong mode.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VISIT_EH")), 0);
    CurrentUser.REPORTS_EDIT = false;
}

TEST_F(ProtocolEditorTest, PictureThenOpenFileOffersTheWorkbookTypes)
{
    TfmEHealth &w = openVisitEditor();
    QTemporaryDir dir;
    const QString picture = QDir(dir.path()).filePath(QStringLiteral("p.bmp"));
    // The picture is made on the spot, so the test needs no file of its own.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture, "BMP"));
    ASSERT_TRUE(w.InsertPicture(picture));
    EXPECT_NE(w.book().ObjFirstID(), 0);
    // A file that cannot be read returns false, and the call does not throw.
    EXPECT_FALSE(w.InsertPicture(QDir(dir.path()).filePath(QStringLiteral("missing.bmp"))));
    // No file stands for a cancelled dialog. The request is still recorded, so its filter can be
    // checked without loading anything.
    messages.queueFile(std::nullopt);
    w.OpenFileClick();
    ASSERT_FALSE(messages.records().empty());
    EXPECT_TRUE(messages.records().back().filter.startsWith(QStringLiteral("Ведрис 3.5 (*.vts)|*.vts|")));
    CurrentUser.REPORTS_EDIT = false;
}

} // namespace

namespace {

// Two doctors over one stored document of each kind: this desk's editor read
// it and saved once, another desk then changed its block or deleted its row,
// and this desk saves again. The save is refused with the kind's text, the
// editor keeps what was typed and the other desk's document stays.
TEST_F(ProtocolEditorTest, ASaveOverAnotherDesksChangeIsRefusedKeepingTheText)
{
    // Says for one mode where its document is kept: the table, the key column with its value, and
    // the column of the block. The SQL below is built from these names.
    struct Kind
    {
        int mode;
        const char *table, *key, *column;
        int id;
    };
    const Kind kinds[] = {
        {ProtocolTemplate, "DH_PATTERNS", "ID_DH_PATTERNS", "PATTERN_BLOB", 1},
        {ProtocolCallCard, "SMP_CALLS", "ID_SMP_CALLS", "FORMA_BLOB", 5},
        {ProtocolService, "SERVICES", "IDS", "OPIS", 4},
        {ProtocolVisit, "VISIT_EH", "IDV", "TABT", 10},
    };
    const QByteArray asRead = blockWith(100, 5, QStringLiteral("как прочитано"));
    // Eight passes: each of the four kinds once with the row changed and once with it deleted.
    for (const Kind &k : kinds)
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(k.table) + (deleted ? " deleted" : " changed"));
            const QString table = QString::fromLatin1(k.table), key = QString::fromLatin1(k.key);
            // The second pass of a kind inserts the same key again, so whatever the first one left
            // has to be removed.
            platform::db::testing::byHand(rows(), QStringLiteral("delete from %1 where %2 = ?").arg(table, key), {k.id});
            links::ProtocolEditorCall call;
            call.mode = k.mode;
            call.speciality = 11;
            call.openerText = [](const QString &) { return QString(); };
            call.visitText = [](const QString &) { return QString(); };
            // Each branch inserts the row with the same block and puts the data set the editor
            // reads from onto it.
            switch (k.mode) {
            case ProtocolTemplate:
                addTemplate(1, QStringLiteral("Осмотр"), 11, asRead);
                templates().Close();
                templates().Open();
                ASSERT_TRUE(templates().Locate(QStringLiteral("ID_DH_PATTERNS"), 1));
                break;
            case ProtocolCallCard: {
                row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), 5).set(QStringLiteral("PATIENT_ID"), 1)
                    .set(QStringLiteral("CALL_DATE"), QDate::currentDate()).set(QStringLiteral("CALL_NUMBER"), 77)
                    .set(QStringLiteral("FORMA_BLOB"), asRead).insert();
                openVisit();
                auto &p = dm->FcdsSMPCalls->Params();
                p.ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2006, 1, 1));
                p.ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(1);
                p.ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(1);
                dm->FcdsSMPCalls->Close();
                dm->FcdsSMPCalls->Open();
                ASSERT_TRUE(dm->FcdsSMPCalls->Locate(QStringLiteral("ID_SMP_CALLS"), 5));
                break;
            }
            case ProtocolService: {
                row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), 4).set(QStringLiteral("PATIENT_ID"), 1)
                    .set(QStringLiteral("DATEN"), QDate(2024, 3, 1)).set(QStringLiteral("OPIS"), asRead).insert();
                auto *services = dm->cdsServ;
                services->Close();
                services->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
                services->Open();
                ASSERT_TRUE(services->Locate(QStringLiteral("IDS"), 4));
                break;
            }
            default:
                // The stored protocol carries user 7 and an old input date, while the current user
                // is 3. A save by this desk must still be accepted as long as the block is the one
                // it read.
                row(QStringLiteral("VISIT_EH")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("IDP"), 1)
                    .set(QStringLiteral("DATE_VISIT"), QDate::currentDate()).set(QStringLiteral("TIP"), 0)
                    .set(QStringLiteral("TABT"), asRead).set(QStringLiteral("PROF"), 11).set(QStringLiteral("USER_ID"), 7)
                    .set(QStringLiteral("DATE_INPUT"), QDate(2024, 1, 9)).insert();
                openVisit();
                break;
            }
            TfmEHealth &w = openEditor(call);
            ASSERT_EQ(w.book().TextRC(100, 5), QStringLiteral("как прочитано"));
            // This desk's own saves follow each other.
            w.book().SetTextRC(100, 5, QStringLiteral("первый врач"));
            ASSERT_TRUE(w.SaveClick());
            w.book().SetTextRC(100, 5, QStringLiteral("первый врач, дополнено"));
            // The second save in a row is the point here. After the first one the editor must
            // compare with what it wrote itself, or its own save would look like another desk's
            // change.
            ASSERT_TRUE(w.SaveClick());

            const QByteArray theirs = blockWith(100, 5, QStringLiteral("второй врач"));
            // Written past the editor, which still expects its own last block. The next save finds
            // either another block or no row.
            if (deleted)
                platform::db::testing::byHand(main(), QStringLiteral("delete from %1 where %2 = ?").arg(table, key), {k.id});
            else
                platform::db::testing::byHand(main(), QStringLiteral("update %1 set %2 = ? where %3 = ?")
                                   .arg(table, QString::fromLatin1(k.column), key),
                               {theirs, k.id});
            w.book().SetTextRC(100, 5, QStringLiteral("первый врач, исправлено"));
            // Leaves the refusal as the single message to count.
            messages.clear();
            EXPECT_FALSE(w.SaveClick());
            ASSERT_EQ(messages.texts().size(), 1);
            // Just the end is compared, as the message may have words in front of the kind's own
            // text.
            EXPECT_TRUE(messages.texts().first().endsWith(ProtocolConflictText(k.mode, deleted)))
                << messages.texts().first().toStdString();
            EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("первый врач, исправлено"));
            const auto stored = main().query(QStringLiteral("select %1 from %2 where %3 = ?")
                                                 .arg(QString::fromLatin1(k.column), table, key),
                                             {k.id});
            // A refused save must neither bring a deleted row back nor overwrite the block of the
            // other desk.
            if (deleted) {
                EXPECT_TRUE(stored.rows.isEmpty());
            } else {
                ASSERT_EQ(stored.rows.size(), 1);
                Workbook back;
                ASSERT_TRUE(back.ReadFromBlob(stored.rows.first().at(0).toByteArray()));
                EXPECT_EQ(back.TextRC(100, 5), QStringLiteral("второй врач"));
            }
            // The right is off while the editor is destroyed, so that the text it could not save
            // raises no question. The next pass needs the right again.
            CurrentUser.REPORTS_EDIT = false;
            editor.reset();
            CurrentUser.REPORTS_EDIT = true;
            // Closed so that no template rows from this pass are left in the data set for the next
            // one.
            templates().Close();
        }
    CurrentUser.REPORTS_EDIT = false;
}

// "Store as template" from the template list writes the editor's workbook
// over the template only while it is what the list read.
TEST_F(ProtocolEditorTest, StoringOverATemplateChangedMeanwhileIsRefused)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11, blockWith(100, 5, QStringLiteral("шаблон")));
    TfmEHealth &w = openVisitEditor();
    w.book().SetTextRC(100, 5, QStringLiteral("из протокола"));
    // The order inside is the test: the list has read the template, then the block changes in the
    // database, and only after that is the row chosen.
    whenModal([this](QWidget *list) {
        auto *l = static_cast<TDHPatternsFM *>(list);
        ASSERT_TRUE(l->Templates()->Locate(QStringLiteral("ID_DH_PATTERNS"), 1));
        platform::db::testing::byHand(main(), QStringLiteral("update DH_PATTERNS set PATTERN_BLOB = ? where ID_DH_PATTERNS = 1"),
                       {blockWith(100, 5, QStringLiteral("чужой шаблон"))});
        l->RowChosen();
        EXPECT_TRUE(l->isVisible()) << "the list stays open after the refusal";
        // Ends the modal list, without which StoreAsTemplateClick would not return.
        l->reject();
    });
    w.StoreAsTemplateClick();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().endsWith(ProtocolConflictText(ProtocolTemplate, false)));
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(
        scalar(QStringLiteral("select PATTERN_BLOB from DH_PATTERNS where ID_DH_PATTERNS = 1")).toByteArray()));
    EXPECT_EQ(back.TextRC(100, 5), QStringLiteral("чужой шаблон"));
    // The refusal leaves the editor's own workbook alone, so the text can still be stored
    // elsewhere.
    EXPECT_EQ(w.book().TextRC(100, 5), QStringLiteral("из протокола"));
    CurrentUser.REPORTS_EDIT = false;
}

} // namespace
