// The program file's version. The Windows program read "FileVersion" from the
// version resource of Vellor.exe; here the build sets one version string
// (VELLOR_VERSION) and every place that shows or writes the version reads it.
#pragma once

#include <QString>

QString GetFileVersion();
