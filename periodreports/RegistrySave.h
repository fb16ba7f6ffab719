// The fund files' file work shared by their windows: "Сохранить на диск"
// (the file packed into a ZIP or copied as it is, to a name the user
// chooses) and the pickers of a merge's two files.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace periodreports {

// Proposes the file's name without ".xml" in `folder`; a chosen name ending
// in ".xml" copies the file, any other is packed (".zip" added when it has
// no extension). Failures are shown by the packing routines.
void SaveRegistryFileAs(QWidget *parent, const QString &folder, const QString &fileName);

// A merge's file picked into `box`: the chooser starts at the box's file, or
// in the program folder while the box is empty.
void ChooseMergeFile(QWidget *parent, QLineEdit *box);

} // namespace periodreports
