// The month's work on the real Vellor, driven as a user drives it on a bare
// virtual display: each piece calls one of the libraries the program loads
// at their first call (ZIP, XML, XLSX writing, PDF417), and each ends with
// its file or rows read back.
#include "app/tests/VellorProcess.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/DataPacket.h"
#include "platform/excel/testing/TestWorkbooks.h"
#include "platform/zip/ZipReader.h"

#include <QDate>
#include <QImage>
#include <QTemporaryDir>

#include "platform/barcode/testing/Pdf417Reader.h"

namespace {

using app_testing::VellorProcessTest;

class MonthWorkTest : public VellorProcessTest
{
protected:
    // The main menu's titles, counted from "Действия" leftwards (the bar
    // wraps): the first item of a menu reached so is active (Up from it
    // reaches the last), and Left never opens a submenu on the way.
    enum MainMenu { Actions = 0, Help = 1, Admin = 2, Settings = 3, Reports = 4, References = 5 };

    void sql(const QString &statement, const platform::db::Params &params = {})
    {
        platform::db::Connection c(QStringLiteral("MONTH"));
        c.connect(mainParams());
        platform::db::testing::byHand(c, statement, params);
        c.disconnect();
    }
    void click(const QString &window, int x, int y)
    {
        // No --sync: it would wait for a move that never comes when the
        // pointer is already there.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)});
        xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Keys to whatever has the keyboard (an open menu or a box holds it).
    void press(const QStringList &sequence)
    {
        for (const QString &key : sequence)
            xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), key});
    }
    void type(const QString &text)
    {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), text});
    }
    // Opens a menu of the main window's bar and walks its items by keys.
    void menu(const QString &main, MainMenu which, const QStringList &keysInMenu)
    {
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        click(main, 25, 10); // "Действия"
        QThread::msleep(300);
        for (int i = 0; i < int(which); ++i)
            press({QStringLiteral("Left")});
        press(keysInMenu);
    }
    // The program's shown windows, newest last.
    QStringList shownWindows()
    {
        return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The shown window other than `known` that came up last, within the time.
    QString newWindow(const QStringList &known, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs && running()) {
            const QStringList ids = shownWindows();
            for (auto it = ids.crbegin(); it != ids.crend(); ++it)
                if (!known.contains(*it))
                    return *it;
            QThread::msleep(100);
        }
        return {};
    }
    QString windowName(const QString &window) { return xdo({QStringLiteral("getwindowname"), window}); }
    // A file dialog come up over `known`: the name typed into its name box
    // (which has the focus; none keeps the name proposed), then Return.
    void chooseFile(const QStringList &known, const QString &name)
    {
        const QString dialog = newWindow(known);
        ASSERT_FALSE(dialog.isEmpty()) << "no file dialog came up" << programState();
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        QThread::msleep(300);
        if (!name.isEmpty())
            type(name);
        press({QStringLiteral("Return")});
        ASSERT_TRUE(waitForGone(dialog)) << "the file dialog stayed" << programState();
    }
    // The box come up over `known`, closed with Return: its title, empty
    // when none came.
    QString closeBox(const QStringList &known, int timeoutMs = 60000)
    {
        const QString box = newWindow(known, timeoutMs);
        if (box.isEmpty())
            return {};
        const QString title = windowName(box);
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        press({QStringLiteral("Return")});
        EXPECT_TRUE(waitForGone(box)) << "the box " << title.toStdString() << " stayed";
        return title.isEmpty() ? QStringLiteral("(untitled)") : title;
    }
    bool waitForGone(const QString &window, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (!shownWindows().contains(window))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Why a step found nothing: the program may have ended (an abort).
    bool running() { return program.state() != QProcess::NotRunning && !program.waitForFinished(0); }
    std::string programState()
    {
        if (running())
            return "";
        return QStringLiteral(" (the program ended: %1 %2)")
            .arg(program.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit"))
            .arg(program.exitCode())
            .toStdString();
    }
    // Ends the program as the window manager's Ctrl+C does and requires it to
    // end well: an abort on the way fails here too.
    void endProgram()
    {
        ASSERT_TRUE(running()) << "the program ended by itself" << programState();
        EXPECT_TRUE(terminateAndWait()) << programState();
    }

    // Where a user clicks the controls with no key of their own, from the
    // window's top left corner as the windows come up on the test's screen.
    // The templates' list: "Импорт" on its toolbar.
    static constexpr int kImportX = 723, kImportY = 24;
    // The prescriptions: "Отменить" of the new one; a cell of the form shown.
    static constexpr int kCancelReceptX = 643, kCancelReceptY = 528;
    static constexpr int kSheetX = 400, kSheetY = 120;
    // The print dialog's "Файл".
    static constexpr int kPdfFileX = 200, kPdfFileY = 48;
    // The monitoring: "Реестр учета госпитализаций", "Упаковать ZIP-файл".
    static constexpr int kHospitalisationsX = 194, kHospitalisationsY = 161, kPackX = 110, kPackY = 217;
    // The insurers: the toolbar's extension button. Their import window:
    // "...", the first column and field left, "Связать", "Импорт", "Закрыть".
    static constexpr int kToolbarMoreX = 548, kToolbarMoreY = 14;
    static constexpr int kSourceX = 724, kSourceY = 50, kFirstSourceX = 125, kFirstDestX = 338, kFirstItemY = 125,
                         kLinkX = 486, kLinkY = 127, kRunImportX = 50, kRunImportY = 397, kCloseImportX = 137,
                         kCloseImportY = 397;

    QString today() const { return QDate::currentDate().toString(QStringLiteral("dd_MM_yyyy")); }

    // The report templates of a new installation.
    void seedTemplates()
    {
        QProcess seed;
        seed.start(QStringLiteral(VELLOR_SEED_TEMPLATES), {tabPath});
        ASSERT_TRUE(seed.waitForFinished(120000) && seed.exitCode() == 0) << seed.readAllStandardError().toStdString();
    }
    // Rights of ADMIN beside those of a new database.
    void grant(const QString &rights)
    {
        sql(QStringLiteral("UPDATE USER_RIGHTS SET %1 WHERE ID_USER_RIGHTS = 0").arg(rights));
    }
    // The clinic's own row (code 1, as on a new database), filled in: its
    // OGRN goes into a prescription's barcode, its contact into the fund's files.
    void ownClinic()
    {
        sql(QStringLiteral("INSERT INTO OUR_HOSPITALS (ID_OUR_HOSPITALS, KOD_HOSPITAL, SHORT_NAME, FULL_NAME, "
                           "ADDRESS_ON_LAWL, SER_R, FIOOTV, TELOTV, CURRENT_SELECTED) VALUES (0, 1, "
                           "'1027000000001', 'Поликлиника', 'ул. Ленина, 1', '6005', 'Петров П.П.', '123456', 1)"));
    }
    // The members of a ZIP file and the text of one of them.
    static QStringList members(const QString &archive)
    {
        platform::zip::ZipReader zip(archive);
        if (!zip.open())
            return {};
        QStringList names;
        for (const auto &m : zip.members())
            names << m.name;
        return names;
    }
    static QByteArray member(const QString &archive, const QString &name)
    {
        platform::zip::ZipReader zip(archive);
        QByteArray data;
        if (!zip.open() || !zip.read(name, &data))
            return {};
        return data;
    }
};

// "ССМП: экспорт вызовов" → "Начать экспорт" packs the month's calls into
// SMP/SMP_<today>.ZIP (four members, data packets in XML); "Импорт вызовов
// СМП" takes the package back, the call stored under a key of its own.
TEST_F(MonthWorkTest, AmbulanceCallsGoOutAsZipAndComeBack)
{
    sql(QStringLiteral("INSERT INTO SMP_CALLS (ID_SMP_CALLS, PATIENT_ID, CALL_DATE, DATE_INPUT, COMPLAINTS) "
                       "VALUES (77, 1, CURRENT_DATE, CURRENT_DATE, 'Боль в груди')"));
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    const QStringList known = shownWindows();

    // The last items of "Администрирование", reached by Up from its first
    // (the menu wraps): the export, the station's restore and, past a
    // separator, the import by key.
    menu(main, Admin, {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    const QString dialog = waitForWindow(QStringLiteral("^Экспорт данных$"));
    ASSERT_FALSE(dialog.isEmpty()) << "\"ССМП: экспорт вызовов\" opened no dialog" << programState();
    // "Начать экспорт" is the default button; the interval is the last 30 days.
    keys(dialog, {QStringLiteral("Return")});
    const QString told = closeBox(known);
    ASSERT_FALSE(told.isEmpty()) << "the export said nothing" << programState();

    const QString archive = QDir(home).filePath(QStringLiteral("SMP/SMP_%1.ZIP").arg(today()));
    EXPECT_EQ(members(archive).join(QLatin1Char(',')),
              QStringLiteral("SMP_CALLS.bin,PATIENT.xml,PATIENT_CONST_PARAMS.xml,INTERVAL.xml"));
    {
        QTemporaryDir unpacked;
        QFile calls(QDir(unpacked.path()).filePath(QStringLiteral("SMP_CALLS.bin")));
        ASSERT_TRUE(calls.open(QIODevice::WriteOnly));
        calls.write(member(archive, QStringLiteral("SMP_CALLS.bin")));
        calls.close();
        const platform::db::DataPacket packet = platform::db::ReadDataPacketFile(calls.fileName());
        ASSERT_EQ(packet.Rows.size(), 1);
        EXPECT_EQ(packet.Rows.at(0).value(packet.IndexOf(QStringLiteral("ID_SMP_CALLS"))).toInt(), 77);
        EXPECT_EQ(packet.Rows.at(0).value(packet.IndexOf(QStringLiteral("COMPLAINTS"))).toString(),
                  QStringLiteral("Боль в груди"));
    }
    // The members written beside the package are gone.
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("SMP/SMP_CALLS.BIN"))));

    // Back in: the package replaces the interval's calls.
    menu(main, Admin, {QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_NO_FATAL_FAILURE(chooseFile(known, QStringLiteral("SMP/SMP_%1.ZIP").arg(today())));
    const QString imported = closeBox(known);
    ASSERT_FALSE(imported.isEmpty()) << "the import said nothing" << programState();
    ASSERT_NO_FATAL_FAILURE(endProgram());

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SMP_CALLS")).toInt(), 1);
    const int key = scalar(QStringLiteral("SELECT ID_SMP_CALLS FROM SMP_CALL_KEYS WHERE PACKAGE_KEY = 77")).toInt();
    EXPECT_GT(key, 0) << "the import kept no key of the package";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMPLAINTS FROM SMP_CALLS WHERE ID_SMP_CALLS = %1").arg(key)).toString(),
              QStringLiteral("Боль в груди"));
}

// "Шаблоны протоколов осмотров" → "Импорт" reads a template file (a data
// packet in XML) from the program's Patterns folder into DH_PATTERNS.
TEST_F(MonthWorkTest, ProtocolTemplateIsImported)
{
    const QString patterns = QDir(home).filePath(QStringLiteral("Patterns"));
    ASSERT_TRUE(QDir().mkpath(patterns));
    {
        platform::db::DataPacket packet;
        // The columns of the program's own template export.
        packet.Fields = {{QStringLiteral("ID_DH_PATTERNS"), QStringLiteral("i4"), 0, 0, {}},
                         {QStringLiteral("DISPLAY_NAME"), QStringLiteral("string"), 150, 0, {}},
                         {QStringLiteral("KOD_PATTERN"), QStringLiteral("i4"), 0, 0, {}},
                         {QStringLiteral("KOD_PROFESSION"), QStringLiteral("i4"), 0, 0, {}},
                         {QStringLiteral("PATTERN_BLOB"), QStringLiteral("bin.hex"), 0, 0, QStringLiteral("Binary")}};
        packet.Rows.push_back({5, QStringLiteral("Осмотр терапевта"), 1, 0, QVariant(QByteArray("protocol"))});
        platform::db::WriteDataPacketFile(QDir(patterns).filePath(QStringLiteral("osmotr.bin")), packet);
    }
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    menu(main, References, {QStringLiteral("Up"), QStringLiteral("Return")});
    const QString list = waitForWindow(QStringLiteral("^Шаблоны документов$"));
    ASSERT_FALSE(list.isEmpty()) << "\"Шаблоны протоколов осмотров\" opened no window" << programState();
    // "Импорт", the toolbar's seventh command: clicked as a user does.
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), list});
    const QStringList withList = shownWindows();
    click(list, kImportX, kImportY);
    ASSERT_NO_FATAL_FAILURE(chooseFile(withList, QStringLiteral("osmotr.bin")));
    QThread::msleep(1000);
    keys(list, {QStringLiteral("ctrl+x")});
    ASSERT_TRUE(waitForGone(list)) << "the list stayed" << programState();
    ASSERT_NO_FATAL_FAILURE(endProgram());

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DH_PATTERNS WHERE DISPLAY_NAME = 'Осмотр терапевта'")).toInt(),
              1);
}

