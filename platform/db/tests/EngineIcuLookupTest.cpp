// The programs' own dlopen (EngineIcuLookup.c, linked into this binary as
// into Vellor): the engine must still find the installed ICU, a missing ICU
// name must fail as the loader fails (with its error text, which the engine
// reads), and every other name must load as before.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

TEST(EngineIcuLookup, InstalledIcuFoundMissingNamesFailWithTextOthersUnchanged)
{
    // Some version between 50 and 99 is installed (Debian 12: 72).
    void *icu = nullptr;
    std::string found;
    for (int v = 50; v < 100 && !icu; ++v) {
        found = "libicuuc.so." + std::to_string(v);
        icu = dlopen(found.c_str(), RTLD_LAZY);
    }
    ASSERT_NE(icu, nullptr) << "no ICU found through the shortened look-up";
    EXPECT_NE(dlsym(icu, ("u_init_" + found.substr(found.rfind('.') + 1)).c_str()), nullptr);
    dlclose(icu);

    for (const char *missing : {"libicuuc.so.4", "libicuuc.so.419", "libicui18n.so.52", "libicuuc.so.7_9"}) {
        dlerror();
        EXPECT_EQ(dlopen(missing, RTLD_LAZY), nullptr) << missing;
        const char *error = dlerror();
        EXPECT_NE(error, nullptr) << missing;
    }

    void *math = dlopen("libm.so.6", RTLD_LAZY);
    EXPECT_NE(math, nullptr);
    EXPECT_NE(dlsym(math, "cos"), nullptr);
    dlclose(math);
}
