// The examination registry run: the selection by period and insurer, the
// messages, the protocol of cards without a tariff, the numbering through
// the dialog, and the main window's commands.
#include "periodreports/RegisterPeriodReports.h"
#include "platform/db/testing/ByHand.h"
#include "periodreports/tests/ExamFixture.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "reports/api/ReportLinks.h"

#include <algorithm>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

using periodreports::ExamRegistryOutcome;
// Shared ground for the registry tests: they insert patients, cards and a tariff, run the registry
// for adults' kind 3 and March 2024, and read the written file back as text. A record reaches that
// file in two ways, through the whole run and through a run set on one card with onCard, and
// several tests compare the two. A tariff has to be inserted before a run whose records are meant
// to carry a price.
class ExamRegistryTest : public periodreports::testing::ExamTest
{
protected:
    // The first-stage tariff of a man of 54, and a man of that age named
    // after his key.
    void adultTariff()
    {
        // VOZR has to equal the age the run works out for the card. The men of manOf54 are born on
        // 10 May 1970 and examined in March 2024, so 54 is 2024 - 1970, the age reached within the
        // year, and not the 53 full years of the examination day.
        tariff(1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"POL", QStringLiteral("М")}, {"VOZR", 54}, {"OTDEL", 99},
                   {"ISVIH", 2}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 100}});
    }
    // The adults' registry of March 2024 for insurer 5, its file cut at
    // each record; empty when no file was written.
    auto adultsOfMarchOptions() { return options(3, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("5")); }
    // The first element is what stands before the first record, so n records give n + 1 elements.
    // The separator itself is lost, and the last element also carries the closing lines of the
    // file.
    QStringList adultsOfMarch()
    {
        QString file;
        // Messages are cleared only after a written run; after another outcome they stay in the
        // list, where they show why nothing was written.
        if (runRegistry(adultsOfMarchOptions(), &file) != ExamRegistryOutcome::Written)
            return {};
        messages.clear();
        // The file is in code page 1251 and must be decoded before its Cyrillic text can be
        // compared with QString literals.
        return platform::text::fromCp1251(read(output(file))).split(QStringLiteral("<ZAP>"), Qt::SkipEmptyParts);
    }
    void manOf54(int id)
    {
        patient(id, QStringLiteral("Пациент%1").arg(id), QStringLiteral("И"), QStringLiteral("О"), QDate(1970, 5, 10),
                QStringLiteral("Мужской"));
    }
};


// No tariff is inserted for these tests, so the protocol serves as the list of the cards that were
// selected.
class ExamSelectionTest : public ExamRegistryTest
{
protected:
    // An adult first-stage card of its own patient, named after its key.
    void adultCard(int id, int insurer, const QString &periodR, const QString &rperiod = {})
    {
        // The key within the surname is what lets a protocol line be traced back to its card.
        patient(id, QStringLiteral("Пациент%1").arg(id), QStringLiteral("И"), QStringLiteral("О"),
                QDate(1970, 1, 1), QStringLiteral("Мужской"));
        QVariantMap c{{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"SMO", insurer}, {"PERIOD_R", periodR},
                      {"DAT_B_DD", QDate(2024, 2, 1)}, {"DAT_E_DD", QDate(2024, 2, 5)}};
        // RPERIOD is passed on only when given, so most cards here are placed by PERIOD_R alone.
        if (!rperiod.isEmpty())
            c["RPERIOD"] = rperiod;
        cardDD(id, id, c);
    }
};

