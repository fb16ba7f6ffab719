#include "platform/lazylib/LazyLib.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// One lock for every library: loading is rare, and a library's constructor
// may call through another one's trampolines on the same thread.
std::recursive_mutex lazyLock;

std::string missingText(const char *soname, const char *function, const char *why)
{
    const std::string reason = why ? why : "";
    if (function)
        return std::string("В библиотеке ") + soname + " нет функции " + function + " (" + reason
             + "): установлена не та версия библиотеки, переустановите программу.";
    return std::string("Не удалось загрузить библиотеку ") + soname + " (" + reason
         + "): программа установлена не полностью, переустановите её.";
}

// Fills every slot of the library, or none: a library missing a function is
// let go again, and the slots keep leading here.
void loadWhole(VellorLazyLibrary *library)
{
    if (__atomic_load_n(&library->ready, __ATOMIC_ACQUIRE))
        return;
    void *handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw platform::lazylib::MissingLibrary(missingText(library->soname, nullptr, dlerror()));
    std::vector<void *> addresses(library->count);
    for (unsigned long i = 0; i < library->count; ++i) {
        dlerror();
        addresses[i] = dlsym(handle, library->names[i]);
        if (!addresses[i]) {
            const std::string text = missingText(library->soname, library->names[i], dlerror());
            dlclose(handle);
            throw platform::lazylib::MissingLibrary(text);
        }
    }
    // Each slot gets its final value at once: a thread that reads it
    // meanwhile either jumps on or waits here for the lock.
    for (unsigned long i = 0; i < library->count; ++i)
        __atomic_store_n(&library->targets[i], addresses[i], __ATOMIC_RELEASE);
    __atomic_store_n(&library->ready, 1, __ATOMIC_RELEASE);
}

} // namespace

// Throws through the trampoline (its frame is described for the unwinder)
// into the C++ that called the library.
extern "C" void *vellor_lazylib_resolve(struct VellorLazyLibrary *library, unsigned index)
{
    {
        std::lock_guard<std::recursive_mutex> hold(lazyLock);
        loadWhole(library);
    }
    void *target = library->targets[index];
    return library->kinds[index] ? *(void **)target : target;
}

// The trampolines' assembly lists each library's record in this section; a
// program without any has an empty list.
extern "C" {
extern VellorLazyLibrary *const __start_vellor_lazy_libraries[] __attribute__((weak));
extern VellorLazyLibrary *const __stop_vellor_lazy_libraries[] __attribute__((weak));
}

namespace platform::lazylib {

namespace {
template<typename F>
void forEachLibrary(F f)
{
    if (!__start_vellor_lazy_libraries)
        return;
    for (VellorLazyLibrary *const *l = __start_vellor_lazy_libraries; l != __stop_vellor_lazy_libraries; ++l)
        f(*l);
}
} // namespace

QStringList libraries()
{
    QStringList names;
    forEachLibrary([&](VellorLazyLibrary *l) { names << QString::fromUtf8(l->soname); });
    return names;
}

QStringList loadAll()
{
    QStringList missing;
    forEachLibrary([&](VellorLazyLibrary *l) {
        try {
            std::lock_guard<std::recursive_mutex> hold(lazyLock);
            loadWhole(l);
        } catch (const MissingLibrary &e) {
            missing << QString::fromUtf8(e.what());
        }
    });
    return missing;
}

} // namespace platform::lazylib
