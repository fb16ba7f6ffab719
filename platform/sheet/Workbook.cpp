/*
 * Implements the workbook's operations on sheets, cells, formats, pictures and view settings, with
 * all state held in the WorkbookData behind d. A cell write parses, validates and evaluates the
 * new content, then reports its area, from which a dependency index finds the formulas to evaluate
 * again. Inserting, deleting, moving, sorting and renaming rewrite formula references first and
 * then recalculate the whole workbook. The index is built on demand, so code that adds, removes or
 * moves formulas has to invalidate it before the next recalculation. Many commands act on the
 * current sheet together with the other selected ones, and signals tell listeners what kind of
 * change took place.
 */
#include "platform/sheet/Workbook.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/sheet/Evaluator.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookFiles.h"
#include "platform/sheet/WorkbookStore.h"

namespace platform::sheet {

namespace {

// Takes the lowest free number and ignores case: with Лист1 and Лист3 present the result is Лист2.
QString defaultSheetName(const WorkbookData &d) {
  for (int n = 1;; ++n) {
    QString name = QStringLiteral("Лист%1").arg(n);
    bool used = false;
    for (const auto &s : d.sheets) used |= s->name.compare(name, Qt::CaseInsensitive) == 0;
    if (!used) return name;
  }
}

// One shared instance stands for cells without a format. A null format pointer in a cell means
// this default.
const CellFormat &defaultFormat() {
  static const CellFormat f;
  return f;
}

// Bounds are inclusive, so rectangles that share just one edge cell intersect.
bool intersects(const Rect &a, const Rect &b) {
  return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2;
}

// Process-wide clipboard of EditCopy/EditCut/EditPaste.
struct Clipboard {
  // At most one of the two flags is set, because EditCopy resets the whole struct before it stores
  // cells or a picture.
  bool hasCells = false;
  std::vector<std::vector<Cell>> cells;  // rows of the copied rectangle
  // Where the cells came from; EditPaste needs it to shift relative references by the right
  // distance.
  Rect source;
  bool hasPicture = false;
  Picture picture;
};
Clipboard &clipboard() {
  static Clipboard c;
  return c;
}

}  // namespace

// A workbook starts with one sheet, already selected, because cur() needs a sheet to return and
// the current sheet always belongs to the group.
std::unique_ptr<WorkbookData> WorkbookData::fresh() {
  auto d = std::make_unique<WorkbookData>();
  auto ws = std::make_unique<Worksheet>();
  ws->name = QStringLiteral("Лист1");
  ws->selected = true;
  d->sheets.push_back(std::move(ws));
  return d;
}

Workbook::Workbook(QObject *parent) : QObject(parent), d(WorkbookData::fresh()) {}
Workbook::~Workbook() = default;

// ---------------------------------------------------------------- sheets

Worksheet &Workbook::cur() { return *d->sheets[d->current - 1]; }
const Worksheet &Workbook::cur() const { return *d->sheets[d->current - 1]; }
// Sheet numbers start at 1 and the vector at 0. There is no range check here, so numbers from
// outside go through checkSheet first.
Worksheet &Workbook::sheetData(int s) { return *d->sheets[s - 1]; }
const Worksheet &Workbook::sheetData(int s) const { return *d->sheets[s - 1]; }
bool Workbook::checkSheet(int s) const { return s >= 1 && s <= int(d->sheets.size()); }
// Tests against the workbook's own adjustable limits, which may be smaller than kMaxRows and
// kMaxCols.
bool Workbook::checkCell(int r, int c) const { return r >= 1 && c >= 1 && r <= d->maxRow && c <= d->maxCol; }

// The current sheet comes first, then the other selected ones in order, each of them once.
std::vector<int> Workbook::targetSheets() const {
  std::vector<int> out{d->current};
  for (int s = 1; s <= int(d->sheets.size()); ++s)
    if (s != d->current && d->sheets[s - 1]->selected) out.push_back(s);
  return out;
}

// Returns 0 when no sheet has the name; case does not matter.
int Workbook::sheetIndex(const QString &name) const {
  for (int s = 1; s <= int(d->sheets.size()); ++s)
    if (d->sheets[s - 1]->name.compare(name, Qt::CaseInsensitive) == 0) return s;
  return 0;
}

// Replaces everything kept in d, including names, pictures and view flags. The clipboard lives
// outside it and survives.
void Workbook::Reset() {
  d = WorkbookData::fresh();
  emit Modified();
}

int Workbook::NumSheets() const { return int(d->sheets.size()); }

void Workbook::SetNumSheets(int n) {
  if (n < 1) return;
  // Sheets are added and removed at the end: going from 3 to 5 inserts two at position 4.
  if (n > NumSheets()) InsertSheets(NumSheets() + 1, n - NumSheets());
  else if (n < NumSheets()) DeleteSheets(n + 1, NumSheets() - n);
}

int Workbook::Sheet() const { return d->current; }

void Workbook::SetSheet(int s) {
  if (!checkSheet(s) || s == d->current) return;
  // Moving to a sheet outside the group ends the group.
  if (!d->sheets[s - 1]->selected)
    for (auto &ws : d->sheets) ws->selected = false;
  d->current = s;
  // The loop above may have emptied the group, and the current sheet must be in it.
  cur().selected = true;
  emit SelectionChanged();
}

void Workbook::InsertSheets(int at, int count) {
  if (count < 1) return;
  // One past the last sheet is allowed and appends.
  at = std::clamp(at, 1, NumSheets() + 1);
  for (int k = 0; k < count; ++k) {
    auto ws = std::make_unique<Worksheet>();
    // Each sheet is inserted before the next name is chosen, so the new names differ from one
    // another too.
    ws->name = defaultSheetName(*d);
    d->sheets.insert(d->sheets.begin() + (at - 1 + k), std::move(ws));
  }
  // Keeps the same sheet current: with sheet 2 current, three sheets inserted at 1 make it number
  // 5.
  if (d->current >= at) d->current += count;
  // Dependency keys contain sheet numbers, which have just shifted; recalcAll discards the index
  // along with the old results.
  recalcAll();
  emit Modified();
}

void Workbook::DeleteSheets(int at, int count) {
  if (!checkSheet(at) || count < 1) return;
  count = std::min(count, NumSheets() - at + 1);
  if (count >= NumSheets()) count = NumSheets() - 1;  // a workbook keeps one sheet
  if (count < 1) return;
  d->sheets.erase(d->sheets.begin() + (at - 1), d->sheets.begin() + (at - 1 + count));
  // A current sheet behind the deleted ones moves down with its number; one among them gives way
  // to the sheet that takes its place, or to the last. Deleting 2 and 3 of five sheets turns
  // current 5 into 3, and current 3 into 2, the former sheet 4.
  if (d->current >= at + count) d->current -= count;
  else if (d->current >= at) d->current = std::min(at, NumSheets());
  // The new current sheet may not have been in the group before.
  cur().selected = true;
  recalcAll();
  emit Modified();
}

QString Workbook::SheetName(int s) const { return checkSheet(s) ? sheetData(s).name : QString(); }

void Workbook::SetSheetName(int s, const QString &name) {
  if (!checkSheet(s)) return;
  // Copied before the name is overwritten, since the references below are matched by the old name.
  QString old = sheetData(s).name;
  sheetData(s).name = name;
  // With a blank or unchanged old name there are no references to rewrite. The recalculation still
  // runs, because formulas may already mention the new name.
  if (old.isEmpty() || old.trimmed().isEmpty() || old == name) { recalcAll(); emit Modified(); return; }
  // qualified references follow the rename
  for (auto &ws : d->sheets)
    for (auto &row : ws->rows)
      for (auto &c : row.cells) {
        // Formulas are immutable, so the cell gets a new one in place of an edit.
        if (c.formula) c.formula = makePooled<const Formula>(c.formula->renamedSheet(old, name));
        if (c.validation)
          c.validation = std::make_shared<const Validation>(
              Validation{c.validation->rule.renamedSheet(old, name), c.validation->text});
      }
  // Names keep their formulas as text, so each is parsed, changed and printed again; text that
  // does not parse stays as it is.
  for (auto &[key, n] : d->names)
    if (auto f = Formula::parse(n.formula)) n.formula = f->renamedSheet(old, name).text();
  recalcAll();
  emit Modified();
}

bool Workbook::SheetSelected(int s) const { return checkSheet(s) && sheetData(s).selected; }

void Workbook::SetSheetSelected(int s, bool on) {
  if (!checkSheet(s)) return;
  if (s == d->current) on = true;  // the current sheet is always in the group
  sheetData(s).selected = on;
  emit ViewChanged();
}

int Workbook::MaxRow() const { return d->maxRow; }
// Lowering the limit deletes nothing. Cells beyond it stay stored, but writeCell and clampRect no
// longer reach them.
void Workbook::SetMaxRow(int n) { d->maxRow = std::clamp(n, 1, kMaxRows); emit ViewChanged(); }
int Workbook::MaxCol() const { return d->maxCol; }
void Workbook::SetMaxCol(int n) { d->maxCol = std::clamp(n, 1, kMaxCols); emit ViewChanged(); }
int Workbook::LastRow() const { return cur().lastRow(); }
int Workbook::LastCol() const { return cur().lastCol(); }
int Workbook::LastColForRow(int row) const { return cur().lastColForRow(row); }

// ---------------------------------------------------------------- cells

Value Workbook::ValueSRC(int s, int r, int c) const {
  // A missing sheet or cell reads as an empty value, not as an error.
  if (!checkSheet(s)) return {};
  const Cell *cell = sheetData(s).cell(r, c);
  return cell ? cell->value : Value();
}

const CellFormat &Workbook::formatAt(int s, int r, int c) const {
  const Cell *cell = checkSheet(s) ? sheetData(s).cell(r, c) : nullptr;
  // Returns a reference into the cell's shared format, so use it before that cell's format is
  // changed.
  return cell && cell->format ? *cell->format : defaultFormat();
}

// The raw text without the cell's format. Logicals come out as TRUE and FALSE here, unlike the
// Russian words of formatValue.
QString Workbook::TextSRC(int s, int r, int c) const {
  Value v = ValueSRC(s, r, c);
  switch (v.type) {
  case ValueType::Number: return generalNumberText(v.number);
  case ValueType::Text: return v.text;
  case ValueType::Bool: return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  case ValueType::Error: return errorText(v.error);
  default: return {};
  }
}
QString Workbook::TextRC(int r, int c) const { return TextSRC(d->current, r, c); }

double Workbook::NumberSRC(int s, int r, int c) const {
  Value v = ValueSRC(s, r, c);
  double out = 0;
  // Logicals count as 1 or 0, and text counts if it reads as a number: "12,5" gives 12.5.
  // Everything else, errors included, gives 0.
  if (v.isNumber() || v.isBool()) return v.number;
  if (v.isText() && parseNumberText(v.text, out)) return out;
  return 0;
}
double Workbook::NumberRC(int r, int c) const { return NumberSRC(d->current, r, c); }

QString Workbook::FormulaSRC(int s, int r, int c) const {
  const Cell *cell = checkSheet(s) ? sheetData(s).cell(r, c) : nullptr;
  return cell && cell->formula ? cell->formula->text() : QString();
}
QString Workbook::FormulaRC(int r, int c) const { return FormulaSRC(d->current, r, c); }

// The text to edit, in a form that can be entered again. A date is shown as dd.mm.yyyy whatever
// its own date format, because parseDateText reads that order back; otherwise the serial number
// would appear.
QString Workbook::EntrySRC(int s, int r, int c) const {
  const Cell *cell = checkSheet(s) ? sheetData(s).cell(r, c) : nullptr;
  if (!cell) return {};
  if (cell->formula) return '=' + cell->formula->text();
  if (cell->value.isNumber() && cell->format && isDateFormat(cell->format->numberFormat))
    return formatNumber(cell->value.number, QStringLiteral("dd.mm.yyyy"));
  return TextSRC(s, r, c);
}
QString Workbook::EntryRC(int r, int c) const { return EntrySRC(d->current, r, c); }

QString Workbook::FormattedTextSRC(int s, int r, int c) const {
  return formatValue(ValueSRC(s, r, c), formatAt(s, r, c).numberFormat);
}
QString Workbook::FormattedTextRC(int r, int c) const { return FormattedTextSRC(d->current, r, c); }

int Workbook::TypeSRC(int s, int r, int c) const {
  const Cell *cell = checkSheet(s) ? sheetData(s).cell(r, c) : nullptr;
  if (!cell) return kTypeEmpty;
  int t = kTypeEmpty;
  switch (cell->value.type) {
  // A formula whose value is empty still reports as a number.
  case ValueType::Empty: t = cell->formula ? kTypeNumber : kTypeEmpty; break;
  case ValueType::Number: t = kTypeNumber; break;
  case ValueType::Text: t = kTypeText; break;
  case ValueType::Bool: t = kTypeLogical; break;
  case ValueType::Error: t = kTypeError; break;
  }
  // The sign tells formulas from constants: a formula with a text result gives -kTypeText.
  return cell->formula ? -t : t;
}
int Workbook::TypeRC(int r, int c) const { return TypeSRC(d->current, r, c); }

// Prepares the new cell on the side and touches the sheet only once the input has parsed, so a bad
// formula leaves the old content alone. Formulas that depend on the cell are not updated and
// Modified is not emitted here; callers pass the written area to changedAreas.
bool Workbook::writeCell(int s, int r, int c, WriteKind kind, const QString &text, double number,
                         QString *error) {
  if (!checkSheet(s) || !checkCell(r, c)) {
    if (error) *error = QStringLiteral("Ячейка вне листа");
    return false;
  }
  // Only format and validation rule carry over. Value and formula start empty, so writing empty
  // text clears the cell but keeps how it looks.
  Cell next;
  if (const Cell *old = sheetData(s).cell(r, c)) {
    next.format = old->format;
    next.validation = old->validation;
  }
  bool dateEntry = false;
  switch (kind) {
  case WriteKind::Text:
    if (!text.isEmpty()) next.value = Value::str(text);
    break;
  case WriteKind::Number:
    // Infinity and NaN are stored as a #NUM! error, which keeps Number values finite.
    next.value = std::isfinite(number) ? Value::num(number) : Value::err(ErrorCode::Num);
    break;
  case WriteKind::Formula:
  case WriteKind::Entry: {
    QString t = text;
    // A formula write accepts text with or without "="; a typed entry needs the sign and something
    // after it, so a lone "=" is ordinary text.
    if (kind == WriteKind::Formula || (t.startsWith('=') && t.size() > 1)) {
      QString msg;
      auto f = Formula::parse(t, &msg);
      if (!f) {
        if (error) *error = msg;
        return false;
      }
      next.formula = makePooled<const Formula>(std::move(*f));
      // State 1 marks a formula as waiting for evaluation.
      next.state = 1;
      break;
    }
    double v;
    // Three dotted parts make a date and a single separator makes a number: "01.02.24" is 1
    // February 2024, "1.2" is the number 1.2. After that come error texts such as #N/A, and
    // anything else is text.
    if (parseDateText(t, v)) {
      next.value = Value::num(v);
      dateEntry = true;
    } else if (parseNumberText(t, v)) {
      next.value = Value::num(v);
    } else if (!t.isEmpty()) {
      if (ErrorCode e = errorFromText(t.trimmed()); e != ErrorCode::None) next.value = Value::err(e);
      else next.value = Value::str(t);
    }
    break;
  }
  }
  // Without a date format 01.02.2024 would show as 45323. A cell that already shows dates keeps
  // its own format.
  if (dateEntry && (!next.format || !isDateFormat(next.format->numberFormat))) {
    CellFormat f = next.format ? *next.format : CellFormat();
    f.numberFormat = QStringLiteral("dd.mm.yyyy");
    next.format = std::make_shared<const CellFormat>(f);
  }

  Worksheet &ws = sheetData(s);
  // Read before the write, because a constant that replaces a formula changes the dependencies as
  // well.
  const bool hadFormula = ws.cell(r, c) && ws.cell(r, c)->formula;
  auto place = [&](const Cell &cell) {
    ws.cellForWrite(r, c) = cell;
    if (cell.formula || hadFormula) formulasChanged();
    if (cell.formula) {
      // Adds the position to the sheet's list of formulas. Replacing a formula by a constant does
      // not take it off here, which is why the loops over that list check that the cell still has
      // a formula.
      if (!hadFormula) ws.noteFormula(r, c);
      Evaluator(*this).evaluateCell(s, r, c);
    }
  };

  if (next.validation) {
    // The rule may refer to the cell itself, so the new content has to be in the sheet while the
    // rule is evaluated; this copy allows the way back.
    Cell old = ws.cellForWrite(r, c);
    place(next);
    Value ok = Evaluator(*this).evaluateAt(next.validation->rule, s, r, c);
    // Only a non-zero number or a true logical passes. Text, an empty result and an error count as
    // failure.
    bool pass = (ok.isNumber() || ok.isBool()) && ok.number != 0;
    if (!pass) {
      // The old content is back before the signal goes out, so a handler that reads the sheet does
      // not see the refused entry.
      ws.cellForWrite(r, c) = old;
      ws.trimRow(r);
      ValidationFailedArgs a;
      // Reports the entry as it would have been typed, with the "=" added to a formula given
      // without one.
      a.entry = kind == WriteKind::Number ? generalNumberText(number)
                : kind == WriteKind::Formula && !text.startsWith('=') ? '=' + text : text;
      a.sheet = s;
      a.row = r;
      a.col = c;
      a.message = next.validation->text;
      // The handler runs inside this call and decides through a.action: 0 on return refuses the
      // entry, another value places it after all. It must leave this sheet in place, since ws is
      // used afterwards.
      emit ValidationFailed(a);
      if (a.action == 0) {
        if (error) *error = a.message.trimmed().isEmpty() ? QStringLiteral("Значение не прошло проверку") : a.message;
        return false;
      }
      place(next);
    }
  } else {
    place(next);
  }
  ws.trimRow(r);
  return true;
}

// Writes the same content to each sheet of the group. One sheet can refuse, for instance by its
// validation rule, while others accept; the result is then false, but the accepted writes stay.
bool Workbook::writeAll(int r, int c, WriteKind kind, const QString &text, double number,
                        QString *error) {
  bool ok = true;
  std::vector<Area> areas;
  for (int s : targetSheets()) {
    if (writeCell(s, r, c, kind, text, number, error)) areas.push_back({s, {r, c, r, c}});
    else ok = false;
  }
  // Called once after all writes, so a formula that reads several of these sheets is recalculated
  // from the final values.
  if (!areas.empty()) changedAreas(areas);
  return ok;
}

bool Workbook::SetTextRC(int r, int c, const QString &t) { return writeAll(r, c, WriteKind::Text, t, 0, nullptr); }
bool Workbook::SetNumberRC(int r, int c, double n) { return writeAll(r, c, WriteKind::Number, {}, n, nullptr); }
bool Workbook::SetFormulaRC(int r, int c, const QString &f, QString *e) { return writeAll(r, c, WriteKind::Formula, f, 0, e); }
bool Workbook::SetEntryRC(int r, int c, const QString &t) { return writeAll(r, c, WriteKind::Entry, t, 0, nullptr); }

// The SRC setters write the named sheet alone, while the RC setters above write the whole group.
bool Workbook::SetTextSRC(int s, int r, int c, const QString &t) {
  if (!writeCell(s, r, c, WriteKind::Text, t, 0, nullptr)) return false;
  changedAreas({{s, {r, c, r, c}}});
  return true;
}
bool Workbook::SetNumberSRC(int s, int r, int c, double n) {
  if (!writeCell(s, r, c, WriteKind::Number, {}, n, nullptr)) return false;
  changedAreas({{s, {r, c, r, c}}});
  return true;
}
bool Workbook::SetFormulaSRC(int s, int r, int c, const QString &f, QString *e) {
  if (!writeCell(s, r, c, WriteKind::Formula, f, 0, e)) return false;
  changedAreas({{s, {r, c, r, c}}});
  return true;
}
bool Workbook::SetEntrySRC(int s, int r, int c, const QString &t) {
  if (!writeCell(s, r, c, WriteKind::Entry, t, 0, nullptr)) return false;
  changedAreas({{s, {r, c, r, c}}});
  return true;
}

// ---------------------------------------------------------------- recalculation

void Workbook::changedAreas(const std::vector<Area> &areas) {
  // With automatic recalculation off, dependent formulas keep their old results until Recalc or
  // SetAutoRecalc(true). A formula just written has already been evaluated by writeCell.
  if (d->autoRecalc) recalcDependents(areas);
  emit Modified();
}

// Looks each cell up before asking for write access, so that stale list positions create no cells.
void Workbook::markAllDirty() {
  for (auto &ws : d->sheets)
    for (auto [r, c] : ws->formulaCells())
      if (const Cell *cell = ws->cell(r, c); cell && cell->formula)
        ws->cellForWrite(r, c).state = 1;
}

// Marks all formulas before evaluating the first, so that none passes for current while its inputs
// are still stale. Emits nothing; callers signal the change themselves.
void Workbook::recalcAll() {
  formulasChanged();
  markAllDirty();
  Evaluator ev(*this);
  for (int s = 1; s <= NumSheets(); ++s) {
    auto cells = sheetData(s).formulaCells();  // copy: evaluation may not change it, but be safe
    for (auto [r, c] : cells) ev.evaluateCell(s, r, c);
  }
}

void Workbook::Recalc() {
  recalcAll();
  emit Modified();
}

void Workbook::formulasChanged() { d->deps.valid = false; }

void Workbook::buildDependencyIndex() {
  // The index answers which formulas read a given cell. References are filed by shape: single
  // cells under their own key, ranges of up to 256 rows under each 64-row band they touch, and
  // taller ranges in one list. A10:A70 goes into bands 0 and 1.
  DependencyIndex &x = d->deps;
  x = DependencyIndex();
  for (int s = 1; s <= NumSheets(); ++s) {
    Worksheet &ws = sheetData(s);
    for (auto [r, c] : ws.formulaCells()) {
      const Cell *cell = ws.cell(r, c);
      if (!cell || !cell->formula) continue;
      // Sheet, row and column packed into one number; recalcDependents unpacks it.
      const quint64 me = DependencyIndex::key(s, r, c);
      ++x.formulaCount;
      // The areas of such a formula do not tell the full story of what it reads, so it is
      // recalculated with each change.
      if (cell->formula->volatileOrNamed()) x.volatiles.push_back(me);
      for (const auto &a : cell->formula->areas()) {
        int as = a.sheet.isEmpty() ? s : sheetIndex(a.sheet);
        // A reference to a sheet that does not exist has no cells to watch.
        if (as < 1) continue;
        const Rect &rc = a.rect;
        if (rc.r1 == rc.r2 && rc.c1 == rc.c2) x.single[DependencyIndex::key(as, rc.r1, rc.c1)].push_back(me);
        else if (rc.r2 - rc.r1 < 256)
          for (int b = rc.r1 / 64; b <= rc.r2 / 64; ++b) x.bands[DependencyIndex::band(as, b * 64)].push_back({rc, me});
        else x.wide.push_back({{as, rc}, me});
      }
    }
  }
  x.valid = true;
}

// Spreads outward from the changed areas in waves: formulas found in one wave are the changed
// cells of the next. Evaluation starts when no new ones turn up.
void Workbook::recalcDependents(std::vector<Area> changed) {
  if (!d->deps.valid) buildDependencyIndex();
  const DependencyIndex &x = d->deps;
  if (x.formulaCount == 0) return;
  std::vector<quint64> dirty;
  auto mark = [&](quint64 k, std::vector<Area> &next) {
    // The key holds the column in its low 16 bits, the row in the 24 bits above and the sheet from
    // bit 40 up.
    int s = int(k >> 40), r = int((k >> 16) & 0xFFFFFF), c = int(k & 0xFFFF);
    Cell &cell = sheetData(s).cellForWrite(r, c);
    // A formula already marked is not queued again. This also ends the search on circular
    // references, where A1 reads B1 and B1 reads A1.
    if (!cell.formula || cell.state == 1) return;
    cell.state = 1;
    dirty.push_back(k);
    next.push_back({s, {r, c, r, c}});
  };
  std::vector<Area> next;
  // These go into next before the first wave, so the second wave follows the formulas that read
  // them.
  for (quint64 k : x.volatiles) mark(k, next);
  while (!changed.empty()) {
    for (const Area &ch : changed) {
      const Rect &rc = ch.rect;
      // Up to 4096 cells are looked up one by one; beyond that it is cheaper to walk the index and
      // test each key. The 64-bit product keeps a whole-sheet area from overflowing int.
      if (qint64(rc.r2 - rc.r1 + 1) * (rc.c2 - rc.c1 + 1) <= 4096) {
        for (int r = rc.r1; r <= rc.r2; ++r)
          for (int c = rc.c1; c <= rc.c2; ++c)
            if (auto it = x.single.find(DependencyIndex::key(ch.sheet, r, c)); it != x.single.end())
              for (quint64 k : it->second) mark(k, next);
      } else {
        for (const auto &[k, list] : x.single) {
          int s = int(k >> 40), r = int((k >> 16) & 0xFFFFFF), c = int(k & 0xFFFF);
          if (s == ch.sheet && rc.contains(r, c))
            for (quint64 f : list) mark(f, next);
        }
      }
      // The same choice for bands: below 4096 rows at most 65 bands are visited. A band is only a
      // rough filter by rows, so intersects makes the decision.
      if (rc.r2 - rc.r1 < 4096) {
        for (int b = rc.r1 / 64; b <= rc.r2 / 64; ++b)
          if (auto it = x.bands.find(DependencyIndex::band(ch.sheet, b * 64)); it != x.bands.end())
            for (const auto &[area, k] : it->second)
              if (intersects(area, rc)) mark(k, next);
      } else {
        for (const auto &[key, list] : x.bands)
          if (int(key >> 32) == ch.sheet)
            for (const auto &[area, k] : list)
              if (intersects(area, rc)) mark(k, next);
      }
      // Tall ranges have no lookup structure and are all tested for each changed area.
      for (const auto &[sa, k] : x.wide)
        if (sa.first == ch.sheet && intersects(sa.second, rc)) mark(k, next);
    }
    changed = std::move(next);
    // A moved-from vector has unspecified contents and must be emptied before the next wave fills
    // it.
    next.clear();
  }
  // Evaluation waits until all affected formulas are marked, so a formula does not take another's
  // old result for a current one.
  Evaluator ev(*this);
  for (quint64 k : dirty) ev.evaluateCell(int(k >> 40), int((k >> 16) & 0xFFFFFF), int(k & 0xFFFF));
}

bool Workbook::AutoRecalc() const { return d->autoRecalc; }
void Workbook::SetAutoRecalc(bool on) {
  d->autoRecalc = on;
  // Catches up on changes made while recalculation was off.
  if (on) recalcAll();
}

bool Workbook::SetDefinedName(const QString &name, const QString &formula, QString *error) {
  QString n = name.trimmed();
  int r, c;
  // A name starts with a letter or "_" and must not read as a cell address, or "A1" would mean two
  // things in a formula.
  bool okName = !n.isEmpty() && (n[0].isLetter() || n[0] == '_') && !parseCellName(n, r, c);
  for (QChar ch : n) okName &= ch.isLetterOrNumber() || ch == '_' || ch == '.';
  if (!okName) {
    if (error) *error = QStringLiteral("Неверное имя: ") + name;
    return false;
  }
  auto f = Formula::parse(formula, error);
  if (!f) return false;
  // The upper-case key makes lookup ignore case and redefinition replace the old entry, while the
  // spelling as given is kept for listing. The formula is stored in its normal form, without "=".
  d->names[n.toUpper()] = {n, f->text()};
  if (d->autoRecalc) recalcAll();
  emit Modified();
  return true;
}

QString Workbook::DefinedName(const QString &name) const {
  auto it = d->names.find(name.trimmed().toUpper());
  // An unknown name gives an empty string.
  return it == d->names.end() ? QString() : it->second.formula;
}

void Workbook::DeleteDefinedName(const QString &name) {
  d->names.erase(name.trimmed().toUpper());
  if (d->autoRecalc) recalcAll();
  emit Modified();
}

QStringList Workbook::DefinedNames() const {
  QStringList out;
  for (const auto &[k, v] : d->names) out << v.name;
  return out;
}

// ---------------------------------------------------------------- validation

bool Workbook::SetValidationRule(const QString &rule, const QString &text, QString *error) {
  // Cells already filled are not tested against the new rule; it applies to later writes.
  const Rect sel = cur().selection;
  std::shared_ptr<const Validation> base;
  std::optional<Formula> f;
  // A blank rule leaves f empty, which below means removing the validation.
  if (!rule.trimmed().isEmpty()) {
    f = Formula::parse(rule, error);
    if (!f) return false;
  }
  for (int s : targetSheets()) {
    Worksheet &ws = sheetData(s);
    Rect r = clampRect(s, sel);
    // Each cell gets the rule shifted by its distance from the selection's corner: "A1>0" set on
    // A1:A3 becomes "A2>0" in the second row.
    for (int row = r.r1; row <= r.r2; ++row) {
      for (int col = r.c1; col <= r.c2; ++col) {
        if (!f) {
          // Looks first, so that removing rules creates no cells.
          if (const Cell *c = ws.cell(row, col); c && c->validation) ws.cellForWrite(row, col).validation.reset();
          continue;
        }
        // the rule is written for the selection's first cell
        ws.cellForWrite(row, col).validation = std::make_shared<const Validation>(
            Validation{f->shifted(row - sel.r1, col - sel.c1), text});
      }
      ws.trimRow(row);
    }
  }
  emit Modified();
  return true;
}

QString Workbook::ValidationRuleRC(int r, int c) const {
  const Cell *cell = cur().cell(r, c);
  return cell && cell->validation ? cell->validation->rule.text() : QString();
}
QString Workbook::ValidationTextRC(int r, int c) const {
  const Cell *cell = cur().cell(r, c);
  return cell && cell->validation ? cell->validation->text : QString();
}

// ---------------------------------------------------------------- selection

void Workbook::SetSelection(int r1, int c1, int r2, int c2) {
  // The corners may come in any order; the active cell becomes the top left one.
  Rect r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  r.r1 = std::clamp(r.r1, 1, kMaxRows); r.r2 = std::clamp(r.r2, 1, kMaxRows);
  r.c1 = std::clamp(r.c1, 1, kMaxCols); r.c2 = std::clamp(r.c2, 1, kMaxCols);
  cur().selection = r;
  cur().activeRow = r.r1;
  cur().activeCol = r.c1;
  // Has to happen because EditCopy and EditClear prefer a selected picture to the selected cells.
  for (auto &p : cur().pictures) p.selected = false;
  emit SelectionChanged();
}
int Workbook::SelStartRow() const { return cur().selection.r1; }
int Workbook::SelStartCol() const { return cur().selection.c1; }
int Workbook::SelEndRow() const { return cur().selection.r2; }
int Workbook::SelEndCol() const { return cur().selection.c2; }
QString Workbook::Selection() const {
  const Rect &r = cur().selection;
  QString a = cellName(r.r1, r.c1, true, true);
  if (r.r1 == r.r2 && r.c1 == r.c2) return a;
  return a + ':' + cellName(r.r2, r.c2, true, true);
}
void Workbook::SetActiveCell(int r, int c) { SetSelection(r, c, r, c); }
int Workbook::ActiveRow() const { return cur().activeRow; }
int Workbook::ActiveCol() const { return cur().activeCol; }

// Cuts a rectangle to the workbook's limits. One that lies wholly beyond them comes back with its
// end before its start, that is, empty.
Rect Workbook::clampRect(int s, Rect r) const {
  r.r1 = std::max(r.r1, 1);
  r.c1 = std::max(r.c1, 1);
  r.r2 = std::min(r.r2, d->maxRow);
  r.c2 = std::min(r.c2, d->maxCol);
  // whole rows, columns or sheets: only the used part holds cells
  if (qint64(r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1) > (1 << 20)) {
    // Past 1,048,576 cells the rectangle shrinks to the used part, so formatting whole columns
    // touches only rows in use and does not create a million cells.
    const Worksheet &ws = sheetData(s);
    r.r2 = std::min(r.r2, std::max(ws.lastRow(), int(ws.rows.size())));
    r.c2 = std::min(r.c2, std::max(ws.lastCol(), 1));
  }
  return r;
}

// ---------------------------------------------------------------- editing

void Workbook::clearCells(int s, const Rect &rect, int kind) {
  Worksheet &ws = sheetData(s);
  Rect r = clampRect(s, rect);
  // Only rows and cells that are stored get visited, so clearing creates nothing.
  int rEnd = std::min(r.r2, int(ws.rows.size()));
  for (int row = r.r1; row <= rEnd; ++row) {
    auto &cells = ws.rows[row - 1].cells;
    int cEnd = std::min(r.c2, int(cells.size()));
    for (int col = r.c1; col <= cEnd; ++col) {
      Cell &c = cells[col - 1];
      // kClearAll also drops the validation rule. kClearFormats keeps the contents, and the
      // remaining kinds remove value and formula but keep format and rule.
      if (kind == kClearAll) c = Cell();
      else if (kind == kClearFormats) c.format.reset();
      else { c.value = Value(); c.formula.reset(); c.state = 0; }
    }
    ws.trimRow(row);
  }
  if (kind == kClearAll) {
    auto &m = ws.merges;
    // A merge goes even if it only touches the cleared area.
    m.erase(std::remove_if(m.begin(), m.end(), [&](const Rect &x) { return intersects(x, rect); }), m.end());
  }
  // Formulas may have disappeared, so both the sheet's list of them and the dependency index are
  // out of date.
  ws.invalidateFormulaCache();
  formulasChanged();
}

void Workbook::ClearRange(int r1, int c1, int r2, int c2, int kind) {
  Rect r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  std::vector<Area> areas;
  for (int s : targetSheets()) {
    clearCells(s, r, kind);
    areas.push_back({s, r});
  }
  // Readers of the cleared cells are found by area, so the full rectangle is reported even where
  // it held no cells.
  changedAreas(areas);
}

void Workbook::EditClear(int kind) {
  // a selected picture goes with the selection
  auto &pics = cur().pictures;
  bool hadPicture = false;
  for (auto it = pics.begin(); it != pics.end();) {
    if (it->selected) { it = pics.erase(it); hadPicture = true; }
    else ++it;
  }
  // If a picture was deleted, the selected cells are left alone.
  if (hadPicture) { emit Modified(); return; }
  const Rect &s = cur().selection;
  ClearRange(s.r1, s.c1, s.r2, s.c2, kind);
}

// Adjusts references on all sheets, because a formula anywhere may read the changed one. The
// sheet's own name is passed along to resolve references without a sheet name. Runs after
// insertDelete has moved the cells, so moved and unmoved formulas are handled alike.
void Workbook::layoutChanged(const LayoutChange &ch) {
  for (auto &ws : d->sheets) {
    for (auto &row : ws->rows)
      for (auto &c : row.cells) {
        if (c.formula) c.formula = makePooled<const Formula>(c.formula->adjusted(ch, ws->name));
        if (c.validation)
          c.validation = std::make_shared<const Validation>(
              Validation{c.validation->rule.adjusted(ch, ws->name), c.validation->text});
      }
    ws->invalidateFormulaCache();
  }
  for (auto &[k, n] : d->names)
    if (auto f = Formula::parse(n.formula)) n.formula = f->adjusted(ch, QString()).text();
}

// Moves the stored cells, then describes the same move in ch so that layoutChanged can make the
// references follow. The two must agree on position, count and rows affected.
void Workbook::insertDelete(int s, const Rect &r, int kind, bool insert) {
  Worksheet &ws = sheetData(s);
  LayoutChange ch;
  ch.sheet = ws.name;
  if (kind == kShiftRows) {
    int count = r.r2 - r.r1 + 1;
    ch.kind = insert ? LayoutChange::InsertRows : LayoutChange::DeleteRows;
    ch.at = r.r1;
    ch.count = count;
    if (insert) {
      // An insertion below the last stored row has nothing to push down, and only the references
      // need care.
      if (r.r1 <= int(ws.rows.size())) ws.rows.insert(ws.rows.begin() + (r.r1 - 1), count, RowInfo());
      // Rows pushed past the sheet's end are lost.
      if (int(ws.rows.size()) > kMaxRows) ws.rows.resize(kMaxRows);
    } else if (r.r1 <= int(ws.rows.size())) {
      int end = std::min(r.r2, int(ws.rows.size()));
      ws.rows.erase(ws.rows.begin() + (r.r1 - 1), ws.rows.begin() + end);
    }
    std::vector<Rect> merges;
    for (Rect m : ws.merges) {
      if (insert) {
        // A merge at or below the insertion moves down and one that spans it grows: with two rows
        // inserted at 3, a merge over rows 2 to 5 becomes 2 to 7. One pushed past the last row is
        // dropped.
        if (m.r1 >= r.r1) { m.r1 += count; m.r2 += count; }
        else if (m.r2 >= r.r1) m.r2 += count;
        if (m.r2 <= kMaxRows) merges.push_back(m);
      } else {
        // A merge wholly inside the deleted rows goes with them, one below moves up, and one that
        // spans them shrinks: deleting rows 4 and 5 turns a merge over rows 2 to 6 into 2 to 4.
        if (m.r1 >= r.r1 && m.r2 <= r.r2) continue;
        if (m.r1 > r.r2) { m.r1 -= count; m.r2 -= count; }
        else if (m.r2 >= r.r1) m.r2 = std::max(m.r1 >= r.r1 ? r.r1 : m.r1, m.r2 - std::min(count, m.r2 - std::max(m.r1, r.r1) + 1));
        merges.push_back(m);
      }
    }
    ws.merges = merges;
    for (auto &p : ws.pictures) {
      // A picture's y coordinates are compared with row numbers, so the row count is also the
      // distance. On deletion only pictures that begin below the deleted rows move.
      double shift = insert ? count : -count;
      if (p.y1 >= r.r1 + (insert ? 0 : count)) { p.y1 += shift; p.y2 += shift; }
    }
  } else {
    // cells shifted sideways (kShiftHorizontal) or whole columns (kShiftCols)
    int rowFrom = kind == kShiftCols ? 1 : r.r1, rowTo = kind == kShiftCols ? kMaxRows : r.r2;
    // Whole columns affect all rows, a sideways shift only the rows of r. The same band goes into
    // ch, so that references to other rows stay where they are.
    int count = r.c2 - r.c1 + 1;
    ch.kind = insert ? LayoutChange::InsertCols : LayoutChange::DeleteCols;
    ch.at = r.c1;
    ch.count = count;
    ch.bandFrom = rowFrom;
    ch.bandTo = rowTo;
    int rEnd = std::min(rowTo, int(ws.rows.size()));
    for (int row = rowFrom; row <= rEnd; ++row) {
      auto &cells = ws.rows[row - 1].cells;
      // A row that ends before the first affected column has nothing to move.
      if (r.c1 > int(cells.size())) continue;
      if (insert) {
        cells.insert(cells.begin() + (r.c1 - 1), count, Cell());
        // Cells pushed past the last column are lost.
        if (int(cells.size()) > kMaxCols) cells.resize(kMaxCols);
      } else {
        int end = std::min(r.c2, int(cells.size()));
        cells.erase(cells.begin() + (r.c1 - 1), cells.begin() + end);
      }
      ws.trimRow(row);
    }
    if (kind == kShiftCols) {
      if (insert) {
        ws.cols.insert(ws.cols.begin() + (r.c1 - 1), count, ColInfo());
        // The column list has to keep exactly kMaxCols entries, because ColHidden, ColWidth and
        // the column setters index it after checking only against that limit.
        ws.cols.resize(kMaxCols);
      } else {
        ws.cols.erase(ws.cols.begin() + (r.c1 - 1), ws.cols.begin() + r.c2);
        ws.cols.resize(kMaxCols);
      }
    }
  }
  ws.trimRows();
  layoutChanged(ch);
}

void Workbook::InsertRange(int r1, int c1, int r2, int c2, int kind) {
  Rect r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  // An unknown kind is ignored and no signal is sent.
  if (kind != kShiftRows && kind != kShiftHorizontal && kind != kShiftCols) return;
  for (int s : targetSheets()) insertDelete(s, r, kind, true);
  // Once for the whole group, after all its sheets have been changed.
  recalcAll();
  emit Modified();
}

void Workbook::DeleteRange(int r1, int c1, int r2, int c2, int kind) {
  Rect r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  if (kind != kShiftRows && kind != kShiftHorizontal && kind != kShiftCols) return;
  for (int s : targetSheets()) insertDelete(s, r, kind, false);
  recalcAll();
  emit Modified();
}

// The selection's size decides how much is inserted: three selected rows insert three.
void Workbook::EditInsert(int kind) {
  const Rect &s = cur().selection;
  InsertRange(s.r1, s.c1, s.r2, s.c2, kind);
}
void Workbook::EditDelete(int kind) {
  const Rect &s = cur().selection;
  DeleteRange(s.r1, s.c1, s.r2, s.c2, kind);
}

void Workbook::MoveRange(int r1, int c1, int r2, int c2, int dr, int dc) {
  Rect src{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  // The move is all or nothing: if one corner would leave the sheet, nothing changes.
  if (src.r1 + dr < 1 || src.c1 + dc < 1 || src.r2 + dr > kMaxRows || src.c2 + dc > kMaxCols) return;
  if (dr == 0 && dc == 0) return;
  Worksheet &ws = cur();
  // The block is lifted out completely before it is put down, since source and target may overlap.
  std::vector<std::vector<Cell>> buf(src.r2 - src.r1 + 1, std::vector<Cell>(src.c2 - src.c1 + 1));
  for (int r = src.r1; r <= src.r2; ++r)
    for (int c = src.c1; c <= src.c2; ++c)
      if (const Cell *cell = ws.cell(r, c)) {
        buf[r - src.r1][c - src.c1] = *cell;
        ws.cellForWrite(r, c) = Cell();
      }
  for (int r = src.r1; r <= src.r2; ++r)
    for (int c = src.c1; c <= src.c2; ++c) {
      const Cell &cell = buf[r - src.r1][c - src.c1];
      // Blank cells of the block overwrite what the target holds, but create no cell where the
      // target has none.
      if (!cell.isBlank() || ws.cell(r + dr, c + dc)) ws.cellForWrite(r + dr, c + dc) = cell;
    }
  // Only merges that lie wholly inside the block travel with it.
  for (Rect &m : ws.merges)
    if (src.contains(m.r1, m.c1) && src.contains(m.r2, m.c2)) { m.r1 += dr; m.r2 += dr; m.c1 += dc; m.c2 += dc; }
  // references into the moved block follow it
  for (auto &sheet : d->sheets) {
    for (int r = 1; r <= int(sheet->rows.size()); ++r)
      for (int c = 1; c <= int(sheet->rows[r - 1].cells.size()); ++c) {
        Cell &cell = sheet->rows[r - 1].cells[c - 1];
        if (!cell.formula) continue;
        // The cells are already in their new places, so stepping back by the offset tells whether
        // this one came from the block.
        bool inMoved = sheet.get() == &ws && src.contains(r - dr, c - dc);
        if (inMoved) continue;  // moved formulas keep pointing where they did
        cell.formula = makePooled<const Formula>(cell.formula->moved(src, ws.name, dr, dc, sheet->name));
      }
    sheet->invalidateFormulaCache();
  }
  ws.trimRows();
  recalcAll();
  emit Modified();
}

// Pastes into the current sheet only, not the group. A null src means this workbook, and srcSheet
// 0 means the source's current sheet.
void Workbook::CopyRange(int dR1, int dC1, int dR2, int dC2, const Workbook *src, int srcSheet,
                         int sR1, int sC1, int sR2, int sC2) {
  if (!src) src = this;
  if (srcSheet == 0) srcSheet = src->Sheet();
  if (!src->checkSheet(srcSheet)) return;
  Rect s{std::min(sR1, sR2), std::min(sC1, sC2), std::max(sR1, sR2), std::max(sC1, sC2)};
  Rect dst{std::min(dR1, dR2), std::min(dC1, dC2), std::max(dR1, dR2), std::max(dC1, dC2)};
  const int h = s.r2 - s.r1 + 1, w = s.c2 - s.c1 + 1;
  // copy first: source and destination may overlap
  std::vector<std::vector<Cell>> buf(h, std::vector<Cell>(w));
  const Worksheet &sws = src->sheetData(srcSheet);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (const Cell *cell = sws.cell(s.r1 + r, s.c1 + c)) buf[r][c] = *cell;
  // a destination of whole multiples repeats the source; anything else takes it once
  int th = dst.r2 - dst.r1 + 1, tw = dst.c2 - dst.c1 + 1;
  // A two-row source fills a six-row destination three times; a five-row one gets it once, in two
  // rows.
  int rep_r = th % h == 0 ? th / h : 1, rep_c = tw % w == 0 ? tw / w : 1;
  Worksheet &ws = cur();
  for (int ir = 0; ir < rep_r; ++ir)
    for (int ic = 0; ic < rep_c; ++ic)
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          int tr = dst.r1 + ir * h + r, tc = dst.c1 + ic * w + c;
          // Copies that would land past the sheet's edge are left out.
          if (tr > kMaxRows || tc > kMaxCols) continue;
          Cell cell = buf[r][c];
          // The distance is measured from the original cell to this copy, so each repetition
          // shifts by its own amount: =A1 copied from row 1 to row 3 becomes =A3.
          int dr = tr - (s.r1 + r), dcol = tc - (s.c1 + c);
          if (cell.formula) {
            cell.formula = makePooled<const Formula>(cell.formula->shifted(dr, dcol));
            cell.state = 1;
          }
          if (cell.validation)
            cell.validation = std::make_shared<const Validation>(
                Validation{cell.validation->rule.shifted(dr, dcol), cell.validation->text});
          if (cell.isBlank() && !ws.cell(tr, tc)) continue;
          ws.cellForWrite(tr, tc) = std::move(cell);
        }
  // The area really covered, which can be smaller or larger than the destination asked for.
  Rect written{dst.r1, dst.c1, dst.r1 + rep_r * h - 1, dst.c1 + rep_c * w - 1};
  // merges inside the source come along
  for (const Rect &m : src->sheetData(srcSheet).merges)
    if (s.contains(m.r1, m.c1) && s.contains(m.r2, m.c2))
      for (int ir = 0; ir < rep_r; ++ir)
        for (int ic = 0; ic < rep_c; ++ic) {
          // Offset from the source to this repetition.
          int orr = dst.r1 + ir * h - s.r1, oc = dst.c1 + ic * w - s.c1;
          ws.merges.push_back({m.r1 + orr, m.c1 + oc, m.r2 + orr, m.c2 + oc});
        }
  ws.trimRows();
  ws.invalidateFormulaCache();
  formulasChanged();
  // The copied formulas carry state 1, and recalcDependents passes over cells in that state, so
  // they have to be evaluated before changedAreas runs. This also gives them results while
  // automatic recalculation is off.
  Evaluator ev(*this);
  for (int r = written.r1; r <= std::min(written.r2, kMaxRows); ++r)
    for (int c = written.c1; c <= std::min(written.c2, kMaxCols); ++c)
      if (const Cell *cell = ws.cell(r, c); cell && cell->formula && cell->state == 1) ev.evaluateCell(d->current, r, c);
  changedAreas({{d->current, written}});
}

void Workbook::EditCopy() {
  Clipboard &cb = clipboard();
  // The first selected picture is copied in place of the cells.
  for (const auto &p : cur().pictures)
    if (p.selected) {
      cb = Clipboard();
      cb.hasPicture = true;
      cb.picture = p;
      return;
    }
  cb = Clipboard();
  // Clamping keeps the buffer within the used part when whole columns or sheets are selected.
  Rect s = clampRect(d->current, cur().selection);
  cb.hasCells = true;
  cb.source = s;
  cb.cells.assign(s.r2 - s.r1 + 1, std::vector<Cell>(s.c2 - s.c1 + 1));
  for (int r = s.r1; r <= s.r2; ++r)
    for (int c = s.c1; c <= s.c2; ++c)
      if (const Cell *cell = cur().cell(r, c)) cb.cells[r - s.r1][c - s.c1] = *cell;
}

// Empties the source at once, not when pasting. Pasting then works as after a copy, so relative
// references in the cut formulas shift.
void Workbook::EditCut() {
  EditCopy();
  EditClear(kClearAll);
}

bool Workbook::CanEditPaste() const { return clipboard().hasCells || clipboard().hasPicture; }

void Workbook::EditPaste() {
  Clipboard &cb = clipboard();
  if (cb.hasPicture) {
    // A pasted picture keeps its coordinates, gets a new id and becomes the selected one.
    Picture p = cb.picture;
    int id = ObjCreatePicture(p.x1, p.y1, p.x2, p.y2, p.data, p.kind);
    ObjSelect(id);
    return;
  }
  if (!cb.hasCells) return;
  // paste through a scratch sheet so that CopyRange's reference rules apply
  Workbook scratch;
  Worksheet &ws = scratch.sheetData(1);
  // The cells go to the addresses they were copied from, as CopyRange works out the shift from
  // there.
  for (int r = 0; r < int(cb.cells.size()); ++r)
    for (int c = 0; c < int(cb.cells[r].size()); ++c)
      ws.cellForWrite(cb.source.r1 + r, cb.source.c1 + c) = cb.cells[r][c];
  const Rect &sel = cur().selection;
  CopyRange(sel.r1, sel.c1, sel.r2, sel.c2, &scratch, 1, cb.source.r1, cb.source.c1, cb.source.r2,
            cb.source.c2);
}

// Sorts rows of the current sheet by up to three keys. A key is a sheet column number, negative
// for descending order; zero and columns outside the range are ignored.
void Workbook::Sort(int r1, int c1, int r2, int c2, int key1, int key2, int key3) {
  Rect r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  r = clampRect(d->current, r);
  Worksheet &ws = cur();
  struct Line { int origRow; std::vector<Cell> cells; };
  std::vector<Line> lines;
  for (int row = r.r1; row <= r.r2; ++row) {
    // Each line remembers its original row, which the formulas need after sorting.
    Line l{row, std::vector<Cell>(r.c2 - r.c1 + 1)};
    for (int c = r.c1; c <= r.c2; ++c)
      if (const Cell *cell = ws.cell(row, c)) l.cells[c - r.c1] = *cell;
    lines.push_back(std::move(l));
  }
  std::vector<int> keys;
  for (int k : {key1, key2, key3})
    if (k != 0 && std::abs(k) >= r.c1 && std::abs(k) <= r.c2) keys.push_back(k);
  // Different types do not compare by value: numbers come first, then text, logicals, errors and
  // empty cells.
  auto rankOf = [](const Value &v) {
    switch (v.type) {
    case ValueType::Number: return 0;
    case ValueType::Text: return 1;
    case ValueType::Bool: return 2;
    case ValueType::Error: return 3;
    default: return 4;
    }
  };
  // The stable sort leaves rows with equal keys in their old order, and without a usable key no
  // row moves.
  std::stable_sort(lines.begin(), lines.end(), [&](const Line &a, const Line &b) {
    for (int k : keys) {
      const Value &x = a.cells[std::abs(k) - r.c1].value;
      const Value &y = b.cells[std::abs(k) - r.c1].value;
      int ra = rankOf(x), rb = rankOf(y);
      int cmp = 0;
      // Decided before the sign of the key is applied, so a descending key does not bring empty
      // cells to the top.
      if (ra == 4 || rb == 4) { if (ra != rb) return ra < rb; continue; }  // empty cells last either way
      if (ra != rb) cmp = ra < rb ? -1 : 1;
      else if (ra == 1) cmp = x.text.compare(y.text, Qt::CaseInsensitive);
      else cmp = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
      if (cmp != 0) return k > 0 ? cmp < 0 : cmp > 0;
    }
    return false;
  });
  for (int i = 0; i < int(lines.size()); ++i) {
    int row = r.r1 + i;
    for (int c = r.c1; c <= r.c2; ++c) {
      Cell cell = lines[i].cells[c - r.c1];
      // Relative references follow the row: =A5 in row 5, sorted into row 2, becomes =A2.
      if (cell.formula) cell.formula = makePooled<const Formula>(cell.formula->shifted(row - lines[i].origRow, 0));
      if (cell.isBlank() && !ws.cell(row, c)) continue;
      ws.cellForWrite(row, c) = std::move(cell);
    }
    ws.trimRow(row);
  }
  ws.invalidateFormulaCache();
  // Cells have changed places throughout the range, so all formulas are recalculated, whatever the
  // automatic setting.
  recalcAll();
  emit Modified();
}

// ---------------------------------------------------------------- rows and columns

bool Workbook::RowHidden(int r) const { const RowInfo *ri = cur().row(r); return ri && ri->hidden; }
void Workbook::SetRowHidden(int r, bool h) { SetRowHidden(r, r, h); }
void Workbook::SetRowHidden(int r1, int r2, bool h) {
  for (int s : targetSheets())
    for (int r = std::max(1, r1); r <= std::min(r2, kMaxRows); ++r) {
      // A row that is not stored is already visible, so showing it creates nothing.
      if (!h && !sheetData(s).row(r)) continue;
      sheetData(s).rowForWrite(r).hidden = h;
    }
  emit Modified();
}
bool Workbook::ColHidden(int c) const { return c >= 1 && c <= kMaxCols && cur().cols[c - 1].hidden; }
void Workbook::SetColHidden(int c, bool h) { SetColHidden(c, c, h); }
void Workbook::SetColHidden(int c1, int c2, bool h) {
  for (int s : targetSheets())
    for (int c = std::max(1, c1); c <= std::min(c2, kMaxCols); ++c) sheetData(s).cols[c - 1].hidden = h;
  emit Modified();
}
// In twips, twentieths of a point: 255 is 12.75 points.
int Workbook::DefaultRowHeight() const { return 255; }
int Workbook::DefaultColWidth() const { return 9 * 256; }
int Workbook::RowHeight(int r) const {
  const RowInfo *ri = cur().row(r);
  // A negative stored height means not set; 0 is a real height. SetRowHeight raises negative input
  // to 0, so it cannot bring back the default this way.
  return ri && ri->height >= 0 ? ri->height : DefaultRowHeight();
}
void Workbook::SetRowHeight(int r1, int r2, int twips) {
  for (int s : targetSheets())
    for (int r = std::max(1, r1); r <= std::min(r2, kMaxRows); ++r) sheetData(s).rowForWrite(r).height = std::max(0, twips);
  emit Modified();
}
int Workbook::ColWidth(int c) const {
  if (c < 1 || c > kMaxCols) return 0;
  int w = cur().cols[c - 1].width;
  // Widths follow the same rule: negative is not set, 0 is a real width.
  return w >= 0 ? w : DefaultColWidth();
}
void Workbook::SetColWidth(int c1, int c2, int width) {
  for (int s : targetSheets())
    for (int c = std::max(1, c1); c <= std::min(c2, kMaxCols); ++c) sheetData(s).cols[c - 1].width = std::max(0, width);
  emit Modified();
}
QString Workbook::RowText(int r) const { const RowInfo *ri = cur().row(r); return ri ? ri->heading : QString(); }
void Workbook::SetRowText(int r, const QString &t) {
  if (r < 1 || r > kMaxRows) return;
  for (int s : targetSheets()) sheetData(s).rowForWrite(r).heading = t;
  emit Modified();
}
bool Workbook::RowPageBreak(int r) const { const RowInfo *ri = cur().row(r); return ri && ri->pageBreak; }
void Workbook::SetRowPageBreak(int r, bool on) {
  if (r < 1 || r > kMaxRows) return;
  // Clearing a break on a row that is not stored changes nothing and sends no signal. Unlike
  // heights and widths, page breaks are set on the current sheet alone.
  if (!on && !cur().row(r)) return;
  cur().rowForWrite(r).pageBreak = on;
  emit Modified();
}
bool Workbook::ColPageBreak(int c) const { return c >= 1 && c <= kMaxCols && cur().cols[c - 1].pageBreak; }
void Workbook::SetColPageBreak(int c, bool on) {
  if (c < 1 || c > kMaxCols) return;
  cur().cols[c - 1].pageBreak = on;
  emit Modified();
}

// ---------------------------------------------------------------- formats

void Workbook::applyFormatRange(int s, const Rect &rect, const std::function<void(CellFormat &)> &f) {
  Worksheet &ws = sheetData(s);
  Rect r = clampRect(s, rect);
  // Maps each old format to its changed copy, so cells that shared a format go on sharing one. f
  // is not called again for a format already in the map, so it may depend only on the format it is
  // given. The null key stands for cells without a format.
  std::map<const CellFormat *, std::shared_ptr<const CellFormat>> done;
  for (int row = r.r1; row <= r.r2; ++row) {
    for (int col = r.c1; col <= r.c2; ++col) {
      Cell &c = ws.cellForWrite(row, col);
      auto it = done.find(c.format.get());
      if (it != done.end()) { c.format = it->second; continue; }
      CellFormat nf = c.format ? *c.format : CellFormat();
      f(nf);
      std::shared_ptr<const CellFormat> p;
      // A result equal to the default is stored as null, so that an unformatted cell has one form
      // only.
      if (!(nf == defaultFormat())) p = std::make_shared<const CellFormat>(nf);
      done[c.format.get()] = p;
      c.format = p;
    }
    ws.trimRow(row);
  }
}

void Workbook::applyFormat(const std::function<void(CellFormat &)> &f) {
  // The current sheet's selection is used on the whole group, not each sheet's own.
  for (int s : targetSheets()) applyFormatRange(s, cur().selection, f);
  emit Modified();
}

void Workbook::SetFont(const QString &name, int points, bool bold, bool italic, bool underline,
                       bool strikeout, quint32 color, bool outline, bool shadow) {
  applyFormat([&](CellFormat &f) {
    // An empty name or a size of zero leaves that property as it is. The flags and the colour are
    // always overwritten.
    if (!name.isEmpty()) f.fontName = name;
    if (points > 0) f.fontSize20 = points * 20;
    f.bold = bold; f.italic = italic; f.underline = underline; f.strikeout = strikeout;
    f.fontColor = color; f.outline = outline; f.shadow = shadow;
  });
}

FontInfo Workbook::Font() const {
  const CellFormat &f = formatAt(d->current, ActiveRow(), ActiveCol());
  FontInfo fi;
  fi.name = f.fontName.isEmpty() ? d->defaultFontName : f.fontName;
  // Cell formats hold the size in twentieths of a point and the workbook default in points, hence
  // the factor.
  fi.size20 = f.fontSize20 > 0 ? f.fontSize20 : d->defaultFontSize * 20;
  fi.bold = f.bold; fi.italic = f.italic; fi.underline = f.underline; fi.strikeout = f.strikeout;
  fi.color = f.fontColor; fi.outline = f.outline; fi.shadow = f.shadow;
  return fi;
}

int Workbook::FontCharSet() const {
  int cs = formatAt(d->current, ActiveRow(), ActiveCol()).charSet;
  // Zero in a cell format means the workbook's default character set.
  return cs ? cs : d->defaultCharSet;
}
void Workbook::SetFontCharSet(int cs) { applyFormat([&](CellFormat &f) { f.charSet = cs; }); }

void Workbook::SetAlignment(int h, bool wrap, int v, int rotation) {
  applyFormat([&](CellFormat &f) {
    // Zero leaves an alignment unchanged, while wrap and rotation are always set.
    if (h > 0) f.alignH = h;
    f.wrap = wrap;
    if (v > 0) f.alignV = v;
    f.rotation = rotation;
  });
}
int Workbook::HAlign() const { return formatAt(d->current, ActiveRow(), ActiveCol()).alignH; }
int Workbook::VAlign() const { return formatAt(d->current, ActiveRow(), ActiveCol()).alignV; }
bool Workbook::WordWrap() const { return formatAt(d->current, ActiveRow(), ActiveCol()).wrap; }
void Workbook::SetWordWrap(bool wrap) { applyFormat([&](CellFormat &f) { f.wrap = wrap; }); }

void Workbook::SetBorder(int outline, int left, int right, int top, int bottom, int /*shade*/,
                         qint64 crOutline, qint64 crLeft, qint64 crRight, qint64 crTop, qint64 crBottom) {
  // Copied once, so all sheets of the group use the same rectangle.
  const Rect sel = cur().selection;
  for (int s : targetSheets()) {
    Rect r = clampRect(s, sel);
    Worksheet &ws = sheetData(s);
    for (int row = r.r1; row <= r.r2; ++row)
      for (int col = r.c1; col <= r.c2; ++col) {
        // Starts from the cell's present format, because only the borders are to change.
        CellFormat nf = ws.cell(row, col) && ws.cell(row, col)->format ? *ws.cell(row, col)->format : CellFormat();
        auto side = [&](BorderLine &b, bool edge, int style, qint64 color) {
          // On the outer edge the outline wins over the inner style: with outline 1 and left 0,
          // the first column gets left border 1 and the others 0. An outline of -1 leaves the edge
          // to the inner style.
          if (edge && outline != -1) { style = outline; color = crOutline; }
          // Style -1 leaves this side as it was, and a negative colour keeps the old colour under
          // a new style.
          if (style == -1) return;
          b.style = style;
          if (color >= 0) b.color = quint32(color);
        };
        side(nf.left, col == r.c1, left, crLeft);
        side(nf.right, col == r.c2, right, crRight);
        side(nf.top, row == r.r1, top, crTop);
        side(nf.bottom, row == r.r2, bottom, crBottom);
        ws.cellForWrite(row, col).format = nf == defaultFormat() ? nullptr : std::make_shared<const CellFormat>(nf);
      }
    ws.trimRows();
  }
  emit Modified();
}

void Workbook::SetPattern(int pattern, quint32 fg, quint32 bg) {
  applyFormat([&](CellFormat &f) { f.pattern = pattern; f.patternFg = fg; f.patternBg = bg; });
}
void Workbook::SetProtection(bool locked, bool hidden) {
  applyFormat([&](CellFormat &f) { f.locked = locked; f.hidden = hidden; });
}
bool Workbook::Locked() const { return formatAt(d->current, ActiveRow(), ActiveCol()).locked; }
bool Workbook::FormulaHidden() const { return formatAt(d->current, ActiveRow(), ActiveCol()).hidden; }

void Workbook::SetMergeCells(bool merge) {
  const Rect sel = cur().selection;
  for (int s : targetSheets()) {
    auto &m = sheetData(s).merges;
    // Merges that touch the selection go first, so the new one overlaps none. With merge off this
    // is all that happens.
    m.erase(std::remove_if(m.begin(), m.end(), [&](const Rect &x) { return intersects(x, sel); }), m.end());
    if (merge && !(sel.r1 == sel.r2 && sel.c1 == sel.c2)) m.push_back(sel);
  }
  emit Modified();
}
bool Workbook::MergeCells() const {
  for (const Rect &m : cur().merges)
    if (m.contains(ActiveRow(), ActiveCol())) return true;
  return false;
}
std::vector<Rect> Workbook::Merges(int s) const { return checkSheet(s) ? sheetData(s).merges : std::vector<Rect>{}; }
// Appends the rectangle as given, without removing merges it overlaps as SetMergeCells does, and
// sends no signal.
void Workbook::AddMerge(int s, const Rect &r) { if (checkSheet(s) && r.valid()) sheetData(s).merges.push_back(r); }

QString Workbook::NumberFormat() const { return formatAt(d->current, ActiveRow(), ActiveCol()).numberFormat; }
void Workbook::SetNumberFormat(const QString &nf) {
  // An empty format is stored as "General".
  QString f = nf.isEmpty() ? QStringLiteral("General") : nf;
  applyFormat([&](CellFormat &x) { x.numberFormat = f; });
}

CellFormat Workbook::CellFormatSRC(int s, int r, int c) const { return formatAt(s, r, c); }
// Sends no signal, so a caller that changes formats this way has to announce it.
void Workbook::SetCellFormatSRC(int s, int r, int c, const CellFormat &f) {
  if (!checkSheet(s) || !checkCell(r, c)) return;
  sheetData(s).cellForWrite(r, c).format = f == defaultFormat() ? nullptr : std::make_shared<const CellFormat>(f);
  sheetData(s).trimRow(r);
}

QString Workbook::DefaultFontName() const { return d->defaultFontName; }
int Workbook::DefaultFontSize() const { return d->defaultFontSize; }
void Workbook::SetDefaultFont(const QString &name, int points) {
  if (!name.isEmpty()) d->defaultFontName = name;
  if (points > 0) d->defaultFontSize = points;
  emit Modified();
}
int Workbook::DefaultFontCharSet() const { return d->defaultCharSet; }
void Workbook::SetDefaultFontCharSet(int cs) { d->defaultCharSet = cs; }

// ---------------------------------------------------------------- page settings and view

PageSetup Workbook::PageSettings(int s) const { return checkSheet(s) ? sheetData(s).page : cur().page; }
void Workbook::SetPageSettings(const PageSetup &p, int s) {
  PageSetup q = p;
  // The scale is a percentage kept between 10 and 400. An invalid sheet number addresses the
  // current sheet.
  q.scale = std::clamp(q.scale, 10, 400);
  (checkSheet(s) ? sheetData(s) : cur()).page = q;
  emit Modified();
}
void Workbook::SetPrintAreaFromSelection() {
  cur().page.printArea = Selection();
  emit Modified();
}

// The setters in this group emit ViewChanged, not Modified. Scroll position, fixed rows and
// columns, zero values and grid lines belong to each sheet; tabs, headings, edit bar, protection
// and scale belong to the workbook.
int Workbook::TopRow() const { return cur().topRow; }
void Workbook::SetTopRow(int r) { cur().topRow = std::clamp(r, 1, kMaxRows); emit ViewChanged(); }
int Workbook::LeftCol() const { return cur().leftCol; }
void Workbook::SetLeftCol(int c) { cur().leftCol = std::clamp(c, 1, kMaxCols); emit ViewChanged(); }
int Workbook::FixedRows() const { return cur().fixedRows; }
int Workbook::FixedCols() const { return cur().fixedCols; }
void Workbook::SetFixedRows(int n) { cur().fixedRows = std::clamp(n, 0, kMaxRows); emit ViewChanged(); }
void Workbook::SetFixedCols(int n) { cur().fixedCols = std::clamp(n, 0, kMaxCols); emit ViewChanged(); }
bool Workbook::ShowZeroValues() const { return cur().showZeroValues; }
void Workbook::SetShowZeroValues(bool on) { cur().showZeroValues = on; emit ViewChanged(); }
bool Workbook::ShowGridLines() const { return cur().showGridLines; }
void Workbook::SetShowGridLines(bool on) { cur().showGridLines = on; emit ViewChanged(); }
bool Workbook::ShowTabs() const { return d->showTabs; }
void Workbook::SetShowTabs(bool on) { d->showTabs = on; emit ViewChanged(); }
bool Workbook::ShowRowHeading() const { return d->showRowHeading; }
void Workbook::SetShowRowHeading(bool on) { d->showRowHeading = on; emit ViewChanged(); }
bool Workbook::ShowColHeading() const { return d->showColHeading; }
void Workbook::SetShowColHeading(bool on) { d->showColHeading = on; emit ViewChanged(); }
bool Workbook::ShowFormulas() const { return d->showFormulas; }
void Workbook::SetShowFormulas(bool on) { d->showFormulas = on; emit ViewChanged(); }
bool Workbook::ShowEditBar() const { return d->showEditBar; }
void Workbook::SetShowEditBar(bool on) { d->showEditBar = on; emit ViewChanged(); }
bool Workbook::EnableProtection() const { return d->enableProtection; }
void Workbook::SetEnableProtection(bool on) { d->enableProtection = on; emit ViewChanged(); }
int Workbook::ViewScale() const { return d->viewScale; }
void Workbook::SetViewScale(int p) { d->viewScale = std::clamp(p, 10, 400); emit ViewChanged(); }

// ---------------------------------------------------------------- pictures

int Workbook::ObjCreatePicture(double x1, double y1, double x2, double y2, const QByteArray &data,
                               const QString &kind) {
  Picture p;
  // The counter belongs to the workbook, so pictures created here get different ids even on
  // different sheets.
  p.id = d->nextPictureId++;
  p.x1 = x1; p.y1 = y1; p.x2 = x2; p.y2 = y2;
  p.data = data;
  p.kind = kind.toLower();
  cur().pictures.push_back(p);
  emit Modified();
  return p.id;
}
int Workbook::ObjFirstID() const { return cur().pictures.empty() ? 0 : cur().pictures.front().id; }
// Returns 0 after the last picture and for an unknown id, which ends a walk begun with ObjFirstID.
// Comparing k + 1 with the size avoids the unsigned wrap of size() - 1 on an empty list.
int Workbook::ObjNextID(int id) const {
  const auto &p = cur().pictures;
  for (size_t k = 0; k + 1 < p.size(); ++k)
    if (p[k].id == id) return p[k + 1].id;
  return 0;
}
// The pointer leads into the current sheet's list and holds only until a picture is added or
// removed.
const Picture *Workbook::ObjPicture(int id) const {
  for (const auto &p : cur().pictures)
    if (p.id == id) return &p;
  return nullptr;
}
bool Workbook::ObjGetPos(int id, double &x1, double &y1, double &x2, double &y2) const {
  const Picture *p = ObjPicture(id);
  if (!p) return false;
  x1 = p->x1; y1 = p->y1; x2 = p->x2; y2 = p->y2;
  return true;
}
bool Workbook::ObjSetPos(int id, double x1, double y1, double x2, double y2) {
  for (auto &p : cur().pictures)
    if (p.id == id) {
      p.x1 = x1; p.y1 = y1; p.x2 = x2; p.y2 = y2;
      emit Modified();
      return true;
    }
  return false;
}
bool Workbook::ObjSelect(int id) {
  bool found = false;
  for (auto &p : cur().pictures) {
    // Selects one picture and deselects the rest; an unknown id therefore clears the selection and
    // gives false.
    p.selected = p.id == id;
    found |= p.selected;
  }
  emit ViewChanged();
  return found;
}
void Workbook::ObjDeselectAll() {
  for (auto &p : cur().pictures) p.selected = false;
  emit ViewChanged();
}

// To be called once cells have been filled in directly, without writeCell. It trims rows, drops
// the cached formula lists and computes all formulas, but sends no signal.
void Workbook::afterBulkLoad() {
  for (auto &ws : d->sheets) {
    ws->trimRows();
    ws->invalidateFormulaCache();
  }
  // The sheet number has to be valid before cur() uses it on the next line.
  if (d->current < 1 || d->current > NumSheets()) d->current = 1;
  cur().selected = true;
  recalcAll();
}

// ---------------------------------------------------------------- storage and files

QByteArray Workbook::WriteToBlob() const { return WorkbookStore::write(*this); }
bool Workbook::ReadFromBlob(const QByteArray &blob, QString *error) { return WorkbookStore::read(*this, blob, error); }
bool Workbook::Write(const QString &path, int type, QString *error) const {
  return WorkbookFiles::write(*this, path, type, error);
}
bool Workbook::Read(const QString &path, int &type, QString *error) {
  return WorkbookFiles::read(*this, path, type, error);
}

}  // namespace platform::sheet
