/*
 * Holds the helpers common to the schedule windows: saved places, column widths and dialog
 * settings in the ini file, message boxes, the date check and help. Windows and grids are
 * identified in the file by their objectName, so names must be set before saving or restoring, and
 * renaming one abandons its stored values. Values read back are fitted to the present screen or
 * grid, since either may have changed since they were saved.
 */
#include "schedule/ScheduleShared.h"

#include "schedule/ScheduleData.h"
#include "schedule/SchedulePrint.h"

#include "core/ProgramFolder.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");
const QString kIntervalSection = QStringLiteral("ScheduleEditorSettingsForm");
const QString kDoctorSection = QStringLiteral("ScheduleDoctorSettingsForm");

// The grid must already sit in its named window. A grid "grDay" in a window "DayForm" uses the
// section "DayForm_grDay".
QString gridSection(const platform::ui::DataGrid *grid)
{
    return grid->window()->objectName() + QLatin1Char('_') + grid->objectName();
}

} // namespace

platform::text::IniFile ScheduleSettingsFile()
{
    return platform::text::IniFile(ProgramFile(QStringLiteral("Vellor.ini")));
}

// --- window places

void SaveFormBounds(const QWidget *form)
{
    auto ini = ScheduleSettingsFile();
    const QString section = form->objectName();
    // x and y include the window frame while width and height do not. The restore uses move and
    // resize, which follow the same convention, so a saved place comes back unchanged.
    ini.WriteInteger(section, QStringLiteral("Left"), form->x());
    ini.WriteInteger(section, QStringLiteral("Top"), form->y());
    ini.WriteInteger(section, QStringLiteral("Width"), form->width());
    ini.WriteInteger(section, QStringLiteral("Height"), form->height());
}

QRect FitFormBounds(const QRect &saved, const QSize &screen)
{
    int left = std::max(saved.x(), 0);
    int top = std::max(saved.y(), 0);
    // The size is limited first, so the shift below cannot push left or top under 0. On a 1280 x
    // 1024 screen a saved 400 x 300 window at (1200, -20) keeps its size and ends at (880, 0).
    const int width = std::clamp(saved.width(), 0, std::max(screen.width(), 0));
    const int height = std::clamp(saved.height(), 0, std::max(screen.height(), 0));
    if (screen.width() - width < left)
        left = screen.width() - width;
    if (screen.height() - height < top)
        top = screen.height() - height;
    return QRect(left, top, width, height);
}

void RestoreFormBounds(QWidget *form, const QSize &screen)
{
    const auto ini = ScheduleSettingsFile();
    const QString section = form->objectName();
    const QRect saved(ini.ReadInteger(section, QStringLiteral("Left"), form->x()),
                      ini.ReadInteger(section, QStringLiteral("Top"), form->y()),
                      ini.ReadInteger(section, QStringLiteral("Width"), form->width()),
                      ini.ReadInteger(section, QStringLiteral("Height"), form->height()));
    QSize area = screen;
    if (!area.isValid()) {
        const QScreen *s = form->screen();
        // With no screen known, the area reaches just to the saved window's right and bottom
        // edges, so a place with no negative coordinates is kept as it is.
        area = s ? s->size() : QSize(saved.right() + 1, saved.bottom() + 1);
    }
    const QRect fitted = FitFormBounds(saved, area);
    form->move(fitted.topLeft());
    form->resize(fitted.size());
}

// --- grid column widths

int ClampColumnWidth(int width, int clientWidth)
{
    // For a client width of 300 the range is 11 to 287, so 400 becomes 287 and 5 becomes 11. The
    // inner maximum keeps the upper bound from falling below 11 in a narrow grid, which std::clamp
    // does not allow.
    return std::clamp(width, 11, std::max(11, clientWidth - 13));
}

void SaveGridColumnWidths(const platform::ui::DataGrid *grid)
{
    auto ini = ScheduleSettingsFile();
    const QString section = gridSection(grid);
    const int client = grid->viewport()->width();
    const auto *model = grid->gridModel();
    // Keyed by field instead of position, so widths still find their columns after the columns are
    // rearranged.
    for (int i = 0; i < model->columnCount(); ++i)
        ini.WriteInteger(section, model->fieldAt(i), ClampColumnWidth(grid->columnWidth(i), client));
}

