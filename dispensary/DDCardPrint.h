// The print of the dispanserisation cards: the adult and children's card
// into "ДОГВН", the in-depth and the reproductive-health card into
// "УДОГВН". The card's values go into a fixed block of cells (rows 21 to
// 88) that the template lays out; the report-table window finds the
// template and shows or prints the workbook.
#pragma once

#include "core/ShownPatient.h"

#include <QDate>
#include <QString>

class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }

namespace ddprint {

enum class CardPrintKind { Adult, InDepth, Reproductive };

struct CardPrintSource
{
    const platform::db::ClientDataSet *card = nullptr;
    ShownPatientRow patient{nullptr};
    const platform::db::ClientDataSet *ownLpu = nullptr;  // its current row
    QString doctorLabel;  // the doctor's name the card shows
    QDate today;
};

QString TemplateCode(CardPrintKind kind);

// Clears rows 21 to 75 from column 2 to the last used column, then writes
// the card's cells.
void FillCardPrint(platform::sheet::Workbook &b, CardPrintKind kind, const CardPrintSource &source);

// Through the report-table window's document print; false when nothing was
// printed or shown (no template, the list cancelled, no window library).
bool PrintCard(QWidget *owner, CardPrintKind kind, const CardPrintSource &source);

} // namespace ddprint
