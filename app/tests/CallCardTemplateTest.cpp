// The ambulance call card's template (speciality 900): seeded into a main
// database by the seed command, opened by a call without a card with the
// call's values under their captions, and imported from the template list's
// file the build writes.
#include "app/tests/SeededTemplates.h"
#include "platform/db/testing/ByHand.h"

#include "reports/TDHPatternsFM.h"
#include "reports/tests/ProtocolEditorFixture.h"

#include <QCryptographicHash>

using namespace templates_testing;
using platform::db::Params;
using platform::sheet::Workbook;

namespace {

const QString kCallCardName = QStringLiteral("Карта вызова СМП");

// The path is only put together here, as Patterns/<name>.bin under the build's template folder;
// nothing checks that the file exists.
QString builtCallCardFile()
{
    return QDir(QStringLiteral(VELLOR_REPORT_TEMPLATES_DIR)).filePath(QStringLiteral("Patterns/") + kCallCardName + QStringLiteral(".bin"));
}

// Each test takes turns between seed(), which runs the command on the database file, and base(),
// which looks at the result. The command works by path, so the two share the file and not a
// connection.
class CallCardSeedTest : public core::testing::DatamodTest
{
protected:
    // The test's own connection to the main database; closed before the command runs.
    platform::db::Connection &base()
    {
        // Connecting on demand lets a test call base() straight after seed(), which has dropped
        // the connection.
        if (!m_main.isConnected())
            m_main.connect(mainDb->params());
        return m_main;
    }
    SeedRun seed()
    {
        m_main.disconnect();
        return runSeed(tabDb->path(), {QStringLiteral("--backup"), home.path(), QStringLiteral("--main"), mainDb->path()});
    }
    // Every call-card row: key, name, speciality and the block's digest.
    QString callCards()
    {
        // Snapshots are compared as plain strings: ordered by key, they differ as soon as a card
        // is added, removed, renamed, rekeyed or given another block. The SHA-1 keeps a mismatch
        // readable. Templates of other specialities are left out.
        QString out;
        for (const auto &r : base()
                                 .query(QStringLiteral("select ID_DH_PATTERNS, DISPLAY_NAME, KOD_PROFESSION, PATTERN_BLOB "
                                                       "from DH_PATTERNS where KOD_PROFESSION = 900 order by 1"))
                                 .rows)
            out += QStringLiteral("%1|%2|%3|%4\n")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(),
                            QString::fromLatin1(QCryptographicHash::hash(r[3].toByteArray(), QCryptographicHash::Sha1).toHex()));
        return out;
    }

private:
    platform::db::Connection m_main{QStringLiteral("MAIN")};
};

} // namespace

TEST_F(CallCardSeedTest, TheMainDatabaseGetsOneCallCardOnceAndAnExistingOneIsKept)
{
    // Without this a row already there could pass for the seed's work.
    EXPECT_TRUE(callCards().isEmpty());
    SeedRun run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto row = base().query(QStringLiteral("select DISPLAY_NAME, PATTERN_BLOB from DH_PATTERNS where KOD_PROFESSION = 900"));
    // Fatal, because the checks below read row 0.
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.value(0, QStringLiteral("DISPLAY_NAME")).toString(), kCallCardName);
    EXPECT_EQ(row.value(0, QStringLiteral("PATTERN_BLOB")).toByteArray(), builtTemplate(QStringLiteral("94-smp-card.vts")));
    // Not a report table.
    EXPECT_FALSE(builtTemplate(QStringLiteral("templates.tsv")).contains(kCallCardName.toUtf8()));

    // The key is part of the snapshot, so a second run that deleted the card and inserted it again
    // under a new key would fail too, not just one that added a duplicate.
    const QString first = callCards();
    run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(callCards(), first);

    // A clinic's own call card stays as it is.
    platform::db::testing::byHand(base(), QStringLiteral("delete from DH_PATTERNS"));
    // This row shares only speciality 900 with the seeded one: its name differs and it has no
    // block. An equal snapshot afterwards means the seed neither added its own card beside it nor
    // filled in the missing block.
    base().execute(QStringLiteral("insert into DH_PATTERNS (ID_DH_PATTERNS, DISPLAY_NAME, KOD_PROFESSION) values (5, 'Своя', 900)"));
    const QString own = callCards();
    run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(callCards(), own);
}

namespace {

class CallCardTemplateTest : public reports::testing::ProtocolTest
{
};

} // namespace

