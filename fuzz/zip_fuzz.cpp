// ZIP archives: open, list, read every member and extract them all.
#include "fuzz/FuzzSupport.h"
#include "platform/zip/ZipReader.h"

#include <QDir>

using platform::zip::ZipReader;
using platform::zip::ZipResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZipReader zip(fuzz::scratchFile(QStringLiteral("fuzz.zip"), data, size));
    const ZipResult opened = zip.open();
    fuzz::requireMessage(!opened, opened.message());
    if (!opened)
        return 0;
    // Members are taken by index, so two entries with the same name are both read.
    for (int i = 0; i < zip.members().size(); ++i) {
        const auto &m = zip.members().at(i);
        QByteArray bytes;
        // A member that fails to unpack does not end the loop: the ones after it are still read
        // and the extraction below still runs.
        const ZipResult r = zip.readAt(i, &bytes);
        fuzz::requireMessage(!r, r.message());
        // The length is what unpacked, and it matches the declaration.
        if (r && !m.isDirectory && bytes.size() != m.size)
            qFatal("member read as OK with %lld bytes of %lld declared", qlonglong(bytes.size()), qlonglong(m.size));
    }
    const QString out = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("out"));
    // The folder is emptied first, so that files left there by an earlier input cannot mix with
    // this extraction.
    QDir(out).removeRecursively();
    int count = 0;
    const ZipResult r = zip.extractAll(out, {QStringLiteral("*")}, &count);
    fuzz::requireMessage(!r, r.message());
    return 0;
}
