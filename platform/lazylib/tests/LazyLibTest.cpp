// The trampolines of a library loaded at its first call: arguments of every
// kind arrive whole through the first call (the one that loads), two
// threads calling at once load it once, and a missing library or function
// ends the program with a Russian message. Each case runs in a fresh child
// process, so that its first call is the one that loads the library.
#include "platform/lazylib/LazyLib.h"
#include "platform/lazylib/tests/TestCalls.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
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

TEST_F(LazyLib, MissingLibraryOrFunctionEndsWithAMessage)
{
    static void *slots[2];
    static const unsigned char kinds[2] = {0, 0};
    static VellorLazyLibrary absent{"libvellor-absent.so.1", "f\0", kinds, slots, 1, 0};
    EXPECT_DEATH(vellor_lazylib_resolve(&absent, 0),
                 "Не удалось загрузить библиотеку libvellor-absent.so.1.*переустановите");
    static VellorLazyLibrary older{kSoname, "lazytest_sum\0lazytest_gone\0", kinds, slots, 2, 0};
    EXPECT_DEATH(vellor_lazylib_resolve(&older, 0),
                 "В библиотеке libplatform_lazylib_testlib.so нет функции lazytest_gone");
}

} // namespace
