#include "registers/RegisterRegisters.h"

#include "core/Registry.h"
#include "registers/InsuredRefresh.h"

void RegisterRegisters(Registry &registry)
{
    registry.SetLink(links::RefreshInsuredFromFile, [](TDatamod &datamod, const QString &fileName,
                                                       InsuredRefreshHost *host, InsuredRefreshOutcome *outcome) {
        return RefreshInsuredFromFile(datamod, fileName, host, outcome);
    });
}