void RestoreGridColumnWidths(platform::ui::DataGrid *grid)
{
    const auto ini = ScheduleSettingsFile();
    const QString section = gridSection(grid);
    const int client = grid->viewport()->width();
    auto *model = grid->gridModel();
    // The narrowest column the settings allow must be possible.
    QHeaderView *header = grid->horizontalHeader();
    header->setMinimumSectionSize(std::min(header->minimumSectionSize(), 11));
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString field = model->fieldAt(i);
        // Clamped again although the saved value already was, because the grid may now be narrower
        // and the entry may be missing or edited by hand.
        const int width = ClampColumnWidth(ini.ReadInteger(section, field, grid->columnWidth(i)), client);
        // The model keeps it too, so that a reload of the grid keeps it.
        model->column(field).width = width;
        grid->setColumnWidth(i, width);
    }
}

// --- boxes

void ShowInfoMessage(const QString &text)
{
    platform::ui::information(text, kMessageCaption);
}

bool AskConfirmation(const QString &text)
{
    return platform::ui::confirm(text, platform::ui::kConfirmCaption);
}

void ShowErrorMessage(const QString &text)
{
    platform::ui::error(text, platform::ui::kErrorCaption);
}

// Having neither a box nor a fill is possible, so false does not mean that the user saw a message.
bool ShowPrinted(const SchedulePrinted &printed)
{
    if (printed.box)
        platform::ui::showBox(*printed.box);
    return printed.filled;
}

bool WorkstationDateDiffers(ScheduleData &data, const QDate &today)
{
    QDate server = data.ServerDate();
    // An invalid date would print as empty text. The substitute gives the message a readable date
    // and still differs from the workstation's real one.
    if (!server.isValid())
        server = QDate(1899, 12, 30); // no row: the date zero
    if (server == today)
        return false;
    const QString format = QStringLiteral("dd.MM.yyyy");
    ShowErrorMessage(QStringLiteral("Дата на Вашем компьютере (") + today.toString(format) + QStringLiteral(") ")
                     + QStringLiteral("отличается от даты на сервере (") + server.toString(format) + QStringLiteral(")")
                     + QStringLiteral("\r\nОбратитесь с системному администратору!"));
    return true;
}

// --- settings of the dialogs

QTime ReadScheduleInterval()
{
    // The formats are tried from the one written here to looser ones. "00:20" fits the first,
    // while "0:20:00" is read only by the last.
    const QString text = ScheduleSettingsFile().ReadString(kIntervalSection, QStringLiteral("Interval"), QString());
    QTime t = QTime::fromString(text, QStringLiteral("hh:mm"));
    if (!t.isValid())
        t = QTime::fromString(text, QStringLiteral("h:mm"));
    if (!t.isValid())
        t = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    return t.isValid() ? t : QTime(0, 15);
}

bool WriteScheduleInterval(const QTime &interval)
{
    auto ini = ScheduleSettingsFile();
    // Seconds are dropped: 0:20:30 is stored as "00:20".
    return ini.WriteString(kIntervalSection, QStringLiteral("Interval"), interval.toString(QStringLiteral("hh:mm")));
}

ScheduleDoctorSettings ReadScheduleDoctorSettings()
{
    const auto ini = ScheduleSettingsFile();
    ScheduleDoctorSettings s;
    s.move = ini.ReadBool(kDoctorSection, QStringLiteral("Move"), true);
    s.warn = ini.ReadBool(kDoctorSection, QStringLiteral("Warn"), true);
    return s;
}

bool WriteScheduleDoctorSettings(const ScheduleDoctorSettings &settings)
{
    auto ini = ScheduleSettingsFile();
    // A failed first write skips the second, so true means that both values were written.
    return ini.WriteBool(kDoctorSection, QStringLiteral("Move"), settings.move)
        && ini.WriteBool(kDoctorSection, QStringLiteral("Warn"), settings.warn);
}

bool ShowScheduleHelp(const QString &formName)
{
    const QString file = ProgramFile(QStringLiteral("Schedule.hlp"));
    if (!QFileInfo(file).isFile())
        return false;
    QUrl url = QUrl::fromLocalFile(file);
    // The form name travels as the URL's fragment, after "#". The result tells only whether the
    // desktop accepted the request.
    url.setFragment(formName);
    return QDesktopServices::openUrl(url);
}
