// What the registry window does with a finished file: packs it into a ZIP
// archive of one entry or copies it, and removes the records the fund
// refused (its rejections DBF names them by N_ZAP) from a registry file.
#pragma once

#include "core/RegistryPacking.h"

#include <QString>

namespace platform::dbf { class DbfTable; }

namespace registries {

class RunProgress;

// Packing and copying are the registry forms' common routines
// (core/RegistryPacking.h).
using ::CopyRegistryFile;
using ::PackRegistryZip;

// Deletes from the registry file every record whose N_ZAP a rejection with
// OTKAZ above 0 names, numbers the records left 1, 2, 3 … in file order,
// packs the file and shows "Удалено записей - " and the count (kept in
// RecordCounter). An unreadable rejections or registry file shows its error
// box and changes nothing. The registry is opened exclusively in
// `registry` (the main window's table), the rejections in `rejections`.
// False when nothing was done; an error while working propagates after
// both files are packed and closed. The boxes are shown by `showBox`.
bool RemoveRejectedRecords(platform::dbf::DbfTable &registry, platform::dbf::DbfTable &rejections,
                           const QString &registryPath, const QString &rejectionsPath, RunProgress &progress,
                           const platform::ui::ShowBox &showBox);

} // namespace registries
