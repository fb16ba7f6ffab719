// The register import into a collecting database: the member packets of a
// clinic's package (already unpacked into a folder) brought into the main
// database in one transaction (ImportRegisterData for hypertension and
// stroke, ImportPregnancyData for pregnancy). The clinic's patients missing
// from the package are deleted; the package's patients are added or
// overwritten with their dependent rows replaced; its visits are added or
// overwritten under keys made unique by RekeyRegisterId.
#pragma once

#include "exchange/ExchangePackages.h"
#include "platform/ui/MessageTypes.h"

#include <QString>

#include <functional>

class TDatamod;
namespace links { struct ExchangeMainWindow; }

namespace exchange {

class RegisterImport
{
public:
    // `host`: the main window's parts, or nullptr without a main window.
    RegisterImport(TDatamod &dm, const links::ExchangeMainWindow *host);

    // Report their own failures ("Ошибка при импорте данных :") and end by
    // reconnecting both databases.
    void ImportRegisterData(const QString &folder, PackageKind kind);
    void ImportPregnancyData(const QString &folder);

    // The window's: shows the import's boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;
    // The window's: shows a long list (caption, text) in the protocol window
    // (without: in a box).
    std::function<void(const QString &caption, const QString &text)> ShowProtocol;

private:
    void run(const QString &folder, PackageKind kind);
    void tell(const platform::ui::Message &box) const;
    TDatamod &m_dm;
    const links::ExchangeMainWindow *m_host;
};

} // namespace exchange