// The period is the first quarter of 2024 and the insurer typed is 12. Card 1 matches directly,
// and card 2 shows that asking for 12 also brings in insurer 7. Cards 3 and 4 have an RPERIOD of
// January 2024 but a PERIOD_R of 2023, and neither is expected in the protocol.
TEST_F(ExamSelectionTest, PeriodYearAndInsurer)
{
    adultCard(1, 12, QStringLiteral("0124"));
    adultCard(2, 7, QStringLiteral("0324"));
    adultCard(3, 12, QStringLiteral("0223"), QStringLiteral("0124")); // other year by PERIOD_R
    adultCard(4, 12, QStringLiteral("1223"), QStringLiteral("0124")); // selected by RPERIOD only
    adultCard(5, 12, QStringLiteral("0424"));                        // after the period
    adultCard(6, 5, QStringLiteral("0224"));
    // Cards 7 and 8 stand on both sides of the bound for other territories: 101 is taken, 100 is
    // not.
    adultCard(7, 101, QStringLiteral("0224"));
    adultCard(8, 100, QStringLiteral("0224"));
    auto o = options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("12"));
    // Every record is 0 here: each card processed leaves a protocol line.
    EXPECT_EQ(runRegistry(o), ExamRegistryOutcome::Written);
    // Adults without a tariff are still counted, with a sum of 0.00; compare the minors' test
    // below, where the count stays 0.
    EXPECT_EQ(lastCardCount, 2);
    EXPECT_EQ(lastProtocol, QStringLiteral("Пациент1 И О \r\nПациент2 И О \r\n"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Реестр диспансеризации/MO создан!\rПациентов = 2;\rСумма = 0.00"));
    // The second run must start with an empty message list, as the fixture collects messages
    // across runs.
    messages.clear();

    // Other territories: insurers above 100, whatever was typed.
    o.otherTerritory = true;
    // Insurer 5 has a card in the period, card 6, so a run that still heeded the typed code would
    // show Пациент6 in the protocol.
    o.insurer = QStringLiteral("5");
    EXPECT_EQ(runRegistry(o), ExamRegistryOutcome::Written);
    EXPECT_EQ(lastProtocol, QStringLiteral("Пациент7 И О \r\n"));
    messages.clear();
}

// Two ways to fail: eleven digits exceed the 32-bit maximum of 2147483647, and 1/2 is made of
// digits but is no number. Each must end in Refused with exactly one message, and the two texts
// differ.
TEST_F(ExamSelectionTest, AnInsurerCodeThatIsNoNumberIsRefused)
{
    // The card belongs to insurer 0 on purpose. Should a bad code slip through as 0, as 1/2 does
    // in integer division, the run would find this card and end in Written instead of Refused.
    adultCard(1, 0, QStringLiteral("0124"));
    const std::pair<const char *, const char *> cases[] = {
        {"12345678901", "Неверный код СМО «12345678901»"},
        {"1/2", "Такой код отсутствует в справочнике"}};
    for (const auto &[code, text] : cases) {
        SCOPED_TRACE(code);
        auto o = options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QString::fromLatin1(code));
        EXPECT_EQ(runRegistry(o), ExamRegistryOutcome::Refused);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records().front().text, QString::fromUtf8(text));
        EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
        // Without this the second case would find two messages and fail the count above.
        messages.clear();
    }
}

