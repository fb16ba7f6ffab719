// Numbers and names of the registry files: the month's registry number kept
// in SYSTEM_OPTIONS.ACC4 as the digits 9, MM and NN (90503 is registry 3 of
// May), the file name kind_LLLLSS_YYMMNN.DBF, the rejection panel's preview
// name and the output folder.
#pragma once

#include "core/RegistryRules.h"

#include <QDate>
#include <QString>

#include <optional>

namespace registries {

// The numbering, the code parts of the names and the folder are the rules
// every registry form shares (core/RegistryRules.h).
using ::ClinicCode4;
using ::InsurerCode2;
using ::InsurerCodeUsable;
using ::JoinPath;
using ::NextRegistryNumber;
using ::RegistryNumber;
using ::RegistryOutputFolder;

// kind + "_" + clinic + insurer + "_" + YY MM NN + ".DBF", e.g.
// a061_017305_240503.DBF.
QString RegistryDbfName(const QString &kind, const QString &clinic4, const QString &insurer2,
                         const QDate &periodEnd, int number);

// The rejection panel's guess of a fund file name: "M" (patients insured
// outside the region) or "V", the clinic code in 4 digits, the period's
// month in 2 and the number without leading zeros: V0173053.DBF.
QString PreviewFileName(bool outOfRegion, int clinicCode, const QDate &periodEnd, int number);

} // namespace registries
