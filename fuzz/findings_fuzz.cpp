// The control program's findings file (ERR0.TXT, DOS code page 866) as the
// control-kinds window reads it: any bytes, split into lines and decoded.
#include "fuzz/FuzzSupport.h"
#include "reports/MinistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("ERR0.TXT"), data, size);
    QString error;
    const std::optional<QStringList> lines = reports::ReadControlFindings(path, &error);
    fuzz::requireMessage(!lines, error);
    return 0;
}
