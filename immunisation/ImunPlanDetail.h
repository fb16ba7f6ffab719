// "Детали...": one plan entry as text (the patient, the planned step and
// the crossings that led to it), with its print.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;
namespace platform::db { class Connection; }
namespace platform::print { class Printer; }

class TfrmPlanDetail : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPlanDetail(QWidget *owner);

    QTextEdit *reDetail = nullptr;
    QPushButton *btnPrint = nullptr;

    void ShowEntry(int entryId, platform::db::Connection &db);
    // The text as a document titled "Детали планирования.".
    void PrintTo(platform::print::Printer &printer) const;
    void PrintClick();
};
