// The document template list: the speciality filter, saving, the template
// files of "Patterns" (export, import, refusals) and the choosing modes.
#include "reports/tests/ProtocolEditorFixture.h"

#include "core/ProgramFolder.h"
#include "platform/db/DataPacket.h"
#include "reports/RegisterReports.h"
#include "reports/TDHPatternsFM.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace reports;
using platform::sheet::Workbook;
using reports::testing::whenModal;
using platform::ui::MessageButton;

namespace {

// Opens the template list over the test database. Results are checked both in the window's dataset
// and by direct queries, since the two can differ while changes are pending.
class TemplateListTest : public reports::testing::ProtocolTest
{
protected:
    void TearDown() override
    {
        list.reset();
        ProtocolTest::TearDown();
    }
    // The mode is a global that has to be set before the window is constructed. A test that opens
    // the list twice resets it first: the new window would otherwise be built while the old one
    // still exists, and references to the old one end with it.
    TDHPatternsFM &openList(int mode = ProtocolTemplate)
    {
        ProtocolMode = mode;
        list = std::make_unique<TDHPatternsFM>();
        list->show();
        QApplication::processEvents();
        return *list;
    }
    // Counts the rows in the database itself, so unsaved records in the list are not included.
    int stored() { return count(QStringLiteral("select count(*) from DH_PATTERNS")); }
    std::unique_ptr<TDHPatternsFM> list;
};

// Goes from one speciality to two, filters, exports and imports. A template without a speciality
// does not count towards the two, so the filter is still disabled with templates 1 and 2.
TEST_F(TemplateListTest, SpecialityFilterNeedsTwoSpecialitiesAndExportAllIgnoresIt)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11, blockWith(100, 5, QStringLiteral("один")));
    addTemplate(2, QStringLiteral("Без специальности"), QVariant());
    {
        TDHPatternsFM &l = openList();
        EXPECT_FALSE(l.action(QStringLiteral("acFilter"))->isEnabled());
        list.reset();
    }
    // Speciality 900 is the second distinct one, which enables the filter and gives its menu two
    // entries.
    addTemplate(3, QStringLiteral("Карта вызова"), 900);
    TDHPatternsFM &l = openList();
    ASSERT_TRUE(l.action(QStringLiteral("acFilter"))->isEnabled());
    ASSERT_EQ(l.SpecialityMenu()->actions().size(), 2);
    l.SpecialityMenu()->actions().first()->trigger();  // "Врач СМП" sorts first
    EXPECT_EQ(l.Templates()->RecordCount(), 1);
    EXPECT_EQ(l.FooterText(), QStringLiteral("Врач СМП"));
    EXPECT_TRUE(l.FilterCheck()->isChecked());

    // The filter is still on and shows one record, yet exporting all must write the three stored
    // templates.
    const QString file = l.ExportClick(true);
    EXPECT_EQ(file, QDir(ProgramFolder()).filePath(QStringLiteral("Patterns/Шаблоны документов.bin")));
    const auto rows = ReadTemplateFile(file);
    ASSERT_EQ(rows.size(), 3);

    // Imported twice: two copies under new keys; the blank speciality becomes 0.
    ASSERT_TRUE(l.ImportFile(file));
    ASSERT_TRUE(l.ImportFile(file));
    EXPECT_EQ(stored(), 9);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DH_PATTERNS where DISPLAY_NAME = 'Осмотр'")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(distinct ID_DH_PATTERNS) from DH_PATTERNS")), 9);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DH_PATTERNS where DISPLAY_NAME = 'Без специальности' "
                                   "and KOD_PROFESSION = 0")),
              2);
    Workbook back;
    // Keys above 3 belong to imported copies, as the originals were given 1 to 3. Reading one back
    // shows that the workbook itself survived the trip through the file.
    ASSERT_TRUE(back.ReadFromBlob(
        scalar(QStringLiteral("select first 1 PATTERN_BLOB from DH_PATTERNS where DISPLAY_NAME = 'Осмотр' and "
                              "ID_DH_PATTERNS > 3"))
            .toByteArray()));
    EXPECT_EQ(back.TextRC(100, 5), QStringLiteral("один"));
    EXPECT_EQ(messages.texts().size(), 1);  // the export's report
}

