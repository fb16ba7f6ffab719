// "Расписание приёма": the doctor's own day list (USERS.IDR). At every full
// minute it looks for a patient booked to start then and, as the doctor
// chose, moves to him and warns. From the list the doctor hands a patient
// to the main window, books him again or moves his booking through the
// booking window.
#pragma once

#include "schedule/ScheduleGridPainting.h"

#include <QDate>
#include <QDialog>
#include <QTime>

class QAction;
class QDateEdit;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleDoctorForm;
extern TScheduleDoctorForm *CurrentScheduleDoctor;

class TScheduleDoctorForm : public QDialog
{
    Q_OBJECT
public:
    TScheduleDoctorForm(QWidget *owner, ScheduleData &data);
    ~TScheduleDoctorForm() override;

    int UserId = 0;
    int ElementId = 0;
    int ChosenPatientId = 0;
    bool MoveToPatient = true;
    bool WarnOfReception = true;

    // What showing the window does: the element's name, today's list on
    // the next row from now, the settings, the clock.
    void Prepare();
    // The day clamped to this week's Monday .. the loop's last Sunday.
    void ShowDay(const QDate &day);
    QDate ShownDate() const;
    void LoadSettings();
    // The one-second tick: the clock panel and the minute reminder.
    void Tick();
    void UpdateCommands();
    void RefreshList();
    ScheduleCellLook CellLook(int row, int column) const;

    platform::db::ClientDataSet *Slots = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QLabel *lbElement = nullptr;
    QDateEdit *dtpDate = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *lbClock = nullptr;
    QPushButton *btnPrint = nullptr;
    QTimer *Timer = nullptr;
    QAction *acFirst = nullptr, *acPrior = nullptr, *acNext = nullptr, *acLast = nullptr;
    QAction *acShow = nullptr, *acRebook = nullptr, *acMove = nullptr;
    QAction *acRefresh = nullptr, *acColor = nullptr, *acSettings = nullptr, *acHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openList(const QDate &day);
    QTime currentStart() const;
    int currentPatient() const;
    void rebook();
    void moveBooking();

    ScheduleData &m_data;
    QDate m_earliest, m_latest;
    bool m_opening = false;
    ScheduleGridDelegate *m_delegate = nullptr;
};

// The doctor's queue for the user: 0 (nothing shown) when the workstation's
// date differs from the server's or the user has no element of his own;
// else shown modally, and the patient chosen with "Показать" (0 when the
// window closed otherwise).
int ShowDoctorSchedule(QWidget *owner, int userId, ScheduleData &data);
