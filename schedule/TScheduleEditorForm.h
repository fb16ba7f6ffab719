// "Редактор расписания": one week of the loop, one row per element, one
// column per weekday. In editing mode the administrator builds the
// timetable (elements, working days, copies, distribution, publishing,
// blocking, the loop's settings); in booking mode the grid shows each day's
// load and a day opens the working-day editor to book the patient.
#pragma once

#include <QColor>
#include <QDate>
#include <QDialog>

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleEditorForm;
// The open editor, whose data layer the period dialog uses.
extern TScheduleEditorForm *CurrentScheduleEditor;

// How the weekly grid paints one cell.
struct ScheduleEditorCell
{
    QColor background;
    QString text;
    bool bold = false;
};

class TScheduleEditorForm : public QDialog
{
    Q_OBJECT
public:
    // CreateEditor.
    TScheduleEditorForm(QWidget *owner, int patientId, int userId, bool bookingMode, ScheduleData &data);
    ~TScheduleEditorForm() override;

    int WeekNo = 0;
    int LoopWeeks = 1;
    bool RegistratorMode = false;
    int UserId = 0;
    int PatientId = 0;
    int CopyElementId = 0;
    QDate CopyWorkDate;

    ScheduleData &Data() const { return m_data; }
    void SetPatient(int patientId);
    void ShowWeek(int week);
    // The date of the selected day column (the week's Monday for the name column).
    QDate SelectedDate() const;
    // The grid's current cell: its row and column (0 the name, 1..7 the days).
    void SelectCell(int row, int column);
    int SelectedColumn() const;
    bool CopyPending() const;
    // A click on a cell: it ends a pending copy.
    void CellClicked(int row, int column);
    // "Обновить": the week read again, kept on its element and column.
    void RefreshWeek();
    void UpdateCommands();
    ScheduleEditorCell Cell(int row, int column) const;
    // The model column of today's date in the shown week; -1 when none.
    int TodayColumn() const { return m_todayColumn; }
    // The element dialog's choice made current (after an insert or replace).
    bool LocateSubject(const QString &subject);

    platform::db::ClientDataSet *Week = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QLabel *lbPatient = nullptr;
    QMenuBar *MainMenu = nullptr;
    QToolBar *tbEditing = nullptr;
    QToolBar *tbBooking = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *lbClock = nullptr;
    QLabel *lbWeek = nullptr;
    QTimer *Timer = nullptr;
    QAction *acFirst = nullptr, *acPrior = nullptr, *acNext = nullptr, *acLast = nullptr, *acClose = nullptr;
    QAction *acInsert = nullptr, *acDelete = nullptr, *acEdit = nullptr, *acCopy = nullptr,
            *acDistribute = nullptr, *acInternet = nullptr, *acBlock = nullptr, *acUnblock = nullptr;
    QAction *acRefresh = nullptr, *acSummary = nullptr, *acColor = nullptr, *acSettings = nullptr,
            *acHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openWeek(int element, int column);
    int currentElement() const;
    QString currentSubject() const;
    QString cellValue(int column) const;
    bool dayColumn() const { return SelectedColumn() >= 1; }
    void insert();
    void remove();
    void edit();
    void copy();
    void distribute();
    void publish();
    void summary();
    void settings();
    void elementDialog(bool replace);

    ScheduleData &m_data;
    int m_todayColumn = -1;
    bool m_copyPending = false;
};
