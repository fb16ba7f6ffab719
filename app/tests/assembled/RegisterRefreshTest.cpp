// The two register refreshes from the main window's menu: the file chosen,
// the routine run, the new patients shown in the "Temp" report table and
// the findings in the protocol window.
#include "registers/tests/InsurerFile.h"
#include "app/tests/assembled/MainWindowFixture.h"

#include "core/InsuredRefreshHost.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/TestKit.h"
#include "reports/ReportTable.h"
#include "reports/TProtocolFM.h"
#include "reports/TTableF1FM.h"

#include <QDir>
#include <QProgressBar>
#include <QTextEdit>

#include <map>

using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;
using platform::ui::MessageButton;

namespace {

using Record = insurer_file::Record;

// Runs the two import commands of the main window from end to end and checks what they leave in
// the database, the settings and the modal windows. A test stores its patients, opens the window,
// writes an import file under home, queues the file choice and any answers, arms a handler for
// each expected modal window and triggers the action last. That order is needed because the modal
// windows come up while triggerAction() is still running, so a handler armed afterwards could
// neither read nor close them.
class RegisterRefreshTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // This global outlives the window, so the 12 set by a test would otherwise carry over into
        // the next one.
        CurrentLpuCode = 0;
        delete ProtocolFM;
        MainWindowTest::TearDown();
    }

    // Birthday, middle name and hospital code are the same for all patients here, so tests tell
    // them apart by name, policy and region. The birthday equals the one in record(), which lets a
    // file record with the same name describe the same person. Without a region an empty QVariant
    // is stored.
    void patient(int idp, const QString &last, const QString &first, const QString &series, const QString &number,
                 const QVariant &region = {})
    {
        addPatient(idp, last, first, QStringLiteral("Иванович"), [&](platform::db::testing::RowBuilder &r) {
            r.set(QStringLiteral("BIRTHDAY"), QDate(1970, 1, 1))
                .set(QStringLiteral("POLICY_SERIA"), series)
                .set(QStringLiteral("POLICY_NUM"), number)
                .set(QStringLiteral("MY_HOSPITAL_KOD"), 12)
                .set(QStringLiteral("REGION_KOD"), region)
                .set(QStringLiteral("UPDATE_DATE"), QDate(2019, 6, 1));
        });
    }
    // The values are keyed by the file's own field names, such as SPOLICY and NPOLICY.
    static Record record(const QString &last, const QString &first, const Record &values = {})
    {
        return insurer_file::record(last, first, QDate(1970, 1, 1), values);
    }
    QString insurerFile(const QVector<Record> &records) { return insurer_file::write(home.path(), records); }
    // Stores an empty report table in the report catalogue under the code "Temp", the table the
    // refresh fills with the new patients.
    void addTempTemplate()
    {
        platform::sheet::Workbook book;
        reports::InitNewTable(book);
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 1)
            .set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), 1)
            .set(QStringLiteral("KODALT"), QStringLiteral("Temp"))
            .set(QStringLiteral("TABF1"), book.WriteToBlob())
            .insert();
    }
    // Asks the database directly, so the answer is what was stored and not what a dataset in the
    // window still holds.
    QVariant region(int idp)
    {
        return dm->SQLConnection1.scalar(QStringLiteral("select REGION_KOD from PATIENT where IDP = %1").arg(idp));
    }
};

} // namespace

