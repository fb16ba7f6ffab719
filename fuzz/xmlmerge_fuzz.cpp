// The fund's XML files as the merges and the well-formedness check read
// them: the input is split at its first NUL into a first and a second file
// (the whole input both ways round when there is none), then merged by the
// registry viewer, the period dialog and the monitoring window.
#include "fuzz/FuzzSupport.h"
#include "periodreports/MonitorFiles.h"
#include "periodreports/RegistryMerge.h"
#include "platform/ui/Messages.h"
#include "platform/xml/XmlCheck.h"
#include "registries/ViewerRoutines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QString error;
    fuzz::requireMessage(!platform::xml::IsWellFormedXml(input, &error), error);

    const qsizetype cut = input.indexOf('\0');
    const QByteArray first = cut < 0 ? input : input.left(cut);
    const QByteArray second = cut < 0 ? input : input.mid(cut + 1);
    const auto files = [&] {
        const QString a = fuzz::scratchFile(QStringLiteral("first.xml"), reinterpret_cast<const uint8_t *>(first.constData()),
                                            size_t(first.size()));
        const QString b = fuzz::scratchFile(QStringLiteral("second.xml"),
                                            reinterpret_cast<const uint8_t *>(second.constData()), size_t(second.size()));
        return std::pair{a, b};
    };
    auto [a, b] = files();
    const registries::MergeOutcome viewer = registries::MergeXmlRegistries(a, b);
    fuzz::requireMessage(!viewer.ok, viewer.error);
    std::tie(a, b) = files();
    periodreports::MergeRegistries(a, b, platform::ui::showBox);
    std::tie(a, b) = files();
    periodreports::MergeMonitorFiles(a, b, platform::ui::showBox);
    return 0;
}
