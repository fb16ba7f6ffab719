// Our side of the trampolines' test: calls the late library as any layer
// calls its C library.
#include "platform/lazylib/tests/TestCalls.h"

double lazytest_sum(int count, ...);
double lazytest_mix(float a, double b, int c, float d, double e, long f, double g, double h,
                    double i, double j, float k, int l);
int lazytest_loads(void);
extern int (*lazytest_hook)(int);

double callSum(void)
{
    return lazytest_sum(6, 1, 2.5, 3, 4.25, 5, 6.125);
}

double callMix(void)
{
    return lazytest_mix(1.5f, 2.25, 3, 4.5f, 5.75, 6, 7.125, 8.5, 9.25, 10.75, 11.5f, 12);
}

int callHook(int value)
{
    return lazytest_hook(value);
}

int libraryLoads(void)
{
    return lazytest_loads();
}

const char *callerNote(void)
{
    return "the test calls lazytest_mix";
}
