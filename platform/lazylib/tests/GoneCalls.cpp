// Our side of a broken installation: C++ calling the C functions, as the
// platform layers do.
#include "platform/lazylib/tests/GoneCalls.h"

extern "C" int lazytest_absent(int value);
extern "C" int lazytest_gone(int value);

int callAbsent(int value)
{
    return lazytest_absent(value);
}

int callGone(int value)
{
    return lazytest_gone(value);
}
