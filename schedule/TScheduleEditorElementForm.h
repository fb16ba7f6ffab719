// The schedule editor's element dialog: a doctor or room without an element
// (SPS_SCHEDULE_ABSENT) chosen to be inserted as a new element, its
// timetable optionally copied from the current one, or to replace the
// current element's subject.
#pragma once

#include <QDialog>

#include "schedule/ScheduleData.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TScheduleEditorForm;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TScheduleEditorElementForm : public QDialog
{
    Q_OBJECT
public:
    // CreateInsert (replace false) and CreateReplace (true).
    TScheduleEditorElementForm(TScheduleEditorForm *editor, const QString &currentCaption, int elementId,
                               bool replace);

    bool ReplaceMode = false;
    int ElementId = 0;
    // The subject chosen with OK.
    QString ChosenSubject;

    platform::db::ClientDataSet *Absent = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QLabel *lbCurrent = nullptr;
    QLabel *lbPrompt = nullptr;
    QCheckBox *cbInternet = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void okClicked();

    TScheduleEditorForm *m_editor;
    QString m_currentCaption;
    ScheduleElementRow m_read;  // the element replaced, as read when opened
};
