// What the registry forms do with a finished file: pack it into a ZIP
// archive of one member or copy it. The box that tells how it went comes
// back for the window to show.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>

#include <optional>

// A ZIP archive at `target` holding `source` under its own name, packed at
// level 9. "Упакованный ZIP-файл создан!" on success (an information box),
// an error box naming the archive otherwise.
platform::ui::Message PackRegistryZip(const QString &source, const QString &target);
// A copy of `source` at `target`; an existing target is never overwritten.
// Nothing when copied, else the error box naming the target.
std::optional<platform::ui::Message> CopyRegistryFile(const QString &source, const QString &target);
