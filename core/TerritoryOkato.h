#pragma once
// Territory (region) code to OKATO code: one table for the main program's
// insurers and the updater's data corrections.

#include <QString>

// The OKATO code of a region code given as text (read as a whole number);
// `fallback` for a code not listed, empty text or text that is not a number.
QString TerritoryOkatoCode(const QString &regionCode, const QString &fallback);
