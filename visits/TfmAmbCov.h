// "Лечение Covid амбулаторно": the covid injections of one outpatient visit
// (STAC_COVID rows of the patient and the visit), kept in the data module's
// covid-injection dataset. Each row is written at its save or delete; the
// edit panel takes a row being added or changed.
#pragma once

#include "platform/ui/kit/Window.h"

class QAction;
class QLineEdit;
class QPushButton;
class TDatamod;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmAmbCov : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    TfmAmbCov(TDatamod &dm, QWidget *parent = nullptr);

    // Closes the covid-injection dataset and opens it on the rows of the
    // current patient and visit, as the dialog expects them.
    static void OpenVisitInjections(TDatamod &dm);

    platform::db::ClientDataSet *DataSet() const;
    bool PanelShown() const;

    // "browse" or "edit".
    QString EditState;

    QAction *acAddP = nullptr;
    QAction *acEditP = nullptr;
    QAction *acDelP = nullptr;
    QAction *acSave = nullptr;
    QLineEdit *edWei = nullptr;
    platform::ui::DataGrid *dbgCov = nullptr;
    QWidget *pnlEdit = nullptr;
    platform::ui::NullableDateEdit *dteDateInj = nullptr;
    QLineEdit *edShem = nullptr;
    QLineEdit *edRegnum = nullptr;
    QLineEdit *edEizm = nullptr;
    QLineEdit *edDose = nullptr;
    QLineEdit *edMetod = nullptr;
    QLineEdit *edCol = nullptr;
    QLineEdit *edMark = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancelCov = nullptr;

    void FormActivate();
    void UpdateActions() override; // the action list's update
    void acAddPExecute();
    void acEditPExecute();
    void acDelPExecute();
    void acSaveExecute();
    void bCancelCovClick();
    void edShemDblClick();
    void edRegnumDblClick();
    void edEizmDblClick();
    void edMetodDblClick();

protected:
    void Activated() override;
    void Closed() override;

private:
    void buildUi();
    void showPanel(bool on);
    // The viewer of `table`; the field takes the code it returns (empty
    // when nothing was picked).
    void pick(const QString &table, QLineEdit *edit);

    TDatamod &m_dm;
    bool m_activated = false;
};