TEST_F(CallCardTemplateTest, ACallWithoutACardOpensTheTemplateWithItsValuesUnderTheirCaptions)
{
    addTemplate(1, kCallCardName, 900, builtTemplate(QStringLiteral("94-smp-card.vts")));
    // The expected "77" in the first case below comes from this CALL_NUMBER.
    row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), 5).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("CALL_DATE"), QDate::currentDate()).set(QStringLiteral("CALL_NUMBER"), 77).insert();
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    // Both bounds are 1, the call's patient, and the begin date lies long before today's
    // CALL_DATE. The values are set before Close and Open so that the reopened query runs with
    // them.
    auto &p = dm->FcdsSMPCalls->Params();
    p.ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2006, 1, 1));
    p.ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(1);
    p.ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(1);
    dm->FcdsSMPCalls->Close();
    dm->FcdsSMPCalls->Open();
    // The editor call below carries no key of the call, so call 5 is made the current record
    // first.
    ASSERT_TRUE(dm->FcdsSMPCalls->Locate(QStringLiteral("ID_SMP_CALLS"), 5));
    links::ProtocolEditorCall call;
    call.mode = reports::ProtocolCallCard;
    // Echoing the control's name shows which control a cell was filled from: asked for dteCallDate
    // it gives "<dteCallDate>". The expected values without brackets do not come from here.
    call.openerText = [](const QString &control) { return QStringLiteral("<%1>").arg(control); };
    TfmEHealth &w = openEditor(call);
    const Workbook &b = w.book();

    // value cell, caption cell, caption
    struct Case
    {
        int row, col, captionRow, captionCol;
        const char *caption, *value;
    };
    // A value stands to the right of its caption in the same row, except in row 110, whose
    // captions are in the same column of row 109.
    const Case cases[] = {
        {100, 19, 100, 14, "Номер вызова", "77"},
        {101, 21, 101, 18, "Дата вызова", "<dteCallDate>"},
        {110, 4, 109, 4, "Вызов", "<dteCallTime>"},
        {110, 6, 109, 6, "Передача", "<dtePered>"},
        {110, 8, 109, 8, "Выезд", "<dteBegin>"},
        {110, 10, 109, 10, "Прибытие", "<dteArrival>"},
        {110, 12, 109, 12, "Нач.трансп.", "<dteGoTime>"},
        {110, 14, 109, 14, "Приб.в МО", "<dteMO>"},
        {110, 16, 109, 16, "Завершение", "<dteEnd>"},
        {110, 18, 109, 18, "Станция", "<dteInSMP>"},
        {110, 21, 109, 21, "Затрачено", "<stCallTime>"},
        {111, 7, 111, 4, "Адрес вызова", "<ledCallAddress>"},
        {112, 9, 112, 4, "Фамилия", "Петров"},
        {119, 8, 119, 4, "Повод", "<cbCallType>"},
        {119, 16, 119, 14, "Вызов", "<cbCallParam>"},
        {169, 6, 169, 4, "Диагноз", "<laMKBName>"},
        {169, 22, 169, 19, "Код МКБ", "<medKodMKB>"},
        {172, 11, 172, 4, "Оказанная помощь, куда направлен", "<ledHelpAndWhere>"},
        {210, 8, 210, 4, "Километраж", "<edLength>"},
    };
    for (const Case &c : cases) {
        // "Вызов" captions two cases, so for that one the expected value in the failure tells them
        // apart.
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(b.TextRC(c.row, c.col), QString::fromUtf8(c.value));
        EXPECT_EQ(b.TextRC(c.captionRow, c.captionCol), QString::fromUtf8(c.caption));
        // The right text in a hidden row or column would still not be seen, so both cells are
        // checked both ways.
        EXPECT_FALSE(b.RowHidden(c.row) || b.ColHidden(c.col) || b.RowHidden(c.captionRow) || b.ColHidden(c.captionCol));
    }
    // The protocol conventions: the counts in A1, the side columns hidden but the fourth.
    EXPECT_EQ(b.TextSRC(1, 1, 1), QStringLiteral("9     1    "));
    EXPECT_TRUE(b.ColHidden(1) && b.ColHidden(3));
    EXPECT_FALSE(b.ColHidden(4));
    // Only these four rows are probed; the cells checked above all lie between rows 91 and 213.
    EXPECT_TRUE(b.RowHidden(21) && b.RowHidden(90));
    EXPECT_FALSE(b.RowHidden(91) || b.RowHidden(213));
}

TEST_F(CallCardTemplateTest, TheBuiltTemplateFileImportsTheCallCard)
{
    // Set before the list is constructed, so the mode is already in place when the window is
    // created and shown.
    ProtocolMode = reports::ProtocolTemplate;
    TDHPatternsFM list;
    list.show();
    QApplication::processEvents();
    ASSERT_TRUE(list.ImportFile(builtCallCardFile()));
    // The result is read back from the database and not from the list window; exactly one row also
    // rules out a double import.
    EXPECT_EQ(count(QStringLiteral("select count(*) from DH_PATTERNS where KOD_PROFESSION = 900")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select DISPLAY_NAME from DH_PATTERNS where KOD_PROFESSION = 900")).toString(),
              kCallCardName);
}
