// What the registry forms do with a finished file: pack it into a ZIP
// archive of one member or copy it. Boxes go through the message facade.
#pragma once

#include <QString>

// A ZIP archive at `target` holding `source` under its own name, packed at
// level 9. "Упакованный ZIP-файл создан!" on success, an error box naming
// the archive otherwise.
bool PackRegistryZip(const QString &source, const QString &target);
// A copy of `source` at `target`; an existing target is never overwritten.
// A copy not made is reported with an error box naming the target.
bool CopyRegistryFile(const QString &source, const QString &target);
