// The services registry's peer: the same information the registry writes
// for the bench's month, read and written through the client library alone.
// One joined selection (each service with its patient and the patient's
// constant parameters), the books read once into maps (doctors, professions,
// insurers, regions, work places and the price list), and every field the
// registry fills put straight into a record buffer of the registry's layout.
#pragma once

#include "bench/common/RawFirebird.h"

#include <QDate>
#include <QString>

namespace servicespeer {

struct Settings
{
    int clinicCode = 234;  // the clinic's code, also the price list's
    QDate from{2024, 3, 1}, to{2024, 3, 31};
    int periodMonth = 3, periodYear = 2024;
    int insurer1 = 12, insurer2 = 7;  // insurer 12's services also go under 7
};

// Writes the DBF at `path`; the number of records. A service that takes a
// branch the peer leaves out (a case's service, a referral for oncology or
// diagnostics, an identity document, a newborn, a policy of the patient's
// card) stops the run: the bench's month has none.
long Write(rawfb::Attachment &a, const Settings &s, const QString &path);

} // namespace servicespeer
