// Insured-population refresh from the insurer's DBF file
// (RefreshInsuredFromFile over the data module, a load of the loads' list):
// the main-window controls it touches and what it produced.
#pragma once

#include "core/InsuredRefreshHost.h"
#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TDatamod;

// Pieces of the record mapping.
namespace insured {

// The policy number as stored: an 8-character number of a policy issued
// before 01.05.2011 loses its first two characters.
QString PolicyNumber(const QString &number, const QDate &issued);

} // namespace insured

// Brings the register in line with the insurer's DBF file, all in one
// transaction once the whole file is found valid, then reopens cdsPatient;
// its boxes and its question are shown by `showBox`. False only when the
// report template "Temp" is missing.
bool RefreshInsuredFromFile(TDatamod &datamod, const QString &fileName, InsuredRefreshHost *host,
                            const platform::ui::ShowBox &showBox, InsuredRefreshOutcome *outcome = nullptr);
