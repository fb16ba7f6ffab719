// The adults' examination registry (kind 3) of 10 000 generated first-stage
// cards, each with three examinations (four services) and its visit's
// diagnosis, written by ExamRegistryRun, against its peer, the same file
// through the client library alone (bench/examregistry/ExamRegistryPeer.h:
// the number taken, one joined selection, the diagnoses, doctors and
// tariffs read once into maps, the XML lines built by hand and written
// aside, then renamed). The two files are compared line by line first.
// Rounds alternate idle and then with every other core busy (Rounds.h); the
// RATIO lines are the pair-by-pair medians.

#include "bench/common/BenchDatamod.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Rounds.h"
#include "bench/examregistry/ExamRegistryPeer.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistry.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace platform::db;

namespace {

// fill writes this many cards and main requires both sides to report exactly this count, so a
// change here changes the data and the check together.
constexpr int kCards = 10000;

// Prepares anew on each call, which suits the single rows of the fixture; the three statements of
// the card loop are prepared once instead.
void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

// Fills the main database in one transaction. Patient and card p share the number p, and the visit
// is 100000 + p, which is what ties a card's IDV to its diagnosis.
void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 1, 'Терапия')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS) VALUES (1, 30, 'Терапевт', 1)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT, SNILS, OKATO) "
                            "VALUES (1, 101, 'Врач', 30, 1, '12345678901', '69000')"));
    // The case tariff has to match what the cards lead to: 2024 - 1970 gives age 54, and a case
    // from 4 to 6 March is no single weekend day, hence ISVIH 2. A card without a matching tariff
    // has amount 0 and the peer leaves it out of the file.
    exec(db, QStringLiteral("INSERT INTO TARIFDD (ID, DATEP, PRICE, DD_TYPE, DD_STAGE, POL, VOZR, OTDEL, ISVIH) "
                            "VALUES (1, '2024-01-01', 1500, 3, 1, 'М', 54, 99, 2)"));
    // The service tariffs go on from ID 1, so they take 2 to 5. Their LPU 172 is the clinic code
    // main sets, and the " ДД" endings belong to the stored codes, since prices are looked up by
    // the full code.
    int id = 1;
    for (const char *code : {"B01.047.001", "A01.30.026", "A05.10.004 ДД", "A05.10.006 ДД"})
        exec(db, QStringLiteral("INSERT INTO TARIFDD (ID, DATEP, PRICE, DD_TYPE, DD_STAGE, COD_USL, LPU, OTDEL) "
                                "VALUES (%1, '2024-01-01', 100, 3, 1, '%2', 172, 99)")
                     .arg(++id)
                     .arg(QString::fromUtf8(code)));
    // The SNILS is stored with its separators on purpose: the peer has to cut "112-233-445 95"
    // down to 11223344595.
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, SNILS_KOD, SOCIAL_STATUS_KOD, FULL_ADDRESS, MR) VALUES (?, ?, "
                                         "'Пётр', 'Сергеевич', '1970-05-10', 'Мужской', '112-233-445 95', 1, "
                                         "'г. Томск, ул. Ленина', 'г. Томск')"));
    // The period '0324' is month and year, the form both sides select by. TER, ANKETA and EKG are
    // the three examination dates, and the one EKG date yields two services.
    Statement card(db, QStringLiteral(
        "INSERT INTO PAT_KARTA_DD (ID, IDP, IDV, DD_TYPE, DD_STAGE, SMO, POLNUM, PERIOD_R, DAT_B_DD, DAT_E_DD, TER, "
        "DOCTOR, ANKETA, ANKETAK, EKG, EKGK, GR_ZDR, MKB1, DU1, REZ_DISP) VALUES (?, ?, ?, 3, 1, 12, "
        "'7000000000000001', '0324', '2024-03-04', '2024-03-06', '2024-03-06', 101, '2024-03-04', 101, "
        "'2024-03-05', 101, 1, 'I10', 0, 1)"));
    // Each visit's diagnosis, its kind and whether the examination revealed it varying.
    Statement diagnosis(db, QStringLiteral("INSERT INTO DISEASES (IDD, VISIT_ID, MKB_KOD, CASE_KOD, IS_REVEAL_PMO, "
                                           "PATIENT_ID) VALUES (?, ?, 'I10', ?, ?, ?)"));
    // CASE_KOD runs through 0 to 3 and IS_REVEAL_PMO through 0 and 1, so the branches that turn
    // them into C_ZAB and MKB_PR are exercised: card 4 has kind 0 and gives C_ZAB 1, card 5 has
    // kind 1 and gives 3, card 7 has kind 3 and gives 2.
    for (int p = 1; p <= kCards; ++p) {
        Params v;
        v.append(p).append(QStringLiteral("Иванов%1").arg(p % 997));
        patient.execute(v);
        Params c;
        c.append(p).append(p).append(100000 + p);
        card.execute(c);
        Params d;
        d.append(p).append(100000 + p).append(p % 4).append(p % 2).append(p);
        diagnosis.execute(d);
    }
    // Both sides read through connections other than this one, so the rows must be committed
    // before either starts.
    guard.commit();
}

