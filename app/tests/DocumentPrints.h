// Prints of the seeded document templates to PDF: the report-table window's
// print goes to a PDF file, read back with pdfinfo and pdftotext.
#pragma once

#include "app/tests/SeededTemplates.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

namespace templates_testing {

struct PrintedPdf
{
    QString path, text;  // text as pdftotext -layout gives it
    int pages = 0;
    bool portrait = false;
};

// Runs a poppler tool; its standard output.
inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline PrintedPdf readPdf(const QString &path)
{
    PrintedPdf pdf;
    pdf.path = path;
    if (!QFile::exists(path))
        return pdf;
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    pdf.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    pdf.portrait = size.captured(1).toDouble() < size.captured(2).toDouble();
    pdf.text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    return pdf;
}

class DocumentPrintsTest : public SeededReportsTest
{
protected:
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        SeededReportsTest::TearDown();
    }
    // Every print of the report-table window from now on goes to `pdfPath()`.
    void printToPdfFile()
    {
        QFile::remove(pdfPath());
        TTableF1FM::PrintHook = [path = pdfPath()](platform::sheet::SheetView &view, bool) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(path);
            return view.PrintTo(printer);
        };
    }
    QString pdfPath() const { return home.filePath(QStringLiteral("print.pdf")); }
    // `code` filled by `fill` through the print protocol, printed to PDF.
    PrintedPdf printToPdf(const QString &code, const std::function<void(platform::sheet::Workbook &)> &fill)
    {
        printToPdfFile();
        EXPECT_EQ(PrintReportDocument(nullptr, code, fill), PrintOutcome::Printed);
        return readPdf(pdfPath());
    }
};

} // namespace templates_testing
