#pragma once
// Parsed formula: A1 references (relative and absolute, ranges, other
// sheets), arithmetic, comparison, "&" and function calls. Immutable once
// built; the operations that move references return a new formula.

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "platform/sheet/Address.h"
#include "platform/excel/CellPool.h"
#include "platform/sheet/Value.h"

namespace platform::sheet {

struct RefPart {
  int row = 1, col = 1;
  bool absRow = false, absCol = false;
};

namespace cellpool = platform::excel::cellpool;
using platform::excel::CellAllocator;
using platform::excel::makePooled;

struct FormulaNode;
using FormulaArgs = std::vector<FormulaNode, CellAllocator<FormulaNode>>;

struct FormulaNode {
  enum Kind : unsigned char {
    Number, String, Bool, Error, Cell, Range, Name, Unary, Binary, Percent, Call, Paren
  };
  Kind kind = Number;
  QChar op;            // Unary: '-', '+'; Binary: + - * / ^ & = < > and L (<=) G (>=) N (<>)
  double number = 0;   // Number, Bool
  ErrorCode error = ErrorCode::None;
  QString text;        // String, Name, Call (upper-case function name), Number (the literal as written)
  QString sheet;       // Cell, Range: sheet name, empty for the formula's own sheet
  RefPart a, b;        // Cell: a; Range: a..b
  FormulaArgs args;
};

// A change of a sheet's layout that moves the cells references point at.
struct LayoutChange {
  enum Kind { InsertRows, DeleteRows, InsertCols, DeleteCols } kind = InsertRows;
  QString sheet;       // the sheet whose cells move
  int at = 1, count = 1;
  int bandFrom = 1, bandTo = kMaxRows;  // columns ops: the rows that shift (whole sheet by default)
};

class Formula {
public:
  // Parses text with or without a leading "="; nullopt and a Russian message
  // in *error when the text is not a formula.
  static std::optional<Formula> parse(const QString &text, QString *error = nullptr);

  // A formula of a file that the evaluator cannot compute (a function it
  // lacks, or syntax the parser does not take), kept with the file's text:
  // never recomputed (its cell keeps the file's result) and written back as
  // it came. When the text parses, the moves below follow its references;
  // otherwise it stays as it is. Nullopt for text longer than any formula.
  static std::optional<Formula> foreign(const QString &text);
  bool isForeign() const { return foreign_; }
  // A foreign formula whose references cannot be followed.
  bool isOpaque() const { return opaque_; }

  QString text() const;  // without "="
  const FormulaNode &root() const { return *root_; }

  // Copy by (dr, dc): relative parts move, references falling outside the
  // sheet become #REF!.
  Formula shifted(int dr, int dc) const;
  // hostSheet: the sheet the formula lives on (for unqualified references).
  Formula adjusted(const LayoutChange &ch, const QString &hostSheet) const;
  // References into src (on srcSheet) follow it to src moved by (dr, dc).
  Formula moved(const Rect &src, const QString &srcSheet, int dr, int dc,
                const QString &hostSheet) const;
  // A sheet was renamed: qualified references follow.
  Formula renamedSheet(const QString &from, const QString &to) const;

  struct Area { QString sheet; Rect rect; };
  using Areas = std::vector<Area, CellAllocator<Area>>;
  // Every cell area the formula reads (names and volatile calls excluded).
  const Areas &areas() const { return *areas_; }
  // Reads names, TODAY/NOW or anything whose inputs are not in areas().
  bool volatileOrNamed() const { return volatile_; }
  bool hasRefErrors() const;

private:
  explicit Formula(FormulaNode root);
  // A foreign formula moved by `changed`; its text stays as the file had it
  // while the move changes nothing.
  Formula foreignResult(FormulaNode changed) const;
  std::shared_ptr<const FormulaNode> root_;
  std::shared_ptr<const Areas> areas_;
  bool volatile_ = false;
  bool foreign_ = false;
  bool opaque_ = false;  // foreign text the parser does not take
  QString verbatim_;     // a foreign formula's text as the file had it
};

// "Лист1!" or, where the name needs them, "'Лист 2'!" (inner quotes doubled).
QString sheetPrefix(const QString &sheet);

QString formulaNumberText(double d);  // "." decimal, as formulas are written

}  // namespace platform::sheet