// Our registry: the records written. `keep` receives the file's path
// instead of its removal.
int runRegistry(TDatamod &dm, QString *keep = nullptr)
{
    // The state is new for each run, so the record count returned below belongs to this run alone.
    // Today is pinned because the file's head carries the date and sameFiles allows no difference
    // there.
    periodreports::PeriodRunState state;
    state.Today = [] { return QDate(2024, 4, 5); };
    periodreports::ExamRegistryOptions o;
    o.kind = 3;
    o.start = QDate(2024, 3, 1);
    o.finish = QDate(2024, 3, 31);
    o.insurer = QStringLiteral("12");
    periodreports::ExamRegistryRun run(dm, state, o);
    QString name;
    // A run that wrote nothing would be timed as a very fast one, so it ends the program.
    if (run.Execute(name) != periodreports::ExamRegistryOutcome::Written)
        qFatal("the registry was not written");
    // The timed rounds pass no keep, so deleting the file is part of the measured work here, as it
    // is in runPeer.
    if (keep)
        *keep = RegistryFolder + name;
    else
        QFile::remove(RegistryFolder + name);
    return state.RecordNumber;
}

// Counterpart of runRegistry, writing into a folder of its own. The result counts the cards
// selected, which can exceed the records written when a card has no price.
long runPeer(rawfb::Attachment &a, const QString &folder, QString *keep = nullptr)
{
    QString name;
    const long cards = exampeer::Write(a, exampeer::Settings(), folder, &name);
    const QString path = QDir(folder).filePath(name);
    if (keep)
        *keep = path;
    else
        QFile::remove(path);
    return cards;
}

// The file's lines (each ended by CR LF).
QList<QByteArray> linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    // Splitting at LF leaves the CR on each line, which the caller checks. The last LF goes first,
    // because otherwise split would add an empty element with no CR: "a\r\nb\r\n" becomes "a\r"
    // and "b\r".
    QByteArray all = f.readAll();
    if (!all.endsWith("\r\n"))
        qFatal("%s does not end its last line", qPrintable(path));
    all.chop(1);  // the last line's LF
    return all.split('\n');
}

