/*
 * Turns number format texts into dialog choices and back, converts row and column sizes, does
 * arithmetic on a selection's cells, and opens the three modal cell dialogs. RecogniseNumberFormat
 * and BuildNumberFormat are the two directions of the format rules and share the list of date
 * patterns. The format and size dialogs exchange values with their callers through the globals, so
 * one must be finished before the next starts. For operations, RememberSelection copies the
 * numbers first and ApplyCellOperation later computes from that copy.
 */
#include "reports/CellDialogs.h"

#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "reports/TCellsOperationsFM.h"
#include "reports/TFrmtCellFM.h"
#include "reports/TSizeCellsFM.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace reports {

QString CellDialogText;
double CellSizeValue = 0;
bool CellSizeChanged = false;

namespace {
const QString kGeneral = QStringLiteral("General");
const QString kCurrency = QStringLiteral("$#,##0.00_);($#,##0.00)");
const QString kFraction = QStringLiteral("# ?\?/??");
} // namespace

QStringList NumberFormatKindNames()
{
    // The names follow the order of NumberFormatKind, so a position in this list is also the kind.
    return {QStringLiteral("Общий"),    QStringLiteral("Числовой"), QStringLiteral("Фиксированный"),
            QStringLiteral("Денежный"), QStringLiteral("Процентный"), QStringLiteral("Дробный"),
            QStringLiteral("Дата"),     QStringLiteral("Текст")};
}

QString NumberFormatExplanation(int kind)
{
    switch (kind) {
    case FormatGeneral:
        return QStringLiteral("Общий формат используется для отображения как текстовых,\n"
                              "так и числовых значений произвольного типа");
    case FormatNumeric: return QStringLiteral("Представление чисел");
    case FormatFixed:
        return QStringLiteral("Представление целых чисел фиксированного размера\n(с видимыми лидирующими нулями)");
    case FormatCurrency:
        return QStringLiteral("Представление чисел в денежном формате\n"
                              "(с двумя знаками после запятой и обозначением \"р.\")");
    case FormatPercent:
        return QStringLiteral("Представление чисел в виде процента:\nчисло умножается на 100 и ставится знак %");
    case FormatFraction:
        return QStringLiteral("Представление чисел в виде дроби:\nпример: число \"0.25\" будет иметь вид \"1/4\"");
    case FormatDate: return QStringLiteral("Представление даты по образцу");
    case FormatText: return QStringLiteral("Представление содержимого ячейки в виде последовательности символов.");
    }
    return {};
}

QStringList DateSampleNames()
{
    // Entry i is the sample for entry i of DateSamplePatterns, and dateSample indexes both, so the
    // two lists must change together.
    return {QStringLiteral("01.01.98"),  QStringLiteral("01.01.2001"),  QStringLiteral("янв.98"),
            QStringLiteral("янв.2001"),  QStringLiteral("январь 98"),   QStringLiteral("январь 2001"),
            QStringLiteral("12 янв.98"), QStringLiteral("12 янв.2001")};
}

QStringList DateSamplePatterns()
{
    return {QStringLiteral("dd/mm/yy"),  QStringLiteral("dd/mm/yyyy"),  QStringLiteral("mmm/yy"),
            QStringLiteral("mmm/yyyy"),  QStringLiteral("mmmm/yy"),     QStringLiteral("mmmm/yyyy"),
            QStringLiteral("dd/mmm/yy"), QStringLiteral("dd/mmm/yyyy")};
}

