/*
 * Keeps a palette index for each schedule colour key and turns the indexes into the colours the
 * grids read. Defaults and stored settings change only the indexes; ScheduleColor shows a change
 * once ApplyScheduleColors has run. The index and colour arrays, the key names and the defaults
 * are all addressed by the ScheduleColorKey value, so they must keep the enum's order.
 */
#include "schedule/ScheduleColors.h"

#include "schedule/ScheduleShared.h"

std::array<int, kScheduleColorKeys> ScheduleColorIndex{};
std::array<QColor, kScheduleColorKeys> ScheduleColors{};

namespace {

const QString kSection = QStringLiteral("ScheduleColorForm");

// These are the keys in the settings file: renaming one loses the choice stored under the old
// name.
constexpr std::array<const char *, kScheduleColorKeys> kKeyNames = {
    "Doctor", "Room", "WorkDay", "Free", "Part", "Busy", "Empty",
    "Lock", "Internet", "Cpecialz", "Steel", "Rose", "Wave", "Beg"};
// A key with -1 is skipped by the reset, so Rose and Wave start at the array's initial 0 until the
// settings file gives them an index.
constexpr std::array<int, kScheduleColorKeys> kDefaults = {1, 2, 3, 5, 4, 6, 0, 7, 8, 9, 10, -1, -1, 13};

} // namespace

const std::array<SchedulePaletteItem, 14> &SchedulePalette()
{
    // The position is what the settings file stores, so reordering the entries would change
    // colours already chosen.
    static const std::array<SchedulePaletteItem, 14> palette = {{
        {QStringLiteral("Белый"), QColor(255, 255, 255)},
        {QStringLiteral("Голубой"), QColor(117, 186, 255)},
        {QStringLiteral("Пурпурный"), QColor(252, 81, 16)},
        {QStringLiteral("Синий"), QColor(136, 136, 255)},
        {QStringLiteral("Жёлтый"), QColor(255, 255, 34)},
        {QStringLiteral("Зелёный"), QColor(143, 255, 32)},
        {QStringLiteral("Красный"), QColor(252, 3, 28)},
        {QStringLiteral("Серый"), QColor(134, 134, 134)},
        {QStringLiteral("Розовый"), QColor(255, 204, 255)},
        {QStringLiteral("Бирюзовый"), QColor(128, 255, 255)},
        {QStringLiteral("Стальной"), QColor(215, 215, 215)},
        {QStringLiteral("Розовый2"), QColor(255, 223, 239)},
        {QStringLiteral("Волна"), QColor(236, 255, 255)},
        {QStringLiteral("Бежевый"), QColor(254, 247, 226)},
    }};
    return palette;
}

QString ScheduleColorKeyName(ScheduleColorKey key)
{
    return QString::fromLatin1(kKeyNames[std::size_t(key)]);
}

int ScheduleColorDefault(ScheduleColorKey key)
{
    return kDefaults[std::size_t(key)];
}

QColor ScheduleColor(ScheduleColorKey key)
{
    return ScheduleColors[std::size_t(key)];
}

void ResetScheduleColors()
{
    for (std::size_t k = 0; k < kDefaults.size(); ++k)
        if (kDefaults[k] >= 0)
            ScheduleColorIndex[k] = kDefaults[k];
}

void ApplyScheduleColors()
{
    const auto &palette = SchedulePalette();
    for (std::size_t k = 0; k < ScheduleColorIndex.size(); ++k) {
        const int index = ScheduleColorIndex[k];
        // An index outside 0 to 13 takes entry 0 and never reads past the palette.
        ScheduleColors[k] = palette[std::size_t(index >= 0 && index < int(palette.size()) ? index : 0)].color;
    }
}

void SaveScheduleColors()
{
    auto ini = ScheduleSettingsFile();
    for (std::size_t k = 0; k < kKeyNames.size(); ++k)
        ini.WriteInteger(kSection, QString::fromLatin1(kKeyNames[k]), ScheduleColorIndex[k]);
    ApplyScheduleColors();
}

void LoadScheduleColors()
{
    const auto ini = ScheduleSettingsFile();
    for (std::size_t k = 0; k < kKeyNames.size(); ++k) {
        const int index = ini.ReadInteger(kSection, QString::fromLatin1(kKeyNames[k]), ScheduleColorIndex[k]);
        // A stored 14, for example, is ignored.
        if (index >= 0 && index < int(SchedulePalette().size()))
            ScheduleColorIndex[k] = index;
    }
    ApplyScheduleColors();
}

void StartScheduleColors()
{
    // Loading falls back on the current indexes, so the defaults must be in place first.
    ResetScheduleColors();
    ApplyScheduleColors();
    LoadScheduleColors();
}
