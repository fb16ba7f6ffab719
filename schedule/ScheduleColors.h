// The schedule's colours: a fixed palette of 14 colours, one palette index
// per key (ScheduleColorIndex, kept in Vellor.ini section
// "ScheduleColorForm") and the 14 colours resolved from them
// (ScheduleColors), which every schedule grid paints with. They are set at
// program start (StartScheduleColors) and live for the whole run.
#pragma once

#include <QColor>
#include <QString>

#include <array>

enum class ScheduleColorKey {
    Doctor, Room, WorkDay, Free, Part, Busy, Empty, Lock, Internet, Cpecialz, Steel, Rose, Wave, Beg
};
inline constexpr int kScheduleColorKeys = 14;

struct SchedulePaletteItem
{
    QString name;   // shown in the colour boxes
    QColor color;
};

// "Белый" 0 … "Бежевый" 13.
const std::array<SchedulePaletteItem, 14> &SchedulePalette();

extern std::array<int, kScheduleColorKeys> ScheduleColorIndex;
extern std::array<QColor, kScheduleColorKeys> ScheduleColors;

// The key's name in the settings file ("Doctor", "Room" …).
QString ScheduleColorKeyName(ScheduleColorKey key);
// The key's default index; -1 for "Rose" and "Wave", which have none.
int ScheduleColorDefault(ScheduleColorKey key);
QColor ScheduleColor(ScheduleColorKey key);

// The default indexes; "Rose" and "Wave" keep theirs.
void ResetScheduleColors();
// ScheduleColors from ScheduleColorIndex.
void ApplyScheduleColors();
// All 14 indexes to / from the settings file (the current ones as defaults;
// a value outside the palette keeps the current index), then applied.
void SaveScheduleColors();
void LoadScheduleColors();
// The program's start: reset, apply, load.
void StartScheduleColors();
