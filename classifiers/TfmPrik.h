// "Прикрепление пациента": attaches the current patient of cdsPatient to the
// current clinic (polyclinic, women's consultation) or detaches him, and
// stores the card itself. The main window reuses it, relabelled, as the
// death dialog: date of death and ICD-10 code of the cause, stored by the
// opener after OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform::ui { class NullableDateEdit; }

class TfmPrik : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPrik(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    platform::ui::NullableDateEdit *dtePrik = nullptr;
    QCheckBox *cbPolka = nullptr;
    QCheckBox *cbStom = nullptr;   // never shown; kept for the dental flag
    QCheckBox *cbGinec = nullptr;
    QCheckBox *cbZajav = nullptr;
    QCheckBox *cbSoglas = nullptr; // the consent use only
    QPushButton *bnPrik = nullptr;
    QPushButton *bnOtkr = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCanct = nullptr;
    QWidget *pnKill = nullptr;     // death mode: the cause's ICD-10 code
    QLineEdit *edMKBKill = nullptr;

    // ---- Handlers ----
    void FormShow();
    void bnPrikClick();
    void bnOtkrClick();
    void bnOKClick();
    void edMKBKillDblClick();
    void cbStomClick();
    void FormKeyDown(QKeyEvent *event);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void chooseDefaultButton();
};
