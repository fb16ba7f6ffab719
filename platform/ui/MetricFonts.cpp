/*
 * Turns a font name into a list of families with the metric twin first and the given name after
 * it; a name without a twin stays alone.
 */
#include "platform/ui/MetricFonts.h"

namespace platform::ui {

QStringList metricFontFamilies(const QString &name)
{
    static const struct {
        const char *windows;
        const char *twin;
    } kTwins[] = {
        {"arial", "Liberation Sans"},
        {"arial cyr", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times new roman cyr", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier new cyr", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    // Trimming and lower case serve the lookup only: " Arial Cyr" finds "arial cyr" and gives
    // Liberation Sans, then the name exactly as passed.
    const QString key = name.trimmed().toLower();
    for (const auto &t : kTwins)
        if (key == QLatin1String(t.windows))
            return {QString::fromLatin1(t.twin), name};
    return {name};
}

QFont metricFont(const QString &name)
{
    QFont font;
    font.setFamilies(metricFontFamilies(name));
    return font;
}

} // namespace platform::ui
