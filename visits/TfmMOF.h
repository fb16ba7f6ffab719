// "Медицинские организации": the federal register of medical organisations
// (MOFED over the data module's cdsMOF). Browsed, searched by name, filtered
// by region, edited in the input panel under REF_SERVICES_EDIT and reloaded
// from F003.DBF; the same window is the picker of federal organisation codes
// (OK leaves the chosen row current in cdsMOF).
#pragma once

#include "platform/ui/kit/Window.h"

class QAction;
class QLineEdit;
class QToolButton;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmMOF : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmMOF(QWidget *parent = nullptr);

    platform::db::ClientDataSet *DataSet() const;
    bool PanelShown() const;

    QAction *acAddDrug = nullptr;
    QAction *acEditDrug = nullptr;
    QAction *acDelDrug = nullptr;
    QAction *acFind = nullptr;
    QAction *acGroupDrugsFilter = nullptr;
    QAction *acDBF = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    QToolButton *tbFilter = nullptr;
    QLineEdit *edF1 = nullptr;
    platform::ui::DataGrid *dbgMOF = nullptr;
    QWidget *pnMOInfo = nullptr;
    QLineEdit *edKOD = nullptr;
    QLineEdit *edOKATO = nullptr;
    QLineEdit *edNameK = nullptr;
    QLineEdit *edNameP = nullptr;

    // ---- Handlers ----
    void acAddDrugExecute(bool on);
    void acEditDrugExecute(bool on);
    void acDelDrugExecute();
    void acSaveExecute();
    void acCancelExecute();
    // The name search: MofNameFilter from the search box, the list filtered
    // anew.
    void ApplyNameSearch();
    void acFindExecute();
    void acGroupDrugsFilterExecute();
    // The region filter of an OKATO code (what OK in the region picker does).
    void ApplyRegionFilter(const QString &okato);
    void tbFilterClick(bool pressed);
    void acDBFExecute();
    void UpdateActions() override;

protected:
    void Showing() override;
    void Closed() override;

private:
    void buildUi();
    // A key pressed in the window, seen before the control it was pressed
    // in; true takes it.
    bool WindowKey(QWidget *widget, int key);
    // Add or change switched off and the panel hidden, the grid focused.
    void hidePanel();
    void fillPanel();
    void clearPanel();
    void writePanel();
    void setFiltering(bool on);
};
