// The outpatient registry's peer: the same information the registry writes
// for the bench's month, read and written through the client library alone.
// One joined selection (each visit with its patient, the patient's constant
// parameters, the main diagnosis and the joined service), the books read
// once into maps (doctors, professions, insurers, regions, work places,
// tariffs of care, the price list, the visits' services and the cases'
// visit counts), and every field the registry fills put straight into a
// record buffer of the registry's layout.
#pragma once

#include "bench/common/RawFirebird.h"

#include <QString>

namespace outpatientpeer {

// The run's settings the bench gives the registry: the clinic, the month.
struct Settings
{
    int currentLpuCode = 172;
    QByteArray from = "2024-12-01", to = "2024-12-31";
    int periodMonth = 12, periodYear = 2024;
};

// Writes the DBF at `path`; the number of records. A visit that takes a
// branch the peer leaves out (a referral, an identity document, a
// newborn's representative) stops the run: the bench's month has none.
long Write(rawfb::Attachment &a, const Settings &s, const QString &path);

} // namespace outpatientpeer
