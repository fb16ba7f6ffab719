#include "periodreports/RegisterPeriodReports.h"

#include "core/Registry.h"
#include "core/qelCommon.h"
#include "periodreports/TfmPeriod.h"

#include <QLabel>
#include <QScopeGuard>

namespace {

// The main window's opener of the period dialog for a report kind.
bool openPeriodDialog(QWidget *parent, int kind)
{
    ReportKind = kind;
    auto reset = qScopeGuard([] { ReportKind = 0; });
    TfmPeriod dialog(parent);
    dialog.lbMessage->hide();
    dialog.exec();
    return true;
}

} // namespace

void RegisterPeriodReports(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acReesVF"), [](QWidget *parent) { return openPeriodDialog(parent, 12); });
}
