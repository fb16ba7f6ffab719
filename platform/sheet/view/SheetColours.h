/*
 * Supplies the named colour table and turns it into combo box entries with swatches. The dialogs
 * pass their box and the present colour to fillColourBox() and later read the chosen BGR number
 * from the item data, so the names are for display only.
 */
#pragma once
// The colours the border and fill dialogs offer, by their Russian names, as BGR.

#include <utility>
#include <vector>

#include <QComboBox>
#include <QPixmap>
#include <QString>

#include "platform/sheet/view/SheetPainter.h"

namespace platform::sheet {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Red sits in the low byte: 0x0000FF is red and 0xFF0000 blue.
inline const std::vector<std::pair<QString, quint32>> &sheetColours() {
  static const std::vector<std::pair<QString, quint32>> list = {
      {QStringLiteral("Черный"), 0x000000},      {QStringLiteral("Белый"), 0xFFFFFF},
      {QStringLiteral("Красный"), 0x0000FF},     {QStringLiteral("Зеленый"), 0x00FF00},
      {QStringLiteral("Синий"), 0xFF0000},       {QStringLiteral("Желтый"), 0x00FFFF},
      {QStringLiteral("Сиреневый"), 0xFF00FF},   {QStringLiteral("Голубой"), 0xFFFF00},
      {QStringLiteral("Темно-красный"), 0x000080}, {QStringLiteral("Темно-зеленый"), 0x008000},
      {QStringLiteral("Темно-синий"), 0x800000},   {QStringLiteral("Оливковый"), 0x008080},
      {QStringLiteral("Фиолетовый"), 0x800080},  {QStringLiteral("Сине-зеленый"), 0x808000},
      {QStringLiteral("Серый 25%"), 0xC0C0C0},   {QStringLiteral("Серый 50%"), 0x808080},
  };
  return list;
}

// Fills a combo box with the colours (BGR in the item data) and selects `current`.
inline void fillColourBox(QComboBox *box, quint32 current) {
  // Items are appended without clearing, so the box should come in empty.
  for (const auto &[name, bgr] : sheetColours()) {
    QPixmap swatch(16, 12);
    swatch.fill(SheetPainter::fromBgr(bgr));
    box->addItem(QIcon(swatch), name, QVariant::fromValue(bgr));
  }
  // The match is exact. A colour outside the table, such as 0x123456, gets its own entry "Другой",
  // so accepting the dialog unchanged returns the same colour.
  const int at = box->findData(QVariant::fromValue(current));
  if (at >= 0) box->setCurrentIndex(at);
  else {
    QPixmap swatch(16, 12);
    swatch.fill(SheetPainter::fromBgr(current));
    box->addItem(QIcon(swatch), QStringLiteral("Другой"), QVariant::fromValue(current));
    box->setCurrentIndex(box->count() - 1);
  }
}

}  // namespace platform::sheet
