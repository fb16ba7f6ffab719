/*
 * Makes the schedule windows' commands and holds the small text and list helpers around them. A
 * key press and runScheduleCommand both end in the action's triggered signal, so the same handler
 * and the same error catch serve both. A list is closed and reopened as one step, which carries
 * its column widths across.
 */
#include "schedule/ScheduleCommands.h"

#include "schedule/ScheduleData.h"
#include "schedule/ScheduleShared.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QWidget>

QAction *scheduleCommand(QWidget *window, const char *name, const QString &text, const QKeySequence &key,
                         std::function<void()> run)
{
    QAction *a = platform::ui::addWindowAction(window, name, text, key);
    a->setText(text);
    // The window is the connection's context, so the handler is gone once the window is destroyed.
    QObject::connect(a, &QAction::triggered, window, [run = std::move(run)] {
        // An exception must not leave a slot and pass through Qt's event loop, so it is caught
        // here.
        try {
            run();
        } catch (const std::exception &e) {
            ShowApplicationError(e);
        }
    });
    return a;
}

bool runScheduleCommand(QAction *command)
{
    if (!command || !command->isEnabled())
        return false;
    command->trigger();
    return true;
}

void suspendScheduleCommands(QWidget *window, std::initializer_list<QAction *> commands)
{
    for (QAction *a : commands) {
        a->setEnabled(false);
        a->setShortcut({});
        // The property tells a suspended action from one that is merely disabled for the moment.
        a->setProperty("suspended", true);
        window->removeAction(a);
    }
}

QString SchedulePatientCaption(ScheduleData &data, int patient)
{
    if (patient <= 0)
        return {};
    const auto p = data.ReadPatient(patient);
    if (!p)
        return {};
    QString caption = QStringLiteral("Пациент: ") + p->lastName + QLatin1Char(' ') + p->firstName + QLatin1Char(' ')
                    + p->middleName;
    // An unknown birthday leaves the year out; 5 March 1960 adds " (1960 г.р.)".
    if (p->birthday.isValid())
        caption += QStringLiteral(" (") + QString::number(p->birthday.year()) + QStringLiteral(" г.р.)");
    return caption;
}

QString scheduleText(const platform::db::ClientDataSet &ds, const QString &field)
{
    if (!ds.Active() || ds.IsEmpty())
        return {};
    const platform::db::Field *f = ds.FindField(field);
    if (!f)
        return {};
    const QVariant v = f->Value();
    return v.isNull() ? QString() : v.toString().trimmed();
}

void reopenScheduleList(platform::ui::DataGrid *grid, platform::db::ClientDataSet &ds,
                        const std::function<void()> &open)
{
    // The widths are saved here, before the dataset closes, so that there is something to restore
    // after `open`.
    closeScheduleList(grid, ds);
    open();
    if (grid->isVisible())
        RestoreGridColumnWidths(grid);
}

void closeScheduleList(platform::ui::DataGrid *grid, platform::db::ClientDataSet &ds)
{
    if (ds.Active()) {
        if (grid->isVisible())
            SaveGridColumnWidths(grid);
        ds.Close();
    }
}
