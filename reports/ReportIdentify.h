// Identification of a report table without the window: the head
// identification cells of an instance, the side identification view of the
// row service sheet, and the codes of the text area (rows 21-90) that stand
// for the title or the head identification values of each instance.
#pragma once

#include <QString>
#include <QVector>

namespace platform::sheet { class Workbook; }

namespace reports {

// The caption written into B2 ("Идентификация заголовка").
inline const QString kHeadIdentCaption = QStringLiteral("Идентификация заголовка");

// Head identification on the current instance: B2 in bold italic blue
// (`fontName`, `underline` as the toolbar holds them), the texts of column B,
// the yellow B6:V16, rows 2, 9 and 14 shown, C9 active.
void HeadIdentificationOn(platform::sheet::Workbook &book, const QString &fontName, bool underline);
// Off: rows above the title hidden again.
void HeadIdentificationOff(platform::sheet::Workbook &book);

// Side identification: the row service sheet current with its head rows
// hidden, the rows down to the head frozen and the columns that are not
// entered hidden; the first visible body cell active.
void SideIdentificationOn(platform::sheet::Workbook &book);
// Which of the 23 columns after the side column are hidden on the row
// service sheet (the formula view of rows restores them from this).
QVector<bool> SideColumnsSnapshot(const platform::sheet::Workbook &book);
void RestoreSideColumns(platform::sheet::Workbook &book, const QVector<bool> &snapshot);

// The codes of the text area.
bool IsTextAreaCode(const QString &text);  // any code of the text area
bool IsTitleCode(const QString &text);     // "#z", "#z1".."#z9"
// Empties (row, col) on every instance but the current sheet when it holds a code.
void ClearCodeOnOtherInstances(platform::sheet::Workbook &book, int row, int col);
// TTableF1FM.SetSText: the code in (row, col) of the current sheet stored on
// the column service sheet, emptied, and replaced on every instance by that
// instance's own values. False when the cell holds no code.
bool SetSText(platform::sheet::Workbook &book, int row, int col);
// TTableF1FM.ZagIn_z and ZagIn_zn: a stored title code redone at its place.
void ZagIn_z(platform::sheet::Workbook &book, int row, int col);
void ZagIn_zn(platform::sheet::Workbook &book, int row, int col);
// Every stored title code of the column service sheet redone.
void RefreshTitleCodes(platform::sheet::Workbook &book);

} // namespace reports
