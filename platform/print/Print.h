#pragma once
// Printers for the windows that print. Qt's print support (printers, the
// system's print dialog and preview) lives in a module loaded at the first
// print, so no start of the program pays for loading it; the program paints
// on the printer as on any paged device.

#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace platform::print {

// A printer the print module made.
class Printer
{
public:
    virtual ~Printer() = default;
    virtual QPagedPaintDevice &device() = 0;
    virtual QString printerName() const = 0;
    virtual void setPrinterName(const QString &name) = 0;
    // Writes a PDF file instead of printing (a name given later, or never
    // when only the PDF's page is wanted).
    virtual void setPdfFile(const QString &fileName) = 0;
    virtual void setDocName(const QString &name) = 0;
    virtual bool isValid() const = 0;
    // The system's print dialog over this printer; false when cancelled.
    virtual bool choose(QWidget *parent) = 0;
    // The system's print preview (modal), from which the user prints;
    // `paint` draws the whole print on the device it is given.
    virtual void preview(QWidget *parent, const QString &title,
                         const std::function<void(QPagedPaintDevice &)> &paint) = 0;
};

// Whether the print module is there; when it is not, a message box tells
// the user. Each print action asks first.
bool ready();
// A printer at the printer's resolution (highResolution) or the screen's;
// nullptr when the module is not there (ready() tells the user).
std::unique_ptr<Printer> makePrinter(bool highResolution = true);

// The installed printers; none without the module.
QStringList printerNames();
QString defaultPrinterName();
// Paper of a printer: its default size (invalid when unknown) and the sizes
// it takes (empty when unknown).
QPageSize defaultPageSize(const QString &printer);
QList<QPageSize> supportedPageSizes(const QString &printer);

} // namespace platform::print
