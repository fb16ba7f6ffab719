// "Запись на приём": a registrar books one patient. For the chosen day the
// master list shows every element with its hours and load, the detail list
// the chosen element's slots; both refresh every second so that the
// registrars see each other's bookings. The database decides every booking.
#pragma once

#include "schedule/ScheduleGridPainting.h"

#include <QDate>
#include <QDialog>
#include <QTime>

class QAction;
class QDateEdit;
class QLabel;
class QSplitter;
class QStatusBar;
class QTimer;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleRegistratorForm;
extern TScheduleRegistratorForm *CurrentScheduleRegistrator;
// Set by a booking made in the booking window, cleared by each opening.
extern bool ScheduleBookingMade;

class TScheduleRegistratorForm : public QDialog
{
    Q_OBJECT
public:
    TScheduleRegistratorForm(QWidget *owner, ScheduleData &data);
    ~TScheduleRegistratorForm() override;

    int PatientId = 0;
    int UserId = 0;
    int OwnElementId = 0;

    // The patient's bookings made by this user.
    int BookingCount();
    // The day clamped to today .. the loop's last Sunday, both lists opened.
    void ShowDay(const QDate &day);
    QDate ShownDate() const;
    QDate EarliestDate() const { return m_earliest; }
    QDate LatestDate() const { return m_latest; }
    // The master list moved to the element; false when it is not listed.
    bool LocateElement(int element);
    bool LocateSubject(const QString &subject);
    bool LocateStart(const QTime &start);
    // "Обновить": both lists read again, kept on their rows.
    void RefreshLists();
    // The one-second tick: the clock panel, then "Обновить".
    void Tick();
    void UpdateCommands();
    ScheduleCellLook MasterCellLook(int row, int column) const;
    ScheduleCellLook DetailCellLook(int row, int column) const;

    platform::db::ClientDataSet *Master = nullptr;
    platform::db::ClientDataSet *Detail = nullptr;
    platform::ui::DataGrid *MasterDBGrid = nullptr;
    platform::ui::DataGrid *DetailDBGrid = nullptr;
    QSplitter *Splitter = nullptr;
    QWidget *pnLists = nullptr;
    QLabel *lbPatient = nullptr;
    QDateEdit *dtpDate = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *lbClock = nullptr;
    QTimer *Timer = nullptr;
    QAction *acToday = nullptr, *acPrior = nullptr, *acNext = nullptr, *acLast = nullptr, *acClose = nullptr;
    QAction *acBook = nullptr, *acCancel = nullptr, *acBookPreliminarily = nullptr, *acConfirm = nullptr;
    QAction *acRefresh = nullptr, *acSideBySide = nullptr, *acTopDown = nullptr, *acSummary = nullptr,
            *acColor = nullptr, *acHelp = nullptr;
    QAction *acPrintSchedule = nullptr, *acShowPatient = nullptr, *acPrintTicket = nullptr;

    // The splitter's minimum size of either list.
    static constexpr int kSplitterMinSize = 30;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openMaster(const QDate &day);
    void openDetail();
    void masterMoved();
    void book(bool preliminary);
    void cancelBooking();
    void confirmBooking();
    void sideBySide();
    void topDown();
    int listsHeight() const;
    bool usableSlot() const;

    ScheduleData &m_data;
    QDate m_earliest, m_latest;
    bool m_opening = false;
    ScheduleGridDelegate *m_masterDelegate = nullptr;
    ScheduleGridDelegate *m_detailDelegate = nullptr;
};

// The booking window for the patient: false (nothing shown) when the
// workstation's date differs from the server's or no element exists; else
// shown modally, and true when a booking was made in it and the patient's
// bookings by this user are more than before.
bool ShowScheduleRegistrator(QWidget *owner, int patientId, int userId, ScheduleData &data);
