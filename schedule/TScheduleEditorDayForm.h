// "Редактор рабочего дня": the slots of one element on one date with the
// gaps between them. Without a patient the administrator inserts periods,
// changes slots' flags and deletes slots; with one ("Выбор времени") a
// registrar books him into a slot, preliminarily or firmly, confirms and
// cancels. The inactive command set is suspended. Every statement goes
// through the schedule's data layer; the database decides.
#pragma once

#include "schedule/ScheduleGridPainting.h"

#include <QDate>
#include <QDialog>
#include <QTime>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleEditorDayForm : public QDialog
{
    Q_OBJECT
public:
    // CreateDayEditor: the fields and labels, and the list opened (a day
    // outside the loop propagates the database's refusal).
    TScheduleEditorDayForm(QWidget *owner, const QString &patientCaption, int patientId, int userId,
                           const QString &elementCaption, const QDate &workDate, int elementId, ScheduleData &data);
    ~TScheduleEditorDayForm() override;

    int ElementId = 0;
    QDate WorkDate;
    int PatientId = 0;
    int UserId = 0;

    bool TimeChoiceMode() const { return PatientId > 0; }
    // The list read again, the cursor kept on its row number.
    void RefreshList();
    // Moves the list to the row starting then; false when there is none.
    bool LocateStart(const QTime &start);
    // Recomputes the commands' enabling from the current row.
    void UpdateCommands();
    // How the cell of the list's row and column is painted.
    ScheduleCellLook CellLook(int row, int column) const;

    platform::db::ClientDataSet *Slots = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QLabel *lbPatient = nullptr;
    QLabel *lbElement = nullptr;
    QLabel *lbDate = nullptr;
    QWidget *pnEditing = nullptr;
    QToolBar *tbBooking = nullptr;
    // editing set
    QAction *acInsert = nullptr, *acDelete = nullptr, *acSummary = nullptr, *acClose = nullptr,
            *acHelp = nullptr, *acChange = nullptr;
    // booking set
    QAction *acBook = nullptr, *acCancel = nullptr, *acBookPreliminarily = nullptr, *acConfirm = nullptr;
    // printing set
    QAction *acPrintSchedule = nullptr, *acPrintTicket = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void openList();
    // The start times of the selected rows in grid order (the current row
    // when none is selected).
    QList<QTime> selectedStarts() const;
    QTime currentStart() const;
    void insertPeriod();
    void deleteSlots();
    void changeSlots();
    void book(bool preliminary);
    void cancelBooking();
    void confirmBooking();
    void printList();
    void printCoupon();

    ScheduleData &m_data;
    QString m_elementCaption;
    ScheduleGridDelegate *m_delegate = nullptr;
};

// The colour of a slot row of the working-day editor.
std::optional<ScheduleColorKey> DaySlotColor(const platform::db::ClientDataSet &rows, int row);
// The fixed colour of a slot with the special feature (255, 0, 128).
QColor ScheduleSpecialColor();

// Created, shown modally and freed; with `start` the list moves to the row
// starting then first. A refusal on opening goes to the general error
// report and nothing is shown.
void ShowDayEditor(QWidget *owner, const QString &patientCaption, int patientId, int userId,
                   const QString &elementCaption, const QDate &workDate, int elementId, ScheduleData &data,
                   const QTime &start = {});
