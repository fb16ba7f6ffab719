// The address the patient documents print: the card's full address, or,
// when that is empty, one composed from the card's locality, street, house,
// building and flat as they show. The report table's own fill and the main
// window's print both use it.
#pragma once

#include <QString>

#include <functional>

namespace core {

// `text` gives the text of a card control by its name (edFullAdr, laNPunkt,
// laNPunktKLADR, laStreet, laStreetKLADR, edDBHouse, edDBKorpus, edDBFlat).
QString DocumentAddress(const std::function<QString(const QString &control)> &text);

} // namespace core
