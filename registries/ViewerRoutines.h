// The DBF viewer's work without its window: appending the records of a
// second DBF to the shown one, and the line merge of two XML registries.
#pragma once

#include <QString>

namespace platform::dbf { class DbfTable; }

namespace registries {

struct AppendOutcome
{
    bool ok = false;
    int appended = 0;
    QString error; // Russian, when not ok
};

// Appends the records of `second` to `shown`, field i from field i, and
// adds the FULL_SUM of the records appended to ViewerRunningSum (records
// whose FULL_SUM cannot be read passed over), so that every append since the
// last conversion is in the next one. A second file with fewer fields is refused before
// anything is appended; a value a field cannot hold stops the append there
// (that record not appended).
AppendOutcome AppendDbfRecords(platform::dbf::DbfTable &shown, platform::dbf::DbfTable &second);

struct MergeOutcome
{
    bool ok = false;
    QString error; // Russian, when not ok; nothing written then
};

// Appends the records of XML registry `second` to `first` (renumbered after
// first's last CODE_STR, the first account sum grown by the second's) and
// writes `first` back. A first file whose FILENAME begins with "r" is
// written back unchanged.
MergeOutcome MergeXmlRegistries(const QString &first, const QString &second);

} // namespace registries
