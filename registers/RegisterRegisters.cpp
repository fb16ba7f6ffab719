#include "registers/RegisterRegisters.h"

#include "core/Registry.h"
#include "registers/api/InsuredRefreshLink.h"
#include "registers/InsuredRefresh.h"
#include "registers/TfmFull.h"

void RegisterRegisters(Registry &registry)
{
    registry.SetLink(links::RefreshInsuredFromFile, [](TDatamod &datamod, const QString &fileName,
                                                       InsuredRefreshHost *host, InsuredRefreshOutcome *outcome) {
        return RefreshInsuredFromFile(datamod, fileName, host, outcome);
    });
    // "Полный файл ТФОМС"; the privileged list's command has steps of its
    // own and opens the window through the link.
    registry.RegisterCommand(QStringLiteral("acShowFullList"), [](QWidget *parent) {
        ShowFullList(parent);
        return true;
    });
    registry.SetLink(links::FederalPrivilegedList, [](QWidget *parent, const QString &path) {
        ShowFederalPrivilegedList(parent, path);
    });
}
