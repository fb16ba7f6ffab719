// "Почасовая сводка": for one element and day, how many slots start in each
// clock hour and how many of them are booked (SPS_SCHEDULE_DOCTOR_SUMMARY),
// each hour painted Empty, Free, Part or Busy.
#pragma once

#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleEditorSummaryForm : public QDialog
{
    Q_OBJECT
public:
    // CreateSummary: the labels, and the summary opened on the main
    // connection; a refusal of the database (a day outside the loop)
    // propagates as platform::db::Error.
    TScheduleEditorSummaryForm(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                               ScheduleData &data);

    int ElementId = 0;

    platform::db::ClientDataSet *Summary = nullptr;
    QLabel *lbElement = nullptr;
    QLabel *lbDate = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The caller's way to it: created, shown modally, freed. A refusal goes to
// the application's general error report and nothing is shown.
void ShowScheduleSummary(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                         ScheduleData &data);
