// Sample files for every load of the loads' list (core/routines/
// LoadRoutine.h), by the load's name: the loads' table test and the fuzz
// corpus write them. A load without its sample fails the table test, so a
// new load comes with one.
#pragma once

#include "core/routines/LoadRoutine.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform::db { class Connection; }

namespace core::testing {

// One record of a sample file: its key (blank: a record without one) and
// whether it is another clinic's.
struct SampleRecord
{
    QString key;
    bool otherClinic = false;
};

struct LoadSample
{
    // Writes the load's file at `path` holding `records`, in their order.
    std::function<void(const QString &path, const QList<SampleRecord> &records)> write;
    // What the database needs before a valid file loads (none: nothing).
    std::function<void(platform::db::Connection &)> prepare;
};

// The clinic and day the samples are written for: clinic 26, 1 June 2024.
LoadContext sampleContext();
// The load's sample; nullptr when it has none.
const LoadSample *loadSample(const QString &loadName);

// A DBF of the given layout ("NAME;C;40;0"), one record per map (a field
// left out stays blank); numbers are set through their text.
void writeSampleDbf(const QString &path, const QStringList &layout, const QList<QMap<QString, QString>> &records);
// The samples of the reference books, the tariff tables and the schedule.
void addBookSamples(QHash<QString, LoadSample> &samples);

} // namespace core::testing
