// The control-condition dialog (form fmControl, "Установка условий
// контроля"): a condition over a row or a column of the open table and the
// message shown when it fails. Its opener (the table window's
// ControlEntryClick) sets the caption, the two edits and
// ControlConditionMode; "Применить" stores them (SpecialIdentification.h).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
namespace platform::sheet { class Workbook; }

class TfmControl : public QDialog
{
    Q_OBJECT
public:
    explicit TfmControl(platform::sheet::Workbook &book, QWidget *parent = nullptr);

    QLineEdit *edCondition = nullptr;
    QLineEdit *edText = nullptr;
    QPushButton *bOK = nullptr;      // "Применить"
    QPushButton *bCancel = nullptr;  // "Отменить"

    void bOKClick();

private:
    platform::sheet::Workbook &m_book;
};
