/*
 * Publishes the insured refresh as a registry link and the two full-list windows as named
 * commands, so callers reach them through the registry. The privileged list's command first checks
 * for its file in the program folder, and when it is missing shows a message and opens no window.
 */
#include "registers/RegisterRegisters.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "platform/ui/Messages.h"
#include "registers/api/InsuredRefreshLink.h"
#include "registers/InsuredRefresh.h"
#include "registers/TfmFull.h"

#include <QDir>
#include <QFileInfo>

bool OpenFederalPrivilegedList(QWidget *mainWindow)
{
    Q_UNUSED(mainWindow);
    const QString path = ProgramFile(QStringLiteral("full_dlo.dbf"));
    if (!QFileInfo(path).isFile()) {
        platform::ui::information(QStringLiteral("Файл льготников \"") + QDir::toNativeSeparators(path)
                                  + QStringLiteral("\" не найден!"));
        return true;
    }
    // The list has no owner; it shows the hourglass while it reads the file.
    ShowFederalPrivilegedList(nullptr, path);
    return true;
}

void RegisterRegisters(Registry &registry)
{
    // The link's signature carries no message function, so the one that shows real boxes is bound
    // in here.
    registry.SetLink(links::RefreshInsuredFromFile, [](TDatamod &datamod, const QString &fileName,
                                                       InsuredRefreshHost *host, InsuredRefreshOutcome *outcome) {
        return RefreshInsuredFromFile(datamod, fileName, host, platform::ui::showBox, outcome);
    });
    // "Полный файл ТФОМС" and "Полный файл льготников".
    registry.RegisterCommand(QStringLiteral("acShowFullList"), [](QWidget *parent) {
        ShowFullList(parent);
        return true;
    });
    registry.RegisterCommand(QStringLiteral("acRegisterLgotaPatients"), OpenFederalPrivilegedList);
}