// The run reads the patients' constant parameters a hundred keys at a time
// and the visits' diagnoses in one read joined with the cards; a record must
// read as the single look-ups of a card standing alone read it: the
// diagnosis matching MKB1 though another comes first, trailing blanks not
// counting, and past the first hundred.
TEST_F(ExamRegistryTest, BatchedLookUpsReadAsTheSingleOnes)
{
    adultTariff();
    // 103 cards make one full batch of a hundred keys and a second of three, so cards 101 to 103
    // are read in the second batch.
    for (int id = 1; id <= 103; ++id) {
        manOf54(id);
        // IDV ties a card to its visit, 1000 + id. Card 102 carries its code with a trailing blank
        // and must still match the diagnosis I10.
        cardDD(id, id, {{"IDV", 1000 + id}, {"DD_TYPE", 3}, {"DD_STAGE", 1}, {"SMO", 5}, {"PERIOD_R", "0324"},
                        {"DAT_B_DD", QDate(2024, 3, 4)}, {"DAT_E_DD", QDate(2024, 3, 6)}, {"GR_ZDR", 1},
                        {"MKB1", id == 102 ? QStringLiteral("I10 ") : QStringLiteral("I10")}});
    }
    for (const int id : {101, 102, 103}) {
        core::testing::VisitRow(rows(), 1000 + id, id).date(QDate(2024, 3, 4)).insert();
        // Keys 2 * id and 2 * id + 1 never collide between cards: 202 and 203, 204 and 205, then
        // 206. J06 gets the lower key and goes in first, so taking simply the first diagnosis
        // would give the wrong answer.
        core::testing::DiagnosisRow(rows(), 2 * id, 1000 + id, id, QStringLiteral("J06"))
            .set(QStringLiteral("CASE_KOD"), 1).insert();
        // Card 103 has a visit but no diagnosis equal to its MKB1, so it must read just as card 1,
        // which has no visit at all.
        if (id != 103)
            core::testing::DiagnosisRow(rows(), 2 * id + 1, 1000 + id, id, QStringLiteral("I10"))
                .set(QStringLiteral("CASE_KOD"), 3).set(QStringLiteral("IS_REVEAL_PMO"), 1).insert();
    }
    // Only patient 101 has constant parameters; that row is what makes DOST 2 for this card and
    // leaves it empty for the others.
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 101)
        .set(QStringLiteral("KIN_LAST_NAME"), QStringLiteral("НЕТ")).insert();

    struct Expected { int id; const char *zab, *pr, *dost; };
    // A matching I10 with CASE_KOD 3 and IS_REVEAL_PMO 1 gives C_ZAB 2 and MKB_PR 1; without a
    // match they are 1 and 0.
    const Expected expected[] = {{1, "1", "0", ""}, {101, "2", "1", "2"}, {102, "2", "1", ""}, {103, "1", "0", ""}};
    const auto o = adultsOfMarchOptions();
    const QStringList records = adultsOfMarch();
    // 104 is the part before the first record plus 103 records, so no card was dropped for want of
    // a tariff.
    ASSERT_EQ(records.size(), 104);
    for (const Expected &e : expected) {
        // The tag includes both brackets, so key 1 does not also match 101 or 103.
        const QString tag = QStringLiteral("<NHISTORY>%1</NHISTORY>").arg(e.id);
        const auto it = std::find_if(records.cbegin(), records.cend(),
                                     [&](const QString &r) { return r.contains(tag); });
        // This has to stop the test, as the iterator is dereferenced next.
        ASSERT_NE(it, records.cend()) << e.id;
        const QStringList lines = it->split(QStringLiteral("\r\n"));
        auto single = onCard(e.id, o);
        single->WriteExamCase();
        const QStringList written = single->RecordLines();
        const QStringList *const sources[] = {&lines, &written};
        // Both ways are held against the same fixed values, not just against each other, so an
        // error common to both would still show.
        for (const QStringList *from : sources) {
            EXPECT_EQ(element(*from, QStringLiteral("C_ZAB")), QString::fromLatin1(e.zab)) << e.id;
            EXPECT_EQ(element(*from, QStringLiteral("MKB_PR")), QString::fromLatin1(e.pr)) << e.id;
            EXPECT_EQ(element(*from, QStringLiteral("DOST")), QString::fromLatin1(e.dost)) << e.id;
        }
    }
}

// A run pointed at rows of other columns finds each name among those: a
// name's column is not kept from the rows before.
TEST_F(ExamRegistryTest, ColumnsAreFoundAgainInOtherRows)
{
    patient(1, QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"), QDate(1970, 5, 10),
            QStringLiteral("Мужской"));
    cardDD(1, 1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"SMO", 5}, {"PERIOD_R", "0324"}});
    auto run = onCard(1, options(3, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("5")));
    EXPECT_EQ(run->Text(QStringLiteral("LAST_NAME")), QStringLiteral("Фамилия"));
    EXPECT_EQ(run->Int(QStringLiteral("DD_TYPE")), 3);
    EXPECT_EQ(run->Text(QStringLiteral("PERIOD_R")), QStringLiteral("0324"));
    // These rows have three columns in another order: PERIOD_R is now second and LAST_NAME third.
    // A position remembered from the card's full row would read the wrong column or run past the
    // end.
    run->SetCards(db().query(QStringLiteral("select T2.FIRST_NAME, T1.PERIOD_R, T2.LAST_NAME from PAT_KARTA_DD T1 "
                                            "inner join patient T2 on (t1.idp=t2.idp) where T1.ID = 1")));
    EXPECT_EQ(run->Text(QStringLiteral("LAST_NAME")), QStringLiteral("Фамилия"));
    EXPECT_EQ(run->Text(QStringLiteral("PERIOD_R")), QStringLiteral("0324"));
    // DD_TYPE is not among the new columns, and a missing column reads as 0; the 3 found above
    // must not survive.
    EXPECT_EQ(run->Int(QStringLiteral("DD_TYPE")), 0);
    // The same name in a text of its own.
    const QString first = QString::fromLatin1("FIRST_") + QString::fromLatin1("NAME");
    // The name is put together at run time, so its characters lie elsewhere than those of a
    // literal. The look-up has to go by the text, not by the address.
    EXPECT_EQ(run->Text(first), QStringLiteral("Имя"));
}

