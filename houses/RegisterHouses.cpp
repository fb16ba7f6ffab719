/*
 * Opens the window with the odd and even house lists for two menu commands, and turns a
 * std::exception on the way into an error box and a false result. Both paths create the window,
 * fill its lists, run it modally and close the data module's cdsHouses at the end. The building
 * path also closes cdsDistricts before the fill, opens it again after, and recounts HOUSES once
 * the window is gone. SaveOnActivate, set before the window runs, decides whether the lists are
 * saved as soon as it shows.
 */
#include "houses/RegisterHouses.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "houses/THousesOnDistrictsFM.h"
#include "platform/db/Connection.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"

#include <memory>
#include <optional>

using platform::db::ClientDataSet;

namespace {

// A name the data module lacks and a set closed already are both passed over, so callers need no
// check of their own.
void closeDataSet(TDatamod &dm, const char *name)
{
    if (ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name)); ds && ds->Active())
        ds->Close();
}

void showOpenerError(const QString &sentence, const std::exception &e)
{
    // The house lists' writes end their own transactions; one still open
    // here belongs to someone else.
    platform::ui::error(platform::db::exceptionErrorText(sentence, e, {QStringLiteral("\n\n"), QStringLiteral("\n")}),
                        platform::ui::kit::applicationTitle());
}

} // namespace

bool MakeHousesOnDistricts(TDatamod &dm, QWidget *parent)
{
    bool ok = false;
    try {
        auto window = std::make_unique<THousesOnDistrictsFM>(dm, parent);
        // The procedure may add districts.
        closeDataSet(dm, "cdsDistricts");
        {
            // The block ends the wait cursor before the modal window runs.
            platform::ui::kit::WaitCursor wait;
            window->SaveOnActivate = true;
            window->Lists().FillForBuilding();
        }
        if (ClientDataSet *districts = dm.dataSet(QStringLiteral("cdsDistricts")))
            districts->Open();
        window->exec();
        window.reset();
        // Counted after the window has closed, so that houses saved or deleted in it are taken
        // into account.
        dm.HousesCount = dm.SQLConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM  HOUSES")).toInt();
        ok = true;
    } catch (const std::exception &e) {
        showOpenerError(QStringLiteral("Ошибка при построении таблиц домов по участкам"), e);
    }
    // Reached after a failure too. HousesOnDistricts opens this set only when it is closed, so
    // closing it here makes the next run read HOUSES again.
    closeDataSet(dm, "cdsHouses");
    return ok;
}

bool HousesOnDistricts(TDatamod &dm, QWidget *parent)
{
    bool ok = false;
    try {
        auto window = std::make_unique<THousesOnDistrictsFM>(dm, parent);
        {
            platform::ui::kit::WaitCursor wait;
            // The fill compares its rows with this set to mark them saved, so the set has to be
            // open first.
            if (ClientDataSet *known = dm.dataSet(QStringLiteral("cdsHouses")); known && !known->Active())
                known->Open();
            window->SaveOnActivate = false;
            window->Lists().FillForDistribution();
        }
        window->exec();
        ok = true;
    } catch (const std::exception &e) {
        showOpenerError(QStringLiteral("Ошибка при открытии таблиц домов по участкам"), e);
    }
    closeDataSet(dm, "cdsHouses");
    return ok;
}

void RegisterHouses(Registry &registry)
{
    // Datamod is tested when the command runs, not when it is registered; without a data module
    // the command returns false.
    registry.RegisterCommand(QStringLiteral("acMakeHousesOnDistricts"), [](QWidget *parent) {
        return Datamod && MakeHousesOnDistricts(*Datamod, parent);
    });
    registry.RegisterCommand(QStringLiteral("acHousesOnDistricts"), [](QWidget *parent) {
        return Datamod && HousesOnDistricts(*Datamod, parent);
    });
}
