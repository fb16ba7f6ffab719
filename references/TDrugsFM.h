// The drugs reference (DRUGS over the data module's cdsDrugs): the book's
// editor from the main menu and the drug picker of the prescription, visit
// and hospital-stay windows. Rows are edited in the card panel below the
// grid; filters by exclusion date and by drug group; search; workbook import.
#pragma once

#include "references/ReferenceSearch.h"

#include <QDate>
#include <QDialog>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolBar;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TDrugsFM : public QDialog
{
    Q_OBJECT
public:
    explicit TDrugsFM(QWidget *parent = nullptr);

    int EditMode = 0; // 1 opened from the main menu, 0 a picker
    TSearchState Search;

    platform::db::ClientDataSet *DataSet() const;
    platform::ui::DataGrid *Grid() const { return dbgDrugs; }
    bool CardShown() const;

    // The group filter's text; the name is quoted for the filter parser.
    static QString GroupFilterText(const QString &groupName);
    // Rows excluded before today are painted in the excluded colours.
    static bool PaintedExcluded(const QDate &dateEnd, const QDate &today);

    // ---- Handlers (the actions, buttons and field exits call them) ----
    void acAddDrugExecute();
    void acEditDrugExecute();
    void acDelDrugExecute();
    void acGroupDrugsFilterExecute();
    void acFindExecute();
    void acSelectExecute();
    void acExcelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void ExclusionFilterClick(bool pressed);
    void FilterCheckClick(bool checked);
    // Applies a chosen group as the filter (what OK in the group picker does).
    void ApplyGroupFilter(const QString &groupName);
    bool edKodExit();
    bool edPriceExit();
    void edMnnExit();
    void UpdateActions();

    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void FormActivate();
    void showCard(QAction *toggle);
    void hideCard();
    void clearCard();
    void fillCard();
    void writeCard();
    void appendNewRow();
    void setFilterHint();

    QToolBar *tbDrugs = nullptr;
    platform::ui::DataGrid *dbgDrugs = nullptr;
    QWidget *pnlDrugInfo = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edMnn = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edLF = nullptr;
    QLineEdit *edDose = nullptr;
    QLineEdit *edTrade = nullptr;
    QLineEdit *edFirm = nullptr;
    QLineEdit *edPrice = nullptr;
    // Hidden card fields carried through a change.
    QLineEdit *edGroupKod = nullptr;
    QLineEdit *edMnnRus = nullptr;
    QLineEdit *edDoseRus = nullptr;
    QLineEdit *edLFRus = nullptr;
    QLineEdit *edCMnn = nullptr;
    QLineEdit *edComment = nullptr;
    QLineEdit *edKateg = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QCheckBox *cbFilter = nullptr;

    QAction *acAddDrug = nullptr;
    QAction *acEditDrug = nullptr;
    QAction *acDelDrug = nullptr;
    QAction *acExclusionFilter = nullptr;
    QAction *acGroupDrugsFilter = nullptr;
    QAction *acFilterCheck = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExcel = nullptr;
    QAction *acHelp = nullptr;
    QAction *acExit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;

    bool m_activated = false;
    bool m_updatesSuspended = false;
    bool m_inExit = false;
};
