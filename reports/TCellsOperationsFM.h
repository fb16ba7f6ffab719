// The operations dialog "Операции": multiplies, divides, adds or subtracts a
// number over the numbers of the selection, or turns them into shares of the
// largest ("Удельный вес"); it writes into the workbook itself.
#pragma once

#include "reports/CellDialogs.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;

namespace platform::sheet { class Workbook; }

class TCellsOperationsFM : public QDialog
{
    Q_OBJECT
public:
    TCellsOperationsFM(platform::sheet::Workbook &book, QWidget *owner = nullptr);

    // Remembers the numbers of the selection.
    void FormActivate();
    void SetOperation(int operation);
    int Operation() const;
    // "Применить": the dialog closes even after a refused number.
    void ApplyClick();
    // Enter in the number field: a refused number keeps the dialog open.
    void EditEnter();

    QLineEdit *EditNum = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // False when the number was refused (nothing changed).
    bool apply();

    platform::sheet::Workbook &m_book;
    QButtonGroup *m_group = nullptr;
    reports::SelectionNumbers m_numbers;
};

extern TCellsOperationsFM *CellsOperationsFM;
