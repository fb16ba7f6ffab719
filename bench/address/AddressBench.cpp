// The address dialog over a region of 50 000 streets: the street rows of the
// first showing (KLADRS_GET read into the client dataset with its five
// case-insensitive indexes) against the client library's raw SELECT of the
// same procedure reading every column; then one keystroke in the street
// field (a key range on the client) against that fetch. Ratios last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "references/TfmAddr.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace platform::db;

namespace {

// Sets both the rows inserted and the number printed in the result line, so the two agree.
constexpr int kStreets = 50000;

// Commits once, after the last street. rawFetch reads over a connection of its own under read
// committed, so rows still uncommitted here would be missing from its result.
void fill(Connection &db)
{
    db.startTransaction();
    db.execute(QStringLiteral("insert into KLADR (DISPLAY_NAME, SOCR, CODE) values ('Тестовая', 'обл', '6800000000000')"));
    for (int city = 1; city <= 50; ++city)
        db.execute(QStringLiteral("insert into KLADR (DISPLAY_NAME, SOCR, CODE) values (?, 'г', ?)"),
                   {QStringLiteral("Город %1").arg(city), QStringLiteral("68000%1000000").arg(city, 3, 10, QLatin1Char('0'))});
    // Names start with 27 letters in turn, so street 28 is "Булица 28" and a letter has 1851 or
    // 1852 of the 50 000 streets. A one-letter keystroke therefore selects a small share of the
    // rows.
    const QString letters = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЭЮЯ");
    for (int i = 0; i < kStreets; ++i) {
        const int city = i % 50 + 1;
        const QString name = letters.at(i % letters.size()) + QStringLiteral("улица %1").arg(i);
        db.execute(QStringLiteral("insert into KLADRS (DISPLAY_NAME, SOCR, CODE) values (?, 'ул', ?)"),
                   {name, QStringLiteral("68000%1000%2").arg(city, 3, 10, QLatin1Char('0')).arg(i / 50, 4, 10, QLatin1Char('0')) +
                              QStringLiteral("00")});
    }
    db.commit();
}

// Attaches outside the timed lambda, so connecting is not counted, while starting the transaction,
// preparing, fetching and committing are counted in each run.
double rawFetch(const ConnectionParams &params)
{
    rawfb::Attachment a(params);
    return bestMs([&] {
        rawfb::Transaction t(a);
        rawfb::Prepared p(a, t, "select * from KLADRS_GET (?)");
        p.setText(0, QByteArray("68"));
        long kept = 0;
        // Every column is decoded, the first five as integers and the next four as text, which
        // ties the loops to the procedure's column order. The sum is returned so that the reads
        // cannot be optimized away.
        p.fetchAll(t, [&](const unsigned char *) {
            for (unsigned c = 0; c < 5; ++c)
                kept += p.intAt(c);
            for (unsigned c = 5; c < 9; ++c)
                kept += p.textAt(c).size();
        });
        t.commit();
        return kept;
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::ScriptedMessages messages;
    platform::ui::setMessageService(&messages);
    QTemporaryDir home;
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    TDatamod dm(home.path());
    dm.SQLConnection1.connect(database.params());
    fill(dm.SQLConnection1);

    TfmAddr::CreateRowSources();
    ClientDataSet *streets = TfmAddr::Streets();
    // Closing first makes each run fetch again, and building the indexes is part of the measured
    // time. The last run leaves the dataset open on region 68, which the keystroke measurement
    // below works on.
    const double ours = bestMs([&] {
        streets->Close();
        streets->Params().ParamByName(QStringLiteral("P_REG_CODE")).SetAsString(QStringLiteral("68"));
        streets->Open();
        TfmAddr::CreateStreetIndexes();
        return streets->RecordCount();
    });
    const double raw = rawFetch(database.params());

    TfmAddr fm;
    fm.RegionNumber = 68;
    // The five runs type С, О, Н, Б and С again. Neighbouring runs differ because QLineEdit
    // reports a change only when its text really changes.
    const QString keys = QStringLiteral("СОНБ");
    int k = 0;
    const double keystroke = bestMs([&] {
        fm.edStreet->setText(keys.at(k++ % keys.size()));
        return streets->RecordCount();
    }, 5);

    std::printf("%d streets: first fetch with indexes %.1f ms, raw SELECT %.1f ms, one keystroke %.3f ms\n", kStreets,
                ours, raw, keystroke);
    printComparison("first showing's street fetch", ours, raw);
    printRatio("street keystroke against the first fetch", keystroke / ours, 0.05);
    printRatio("first showing's street fetch", ours / raw, 1.5);
    // Unhooks the service while the local object it points to still exists.
    platform::ui::setMessageService(nullptr);
    return 0;
}
