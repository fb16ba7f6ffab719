// What ending the work does once "Выход" is confirmed: the last login kept
// for the next start, the databases disconnected. Also the end of a program
// stopped by a termination signal, which asks nothing.
#pragma once

void EndWork();
