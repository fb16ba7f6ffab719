// The address the patient documents print: the card's full address, or,
// when that is empty, one composed from the card's locality, street, house,
// building and flat as they show. The report table's own fill, the stay's
// prints and the main window's print all use it.
#pragma once

#include "core/CurrentPatient.h"

#include <QString>

#include <functional>

namespace core {

QString DocumentAddress(const CurrentPatient::Address &address);
// The same over the card's controls read by name (edFullAdr, laNPunkt,
// laNPunktKLADR, laStreet, laStreetKLADR, edDBHouse, edDBKorpus, edDBFlat):
// the main window's own print.
QString DocumentAddress(const std::function<QString(const QString &control)> &text);

} // namespace core
