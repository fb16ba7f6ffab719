/*
 * Sets the defaults of a scratch workbook and clears the global pointer if it still names the
 * object being destroyed.
 */
#include "reports/TImportFM.h"

TImportFM *ImportFM = nullptr;

TImportFM::TImportFM(QObject *owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("ImportFM"));
    BookR.SetDefaultFont(QStringLiteral("Courier New"), 10);
    BookR.SetDefaultFontCharSet(204);
    BookR.SetShowGridLines(true);
}

TImportFM::~TImportFM()
{
    if (ImportFM == this)
        ImportFM = nullptr;
}