// A report table ("Список на диспансеризацию", from the catalogue) saved by
// "Сохранить как .." under a name ending in .xlsx: an Office Open XML book
// with the table's texts.
TEST_F(MonthWorkTest, ReportTableIsSavedAsXlsx)
{
    ASSERT_NO_FATAL_FAILURE(seedTemplates());
    grant(QStringLiteral("REPORTS_VIEW = 1"));
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    keys(main, {QStringLiteral("ctrl+o")});
    const QString catalogue = waitForWindow(QStringLiteral("^Таблицы"));
    ASSERT_FALSE(catalogue.isEmpty()) << "Ctrl+O opened no catalogue" << programState();
    keys(catalogue, {QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Return")});
    const QString table = waitForWindow(QStringLiteral("^Список на диспансеризацию"));
    ASSERT_FALSE(table.isEmpty()) << "the table did not open" << programState();

    // The table's first menu, its fourth item "Сохранить как ..".
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), table});
    click(table, 25, 10);
    QThread::msleep(300);
    press({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString saveAs = waitForWindow(QStringLiteral("^Сохранить как"));
    ASSERT_FALSE(saveAs.isEmpty()) << "\"Сохранить как ..\" opened no dialog" << programState();
    const QString book = QDir(root.path()).filePath(QStringLiteral("dispensary.xlsx"));
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), saveAs});
    QThread::msleep(300);
    type(book);
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitForGone(saveAs)) << "the dialog stayed" << programState();
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const QStringList names = members(book);
    EXPECT_TRUE(names.contains(QStringLiteral("xl/workbook.xml"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(QString::fromUtf8(member(book, QStringLiteral("xl/sharedStrings.xml")))
                    .contains(QStringLiteral("диспансеризаци")))
        << "the table's texts are not in the book";
}

// A preferential prescription printed from "Льготные рецепты" (Ctrl+R,
// Ctrl+P, a click into the form shown): with no printer the print dialog
// writes a PDF, and its page carries the prescription's PDF417 symbol.
TEST_F(MonthWorkTest, PrescriptionPrintCarriesItsBarcode)
{
    ASSERT_NO_FATAL_FAILURE(seedTemplates());
    grant(QStringLiteral("RECEPTS_LG_VIEW = 1, REPORTS_VIEW = 1"));
    sql(QStringLiteral("INSERT INTO LGOTA (ID, KOD, NAME) VALUES (1, 7, 'Инвалиды')"));
    sql(QStringLiteral("INSERT INTO DRUGS (ID_DRUGS, KOD_MINISTRY, DISPLAY_NAME, MNN_NAME_RUSSIAN, MNN_NAME_LATIN, "
                       "DOSE_NAME_LATIN, FLAG_BK) VALUES (1, 12345, 'Метформин', 'Метформин', 'Metforminum', "
                       "'Tab. 500 mg', 0)"));
    ownClinic();
    sql(QStringLiteral("UPDATE PATIENT SET BIRTHDAY = '1950-02-03', PRIVILEGE_KOD = 7 WHERE IDP = 1"));
    sql(QStringLiteral("INSERT INTO RECEPTS (ID_RECEPTS, PATIENT_ID, RECEPT_DATE, INPUTDATE, RECEPT_SERIA, "
                       "RECEPT_NUMBER, DRUG_KOD, KODVR, KODLG, MKB_KOD, QUANTITY, SROK, HAVE_PR, PROC_LG) VALUES "
                       "(1, 1, CURRENT_DATE, CURRENT_DATE, '6005', 1234567, 12345, '123', 7, 'E11', 3, 1, 0, 100)"));
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    keys(main, {QStringLiteral("ctrl+r")});
    const QString recepts = waitForWindow(QStringLiteral("^Льготные рецепты"));
    ASSERT_FALSE(recepts.isEmpty()) << "Ctrl+R opened no prescriptions" << programState();
    const QStringList withRecepts = shownWindows();
    // The window comes up adding a prescription: "Отменить" leaves the new one.
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), recepts});
    click(recepts, kCancelReceptX, kCancelReceptY);
    QThread::msleep(500);
    keys(recepts, {QStringLiteral("ctrl+p")});
    const QString form = newWindow(withRecepts);
    ASSERT_FALSE(form.isEmpty()) << "Ctrl+P showed no form" << programState();
    QThread::msleep(1000);
    // Its first touch prints: a click into the sheet.
    const QStringList withForm = shownWindows();
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), form});
    click(form, kSheetX, kSheetY);
    const QString printDialog = newWindow(withForm);
    ASSERT_FALSE(printDialog.isEmpty()) << "no print dialog came up" << programState();
    // With no printer it offers its PDF file printer: the file is named.
    const QString pdf = QDir(root.path()).filePath(QStringLiteral("recept.pdf"));
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), printDialog});
    click(printDialog, kPdfFileX, kPdfFileY);
    type(pdf);
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitForGone(printDialog, 60000)) << "the print dialog stayed" << programState();
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    ASSERT_TRUE(QFileInfo::exists(pdf)) << "no printed file";
    QProcess render;
    const QString pagePrefix = QDir(root.path()).filePath(QStringLiteral("page"));
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), pdf, pagePrefix});
    ASSERT_TRUE(render.waitForFinished(60000) && render.exitCode() == 0) << render.readAllStandardError().toStdString();
    const QFileInfoList pages = QDir(root.path()).entryInfoList({QStringLiteral("page*.png")}, QDir::Files);
    ASSERT_EQ(pages.size(), 1);
    const QImage page(pages.first().filePath());
    ASSERT_FALSE(page.isNull());
    const QByteArray symbol = platform::barcode::testing::readPdf417(page);
    ASSERT_FALSE(symbol.isEmpty()) << "no PDF417 symbol on the printed page";
    EXPECT_GT(symbol.size(), 20);
}

