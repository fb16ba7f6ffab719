#include "references/TariffOpeners.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "references/TfmKSG.h"
#include "references/TfmKSGview.h"
#include "references/TfmTarDost.h"
#include "references/TfmTarif.h"

#include <QHash>
#include <QScopeGuard>

using platform::db::ClientDataSet;

namespace {

ClientDataSet *dataSet(const char *name)
{
    return Datamod->dataSet(QString::fromLatin1(name));
}

void openIfClosed(const char *name)
{
    if (ClientDataSet *ds = dataSet(name); ds && !ds->Active())
        ds->Open();
}

template <class Window>
void showModal(QWidget *parent)
{
    Window fm(parent);
    fm.exec();
}

// The windows need the databases: without them, say so.
bool connected()
{
    if (Datamod && Datamod->IsConnected() && dataSet("FcdsTarif"))
        return true;
    platform::ui::error(QStringLiteral("Нет соединения с БД: справочник недоступен."));
    return false;
}

// An opener's error (a dataset that cannot be opened) is shown, not thrown.
bool guarded(const std::function<void()> &open)
{
    if (!connected())
        return false;
    try {
        open();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e), platform::ui::kit::applicationTitle());
        return false;
    }
    return true;
}

} // namespace

void OpenCareTariffs(QWidget *parent)
{
    openIfClosed("FcdsTarif");
    showModal<TfmTarif>(parent);
}

void PrepareServiceTariffs(int kind)
{
    // The window takes its keys from the kind's own procedure.
    TariffServicesMode = kind == 2 ? 2 : 1;
    // The kinds of high-tech care share the dataset.
    const bool mrt = TariffServicesMode == 2;
    Datamod->ReopenShared(QStringLiteral("FcdsTarifusl"),
                          mrt ? QStringLiteral("select * from TARIFONK") : QStringLiteral("select * from TARIFUSL"));
}

void OpenServiceTariffs(QWidget *parent, int kind)
{
    PrepareServiceTariffs(kind);
    showModal<TfmTarifusl>(parent);
}

void OpenDispanserisationTariffs(QWidget *parent)
{
    openIfClosed("FcdsTarifdd");
    showModal<TfmTarifDD>(parent);
}

void OpenStandardTariffs(QWidget *parent)
{
    openIfClosed("FcdsTarifst");
    showModal<TfmTarifst>(parent);
}

void OpenAvailabilityTariff(QWidget *parent)
{
    TfmTarDost fm(parent);
    fmTarDost = &fm;
    fm.exec();
}

void PrepareKsgGroups()
{
    // The standards share the dataset.
    Datamod->ReopenShared(QStringLiteral("cdsStandart"), QStringLiteral("SELECT * FROM  KSG"));
}

void OpenKsgGroups(QWidget *parent)
{
    PrepareKsgGroups();
    TfmKSG fm(parent);
    fmKSG = &fm;
    fm.exec();
}

void OpenKsgRates(QWidget *parent)
{
    ClientDataSet *rates = dataSet("FcdsKsgspr");
    auto close = qScopeGuard([rates] { rates->Close(); });
    try {
        if (!rates->Active())
            rates->Open();
        showModal<TfmKsgspr>(parent);
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e), platform::ui::kit::applicationTitle());
    }
}

namespace {

// The reference viewer on what its menu item chose: a table by its key
// (the picked code cleared first), the materials tariffs (DialogUseMode 3),
// or, for "Служебные процедуры", whatever the last caller left.
struct ViewerItem
{
    const char *item;
    const char *table;      // nullptr: ViewerTableName left as it is
    int dialogUseMode = 0;  // 0: left as it is
};

const ViewerItem kViewerItems[] = {
    {"miV001", "V001"},
    {"miTarissl", "Prskdiag"},
    {"miTaroml", nullptr, 3},
    {"miKonv", nullptr},
};

} // namespace

void RegisterTariffWindows(Registry &registry)
{
    // The tariff and KSG rows of "Справочники", each after its opener's
    // dataset steps; "Тарифы медуслуг" and "Тарифы МРТ" are one window over
    // TARIFUSL or TARIFONK (TariffServicesMode 1 or 2).
    const auto add = [&registry](const char *name, std::function<void(QWidget *)> open) {
        registry.RegisterCommand(QString::fromLatin1(name), [open = std::move(open)](QWidget *parent) {
            return guarded([&] { open(parent); });
        });
    };
    add("acTarif", OpenCareTariffs);
    add("acTarifusl", [](QWidget *parent) { OpenServiceTariffs(parent, 1); });
    add("miTarifMRT", [](QWidget *parent) { OpenServiceTariffs(parent, 2); });
    add("acTatifDD", OpenDispanserisationTariffs);
    add("miTarifst", OpenStandardTariffs);
    add("miTarifDost", OpenAvailabilityTariff);
    add("miKSG", OpenKsgGroups);

    for (const ViewerItem &item : kViewerItems) {
        registry.RegisterCommand(QString::fromLatin1(item.item), [item](QWidget *parent) {
            if (item.table)
                ViewerTableName = QString::fromLatin1(item.table);
            if (item.dialogUseMode)
                DialogUseMode = item.dialogUseMode;
            ShowReferenceViewer(parent);
            return true;
        });
    }
}
