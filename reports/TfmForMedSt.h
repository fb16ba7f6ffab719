// The parameter dialog of the Ministry statistics file (form fmForMedSt,
// "Исходные данные для формирования файла МЗ РФ"): form, section, object,
// year and the object written to the file. Made once per catalogue window
// over the window's parameters, which it checks and fills on "OK".
#pragma once

#include "reports/MinistryFile.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfmForMedSt : public QDialog
{
    Q_OBJECT
public:
    TfmForMedSt(reports::MinistryParameters &parameters, QWidget *parent = nullptr);

    QLineEdit *EditKod = nullptr;   // "Код формы:"
    QLineEdit *EditRaz = nullptr;   // "Разрез"
    QLineEdit *EditOb = nullptr;    // "Код объекта" / "для поиска"
    QLineEdit *EditGod = nullptr;   // "Год"
    QLineEdit *EditFile = nullptr;  // "Код объекта" / "для файла"
    QPushButton *bnOK = nullptr;
    QPushButton *bnNo = nullptr;

    // On every showing: the form code preset, the section emptied.
    void FormShow();
    void bnOKClick();
    void bnNoClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    reports::MinistryParameters &m_parameters;
};
