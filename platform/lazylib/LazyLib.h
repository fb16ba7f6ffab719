#pragma once

// A shared library loaded at its first call: the trampolines lazylib.py
// writes for it jump through slots that start at the resolver.

#ifdef __cplusplus
extern "C" {
#endif

// Laid out by lazylib.py's assembly: keep the two in step.
struct VellorLazyLibrary {
    const char *soname;
    const char *names;          // one after another, each ended by '\0'
    const unsigned char *kinds; // 1: a variable holding a function pointer
    void **slots;
    unsigned long count;
    long ready;
};

// Loads the library and fills every slot once (any thread; the others wait),
// and gives where slot `index` now leads. A library or function that cannot
// be found ends the program with a message: the installation is broken.
void *vellor_lazylib_resolve(struct VellorLazyLibrary *library, unsigned index);

#ifdef __cplusplus
}
#endif
