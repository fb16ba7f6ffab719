// The library the trampolines' test loads late. Its constructor is slow, so
// a second thread arrives while the first is still loading it, and works
// the vector registers, which the trampolines must keep for the call.
#include <stdarg.h>
#include <stdio.h>
#include <time.h>

static int loads;

__attribute__((constructor)) static void slowLoad(void)
{
    char text[64];
    snprintf(text, sizeof text, "%f %f", 3.25, 1e300);
    struct timespec pause = {0, 150 * 1000 * 1000};
    nanosleep(&pause, 0);
    __atomic_add_fetch(&loads, 1, __ATOMIC_SEQ_CST);
}

int lazytest_loads(void)
{
    return __atomic_load_n(&loads, __ATOMIC_SEQ_CST);
}

// Whole numbers and doubles by turns after the count.
double lazytest_sum(int count, ...)
{
    va_list args;
    va_start(args, count);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += i % 2 ? va_arg(args, double) : va_arg(args, int);
    va_end(args);
    return sum;
}

// More floating arguments than registers, among whole ones: each weighed
// so that a value in the wrong place shows.
double lazytest_mix(float a, double b, int c, float d, double e, long f, double g, double h,
                    double i, double j, float k, int l)
{
    return a + 2 * b + 3 * c + 5 * d + 7 * e + 11 * f + 13 * g + 17 * h + 19 * i + 23 * j + 29 * k
         + 31 * l;
}

static int plusOne(int value)
{
    return value + 1;
}

// A variable holding a function, as libxml2's xmlFree.
int (*lazytest_hook)(int) = plusOne;

int lazytest_counter = 7;
