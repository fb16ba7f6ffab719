#pragma once

// Each throws platform::lazylib::MissingLibrary: the first because its
// library is not installed, the second because the installed one lacks it.
int callAbsent(int value);
int callGone(int value);
