// "Оздоровительные мероприятия": the current patient's health-improvement
// measures (cdsActionsPat), added, changed and deleted by a user with
// ACTIONS_EDIT in the input panel under the list. The window opens its
// datasets itself for the current row of cdsPatient; its openers only show
// and free it. Add and change are toggles: the panel shows while one is on.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QHash>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TActionsPatFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TActionsPatFM(TDatamod &dm, QWidget *owner = nullptr);

    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void UpdateActions() override;
    // The code typed (trimmed): a whole number found among the measure
    // kinds names itself in the label; otherwise its message and false.
    bool CheckMeasureCode(const QString &code);
    void FillMeasurePanel();
    // F3 or a double click in the code field.
    void PickMeasureKind();
    // The code field's check at Enter and on leaving; an empty code clears
    // the name. False keeps the focus there.
    bool edDBKodExit();

    QAction *action(const QString &name) const { return m_actions.value(name); }

    platform::ui::DataGrid *dbgActionsPat = nullptr;
    QWidget *pnlInfo = nullptr;
    QLineEdit *edDBKod = nullptr, *edDBMyHospital = nullptr;
    QLabel *laActionName = nullptr;
    platform::ui::NullableDateEdit *dteBegin = nullptr, *dteEnd = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

protected:
    void Showing() override;
    bool CloseQuery() override;

private:
    void buildActions();
    void buildLayout();
    void connectFields();
    // Both toggles off, the panel hidden, the grid back in use.
    void BackToBrowsing();
    bool Adding() const;
    bool Changing() const;
    int PatientId() const;

    TDatamod &m_dm;
    platform::db::ClientDataSet *m_rows = nullptr;
    platform::db::ClientDataSet *m_kinds = nullptr;
    QHash<QString, QAction *> m_actions;
};
