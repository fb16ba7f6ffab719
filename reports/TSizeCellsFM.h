// The size dialog: the height of the selection's rows in millimetres
// ("MrowH") or the width of its columns in characters ("McolW"), chosen by
// CellDialogText; it leaves the value in CellSizeValue and whether to apply
// it in CellSizeChanged.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace platform::sheet { class Workbook; }

class TSizeCellsFM : public QDialog
{
    Q_OBJECT
public:
    TSizeCellsFM(platform::sheet::Workbook &book, QWidget *owner = nullptr);

    void FormActivate();
    // "Применить": reads the field (a bad number keeps the previous value) and closes.
    void ApplyClick();
    // Enter in the field: as "Применить", but a bad number keeps the dialog open.
    void EditKolEnter();
    void CancelClick();

    QLineEdit *EditKol = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool readField();

    platform::sheet::Workbook &m_book;
    QLabel *m_label = nullptr;
};

extern TSizeCellsFM *SizeCellsFM;
