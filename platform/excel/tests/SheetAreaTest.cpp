/*
 * Checks that reference text becomes a SheetArea, for A1 formulas and for OpenDocument addresses.
 * Both tests share one sheet list, and a reference to an unknown sheet or across two sheets has to
 * give nullopt.
 */
#include "platform/excel/SheetArea.h"

#include <gtest/gtest.h>

using platform::excel::parseA1Area;
using platform::excel::parseOdsArea;
using platform::excel::SheetArea;

namespace {
// Position sets the sheet number, counted from 1, so Data is 3. The apostrophe in It's exercises
// doubled quotes.
const QStringList kSheets = {"Лист1", "It's", "Data"};
}

// The fields are sheet, first row, first column, last row, last column. C3:A1 is put in order as
// 1, 1, 3, 3; $B:$C runs to the row limit passed in, 1048576; of a comma list the first area is
// taken.
TEST(SheetArea, A1FormulasOfDefinedNames) {
  const struct {
    QString formula;
    std::optional<SheetArea> area;
  } cases[] = {
      {"'Лист1'!$A$1:$C$8", SheetArea{1, 1, 1, 8, 3}},
      {"=лист1!$B$2", SheetArea{1, 2, 2, 2, 2}},  // sheet names ignore case
      {"'It''s'!C3:A1", SheetArea{2, 1, 1, 3, 3}},
      {"Data!$B:$C", SheetArea{3, 1, 2, 1048576, 3}},
      {"Data!$2:$5", SheetArea{3, 2, 1, 5, 16384}},
      {"Data!$A$1:$B$2,Data!$D$4", SheetArea{3, 1, 1, 2, 2}},
      {"Data!$A$1:Data!$B$2", SheetArea{3, 1, 1, 2, 2}},
      {"#REF!", std::nullopt},
      {"Data!#REF!", std::nullopt},
      {"0.96", std::nullopt},
      {"SUM(Data!$A$1:$A$3)", std::nullopt},
      {"[1]Data!$A$1", std::nullopt},
      {"Лист1:Data!$A$1", std::nullopt},
      {"Нет!$A$1", std::nullopt},
      {"Data!$A$1:Лист1!$B$2", std::nullopt},
      {"Data!$A:$3", std::nullopt},
      {"Data!$AAAA$1", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseA1Area(c.formula, kSheets, 1048576, 16384), c.area) << c.formula.toStdString();
}

// The end of a range may omit its sheet but the start may not, so .A1:.B2 fails.
TEST(SheetArea, OpenDocumentAddresses) {
  const struct {
    QString address;
    std::optional<SheetArea> area;
  } cases[] = {
      {"$'Лист1'.$A$1:.$C$8", SheetArea{1, 1, 1, 8, 3}},
      {"Data.A1:Data.B2", SheetArea{3, 1, 1, 2, 2}},
      {"$Data.$D$4", SheetArea{3, 4, 4, 4, 4}},
      {"'It''s'.A1:.B2 Data.A1", SheetArea{2, 1, 1, 2, 2}},
      {"Data.A1:Лист1.B2", std::nullopt},
      {".A1:.B2", std::nullopt},
      {"Нет.A1", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parseOdsArea(c.address, kSheets), c.area) << c.address.toStdString();
}
