#define _GNU_SOURCE // the recursive mutex initialiser
#include "platform/lazylib/LazyLib.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// One lock for every library: loading is rare, and a library's constructor
// may call through another one's trampolines on the same thread.
static pthread_mutex_t lazyLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

static void brokenInstallation(const char *soname, const char *function, const char *why)
{
    if (function)
        fprintf(stderr, "В библиотеке %s нет функции %s (%s): установлена не та версия библиотеки, "
                        "переустановите программу.\n", soname, function, why ? why : "");
    else
        fprintf(stderr, "Не удалось загрузить библиотеку %s (%s): программа установлена не полностью, "
                        "переустановите её.\n", soname, why ? why : "");
    fflush(stderr);
    abort();
}

void *vellor_lazylib_resolve(struct VellorLazyLibrary *library, unsigned index)
{
    pthread_mutex_lock(&lazyLock);
    if (!__atomic_load_n(&library->ready, __ATOMIC_ACQUIRE)) {
        void *handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            brokenInstallation(library->soname, NULL, dlerror());
        const char *name = library->names;
        for (unsigned long i = 0; i < library->count; ++i, name += strlen(name) + 1) {
            dlerror();
            void *address = dlsym(handle, name);
            if (!address)
                brokenInstallation(library->soname, name, dlerror());
            // Each slot gets its final value at once: a thread that reads it
            // meanwhile either jumps on or waits here for the lock.
            __atomic_store_n(&library->slots[i], address, __ATOMIC_RELEASE);
        }
        __atomic_store_n(&library->ready, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&lazyLock);
    void *target = library->slots[index];
    return library->kinds[index] ? *(void **)target : target;
}
