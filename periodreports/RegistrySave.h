// The fund files' file work shared by their windows: "Сохранить на диск"
// (the file packed into a ZIP or copied as it is, to a name the user
// chooses) and the pickers of a merge's two files. The windows ask with
// the requests made here and show the box that comes back.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>

#include <optional>

class QWidget;

namespace periodreports {

// The save chooser: the file's name proposed without ".xml" in `folder`.
platform::ui::FileRequest SaveRegistryRequest(QWidget *parent, const QString &folder, const QString &fileName);
// `source` saved under the name chosen: one ending in ".xml" copies the
// file, any other is packed (".zip" added when it has no extension). The
// box to show, nothing after a copy made.
std::optional<platform::ui::Message> SaveRegistryFile(const QString &source, const QString &chosen);

// A merge file's chooser: it starts at `current` (the box's file), or in
// the program folder while that is empty.
platform::ui::FileRequest MergeFileRequest(QWidget *parent, const QString &current);

} // namespace periodreports
