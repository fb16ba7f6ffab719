/*
 * Shows one plan entry as read-only text in a dialog and prints that text. ShowEntry puts the
 * lines from PlanDetailLines into reDetail, and PrintTo prints whatever reDetail holds at that
 * moment without asking the database again. A click on btnPrint goes to PrintClick, which needs a
 * chosen printer before it calls PrintTo.
 */
#include "immunisation/ImunPlanDetail.h"

#include "immunisation/ImunPlanRoutines.h"
#include "platform/print/Print.h"

#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

TfrmPlanDetail::TfrmPlanDetail(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPlanDetail"));
    setWindowTitle(QStringLiteral("Детали..."));
    reDetail = new QTextEdit(this);
    reDetail->setObjectName(QStringLiteral("reDetail"));
    reDetail->setReadOnly(true);
    btnPrint = new QPushButton(QStringLiteral("Печать"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, &TfrmPlanDetail::PrintClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(reDetail);
    layout->addWidget(btnPrint, 0, Qt::AlignRight);
    resize(560, 420);
}

void TfrmPlanDetail::ShowEntry(int entryId, platform::db::Connection &db)
{
    const QStringList lines = PlanDetailLines(db, entryId);
    // An entry that is not found gives no lines, and the text already in the window then stays.
    if (!lines.isEmpty())
        reDetail->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmPlanDetail::PrintTo(platform::print::Printer &printer) const
{
    QTextDocument document;
    document.setPlainText(reDetail->toPlainText());
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Детали планирования."));
    printer.setDocName(QStringLiteral("Детали планирования."));
    document.print(&printer.device());
}

void TfrmPlanDetail::PrintClick()
{
    // The printer is made only when printing is ready; with none, or when the user declines the
    // choice, the click ends without printing.
    const std::unique_ptr<platform::print::Printer> printer =
        platform::print::ready() ? platform::print::makePrinter(false) : nullptr;
    if (printer && printer->choose(this))
        PrintTo(*printer);
}
