// The main registry layout: the DBF record of 133 fields in which the
// outpatient, services, PCR, health-centre and hospital registries are
// written; the health centre (registry mode 8) adds 7 date fields.
#pragma once

#include <QStringList>

namespace platform::dbf {
class DbfCreator;
class DbfTable;
}

namespace registries {

// One "NAME;T;Len;Dec" line per field, in record order.
QStringList MainRegistryLayout(int registryMode);

// Creates the file named by the table's folder and file name (closed, an
// older file already deleted) in the main layout and opens the table on it,
// empty and ready for appending. False, the table still closed, when the
// creator failed (its lastError() says why).
bool CreateRegistryDbf(platform::dbf::DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF, int registryMode);

} // namespace registries
