/* The embedded engine finds the ICU library by trying about 470 names
 * (libicuuc.so.4, libicuuc.so.419, ... up to the installed version) with
 * dlopen, whatever fbintl.conf's icu_versions says. Each bare name that does
 * not exist costs the loader a dozen failed opens and a map and unmap of its
 * cache, and every unmap interrupts each core the process's threads have run
 * on: on a busy machine the first attachment waited seconds for it. Linked
 * into the programs, this dlopen looks the ICU names up in the one folder
 * that holds the installed ICU (the client library's): one open each, the
 * same library found. Without an ICU in that folder every name goes to the
 * loader as before. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

static void *(*realDlopen)(const char *, int);
static char icuFolder[512]; /* empty: no shortcut */
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void findIcuFolder(void)
{
    realDlopen = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    void *client = dlsym(RTLD_DEFAULT, "fb_get_master_interface");
    Dl_info info;
    if (!client || !dladdr(client, &info) || !info.dli_fname)
        return;
    const char *slash = strrchr(info.dli_fname, '/');
    const size_t length = slash ? (size_t)(slash - info.dli_fname) : 0;
    if (length == 0 || length >= sizeof icuFolder)
        return;
    char folder[sizeof icuFolder];
    memcpy(folder, info.dli_fname, length);
    folder[length] = '\0';
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    int found = 0;
    for (struct dirent *e; !found && (e = readdir(dir)) != NULL;)
        found = strncmp(e->d_name, "libicuuc.so.", 12) == 0;
    closedir(dir);
    if (found)
        memcpy(icuFolder, folder, length + 1);
}

static int isIcuName(const char *file)
{
    return file && !strchr(file, '/')
           && (strncmp(file, "libicuuc.so.", 12) == 0 || strncmp(file, "libicui18n.so.", 14) == 0);
}

/* Kept apart, so that dlopen itself has no local whose address is taken
 * and its last call can be a tail call. */
static __attribute__((noinline)) void *openIcu(const char *file, int mode)
{
    char path[sizeof icuFolder + 64];
    if (snprintf(path, sizeof path, "%s/%s", icuFolder, file) >= (int)sizeof path)
        return realDlopen(file, mode);
    return realDlopen(path, mode);
}

void *dlopen(const char *file, int mode)
{
    pthread_once(&once, findIcuFolder);
    if (!realDlopen)
        return NULL;
    if (icuFolder[0] && isIcuName(file))
        return openIcu(file, mode);
    /* A tail call: the loader sees the original caller (its RUNPATH). */
    return realDlopen(file, mode);
}
