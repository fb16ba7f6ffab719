/*
 * C-linkage entries through which a C++ test can call TestCalls.c.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

double callSum(void);
double callMix(void);
int callHook(int value);
int libraryLoads(void);
const char *callerNote(void);

#ifdef __cplusplus
}
#endif