// Saving in the window keeps a blank speciality as null, in contrast to importing, which turns it
// into 0.
TEST_F(TemplateListTest, SavingWithABlankSpecialityStoresNone)
{
    TDHPatternsFM &l = openList();
    l.AddClick();
    l.NameEdit()->setText(QStringLiteral("Новый"));
    ASSERT_TRUE(l.SaveClick());
    EXPECT_TRUE(scalar(QStringLiteral("select KOD_PROFESSION from DH_PATTERNS where DISPLAY_NAME = 'Новый'")).isNull());
    l.AddClick();
    l.NameEdit()->setText(QStringLiteral("Чужой"));
    l.CodeEdit()->setText(QStringLiteral("55"));
    // A refused save leaves the new record in editing, so it has to be cancelled before the count
    // shows that just the first template was stored.
    EXPECT_FALSE(l.SaveClick());
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Такой код отсутствует в справочнике"));
    l.CancelClick();
    EXPECT_EQ(stored(), 1);

    // F3 in the code picks a speciality.
    registry().RegisterPicker(QStringLiteral("PROFESSION"), [](QWidget *) {
        return std::optional<PickedRow>(PickedRow{2, QStringLiteral("900"), QStringLiteral("Врач СМП")});
    });
    l.AddClick();
    l.NameEdit()->setText(QStringLiteral("Карта"));
    QTest::keyClick(l.CodeEdit(), Qt::Key_F3);
    EXPECT_EQ(l.CodeEdit()->text(), QStringLiteral("900"));
    ASSERT_TRUE(l.SaveClick());
    EXPECT_EQ(scalar(QStringLiteral("select KOD_PROFESSION from DH_PATTERNS where DISPLAY_NAME = 'Карта'")).toInt(), 900);
}

// Taken as a path, this name would lead out of "Patterns" into the program folder. The export must
// return an empty file name and report once, and both spellings of that target are checked for a
// stray file.
TEST_F(TemplateListTest, AnUnsafeNameFailsTheExportAndWritesNothingOutside)
{
    addTemplate(1, QStringLiteral("../x"), 11);
    TDHPatternsFM &l = openList();
    EXPECT_TRUE(l.ExportClick(false).isEmpty());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при создании файла ")));
    EXPECT_FALSE(QFile::exists(QDir(ProgramFolder()).filePath(QStringLiteral("x.bin"))));
    EXPECT_FALSE(QFile::exists(QDir(ProgramFolder()).filePath(QStringLiteral("Patterns/../x.bin"))));
}

