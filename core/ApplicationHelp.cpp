/*
 * Tests the path on each call; an unset path, missing file or folder gives false straight away.
 */
#include "core/ApplicationHelp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QString ApplicationHelpFile;

bool ShowHelpContents()
{
    if (ApplicationHelpFile.isEmpty() || !QFileInfo(ApplicationHelpFile).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ApplicationHelpFile));
}
