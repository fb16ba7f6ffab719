// The number-format dialog "Формат ячеек": the eight kinds of number format,
// their decimals, red negatives and date samples, and the cell lock. It
// reads CellDialogText when it opens and writes the built format into it on
// "Применить"; its owner applies CellDialogText and the lock afterwards.
#pragma once

#include "reports/CellDialogs.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace platform::sheet { class Workbook; }

class TFrmtCellFM : public QDialog
{
    Q_OBJECT
public:
    TFrmtCellFM(platform::sheet::Workbook &book, QWidget *owner = nullptr);

    // Activation: the lock and the kind recognised from CellDialogText.
    void FormActivate();
    // A click on a kind of the list.
    void ListBFClick(int kind);
    void ApplyClick();
    // The choice as the dialog holds it now.
    reports::NumberFormatChoice Choice() const;
    bool CheckLoc() const;
    // "Не выделять" / "Выделять красным".
    void SetRedNegatives(bool red);

    QListWidget *ListBF = nullptr;
    QListWidget *ListD = nullptr;
    QLineEdit *EditZ = nullptr;
    QCheckBox *CheckLocBox = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPanels(int kind);
    void storeDecimals();

    platform::sheet::Workbook &m_book;
    QPlainTextEdit *m_memo = nullptr;
    QWidget *m_decimalPanel = nullptr;
    QWidget *m_negativePanel = nullptr;
    QWidget *m_datePanel = nullptr;
    QLabel *m_decimalLabel = nullptr;
    QLabel *m_plain = nullptr;
    QLabel *m_red = nullptr;
    int m_decimals = 0;
    bool m_redNegatives = false;
};

extern TFrmtCellFM *FrmtCellFM;
