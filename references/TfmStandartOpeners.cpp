/*
 * Connects menu commands and a picker to the two modal book windows. Each opener first points a
 * shared dataset at its own table, since other parts of the program may have left a different
 * query in it, and only then builds the window. The registered callbacks run the openers through
 * guarded, which checks the connection and turns exceptions into message boxes; the openers
 * themselves do neither.
 */
#include "references/TfmStandartOpeners.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "references/TfmStandart.h"
#include "references/TfmVMP.h"

using platform::db::ClientDataSet;

namespace {

bool connected()
{
    // The order matters: Datamod is tested before it is used. The message is shown here, so
    // callers only have to give up on false.
    if (Datamod && Datamod->IsConnected() && Datamod->dataSet(QStringLiteral("FcdsTarifusl")))
        return true;
    platform::ui::error(QStringLiteral("Нет соединения с БД: справочник недоступен."));
    return false;
}

// An opener's error (a dataset that cannot be opened) is shown, not thrown.
template <class Work>
bool guarded(Work work)
{
    if (!connected())
        return false;
    // False can mean no connection, an exception already shown, or the work's own answer; callers
    // cannot tell these apart.
    try {
        return work();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e), platform::ui::kit::applicationTitle());
        return false;
    }
}

} // namespace

void OpenStandards(QWidget *parent)
{
    // The KSG groups' opener points the same dataset at KSG.
    Datamod->ReopenShared(QStringLiteral("cdsStandart"), QStringLiteral("SELECT * FROM  STANDART"));
    TfmStandart fm(parent);
    fm.exec();
}

void PrepareHighTechKinds()
{
    // The service tariffs share the dataset.
    Datamod->ReopenShared(QStringLiteral("FcdsTarifusl"), QStringLiteral("select * from VMP"));
}

void OpenHighTechKinds(QWidget *parent)
{
    PrepareHighTechKinds();
    TfmVMP fm(parent);
    fm.exec();
}

std::optional<PickedRow> PickHighTechKind(QWidget *owner)
{
    PrepareHighTechKinds();
    TfmVMP fm(owner);
    if (fm.exec() != QDialog::Accepted)
        return std::nullopt;
    const ClientDataSet *kinds = fm.DataSet();
    // Accepting is possible without a row to return, so an empty or closed list counts as nothing
    // picked.
    if (!kinds || !kinds->Active() || kinds->IsEmpty())
        return std::nullopt;
    return PickedRow{kinds->FieldByName(QStringLiteral("ID_VMP")).AsLargeInt(),
                     kinds->FieldByName(QStringLiteral("COD_VMP")).AsString(),
                     kinds->FieldByName(QStringLiteral("NAME_K")).AsString()};
}

void RegisterStandartWindows(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("miStandart"), [](QWidget *parent) {
        return guarded([parent] {
            OpenStandards(parent);
            return true;
        });
    });
    registry.RegisterCommand(QStringLiteral("miVMP"), [](QWidget *parent) {
        return guarded([parent] {
            OpenHighTechKinds(parent);
            return true;
        });
    });
    registry.RegisterPicker(QStringLiteral("CODVMP"), [](QWidget *owner) -> std::optional<PickedRow> {
        // guarded returns only a bool, so the row comes out through this captured variable. It
        // stays empty if the connection is missing or the opener throws, which the caller sees as
        // a cancelled pick.
        std::optional<PickedRow> row;
        guarded([&] {
            row = PickHighTechKind(owner);
            return true;
        });
        return row;
    });
}
