// "Установки редактора": the loop's length, the weeks open for booking and
// the default slot interval. A longer loop may be filled from the weeks
// before it.
#pragma once

#include <QDialog>
#include <QVariant>

#include "schedule/ScheduleData.h"

class QLineEdit;
class QPushButton;
class QTimeEdit;
class ScheduleData;

class TScheduleEditorSettingsForm : public QDialog
{
    Q_OBJECT
public:
    // Reads the options row; a database error propagates.
    TScheduleEditorSettingsForm(QWidget *owner, ScheduleData &data);

    QVariant HospitalCode;
    int OldLoop = 1;
    ScheduleLoopSettings m_read;  // the settings row as read when opened
    int BookingWeeks = 1;

    QLineEdit *edLoop = nullptr;
    QLineEdit *edWeeks = nullptr;
    QTimeEdit *dtpInterval = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

private:
    void okClicked();

    ScheduleData &m_data;
};
