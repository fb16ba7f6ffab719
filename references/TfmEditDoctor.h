// "Данные врача": the card of one doctor, opened by the doctors' list. On
// OK the list copies the card's fields into cdsDoctor and writes the row.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfmEditDoctor : public QDialog
{
    Q_OBJECT
public:
    explicit TfmEditDoctor(QWidget *parent = nullptr);

    int EditMode = 0; // 0 a new doctor, 1 the current row of cdsDoctor

    // Leaving a coded field: false (the message shown, Save disabled) when
    // the code is refused; the caller keeps the focus there.
    bool CheckDepartment();
    bool CheckDistrict(QLineEdit *edit);
    bool CheckPost();
    void UpdateSave();
    void SaveClick();

    // Pickers (a double click or F3 on the field).
    void PickSpeciality();
    void PickDepartment();
    void PickDistrict(QLineEdit *edit);
    void PickPost();

    QLineEdit *edKod = nullptr;
    QLineEdit *edKodLg = nullptr;
    QLineEdit *edLastName = nullptr;
    QLineEdit *edFirstName = nullptr;
    QLineEdit *edMiddleName = nullptr;
    QLineEdit *edProfession = nullptr;
    QLabel *lbProfession = nullptr;
    QLineEdit *edDepartment = nullptr;
    QLabel *lbDepartment = nullptr;
    QLineEdit *edDistrict = nullptr;
    QLabel *lbDistrict = nullptr;
    QLineEdit *edDistrict2 = nullptr;
    QLineEdit *edDolg = nullptr;
    QLabel *lbDolg = nullptr;
    QLineEdit *edKodFr = nullptr;
    QLineEdit *edSnils = nullptr;
    QLineEdit *edOkato = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void focusSaveWhenEnabled();
    bool m_activated = false;
};