// Expects the 8-4-4-4-12 form with upper-case hexadecimal digits; lower case is refused.
bool isGuid(const QByteArray &t)
{
    if (t.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const char c = t[i];
        // The whole chain of || is the condition of the ?: operator: at the four dash positions
        // another character fails, elsewhere a character that is no digit or A to F fails.
        if (i == 8 || i == 13 || i == 18 || i == 23 ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Whether the registry's file and the peer's carry the same lines: the head
// and the end line by line (the file name's registry number aside), the
// records in any order with their number and their case's GUID aside (each
// checked for its form). Prints the first difference.
bool sameFiles(const QString &oursPath, const QString &peerPath)
{
    // What precedes the first record goes to head; what stands outside a record after the first
    // one has closed goes to tail.
    struct File {
        QList<QByteArray> head, tail;
        std::vector<QByteArray> records;
    };
    auto load = [](const QString &path) {
        File f;
        QByteArray record;
        bool inRecord = false, after = false;
        int number = 0;
        // The line is taken by value because it is shortened and normalised below.
        for (QByteArray line : linesOf(path)) {
            if (!line.endsWith('\r'))
                qFatal("%s has a line without CR LF", qPrintable(path));
            line.chop(1);
            if (line == "<ZAP>") {
                inRecord = true;
                record.clear();
            }
            if (!inRecord) {
                (after ? f.tail : f.head).append(line);
                continue;
            }
            // The tags take 10 and 11 characters, so "<CODE_STR>17</CODE_STR>" has 23 and the
            // middle 2 are the number. Rebuilding the line refuses spaces and leading zeros.
            // Numbers must rise but may have gaps, since a card left out for want of a price has
            // already used its number. The bare tag then stands in for the line, so that equal
            // records compare equal.
            if (line.startsWith("<CODE_STR>")) {
                const int n = line.mid(10, line.size() - 21).toInt();
                if (n <= number || line != "<CODE_STR>" + QByteArray::number(n) + "</CODE_STR>")
                    qFatal("%s numbers a record %s after %d", qPrintable(path), line.constData(), number);
                number = n;
                line = "<CODE_STR>";
            } else if (line.startsWith("<ID_SL>")) {
                // The tags take 7 and 8 characters, together the 15 taken off. The GUID is new in
                // each run, so its form is checked and its value dropped.
                if (!line.endsWith("</ID_SL>") || !isGuid(line.mid(7, line.size() - 15)))
                    qFatal("%s has a case without its GUID: %s", qPrintable(path), line.constData());
                line = "<ID_SL>";
            }
            record += line + '\n';
            if (line == "</ZAP>") {
                f.records.push_back(record);
                inRecord = false;
                after = true;
            }
        }
        // The peer's selection has no ORDER BY, so the order of records carries no meaning.
        // Sorting both sides lets them be compared index by index, with repeated records still
        // counted.
        std::sort(f.records.begin(), f.records.end());
        return f;
    };
    const File ours = load(oursPath), peer = load(peerPath);
    // Serves both the head and the end. The file name line may differ in its last two digits
    // alone: the closing tag has 11 characters, so 13 from the right cut off the digits and the
    // tag. The size test above 23 leaves at least one character of name before the digits.
    const auto sameHead = [](const QList<QByteArray> &a, const QList<QByteArray> &b) {
        if (a.size() != b.size()) {
            std::printf("COMPARE the heads or ends differ in length: %lld and %lld lines\n",
                        static_cast<long long>(a.size()), static_cast<long long>(b.size()));
            return false;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            // The registry number, two digits at the name's end, is each side's own.
            const bool name = a[i].startsWith("<FILENAME>") && b[i].startsWith("<FILENAME>")
                              && a[i].size() == b[i].size() && a[i].size() > 23
                              && a[i].left(a[i].size() - 13) == b[i].left(b[i].size() - 13)
                              && a[i].right(11) == b[i].right(11);
            // The printed number counts from 1 within the head or within the end, whichever is
            // being compared.
            if (a[i] != b[i] && !name) {
                std::printf("COMPARE line %lld differs:\n  ours %s\n  peer %s\n", static_cast<long long>(i + 1),
                            a[i].constData(), b[i].constData());
                return false;
            }
        }
        return true;
    };
    if (!sameHead(ours.head, peer.head) || !sameHead(ours.tail, peer.tail))
        return false;
    if (ours.records.size() != peer.records.size()) {
        std::printf("COMPARE ours has %zu records, the peer %zu\n", ours.records.size(), peer.records.size());
        return false;
    }
    // The records are sorted, so the first unequal pair need not be the same patient: a record
    // missing on one side shifts those after it.
    for (size_t i = 0; i < ours.records.size(); ++i) {
        if (ours.records[i] == peer.records[i])
            continue;
        const QList<QByteArray> a = ours.records[i].split('\n'), b = peer.records[i].split('\n');
        std::printf("COMPARE record %zu (in sorted order) differs:\n", i);
        for (qsizetype l = 0; l < qMax(a.size(), b.size()); ++l) {
            // value() yields an empty array past the end, so a shorter record shows as [] instead
            // of reading out of range.
            const QByteArray x = a.value(l), y = b.value(l);
            if (x != y) {
                std::printf("  line %lld: ours [%s] peer [%s]\n", static_cast<long long>(l + 1), x.constData(),
                            y.constData());
                break;
            }
        }
        return false;
    }
    std::printf("COMPARE %zu records, the same lines (the record numbers, the cases' GUIDs and the file name's "
                "registry number aside), %lld head lines\n",
                ours.records.size(), static_cast<long long>(ours.head.size()));
    return true;
}

// Boxes answer at once: the run's end message would otherwise wait.
class SilentMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &) override { return platform::ui::MessageButton::Ok; }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

} // namespace

// The order matters: the databases are filled, the two files are compared once, and the timing
// starts only when they agree, so the ratios describe equal work.
int main(int argc, char **argv)
{
    // Must come before QApplication is built, which picks its platform plugin from this variable.
    // A value set from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home, out, peerOut;
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        // The filling connection lives in its own block and is gone before anything is compared or
        // timed.
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }
    // The service is handed over by address, so this object has to outlive the runs; declared
    // before dm, it is also destroyed after it.
    SilentMessages silent;
    platform::ui::setMessageService(&silent);
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    dm->BackupPathTab = out.path();
    // Must agree with the clinic code in the peer's default settings, since the clinic's code is
    // compared in the head, and with LPU 172 of the service tariffs.
    CurrentLpuCode = 172;
    HospitalLpuCode = 0;

    // Attached once and reused, so connecting is not part of the peer's measured time.
    rawfb::Attachment a(mainDb.params());
    {
        QString oursPath, peerPath;
        const int written = runRegistry(*dm, &oursPath);
        const long cards = runPeer(a, peerOut.path(), &peerPath);
        // Without this check two files short of the same cards could still compare equal.
        if (written != kCards || cards != kCards)
            qFatal("wrote %d records and the peer counted %ld cards of %d", written, cards, kCards);
        if (!sameFiles(oursPath, peerPath))
            qFatal("the peer's file is not the registry's");
        QFile::remove(oursPath);
        QFile::remove(peerPath);
    }
    // A value below 1, or one that is no number and so reads as 0, gives one round.
    const int rounds = qEnvironmentVariableIsSet("VELLOR_BENCH_ROUNDS")
                           ? qMax(1, qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS"))
                           : 5;
    // Stands after the comparison, so a run of one side alone has also had its output checked.
    if (bench::runOneSideIfAsked("examination registry", rounds, [&] { return runRegistry(*dm); },
                                 [&] { return runPeer(a, peerOut.path()); }))
        return 0;
    bench::measureIdleAndBusy("adults' examination registry of 10 000 cards vs the same file through the client "
                              "library",
                              rounds, [&] { return runRegistry(*dm); }, [&] { return runPeer(a, peerOut.path()); },
                              bench::Targets{1.5, 1.5, 0});
    return 0;
}