// "Мониторинг госпитализаций" → "Реестр учета госпитализаций" writes the
// day's XML registry (empty: no stay); "Упаковать ZIP-файл" packs it under
// the name proposed.
TEST_F(MonthWorkTest, MonitoringRegistryIsPackedAsZip)
{
    grant(QStringLiteral("REPORTS_VIEW = 1"));
    ownClinic();
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    menu(main, Reports, {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Return")});
    const QString window = waitForWindow(QStringLiteral("^Мониторинг госпитализаций$"));
    ASSERT_FALSE(window.isEmpty()) << "\"Мониторинг госпитализаций\" opened no window" << programState();
    const QStringList withWindow = shownWindows();
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    click(window, kHospitalisationsX, kHospitalisationsY);
    // No admission, no discharge: an "empty" file.
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(closeBox(withWindow).isEmpty()) << "box " << i + 1 << " of the run did not come" << programState();
    click(window, kPackX, kPackY);
    ASSERT_NO_FATAL_FAILURE(chooseFile(withWindow, QString()));
    ASSERT_FALSE(closeBox(withWindow).isEmpty()) << "the packing said nothing" << programState();
    keys(window, {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const QFileInfoList zips = QDir(home).entryInfoList({QStringLiteral("MG04_*.zip")}, QDir::Files);
    ASSERT_EQ(zips.size(), 1) << "no package";
    const QStringList names = members(zips.first().filePath());
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(QFileInfo(names.first()).completeBaseName(), zips.first().completeBaseName());
    const QByteArray xml = member(zips.first().filePath(), names.first());
    EXPECT_TRUE(xml.contains("<RGOSP>")) << xml.left(400).toStdString();
    EXPECT_TRUE(xml.contains("<IS_EMPTY>1</IS_EMPTY>"));
}

// "Страховые компании" → "Импорт из MS Excel": a workbook (.xlsx) whose one
// defined name holds a header row and two insurers; its columns linked to
// the book's fields one by one, "Импорт" replaces the book with its rows,
// although the window's territory filter (68) hides every one of them.
TEST_F(MonthWorkTest, InsurersAreLoadedFromExcel)
{
    grant(QStringLiteral("REF_REGISTER_EDIT = 1"));
    const QString workbook = QDir(root.path()).filePath(QStringLiteral("smo.xlsx"));
    ASSERT_TRUE(excel_test::writeXlsx(workbook,
                                      {{0, 0, QStringLiteral("Название")}, {0, 1, QStringLiteral("Код")},
                                       {0, 2, QStringLiteral("Территория")},
                                       {1, 0, QStringLiteral("Надежда")}, {1, 1, 22001.0}, {1, 2, 22.0},
                                       {2, 0, QStringLiteral("Росмед")}, {2, 1, 22002.0}, {2, 2, 22.0}},
                                      {{QStringLiteral("Страховые"), QStringLiteral("='Лист1'!$A$1:$C$3")}}));
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    // "Справочники" → "Пациенты и организации" → "Страховые компании".
    menu(main, References, {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString book = waitForWindow(QStringLiteral("^Страховые компании$"));
    ASSERT_FALSE(book.isEmpty()) << "the insurers' book did not open" << programState();
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), book});
    // The command stands past the toolbar's edge: the extension button's
    // menu lists it first.
    click(book, kToolbarMoreX, kToolbarMoreY);
    QThread::msleep(500);
    press({QStringLiteral("Down"), QStringLiteral("Return")});
    const QString import = waitForWindow(QStringLiteral("^Импорт данных$"));
    ASSERT_FALSE(import.isEmpty()) << "\"Импорт из MS Excel\" opened no window" << programState();
    const QStringList withImport = shownWindows();
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), import});
    click(import, kSourceX, kSourceY);
    ASSERT_NO_FATAL_FAILURE(chooseFile(withImport, workbook));
    QThread::msleep(500);
    // Each link takes the first column left and the first field left.
    for (int i = 0; i < 3; ++i) {
        click(import, kFirstSourceX, kFirstItemY);
        click(import, kFirstDestX, kFirstItemY);
        click(import, kLinkX, kLinkY);
        QThread::msleep(300);
    }
    click(import, kRunImportX, kRunImportY);
    QThread::msleep(500);
    // The import window gathers the rows; the book stores them once it is
    // closed and then says so.
    click(import, kCloseImportX, kCloseImportY);
    ASSERT_TRUE(waitForGone(import)) << "the import window stayed" << programState();
    ASSERT_FALSE(closeBox(withImport).isEmpty()) << "the book said nothing of the import" << programState();
    QThread::msleep(1000);
    keys(book, {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(endProgram());

    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(NAME || ':' || KOD || ':' || KOD_REGION, ',') FROM "
                                    "(SELECT NAME, KOD, KOD_REGION FROM INSURANCE ORDER BY KOD)"))
                  .toString(),
              QStringLiteral("Надежда:22001:22,Росмед:22002:22"));
}

} // namespace