// The second-stage services of a card of both stages come from columns
// the selection leaves to a read of those cards alone: each such record is
// the one written from the card's whole row.
TEST_F(ExamRegistryTest, CardsOfBothStagesGetTheirSecondStageServices)
{
    adultTariff();
    for (int id = 1; id <= 3; ++id) {
        manOf54(id);
        // DD_STAGE 3 marks a card of both stages. Card 2 has services but only the first stage,
        // card 3 has both stages but no services, and only card 1 has both.
        QVariantMap c{{"DD_TYPE", 3}, {"DD_STAGE", id == 2 ? 1 : 3}, {"SMO", 5}, {"PERIOD_R", "0324"},
                      {"RPERIOD", "0324"}, {"DAT_B_DD", QDate(2024, 3, 4)}, {"DAT_E_DD", QDate(2024, 3, 20)},
                      {"TER", QDate(2024, 3, 6)}, {"GR_ZDR", 1}};
        if (id != 3) {
            c["LOR"] = QDate(2024, 3, 12);
            c["LORK"] = 7;
            c["L_LOR"] = 45;
            c["SPIRO"] = QDate(2024, 3, 13);
        }
        cardDD(id, id, c);
    }
    const auto o = adultsOfMarchOptions();
    const QStringList records = adultsOfMarch();
    ASSERT_FALSE(records.isEmpty());
    // Collects into a list rather than stopping at the first match, so a second-stage record
    // written twice is caught by the size check.
    const auto secondStage = [&](int id) {
        const QString tag = QStringLiteral("<NHISTORY>%1</NHISTORY>").arg(id);
        QStringList found;
        for (const QString &r : records)
            if (r.contains(tag) && r.contains(QStringLiteral("<DD_STAGE>2</DD_STAGE>")))
                found << r;
        return found;
    };
    EXPECT_TRUE(secondStage(2).isEmpty());
    for (const int id : {1, 3}) {
        const QStringList found = secondStage(id);
        ASSERT_EQ(found.size(), 1) << id;
        const QStringList lines = found.first().split(QStringLiteral("\r\n"));
        auto single = onCard(id, o);
        // The single run is set to the second-stage record by hand; pass and stage must both be in
        // place before WriteExamCase.
        single->RecordPass = 1;
        single->Stage = 2;
        single->WriteExamCase();
        const QStringList written = single->RecordLines();
        for (const char *name : {"USL", "USL_DAT", "MO_ISP", "KODVR", "SUMMAF"})
            EXPECT_EQ(elements(lines, QString::fromLatin1(name)), elements(written, QString::fromLatin1(name)))
                << id << ' ' << name;
        // Equal lists alone would also pass if both ways lost the services. These two codes, for
        // LOR and SPIRO, must be present for card 1 and absent for card 3.
        EXPECT_EQ(elements(lines, QStringLiteral("USL")).contains(QStringLiteral("B01.028.001")), id == 1) << id;
        EXPECT_EQ(elements(lines, QStringLiteral("USL")).contains(QStringLiteral("A12.09.001")), id == 1) << id;
    }
}

