#pragma once
// Evaluates formulas of a workbook. A formula cell whose state is dirty is
// computed when something reads it; a cell met again while it is being
// computed is a circular reference and gets the error "#CIRC!".

#include <vector>

#include "platform/sheet/Formula.h"
#include "platform/sheet/Value.h"

namespace platform::sheet {

class Workbook;

class Evaluator {
public:
  explicit Evaluator(Workbook &wb) : wb_(wb) {}

  // Computes the cell (a formula cell), and whatever dirty cells it reads.
  void evaluateCell(int sheet, int row, int col);
  // A formula placed at (sheet, row, col) without storing it (validation rules).
  Value evaluateAt(const Formula &f, int sheet, int row, int col);

  // True for the functions formulas may call (upper-case names).
  static bool knowsFunction(const QString &name);

  struct Result;  // a value or a range of cells
  struct Ctx { int sheet, row, col; int nameDepth = 0; };

private:
  Workbook &wb_;
  int depth_ = 0;

  Value cellValue(int sheet, int row, int col);
  void computeCell(int sheet, int row, int col);
  Result eval(const FormulaNode &n, Ctx &ctx);
  Value scalar(const FormulaNode &n, Ctx &ctx);
  Value toScalar(const Result &r, const Ctx &ctx);
  Value call(const FormulaNode &n, Ctx &ctx);
  int refSheet(const FormulaNode &n, const Ctx &ctx) const;

  template <class F> bool forEachArgValue(const FormulaArgs &args, size_t from,
                                          Ctx &ctx, Value &err, F &&f);
  template <class F> void forEachInRange(int sheet, int r1, int c1, int r2, int c2, F &&f);
};

}  // namespace platform::sheet
