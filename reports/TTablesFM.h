// The report catalogue (form TablesFM, "Таблицы"): the tree of collections
// of the report-tables database and the tables of the selected one; the
// collection and table commands, copy and assign, and the opening of a
// table in the report-table window with the in-use flag set around it.
// Its work is CatalogueRoutines'; the window keeps the tree and the states.
#pragma once

#include "platform/dbf/DbfTable.h"
#include "reports/CatalogueRoutines.h"
#include "reports/MinistryFile.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TfmForMedSt;
namespace platform::ui { class DataGrid; }

class TTablesFM : public QDialog
{
    Q_OBJECT
public:
    explicit TTablesFM(QWidget *parent = nullptr);

    QTreeWidget *tvRubricator = nullptr;
    platform::ui::DataGrid *dbgF1Tables = nullptr;
    QWidget *pnlRubInputData = nullptr;
    QLineEdit *leRubDName = nullptr;
    QWidget *pnlF1TablesInputData = nullptr;
    QLineEdit *leTableDName = nullptr;
    QLineEdit *leTableKod = nullptr;
    QWidget *paMedstat = nullptr;
    QMenu *popup = nullptr;

    QAction *action(const QString &name) const;
    reports::CatalogueRoutines &routines() { return m_routines; }

    // Reload: the tree from the outline and the tables, the first node
    // selected (or the collection `select` when it is there).
    void Reload(int select = 0);
    // The selected node's display position, -1 when none.
    int SelectedNode() const;
    void SelectNode(int node);
    // The action states (recomputed whenever the application is idle).
    void UpdateActions();

    // The commands as the buttons run them: the panel opens, "Сохранить" runs.
    void acAddRubExecute();
    void acRenameRubExecute();
    void acDelRubExecute();
    void MoveExecute(int tag);
    void acAddTableExecute();
    void acRenameTableExecute();
    void acDelTableExecute();
    void SaveRub();
    void CancelRub();
    void SaveTable();
    void CancelTable();
    // Popup menu states, then its items.
    void PopupMenuPopup();
    void CopyClick();
    void AssignClick();
    void acBuildVedrisDataExecute();
    // Opening the current table: a double click (no owner, PrintTarget
    // emptied, errors shown) or Enter (owned, captioned, errors passed over).
    void OpenTable(bool byEnter);
    // The grid received focus: the Ministry panel when its file is there.
    void GridEntered();

    // ---- the Ministry statistics file (MinistryFile.h)
    // The catalogue's own DBF table, over MEDCTAT.DBF while a command runs.
    platform::dbf::DbfTable hdsDBFm;
    // The run's parameters, kept while the window lives.
    reports::MinistryParameters &MinistryParameters() { return m_ministry; }
    // "Файл для Минздрава": the parameters asked, the file written.
    void sbFileMZClick();
    // "Контроль файла МЗ": the control kinds and the control run.
    void sbCtrlMZClick();
    // "Просмотр файла МЗ": the file in the DBF viewer.
    void sbViewMZClick();
    // The parameter dialog, made on first use and kept (fmForMedSt).
    TfmForMedSt *ForMedSt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTree();
    void selectionChanged();
    bool editing() const;
    void afterCollectionCommand(std::optional<int> select, int previous);
    // The box the routines' last command left, shown.
    void showBox();
    void finishTableCommand();

    reports::CatalogueRoutines m_routines;
    QList<QTreeWidgetItem *> m_items;  // by display position
    int m_rubTag = -1;                 // pending collection operation
    int m_tableTag = -1;               // pending table operation
    QPushButton *m_rubSave = nullptr, *m_rubCancel = nullptr;
    QPushButton *m_tableSave = nullptr, *m_tableCancel = nullptr;
    reports::MinistryParameters m_ministry;
};
