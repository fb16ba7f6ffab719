// "Установки расписания": what the doctor's window does when an appointment
// begins (move to the patient, warn), kept in Vellor.ini; "ОК" writes both.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class TScheduleDoctorSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScheduleDoctorSettingsForm(QWidget *owner = nullptr);

    QCheckBox *cbMove = nullptr;
    QCheckBox *cbWarn = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
