// The main window's register exchange commands: the exports (period dialog,
// routine, packing), the clearings of a collecting database and the imports
// of a clinic's archive.
#pragma once

#include "exchange/ExchangePackages.h"

class QWidget;
class TDatamod;

namespace exchange {

void RunExportCommand(PackageKind kind, QWidget *parent);

// Asks first; then ClearRegisterDB and the main window's activation.
void RunClearingCommand(PackageKind kind, QWidget *parent);
// Clears the main database for the register and switches the workstation
// to its collecting code; reports its own outcome.
void ClearRegisterDB(TDatamod &dm, PackageKind kind);

void RunImportCommand(PackageKind kind, QWidget *parent);
// Unpacks the archive's plain "*.xml" members into its folder and, when the
// kind's members are all there, imports them; the member files are deleted
// afterwards. No box for a wrong member count.
void ImportArchive(TDatamod &dm, PackageKind kind, const QString &archivePath);

} // namespace exchange