TEST_F(ExamRegistryTest, NoCardsNoFile)
{
    EXPECT_EQ(runRegistry(options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5"))),
              ExamRegistryOutcome::Empty);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Карт диспансеризации/MO с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    messages.clear();
    // An empty selection must not leave even a started file behind.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    // The number stays used.
    EXPECT_EQ(acc4().toInt(), 90501);
}

// A minor's card without a tariff gets a protocol line but no record, and adds nothing to the
// count or the sum. The outcome is nevertheless Written, with a file that holds only the frame and
// zero totals.
TEST_F(ExamRegistryTest, MinorsWithoutTariffGoToTheProtocol)
{
    patient(1, QStringLiteral("Малый"), QStringLiteral("Иван"), QStringLiteral("Ильич"), QDate(2020, 2, 2),
            QStringLiteral("Мужской"));
    card(QStringLiteral("MEDOSM"), 1, 1, {{"DD_TYPE", 5}, {"SMO", 5}, {"PERIOD_R", "0324"},
                                          {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 2)}});
    QString caption, shown;
    // The link has to be set before the run, which hands the protocol to it as a caption and a
    // text.
    registry().SetLink(links::ShowProtocol, [&](const QString &c, const QString &t) {
        caption = c;
        shown = t;
    });
    QString file;
    EXPECT_EQ(runRegistry(options(5, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("5")), &file),
              ExamRegistryOutcome::Written);
    EXPECT_EQ(caption, QStringLiteral("Медосмотры без тарифа"));
    EXPECT_EQ(shown, QStringLiteral("Малый Иван Ильич \r\n"));
    EXPECT_EQ(lastCardCount, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр диспансеризации/MO создан!\rПациентов = 0;\rСумма = 0.00")});
    messages.clear();
    const QByteArray saved = read(output(file));
    EXPECT_TRUE(saved.contains("<SCH_SUMMA>0.00</SCH_SUMMA>\r\n</SCHET_BUHG>\r\n<SCH_SUMMAV>0.00</SCH_SUMMAV>\r\n"
                               "</SCHET>\r\n</ZL_LIST>\r\n"));
    EXPECT_FALSE(saved.contains("<ZAP>"));
}

// Goes through the window itself: fields filled, button clicked, then the counter, the file, the
// message and the rows for printing checked.
TEST_F(ExamRegistryTest, TheDialogNumbersTwiceAndOffersPackingAndPrint)
{
    RegisterPeriodReports(registry());
    // The counter starts from a known value, so the 90505 below means that opening the window and
    // one click together took two numbers.
    platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 90503"));
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Петр"), {}, QDate(1960, 4, 1), QStringLiteral("Мужской"));
    cardDD(1, 1, {{"DD_TYPE", 4}, {"SMO", 5}, {"PERIOD_R", "0524"}, {"DAT_B_DD", QDate(2024, 5, 6)},
                  {"DAT_E_DD", QDate(2024, 5, 7)}});
    // VOZR 64 is 2024 - 1960, and the price of 1234.5 must appear in the message with two
    // decimals, as 1234.50.
    tariff(1, {{"DD_TYPE", 4}, {"POL", QStringLiteral("М")}, {"VOZR", 64}, {"OTDEL", 99}, {"ISVIH", 2},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1234.5}});
    TfmPeriod &d = open(8, QDate(2024, 5, 20));
    d.Run.GuidSource = state.GuidSource;
    d.DateEhStart->setDate(QDate(2024, 5, 1));
    d.DateEhFinish->setDate(QDate(2024, 5, 31));
    d.EditSMO->setText(QStringLiteral("5"));
    d.bnExecute->click();
    EXPECT_EQ(acc4().toInt(), 90505);
    EXPECT_EQ(RegistryFileName, QStringLiteral("d041_012305_240505.xml"));
    EXPECT_TRUE(QFileInfo::exists(output(RegistryFileName)));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Реестр диспансеризации/MO создан!\rПациентов = 1;\rСумма = 1234.50")});
    messages.clear();
    // isHidden tells whether the panel itself was hidden and, unlike isVisible, does not depend on
    // the window being on the screen.
    EXPECT_FALSE(d.pnReady->isHidden());
    EXPECT_TRUE(d.bnExecute->isEnabled() && d.bnCancel->isEnabled());
    EXPECT_EQ(d.Run.PrintRows.RowCount(), 1);
    // The empty patronymic still leaves its separating blank at the end.
    EXPECT_EQ(d.Run.PrintRows.Field(0, QStringLiteral("FIO")), QStringLiteral("Орлов Петр "));
}

TEST_F(ExamRegistryTest, MainWindowCommandsOpenTheirKinds)
{
    RegisterPeriodReports(registry());
    for (const auto &[command, kind] : {std::pair{"acReeRab", 3}, std::pair{"acReesDet", 4},
                                        std::pair{"acReesPodr", 5}, std::pair{"miProsm", 8},
                                        std::pair{"miUdd", 6}, std::pair{"miDorz", 7}, std::pair{"miDperiodMO", 7}}) {
        // No kind is -1, so a command that opens no window is told apart from one that opens the
        // wrong kind.
        int seen = -1;
        // The handler must be in place before Run, which does not return until the modal window is
        // closed; reject is what ends it.
        platform::ui::testkit::whenModal<TfmPeriod>([&](TfmPeriod *d) {
            seen = ReportKind;
            d->reject();
        });
        EXPECT_TRUE(registry().Run(QString::fromLatin1(command), nullptr));
        EXPECT_EQ(seen, kind) << command;
        // ReportKind is shared state and has to be back at 0 once the window closes, so that one
        // command's kind does not leak into the next.
        EXPECT_EQ(ReportKind, 0);
    }
    EXPECT_TRUE(periodreports::ExamRegistryRun::HasCaseWriter(6));
    EXPECT_TRUE(periodreports::ExamRegistryRun::HasCaseWriter(7));
}

} // namespace
