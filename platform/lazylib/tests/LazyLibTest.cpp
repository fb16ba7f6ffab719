// The trampolines of a library loaded at its first call: arguments of every
// kind arrive whole through the first call (the one that loads), two
// threads calling at once load it once, and a missing library or function
// is a Russian message thrown to the caller. Each case runs in a fresh child
// process, so that its first call is the one that loads the library.
#include "platform/lazylib/LazyLib.h"
#include "platform/lazylib/tests/GoneCalls.h"
#include "platform/lazylib/tests/TestCalls.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

const char *const kSoname = "libplatform_lazylib_testlib.so";

bool loaded()
{
    void *h = dlopen(kSoname, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Runs `body` in a fresh process; it ends it with 0 when all held.
#define IN_CHILD(...) \
    EXPECT_EXIT({ __VA_ARGS__; std::exit(0); }, ::testing::ExitedWithCode(0), "")

#define CHECK_OR_EXIT(cond, code) \
    do { if (!(cond)) std::exit(code); } while (0)

class LazyLib : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LazyLib, VarargsFirstCallLoadsTheLibraryAndKeepsArguments)
{
    IN_CHILD({
        CHECK_OR_EXIT(!loaded(), 2);
        CHECK_OR_EXIT(callSum() == 21.875, 3);
        CHECK_OR_EXIT(loaded(), 4);
        CHECK_OR_EXIT(callSum() == 21.875, 5);
    });
}

TEST_F(LazyLib, FloatAndDoubleArgumentsOfTheFirstCall)
{
    IN_CHILD({
        CHECK_OR_EXIT(callMix() == 1509.375, 2);
        CHECK_OR_EXIT(callMix() == 1509.375, 3);
    });
}

TEST_F(LazyLib, VariableHoldingAFunctionIsCalledThrough)
{
    IN_CHILD({
        CHECK_OR_EXIT(callHook(41) == 42, 2);
        CHECK_OR_EXIT(callHook(1) == 2, 3);
    });
}

TEST_F(LazyLib, TwoThreadsCallingAtOnceLoadItOnce)
{
    IN_CHILD({
        double a = 0;
        double b = 0;
        std::thread one([&] { a = callMix(); });
        std::thread two([&] { b = callSum(); });
        one.join();
        two.join();
        CHECK_OR_EXIT(a == 1509.375, 2);
        CHECK_OR_EXIT(b == 21.875, 3);
        CHECK_OR_EXIT(libraryLoads() == 1, 4);
    });
}

// A broken installation refuses the call that needed it, with a Russian
// message, and the program runs on: nothing is filled, so the next call
// tries again and a library that is there still works.
TEST_F(LazyLib, MissingLibraryOrFunctionThrowsAndTheProgramRunsOn)
{
    IN_CHILD({
        for (int round = 0; round < 2; ++round) {
            try {
                callAbsent(1);
                std::exit(2);
            } catch (const platform::lazylib::MissingLibrary &e) {
                CHECK_OR_EXIT(std::strstr(e.what(), "Не удалось загрузить библиотеку libvellor-absent-test.so.9"), 3);
                CHECK_OR_EXIT(std::strstr(e.what(), "переустановите"), 4);
            }
            try {
                callGone(1);
                std::exit(5);
            } catch (const platform::lazylib::MissingLibrary &e) {
                CHECK_OR_EXIT(std::strstr(e.what(), "В библиотеке libplatform_lazylib_testlib.so нет функции lazytest_gone"), 6);
            }
        }
        CHECK_OR_EXIT(callSum() == 21.875, 7);
    });
    static void *targets[2] = {nullptr, nullptr};
    static const unsigned char kinds[2] = {0, 0};
    static const char *const names[2] = {"lazytest_sum", "lazytest_gone"};
    static VellorLazyLibrary older{kSoname, names, kinds, targets, 2, 0};
    EXPECT_THROW(vellor_lazylib_resolve(&older, 0), platform::lazylib::MissingLibrary);
    EXPECT_EQ(targets[0], nullptr) << "a library missing a function fills no slot";
}

// The program's own check loads every library it links trampolines of; this
// test links the test library, the absent and the older one.
TEST_F(LazyLib, LoadAllNamesEachLibraryThatCannotBeLoadedWhole)
{
    IN_CHILD({
        const QStringList all = platform::lazylib::libraries();
        CHECK_OR_EXIT(all.count(QString::fromLatin1(kSoname)) == 2, 2);
        CHECK_OR_EXIT(all.contains(QStringLiteral("libvellor-absent-test.so.9")), 3);
        const QStringList missing = platform::lazylib::loadAll();
        CHECK_OR_EXIT(missing.size() == 2, 4);
        CHECK_OR_EXIT(missing.join(u'\n').contains(QStringLiteral("lazytest_gone")), 5);
        CHECK_OR_EXIT(callMix() == 1509.375, 6);
    });
}

// A link merges equal string tails across objects (this one's note ends in
// a name the trampolines look up): the names must still be found whole.
TEST_F(LazyLib, NamesSurviveALinkThatMergesStrings)
{
    IN_CHILD({
        CHECK_OR_EXIT(std::strlen(callerNote()) > 0, 2);
        CHECK_OR_EXIT(callSum() == 21.875, 3);
        CHECK_OR_EXIT(callHook(1) == 2, 4);
        CHECK_OR_EXIT(callMix() == 1509.375, 5);
    });
}

} // namespace
