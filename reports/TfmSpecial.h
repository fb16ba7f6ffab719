// The special identification dialog (form fmSpecial, "Специальная
// идентификация"): none, numbering with a step or a free code for the body
// column or the head row of the report-table window's current cell. Made
// once at start-up and reused; its opener hands it the open table's workbook.
#pragma once

#include "reports/SpecialIdentification.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
namespace platform::sheet { class Workbook; }

class TfmSpecial : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSpecial(QWidget *parent = nullptr);

    // The workbook of the open table window, set by the opener.
    platform::sheet::Workbook *Book = nullptr;

    QGroupBox *rgSpIdent = nullptr;
    QRadioButton *rbNumber = nullptr;  // "Номер строки/графы"
    QRadioButton *rbFree = nullptr;    // "Произвольный код"
    QSpinBox *SpEdit = nullptr;        // "Шаг"
    QPushButton *btOK = nullptr;       // "Применить"
    QPushButton *btCancel = nullptr;   // "Убрать"

    // On every showing: the caption and the stored choice of the current cell.
    void FormActivate();
    // The chosen item (none when no item is chosen) and step.
    reports::SpecialChoice Choice() const;
    void SetChoice(const reports::SpecialChoice &choice);
    void btOKClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();
    QButtonGroup *m_items = nullptr;
};

extern TfmSpecial *fmSpecial;