TEST_F(RegisterRefreshTest, NewPatientsGoToTheTableAndDuplicatesToTheProtocol)
{
    // The two patients differ in first name but share policy ЯБ 123456, which is the duplicate the
    // protocol must mention. Region 5 is there to show later that it was left alone.
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QStringLiteral("ЯБ"), QStringLiteral("123456"), 5);
    patient(2, QStringLiteral("Орлов"), QStringLiteral("Павел"), QStringLiteral("ЯБ"), QStringLiteral("123456"));
    TfmMain &w = openWindow();
    // The same code as MY_HOSPITAL_KOD in patient().
    CurrentLpuCode = 12;
    // Ids drawn from the generator now start past the 1 and 2 inserted by hand, so new patients
    // cannot collide with them.
    dm->SQLConnection1.setGenerator(QStringLiteral("GEN_IDP"), 100);
    addTempTemplate();
    // The first record describes patient 1 by name, birth date and policy; the other two match
    // nobody, so exactly two rows are expected in the table.
    const QString file = insurerFile({
        record(QStringLiteral("Орлов"), QStringLiteral("Пётр"),
               {{"SPOLICY", "ЯБ"}, {"NPOLICY", "123456"}, {"COATODIST", "12345678901"}}),
        record(QStringLiteral("Новиков"), QStringLiteral("Олег"), {{"SPOLICY", "АА"}, {"NPOLICY", "111"}}),
        record(QStringLiteral("Зайцев"), QStringLiteral("Иван"), {{"SPOLICY", "АА"}, {"NPOLICY", "222"}}),
    });
    messages.queueFile(file);
    messages.queueAnswer(MessageButton::Yes);  // the refresh's own address question
    messages.queueAnswer(MessageButton::No);   // the report table is not stored

    QStringList rows;
    QString heading;
    // The table is read while it is modal and closed from here, so heading and rows are copied
    // into locals that outlive it.
    platform::ui::testkit::whenModal<TTableF1FM>([&](TTableF1FM *table) {
        platform::sheet::Workbook &b = table->book();
        heading = b.TextRC(reports::LastHeadRow, 2);
        // The list ends at the first row with an empty column 2, so no row count is needed.
        // Columns 2 and 3 joined give, for example, "Новиков Олег".
        for (int r = reports::LastHeadRow + 1; !b.TextRC(r, 2).isEmpty(); ++r)
            rows << b.TextRC(r, 2) + QLatin1Char(' ') + b.TextRC(r, 3);
        table->close();
    });
    // The protocol window with the duplicated policy; the timer goes with the window.
    QString protocol;
    auto *protocolTimer = new QTimer(&w);
    QObject::connect(protocolTimer, &QTimer::timeout, [&] {
        // The zero-interval timer looks again on each pass of the event loop. The cast gives null
        // while no window or another one, such as the report table, is modal, and the polling
        // simply goes on.
        if (auto *p = qobject_cast<TProtocolFM *>(QApplication::activeModalWidget())) {
            // Stopped before the window closes, so that the handler cannot run a second time on
            // it.
            protocolTimer->stop();
            protocol = p->Editor->toPlainText();
            p->close();
        }
    });
    protocolTimer->start(0);
    platform::ui::testkit::triggerAction(&w, QStringLiteral("acRefreshDBFromInsur"));
    // Ends the polling if the protocol never appeared; its text is then empty and the check below
    // fails.
    protocolTimer->stop();

    EXPECT_FALSE(heading.isEmpty());
    // New patients come in the order of the file, and the known Орлов is not among them.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Новиков Олег"), QStringLiteral("Зайцев Иван")}));
    checkMessages = false;  // the routine's own messages are its tests' business
    EXPECT_TRUE(protocol.contains(QStringLiteral("Итого дубликатов записей: "))) << protocol.toStdString();
    // An 11-digit region code does not fit: the patient keeps his.
    EXPECT_EQ(region(1), QVariant(5));
    // The folder of the chosen file is remembered, not the full path with its name.
    EXPECT_EQ(Datamod->StatIni().ReadString(QStringLiteral("DATA_FROM_INSUR"), QStringLiteral("FILE_PATH"), {}),
              QDir(home.path()).absolutePath());
    EXPECT_FALSE(w.prbForUpdate->isVisible());
}

TEST_F(RegisterRefreshTest, AnUnmatchedPrivilegedRecordIsListedInTheProtocol)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QStringLiteral("ЯБ"), QStringLiteral("123456"));
    TfmMain &w = openWindow();
    const QString path = QDir(home.path()).filePath(QStringLiteral("LGOT.DBF"));
    DbfCreator creator;
    // Each entry reads name;type;length;decimals, so "DTR;D;8;0" is a date of eight characters.
    creator.addFields({"NPSU;C;14;0", "FM;C;40;0", "IM;C;40;0", "OT;C;40;0", "DTR;D;8;0", "STATUS;C;10;0",
                       "DAT_ISKL;D;8;0", "LGOTA;C;3;0", "KATEG_EDV;C;10;0", "TYPE_DOC;C;40;0", "SER_DOC;C;14;0",
                       "NUM_DOC;C;12;0", "SER_SP;C;10;0", "NUM_SP;C;10;0"});
    ASSERT_TRUE(creator.create(path));
    {
        DbfTable t;
        t.open(path);
        // append() starts a record, the set calls fill it and post() stores it. The table is
        // closed before the import is started on the same file.
        t.append();
        t.setString(QStringLiteral("FM"), QStringLiteral("Неизвестный"));
        t.setString(QStringLiteral("IM"), QStringLiteral("Некто"));
        t.setDate(QStringLiteral("DTR"), QDate(1960, 1, 1));
        t.setString(QStringLiteral("SER_SP"), QStringLiteral("С"));
        t.setString(QStringLiteral("NUM_SP"), QStringLiteral("77"));
        t.post();
        t.close();
    }
    messages.queueFile(path);
    QString caption, text;
    platform::ui::testkit::whenModal<TProtocolFM>([&](TProtocolFM *p) {
        caption = p->windowTitle();
        text = p->Editor->toPlainText();
        p->close();
    });
    platform::ui::testkit::triggerAction(&w, QStringLiteral("acRefreshLgots"));
    EXPECT_EQ(caption, QStringLiteral("Протокол импорта льготников"));
    // The line holds document series, number, surname and first name. OT is left unset in the
    // record, and the two trailing spaces belong to the expected text.
    EXPECT_TRUE(text.contains(QStringLiteral("В базе данных не найдены:\nС 77 Неизвестный Некто  "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Не найдено - 1")));
    EXPECT_FALSE(w.prbForUpdate->isVisible());
}
