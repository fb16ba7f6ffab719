/*
 * Runs the archive or copy step at once and turns its outcome into a message value without showing
 * anything. Both failures go through errorBox, so they share caption and icon, and their paths
 * pass through native for the platform's separators.
 */
#include "core/RegistryPacking.h"

#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

platform::ui::Message errorBox(const QString &text)
{
    platform::ui::Message m;
    m.caption = platform::ui::kErrorCaption;
    m.text = text;
    m.icon = platform::ui::MessageIcon::Error;
    return m;
}

} // namespace

platform::ui::Message PackRegistryZip(const QString &source, const QString &target)
{
    platform::zip::ZipWriter zip(target);
    zip.setLevel(9);
    zip.addFile(source);
    const platform::zip::ZipResult result = zip.write();
    if (!result)
        return errorBox(QStringLiteral("Не удалось создать архив %1\r%2").arg(native(target), result.message()));
    return platform::ui::informationBox(QStringLiteral("Упакованный ZIP-файл создан!"));
}

std::optional<platform::ui::Message> CopyRegistryFile(const QString &source, const QString &target)
{
    // A user would otherwise send an old file believing it new.
    if (QFileInfo::exists(target))
        return errorBox(QStringLiteral("Файл %1 уже существует и не перезаписан").arg(native(target)));
    // QFile::copy itself refuses an existing target, so a file that appears after the check above
    // ends in this error and is still not overwritten.
    if (!QFile::copy(source, target))
        return errorBox(QStringLiteral("Не удалось скопировать реестр в файл %1").arg(native(target)));
    return std::nullopt;
}
