#include "platform/ui/MetricFonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using platform::ui::metricFont;

// The printed forms' page breaks hold only when the fonts they name are laid
// out with their own widths: each must resolve to its installed twin, not to
// whatever the machine falls back to.
TEST(MetricFonts, TheTemplatesWindowsFontsResolveToTheirInstalledTwins)
{
    const struct {
        const char *name;
        const char *twin;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"times new roman", "Liberation Serif"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QFontInfo(metricFont(QString::fromLatin1(c.name))).family(), QString::fromLatin1(c.twin)) << c.name;
}

TEST(MetricFonts, AnotherFontIsAskedForByItsOwnName)
{
    EXPECT_EQ(platform::ui::metricFontFamilies(QStringLiteral("DejaVu Sans")), QStringList{QStringLiteral("DejaVu Sans")});
}
