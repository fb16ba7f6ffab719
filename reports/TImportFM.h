// The scratch workbook of the one-sheet export ("Импорт данных"): never
// shown, it holds `BookR`, a new workbook in Courier New 10 with the
// Cyrillic character set and grid lines, into which one sheet is copied
// before it is written to a file.
#pragma once

#include "platform/sheet/Workbook.h"

#include <QObject>

class TImportFM : public QObject
{
    Q_OBJECT
public:
    explicit TImportFM(QObject *owner = nullptr);
    ~TImportFM() override;

    platform::sheet::Workbook BookR;
};

extern TImportFM *ImportFM;
