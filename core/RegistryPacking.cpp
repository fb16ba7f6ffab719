#include "core/RegistryPacking.h"

#include "platform/ui/Messages.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

void errorBox(const QString &text)
{
    platform::ui::Message m;
    m.caption = platform::ui::kErrorCaption;
    m.text = text;
    m.icon = platform::ui::MessageIcon::Error;
    platform::ui::messages().show(m);
}

} // namespace

bool PackRegistryZip(const QString &source, const QString &target)
{
    platform::zip::ZipWriter zip(target);
    zip.setLevel(9);
    zip.addFile(source);
    const platform::zip::ZipResult result = zip.write();
    if (!result) {
        errorBox(QStringLiteral("Не удалось создать архив %1\r%2").arg(native(target), result.message()));
        return false;
    }
    platform::ui::information(QStringLiteral("Упакованный ZIP-файл создан!"));
    return true;
}

bool CopyRegistryFile(const QString &source, const QString &target)
{
    // A user would otherwise send an old file believing it new.
    if (QFileInfo::exists(target)) {
        errorBox(QStringLiteral("Файл %1 уже существует и не перезаписан").arg(native(target)));
        return false;
    }
    if (!QFile::copy(source, target)) {
        errorBox(QStringLiteral("Не удалось скопировать реестр в файл %1").arg(native(target)));
        return false;
    }
    return true;
}
