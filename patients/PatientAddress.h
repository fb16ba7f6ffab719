// The registration address that the card's save composes when its box is
// blank, from the codes the row stores: the locality, the street(s), the
// house, the building and the flat.
#pragma once

#include <QString>

class TDatamod;
namespace platform::db { class ClientDataSet; }

// "Барнаул, Ленина, 5, кор. \"А\", кв.10". The names come from the
// reference books by the row's codes (the fund's KLADR locality and street
// for a territory 1-100, the clinic's own books otherwise). Empty when the
// row has no locality or when a code's name cannot be read: a fragment of
// an address is never composed. A house or flat of 0 counts as none.
QString ComposeFullAddress(const platform::db::ClientDataSet &patient, TDatamod &dm);
