// "Сохранить на диск" of the fund's files: the file packed into a ZIP or
// copied as it is, to a name the user chooses.
#pragma once

#include <QString>

class QWidget;

namespace periodreports {

// Proposes the file's name without ".xml" in `folder`; a chosen name ending
// in ".xml" copies the file, any other is packed (".zip" added when it has
// no extension). Failures are shown by the packing routines.
void SaveRegistryFileAs(QWidget *parent, const QString &folder, const QString &fileName);

} // namespace periodreports
