// The drugs reference (DRUGS over the data module's cdsDrugs): the book's
// editor from the main menu and the drug picker of the prescription, visit
// and hospital-stay windows. Rows are edited in the card panel below the
// grid; filters by exclusion date and by drug group; search; workbook import.
#pragma once

#include "references/CodeBookWindow.h"

#include <QDate>

class QLineEdit;

class TDrugsFM : public CodeBookWindow
{
    Q_OBJECT
public:
    explicit TDrugsFM(QWidget *parent = nullptr);

    platform::ui::DataGrid *Grid() const { return grid; }
    bool CardShown() const { return PanelShown(); }

    // The group filter's text; the name is quoted for the filter parser.
    static QString GroupFilterText(const QString &groupName);
    // Rows excluded before today are painted in the excluded colours.
    static bool PaintedExcluded(const QDate &dateEnd, const QDate &today);

    // ---- Handlers (the actions, buttons and field exits call them) ----
    void acAddDrugExecute() { acAddExecute(); }
    void acEditDrugExecute() { acEditExecute(); }
    void acDelDrugExecute() { acDelExecute(); }
    void acGroupDrugsFilterExecute();
    void acFindExecute() override;
    void acExcelExecute();
    void acSaveExecute() override;
    void ExclusionFilterClick(bool pressed);
    // Applies a chosen group as the filter (what OK in the group picker does).
    void ApplyGroupFilter(const QString &groupName);
    bool edKodExit();
    bool edPriceExit();
    void edMnnExit();
    void UpdateActions() override;

protected:
    bool StartAdd() override;
    bool StartEdit() override;
    void Activate() override;

private:
    void clearCard();
    void fillCard();
    void writeCard();
    void appendNewRow();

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

    QAction *acExclusionFilter = nullptr;
    QAction *acGroupDrugsFilter = nullptr;
    QAction *acExcel = nullptr;
    QAction *acHelp = nullptr;
};