NumberFormatChoice RecogniseNumberFormat(const QString &f)
{
    // The tests overlap and a later one wins: "#,##0%" is first numeric because of the # and then
    // percent. A text that meets no test stays FormatGeneral, the default.
    NumberFormatChoice c;
    if (f == kGeneral)
        c.kind = FormatGeneral;
    if (f == QLatin1String("@"))
        c.kind = FormatText;
    if (f.contains(QLatin1Char('#'))) {
        if (f == kFraction) {
            c.kind = FormatFraction;
        } else if (f == kCurrency) {
            c.kind = FormatCurrency;
        } else {
            c.kind = FormatNumeric;
            // Only the part before the first semicolon is measured, so "#,##0.00;[Red]-#,##0.00"
            // gives 8 - 5 - 1 = 2 decimals, and red.
            const QString first = f.section(QLatin1Char(';'), 0, 0);
            const int point = first.indexOf(QLatin1Char('.'));
            c.decimals = point < 0 ? 0 : int(first.size() - point - 1);
            c.red = f.contains(QLatin1String("[Red]"));
        }
    }
    if (f.contains(QLatin1Char('%')))
        c.kind = FormatPercent;
    if (f.contains(QLatin1Char('0')) && !f.contains(QLatin1Char('%')) && !f.contains(QLatin1Char('#'))) {
        // What the dialog builds as "Числовой" comes back as "Числовой"; the
        // plain test would take "0.00" for 4 fixed digits.
        static const QRegularExpression numeric(QStringLiteral("^(0(?:\\.0{1,6})?)(;\\[Red\\]-(0(?:\\.0{1,6})?))?$"));
        const auto m = numeric.match(f);
        // Without a red part, any match but a lone "0" is numeric; with one, both halves must be
        // the same number. So "0.00" has 2 decimals and "0;[Red]-0" has 0 and red, while "0"
        // becomes fixed with 1 digit, which BuildNumberFormat turns into "0" again.
        const bool built = m.hasMatch() && (m.captured(2).isEmpty() ? m.captured(1) != QLatin1String("0")
                                                                      : m.captured(3) == m.captured(1));
        if (built) {
            c.kind = FormatNumeric;
            const int point = int(m.captured(1).indexOf(QLatin1Char('.')));
            c.decimals = point < 0 ? 0 : int(m.captured(1).size()) - point - 1;
            c.red = !m.captured(2).isEmpty();
        } else {
            c.kind = FormatFixed;
            c.decimals = int(f.size());
            c.red = false;
        }
    }
    if (f.contains(QLatin1String("yy"))) {
        c.kind = FormatDate;
        // The pattern must match exactly; any other format with yy is still a date but gets sample
        // -1, for which BuildNumberFormat returns General.
        c.dateSample = int(DateSamplePatterns().indexOf(f));
    }
    return c;
}

QString BuildNumberFormat(const NumberFormatChoice &c)
{
    switch (c.kind) {
    case FormatNumeric: {
        // The limit of 6 agrees with the 1 to 6 zeros that RecogniseNumberFormat accepts as
        // numeric. Two decimals with red give "0.00;[Red]-0.00".
        const int d = std::clamp(c.decimals, 0, 6);
        QString t = QStringLiteral("0");
        if (d > 0)
            t += QLatin1Char('.') + QString(d, QLatin1Char('0'));
        if (c.red)
            t = t + QStringLiteral(";[Red]-") + t;
        return t;
    }
    case FormatFixed: return QString(std::max(1, c.decimals), QLatin1Char('0'));
    case FormatCurrency: return kCurrency;
    case FormatPercent: return QStringLiteral("0%");
    case FormatFraction: return kFraction;
    case FormatDate: return DateSamplePatterns().value(c.dateSample, kGeneral);
    case FormatText: return QStringLiteral("@");
    default: return kGeneral;
    }
}

int RowHeightTwips(double millimetres) { return int(std::trunc(millimetres / 25.4 * 1440)); }
int ColWidthUnits(double characters) { return int(std::trunc(characters * 256)); }
// Multiplying by 10 before the cut and dividing after it keeps one decimal: 255 twips are 4.497 mm
// and show as 4.4.
double RowHeightMillimetres(int twips) { return std::trunc(twips / 1440.0 * 25.4 * 10) / 10; }
double ColWidthCharacters(int units) { return std::trunc(units / 256.0 * 10) / 10; }

bool ReadDecimal(const QString &text, double &out) { return platform::sheet::parseNumberText(text, out); }

QStringList CellOperationNames()
{
    return {QStringLiteral("Умножение на число"), QStringLiteral("Деление на число"),
            QStringLiteral("Сложить с числом"), QStringLiteral("Отнять число"), QStringLiteral("Удельный вес")};
}

