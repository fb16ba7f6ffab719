// The registry: commands by name, pickers by book or column, typed window
// links; what nobody registered is absent.
#include "core/Registry.h"

#include <gtest/gtest.h>

namespace {

TEST(Registry, CommandsRunWhileRegisteredAndALaterRegistrationReplaces)
{
    Registry r;
    QWidget *const parent = reinterpret_cast<QWidget *>(0x10);
    EXPECT_FALSE(r.IsRegistered(QStringLiteral("acDrugs")));
    EXPECT_FALSE(r.Run(QStringLiteral("acDrugs"), parent)); // unregistered: nothing runs

    QWidget *seen = nullptr;
    int first = 0, second = 0;
    r.RegisterCommand(QStringLiteral("acDrugs"), [&](QWidget *p) { seen = p, ++first; return true; });
    EXPECT_TRUE(r.IsRegistered(QStringLiteral("acDrugs")));
    EXPECT_TRUE(r.Run(QStringLiteral("acDrugs"), parent));
    EXPECT_EQ(seen, parent);
    // The command's own outcome comes back (acAdmin: connection changed).
    r.RegisterCommand(QStringLiteral("acDrugs"), [&](QWidget *) { ++second; return false; });
    EXPECT_FALSE(r.Run(QStringLiteral("acDrugs"), parent));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(r.Commands(), QStringList{QStringLiteral("acDrugs")});

    // An empty function removes it.
    r.RegisterCommand(QStringLiteral("acDrugs"), nullptr);
    EXPECT_FALSE(r.IsRegistered(QStringLiteral("acDrugs")));
}

TEST(Registry, ACommandMayRegisterAgainWhileItRuns)
{
    Registry r;
    int runs = 0;
    r.RegisterCommand(QStringLiteral("acAdmin"), [&](QWidget *) {
        // Replacing itself destroys the registered function: the run holds a copy.
        r.RegisterCommand(QStringLiteral("acAdmin"), [](QWidget *) { return false; });
        return ++runs == 1;
    });
    EXPECT_TRUE(r.Run(QStringLiteral("acAdmin"), nullptr));
    EXPECT_FALSE(r.Run(QStringLiteral("acAdmin"), nullptr));
    EXPECT_EQ(runs, 1);
}

TEST(Registry, PickersByBookOrColumn)
{
    Registry r;
    EXPECT_FALSE(r.HasPicker(QStringLiteral("DOCTOR")));
    EXPECT_FALSE(r.Pick(QStringLiteral("DOCTOR"), nullptr).has_value());
    r.RegisterPicker(QStringLiteral("DOCTOR"), [](QWidget *) {
        return std::optional<PickedRow>(PickedRow{7, QStringLiteral("12"), QStringLiteral("Петрова")});
    });
    r.RegisterPicker(QStringLiteral("MKB_KOD"), [](QWidget *) { return std::optional<PickedRow>(); });
    const std::optional<PickedRow> doctor = r.Pick(QStringLiteral("DOCTOR"), nullptr);
    ASSERT_TRUE(doctor);
    EXPECT_EQ(doctor->key, 7);
    EXPECT_EQ(doctor->code, QStringLiteral("12"));
    EXPECT_EQ(doctor->name, QStringLiteral("Петрова"));
    // Cancelled in the picker.
    EXPECT_TRUE(r.HasPicker(QStringLiteral("MKB_KOD")));
    EXPECT_FALSE(r.Pick(QStringLiteral("MKB_KOD"), nullptr).has_value());
    // Column names are exact.
    EXPECT_FALSE(r.HasPicker(QStringLiteral("doctor")));
}

constexpr WindowLink<void()> refreshLink{"Refresh"};
constexpr WindowLink<bool(QWidget *parent)> viewerLink{"Viewer"};

TEST(Registry, LinksAreTypedByTheirKeyAndEmptyUntilSet)
{
    Registry r;
    EXPECT_FALSE(r.Link(refreshLink));
    int refreshed = 0;
    r.SetLink(refreshLink, [&] { ++refreshed; });
    r.Link(refreshLink)();
    EXPECT_EQ(refreshed, 1);
    // A key of another type under the same name gives nothing, never a bad call.
    constexpr WindowLink<int()> sameName{"Refresh"};
    EXPECT_FALSE(r.Link(sameName));
    r.SetLink(refreshLink, nullptr);
    EXPECT_FALSE(r.Link(refreshLink));

    r.RegisterCommand(QStringLiteral("acUsers"), [](QWidget *) { return true; });
    r.SetLink(viewerLink, [](QWidget *) { return true; });
    r.Clear();
    EXPECT_FALSE(r.IsRegistered(QStringLiteral("acUsers")));
    EXPECT_FALSE(r.Link(viewerLink));
}

} // namespace