// An import succeeds as a whole or leaves nothing behind. One file is well formed but has a bad
// value in its second row, the other breaks off in the middle of its field list.
TEST_F(TemplateListTest, FailedOrDamagedImportsChangeNothing)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11);
    QDir().mkpath(QDir(ProgramFolder()).filePath(QStringLiteral("Patterns")));
    const QString bad = QDir(ProgramFolder()).filePath(QStringLiteral("Patterns/bad.bin"));
    // The second row's speciality is no number.
    platform::db::DataPacket packet;
    // The speciality is declared as text so that "abc" can be written to the file at all; the
    // failure then comes when the value is converted on import.
    packet.Fields = {{QStringLiteral("DISPLAY_NAME"), QStringLiteral("string"), 150},
                     {QStringLiteral("KOD_PROFESSION"), QStringLiteral("string"), 10},
                     {QStringLiteral("PATTERN_BLOB"), QStringLiteral("bin.hex"), 0, 0, QStringLiteral("Binary")}};
    // The first row is valid on purpose: it may already have been added when the second fails, and
    // it must be taken back as well.
    packet.Rows = {{QStringLiteral("Первый"), QStringLiteral("11"), QVariant()},
                   {QStringLiteral("Второй"), QStringLiteral("abc"), QVariant()}};
    platform::db::WriteDataPacketFile(bad, packet);
    const QString damaged = QDir(ProgramFolder()).filePath(QStringLiteral("Patterns/damaged.bin"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS>");
    f.close();

    TDHPatternsFM &l = openList();
    for (const QString &file : {bad, damaged}) {
        messages.clear();
        EXPECT_FALSE(l.ImportFile(file)) << file.toStdString();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при импорте из файла ") + file));
        EXPECT_EQ(l.Templates()->RecordCount(), 1);
        // No pending changes may remain either, or a later save would send the half-imported rows
        // to the database.
        EXPECT_EQ(l.Templates()->ChangeCount(), 0);
        EXPECT_EQ(stored(), 1);
    }
}

// In the choosing mode the dialog's result tells the caller what happened: Escape gives Rejected,
// while Exit accepts the current row.
TEST_F(TemplateListTest, ChoosingModeClosesWithEscOrExit)
{
    addTemplate(1, QStringLiteral("Осмотр"), 11);
    TDHPatternsFM &l = openList(ProtocolChooseTemplate);
    QTest::keyClick(&l, Qt::Key_Escape);
    EXPECT_EQ(l.result(), QDialog::Rejected);
    list.reset();
    TDHPatternsFM &again = openList(ProtocolChooseTemplate);
    again.ExitClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // Mode 3 leaves the dataset open on the chosen row for the editor.
    EXPECT_TRUE(templates().Active());
}

} // namespace

namespace {

// Opens both windows through the registry, as the rest of the program does. Each handler is
// registered before its opener is called, because the opener returns only after the window has
// closed.
TEST_F(TemplateListTest, TheOpenersShowTheirWindowsModally)
{
    RegisterReports(registry());
    int modeShown = -1;
    whenModal([&](QWidget *w) {
        // The mode is sampled while the window is open, since it is back at the visit mode by the
        // time the opener returns.
        modeShown = ProtocolMode;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Шаблоны документов"));
        static_cast<QDialog *>(w)->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("acDHPatterns"), nullptr));
    EXPECT_EQ(modeShown, ProtocolTemplate);
    EXPECT_EQ(ProtocolMode, ProtocolVisit);

    openVisit();
    CurrentUser.REPORTS_EDIT = false;
    // A visit's protocol reads the visit editor through the texts it gives.
    QString title, doctor;
    whenModal([&](QWidget *w) {
        title = w->windowTitle();
        EXPECT_EQ(fmEHealth, w);
        auto *editor = static_cast<TfmEHealth *>(w);
        // The word in A101 marks the row as the doctor's, and a double click in column 5 of that
        // row fills in the name supplied by the visit.
        editor->book().SetTextRC(101, 1, QStringLiteral("ВРАЧ"));
        editor->BookDblClick(101, 5);
        // The text is copied out before closing, because the editor and its workbook are gone once
        // the opener returns.
        doctor = editor->book().TextRC(101, 5);
        w->close();
    });
    links::ProtocolEditorCall call;
    // The editor asks for visit data by control name; names this callback does not know get an
    // empty string.
    call.visitText = [](const QString &control) {
        return control == QLatin1String("laDoctorFamily") ? QStringLiteral("Иванова А.П.") : QString();
    };
    EXPECT_TRUE(registry().Link(links::ProtocolEditor)(nullptr, call));
    EXPECT_EQ(title, QStringLiteral("Протокол осмотра"));
    EXPECT_EQ(doctor, QStringLiteral("Иванова А.П."));
    EXPECT_EQ(fmEHealth, nullptr);
    EXPECT_TRUE(PrintTarget.isEmpty());
}

} // namespace
