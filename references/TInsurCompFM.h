// The insurers book (СМО): browser, editor and picker over cdsInsur, with
// the territory filter, the status bar of the current insurer's territory
// and the OKATO fill on closing.
#pragma once

#include "references/ReferenceSearch.h"

#include <QDialog>
#include <QMetaObject>

class QAction;
class QWindow;
class QCheckBox;
class QLabel;
class QToolBar;
namespace platform::db { class ClientDataSet; class Connection; }
namespace platform::ui { class DataGrid; }

// The OKATO code of a territory code for the insurers ("69000" when unknown).
QString RegionOkatoCode(const QString &regionCode);
// Gives every insurer without OKATO the code of its territory.
void FillInsurersOkato();

class TInsurCompFM : public QDialog
{
    Q_OBJECT
public:
    explicit TInsurCompFM(QWidget *parent = nullptr);
    ~TInsurCompFM() override;

    int EditMode = 1; // 1 the book's editor, 0 a picker
    bool ImportBusy = false;
    TSearchState Search;

    void PrepareGrid();
    platform::ui::DataGrid *Grid() const { return grInsur; }
    QString StatusText() const;

    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acFilterExecute();
    void cbFilterClick();
    void acFindExecute();
    void acSelectExecute();
    void acImportExecute();
    void UpdateActions();
    void RefreshStatus();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    // Set while the focus is away in a dialog or box of this window.
    bool m_awayInOwnDialog = false;
    bool isOwnWindow(QWindow *window) const;
    void buildUi();
    void FormActivate();
    void hookRowChange(bool on);
    void setFilterChecked(bool on);
    bool runCard(bool add);

    QToolBar *tbInsur = nullptr;
    platform::ui::DataGrid *grInsur = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acFilter = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acImport = nullptr;
    QAction *acExit = nullptr;
    QAction *sepSelect = nullptr;
    QCheckBox *cbFilter = nullptr;
    QAction *acCbFilter = nullptr;
    QLabel *lbTerritory = nullptr;
    QMetaObject::Connection m_scrollHook, m_changeHook;
};

// The opening protocol of every caller: shows the book as an editor (1) or
// a picker (0); on true cdsInsur stands on the chosen insurer. The
// territory filter is off afterwards.
bool OpenInsurCompFM(int editMode, QWidget *parent = nullptr);
