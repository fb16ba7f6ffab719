// The fluorography file: every line read in bounded pieces, taken apart and
// its year and date converted as the import does before it asks the
// database.
#include "fuzz/FuzzSupport.h"
#include "patients/FluoImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    patients::FluoFile file(fuzz::scratchFile(QStringLiteral("fluo.txt"), data, size));
    fuzz::requireMessage(!file.open(), file.error());
    QString line;
    while (file.next(line)) {
        if (line.size() > patients::FluoFile::kMaxLineBytes)
            qFatal("a line longer than the reader's bound");
        if (const auto parts = patients::SplitFluoLine(line)) {
            patients::FluoBirthYear(parts->year);
            patients::FluoDate(parts->date);
        }
    }
    return 0;
}
