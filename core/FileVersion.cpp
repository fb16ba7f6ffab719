/*
 * Returns the version literal fixed at compile time by the build.
 */
#include "core/FileVersion.h"

QString GetFileVersion()
{
    return QStringLiteral(VELLOR_VERSION_STRING);
}
