#pragma once

// A shared library loaded at its first call: the trampolines lazylib.py
// writes for it jump through slots that start at the resolver.

#ifdef __cplusplus
#include <QString>
#include <QStringList>

#include <stdexcept>

extern "C" {
#endif

// Laid out by lazylib.py's assembly: keep the two in step.
struct VellorLazyLibrary {
    const char *soname;
    const char *const *names;   // one pointer a slot
    const unsigned char *kinds; // 1: a variable holding a function pointer
    void **targets;             // where each trampoline jumps
    unsigned long count;
    long ready;
};

// Loads the library and fills every slot once (any thread; the others wait),
// and gives where slot `index` now leads. A library or function that cannot
// be found throws platform::lazylib::MissingLibrary through the call that
// needed it and fills no slot: the next call tries again.
void *vellor_lazylib_resolve(struct VellorLazyLibrary *library, unsigned index);

#ifdef __cplusplus
}

namespace platform::lazylib {

// The installation lacks a library, or has one without a function we call:
// the command that needed it cannot run. what() is the Russian message.
class MissingLibrary : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Every library the program loads at its first use, by its SONAME.
QStringList libraries();
// Loads them all now and fills every slot; one Russian line for each that
// cannot be loaded whole, none when the installation is complete.
QStringList loadAll();

} // namespace platform::lazylib
#endif
