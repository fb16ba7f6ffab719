/*
 * Builds the file-chooser requests for saving and merging registry files and carries out the
 * chosen save. The extension of the name the user picked decides between a plain copy and a ZIP,
 * whichever filter was selected.
 */
#include "periodreports/RegistrySave.h"

#include "core/ProgramFolder.h"
#include "core/RegistryPacking.h"

#include <QFileInfo>

namespace periodreports {

platform::ui::FileRequest SaveRegistryRequest(QWidget *parent, const QString &folder, const QString &fileName)
{
    namespace ui = platform::ui;
    QString proposed = fileName;
    // Searches without regard to case, so REES.XML is proposed as REES and can take the zip suffix
    // without becoming REES.XML.zip.
    const qsizetype dot = proposed.lastIndexOf(QStringLiteral(".xml"), -1, Qt::CaseInsensitive);
    if (dot >= 0)
        proposed.truncate(dot);
    ui::FileRequest request;
    request.kind = ui::FileChooser::Save;
    request.directory = folder;
    request.fileName = proposed;
    request.filter = QStringLiteral("Упакованный файл (*.zip)|*.zip|Файл XML|*.xml");
    request.defaultSuffix = QStringLiteral("zip");
    request.parent = parent;
    return request;
}

std::optional<platform::ui::Message> SaveRegistryFile(const QString &source, const QString &chosen)
{
    // The chosen name's extension tells the two entries apart.
    QString target = chosen;
    // Lower-cased, so a name ending in .XML is copied as well.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("xml"))
        return CopyRegistryFile(source, target);
    // Only a name without an extension gets .zip; one with some other extension keeps it and is
    // still packed.
    if (suffix.isEmpty())
        target += QStringLiteral(".zip");
    return PackRegistryZip(source, target);
}

platform::ui::FileRequest MergeFileRequest(QWidget *parent, const QString &current)
{
    namespace ui = platform::ui;
    ui::FileRequest request;
    request.kind = ui::FileChooser::Open;
    request.caption = QStringLiteral("Файл реестра XML");
    request.filter = QStringLiteral("Файлы *.XML|*.xml");
    request.defaultSuffix = QStringLiteral("xml");
    request.parent = parent;
    const QString trimmed = current.trimmed();
    if (trimmed.isEmpty()) {
        request.directory = ProgramFolder();
    } else {
        // QFileInfo turns a relative path into an absolute folder, and the name is preselected in
        // it.
        const QFileInfo info(trimmed);
        request.directory = info.absolutePath();
        request.fileName = info.fileName();
    }
    return request;
}

} // namespace periodreports
