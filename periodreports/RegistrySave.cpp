#include "periodreports/RegistrySave.h"

#include "core/ProgramFolder.h"
#include "core/RegistryPacking.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace periodreports {

void SaveRegistryFileAs(QWidget *parent, const QString &folder, const QString &fileName)
{
    namespace ui = platform::ui;
    const QString source = QDir(folder).filePath(fileName);
    QString proposed = fileName;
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
    const std::optional<QString> chosen = ui::messages().chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    // The chosen name's extension tells the two entries apart.
    QString target = *chosen;
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("xml")) {
        CopyRegistryFile(source, target);
        return;
    }
    if (suffix.isEmpty())
        target += QStringLiteral(".zip");
    PackRegistryZip(source, target);
}

void ChooseMergeFile(QWidget *parent, QLineEdit *box)
{
    namespace ui = platform::ui;
    ui::FileRequest request;
    request.kind = ui::FileChooser::Open;
    request.caption = QStringLiteral("Файл реестра XML");
    request.filter = QStringLiteral("Файлы *.XML|*.xml");
    request.defaultSuffix = QStringLiteral("xml");
    request.parent = parent;
    const QString current = box->text().trimmed();
    if (current.isEmpty()) {
        request.directory = ProgramFolder();
    } else {
        const QFileInfo info(current);
        request.directory = info.absolutePath();
        request.fileName = info.fileName();
    }
    if (const std::optional<QString> chosen = ui::messages().chooseFile(request); chosen && !chosen->isEmpty())
        box->setText(*chosen);
}

} // namespace periodreports
