// The print module: built apart and loaded by the print functions at their
// first call.
#include "platform/print/PrintModule.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform::print {

namespace {

// Keeps one QPrinter behind the interface, so names, PDF output, dialog and preview all act on the
// same settings.
class QtPrinter final : public Printer
{
public:
    explicit QtPrinter(bool highResolution)
        : m_printer(highResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution)
    {
    }
    QPagedPaintDevice &device() override { return m_printer; }
    QString printerName() const override { return m_printer.printerName(); }
    void setPrinterName(const QString &name) override { m_printer.setPrinterName(name); }
    void setPdfFile(const QString &fileName) override
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        // Qt takes an empty file name as the end of printing to a file, so it is not passed on and
        // the PDF format set above stays.
        if (!fileName.isEmpty())
            m_printer.setOutputFileName(fileName);
    }
    void setDocName(const QString &name) override { m_printer.setDocName(name); }
    bool isValid() const override { return m_printer.isValid(); }
    bool choose(QWidget *parent) override
    {
        // The dialog edits m_printer itself: what the user accepts holds for the painting that
        // follows.
        QPrintDialog dialog(&m_printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    void preview(QWidget *parent, const QString &title,
                 const std::function<void(QPagedPaintDevice &)> &paint) override
    {
        QPrintPreviewDialog dialog(&m_printer, parent);
        dialog.setWindowTitle(title);
        // Capturing `paint` by reference works because exec() returns before it goes away. The
        // signal can come several times, as when the page setup changes, so `paint` must be
        // repeatable.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint](QPrinter *printer) { paint(*printer); });
        dialog.exec();
    }

private:
    QPrinter m_printer;
};

// Filled by position, in the order of PrintFunctions' fields. The lambdas capture nothing, which
// lets them become plain function pointers.
const PrintFunctions kFunctions{
    [](bool highResolution) -> Printer * { return new QtPrinter(highResolution); },
    [] { return QPrinterInfo::availablePrinterNames(); },
    [] { return QPrinterInfo::defaultPrinterName(); },
    [](const QString &printer) { return QPrinterInfo::printerInfo(printer).defaultPageSize(); },
    [](const QString &printer) { return QPrinterInfo::printerInfo(printer).supportedPageSizes(); },
};

} // namespace

} // namespace platform::print

// C linkage keeps the exported name equal to kPrintFunctionsSymbol, by which it is looked up.
extern "C" Q_DECL_EXPORT const platform::print::PrintFunctions *vellor_print_functions()
{
    return &platform::print::kFunctions;
}