SelectionNumbers RememberSelection(const platform::sheet::Workbook &book)
{
    SelectionNumbers s;
    s.sheet = book.Sheet();
    s.r1 = book.SelStartRow();
    s.c1 = book.SelStartCol();
    s.r2 = book.SelEndRow();
    s.c2 = book.SelEndCol();
    bool first = true;
    for (int r = s.r1; r <= s.r2; ++r)
        for (int c = s.c1; c <= s.c2; ++c) {
            // Every cell adds a value, numeric or not, because ApplyCellOperation finds a cell's
            // number by its place in this row by row order. The first value starts the maximum, so
            // a selection of only negative numbers gets a negative largest and not 0.
            const double v = book.NumberSRC(s.sheet, r, c);
            s.values.append(v);
            s.largest = first ? v : std::max(s.largest, v);
            first = false;
        }
    return s;
}

namespace {
bool holdsNumber(const platform::sheet::Workbook &book, int sheet, int r, int c)
{
    // The sign of the type is dropped so that formulas with a numeric result count as well as
    // plain numbers.
    return std::abs(book.TypeSRC(sheet, r, c)) == platform::sheet::kTypeNumber;
}
} // namespace

bool ApplyCellOperation(platform::sheet::Workbook &book, const SelectionNumbers &s, int operation, double n,
                        QString *error)
{
    if (operation == OperationShare && s.largest == 0)
        return true;
    if (operation == OperationDivide && n == 0) {
        // The first numeric cell would fail: nothing has changed by then.
        for (int r = s.r1; r <= s.r2; ++r)
            for (int c = s.c1; c <= s.c2; ++c)
                if (holdsNumber(book, s.sheet, r, c)) {
                    if (error)
                        *error = kDivisionByZero;
                    return false;
                }
        return true;
    }
    // The counter moves in the loop header, so cells skipped by continue still use up their place
    // in s.values.
    int i = 0;
    for (int r = s.r1; r <= s.r2; ++r)
        for (int c = s.c1; c <= s.c2; ++c, ++i) {
            if (!holdsNumber(book, s.sheet, r, c))
                continue;
            // The number comes from the remembered values, so a second operation with the same
            // SelectionNumbers starts from the original numbers and does not build on the first
            // result.
            const double v = s.values.value(i);
            double result = v;
            switch (operation) {
            case OperationMultiply: result = v * n; break;
            case OperationDivide: result = v / n; break;
            case OperationAdd: result = v + n; break;
            case OperationSubtract: result = v - n; break;
            // The share is of the largest value, not of the sum: 20 and 50 become 40 and 100.
            case OperationShare: result = v / s.largest * 100; break;
            }
            book.SetNumberSRC(s.sheet, r, c, result);
        }
    return true;
}

void RunCellFormatDialog(platform::sheet::Workbook &book, QWidget *owner)
{
    CellDialogText = book.NumberFormat();
    auto *dialog = new TFrmtCellFM(book, owner);
    FrmtCellFM = dialog;
    dialog->exec();
    // Applied or cancelled, the format and the lock go to the selection.
    book.SetNumberFormat(CellDialogText);
    // The lock is read from the dialog object itself, so this has to come before the delete.
    book.SetProtection(dialog->CheckLoc(), false);
    FrmtCellFM = nullptr;
    delete dialog;
}

void ApplyCellSize(platform::sheet::Workbook &book, const QString &command, double value)
{
    if (command == QLatin1String("MrowH"))
        book.SetRowHeight(book.SelStartRow(), book.SelEndRow(), RowHeightTwips(value));
    else if (command == QLatin1String("McolW"))
        book.SetColWidth(book.SelStartCol(), book.SelEndCol(), ColWidthUnits(value));
}

void RunCellSizeDialog(platform::sheet::Workbook &book, const QString &command, QWidget *owner)
{
    CellDialogText = command;
    auto *dialog = new TSizeCellsFM(book, owner);
    SizeCellsFM = dialog;
    dialog->exec();
    if (CellSizeChanged)
        ApplyCellSize(book, CellDialogText, CellSizeValue);
    SizeCellsFM = nullptr;
    delete dialog;
}

void RunCellOperationsDialog(platform::sheet::Workbook &book, QWidget *owner)
{
    auto *dialog = new TCellsOperationsFM(book, owner);
    CellsOperationsFM = dialog;
    dialog->exec();
    CellsOperationsFM = nullptr;
    delete dialog;
}

} // namespace reports
