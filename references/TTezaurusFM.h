// The medical-terms thesaurus: the section tree (types 0-3) with its
// section and value panels, copy of a top-level section, move by drag and
// drop, the package export and import, and the pick of a section with Space.
#pragma once

#include "references/NestedSetTree.h"
#include "references/api/ReferenceLinks.h"
#include "references/ThesaurusStore.h"

#include <QDialog>

#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

// The texts of the data types 0..3.
QString ThesaurusTypeText(int type);

class TTezaurusFM : public QDialog
{
    Q_OBJECT
public:
    explicit TTezaurusFM(QWidget *parent = nullptr);
    ~TTezaurusFM() override;

    enum class Panel { None, NewSection, NewLevel, EditSection, NewValue, EditValue };
    Panel PanelState() const { return m_panel; }

    NestedSetTree *Tree() const { return tvTezaurus; }
    platform::ui::DataGrid *ValuesGrid() const { return grValues; }
    QLineEdit *SectionNameEdit() const { return edSectionName; }
    QLineEdit *SectionCodeEdit() const { return edSectionCode; }
    QComboBox *SectionTypeBox() const { return cbSectionType; }
    QLineEdit *ValueTextEdit() const { return edValueText; }
    QLineEdit *ValueNumberEdit() const { return edValueNumber; }

    // The section picked (Space or a double click), none until one is.
    std::optional<links::ThesaurusSectionPick> Picked;

    NestedSetNode *SelectedNode() const { return tvTezaurus->Selected(); }
    int SelectedKey() const { return tvTezaurus->SelectedKey(); }
    bool SelectSection(int key);

    // Drag and drop: the rules and the move (asks first).
    bool CanDrop(int dragged, int target, bool above) const;
    void DropSection(int dragged, int target, bool above);

    void UpdateActions();
    void BuildTree();

    void acNewSectionExecute();
    void acNewLevelExecute();
    void acEditSectionExecute();
    void acDelSectionExecute();
    void acSaveSectionExecute();
    void acCancelSectionExecute();
    void acNewValueExecute();
    void acEditValueExecute();
    void acDelValueExecute();
    void acSaveValueExecute();
    void acCancelValueExecute();
    void acCopyExecute();
    void acExportSectionExecute();
    void acExportAllExecute();
    void acImportExecute();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void buildUi();
    void openData();
    void reloadTree(int selectKey);
    void sectionSelected();
    void showValues();
    void openSectionPanel(Panel kind);
    void openValuePanel(Panel kind);
    void hidePanels();
    void saveSection(bool deleting);
    void saveValue(bool deleting);
    void exportPackage(bool whole);
    bool hasValues() const;
    void pickSection();

    NestedSetTree *tvTezaurus = nullptr;
    platform::ui::DataGrid *grValues = nullptr;
    QWidget *pnSection = nullptr;
    QLineEdit *edSectionName = nullptr;
    QLineEdit *edSectionCode = nullptr;
    QComboBox *cbSectionType = nullptr;
    QWidget *pnValue = nullptr;
    QLineEdit *edValueText = nullptr;
    QLineEdit *edValueNumber = nullptr;
    QPushButton *btnExit = nullptr;
    QToolButton *btnExport = nullptr;
    QAction *acNewSection = nullptr, *acNewLevel = nullptr, *acEditSection = nullptr, *acDelSection = nullptr;
    QAction *acCopy = nullptr, *acExport = nullptr, *acExportSection = nullptr, *acExportAll = nullptr;
    QAction *acImport = nullptr, *acNewValue = nullptr, *acEditValue = nullptr, *acDelValue = nullptr;
    QAction *acSaveSection = nullptr, *acSaveValue = nullptr, *acExit = nullptr;
    platform::db::ClientDataSet *m_tree = nullptr;
    platform::db::ClientDataSet *m_values = nullptr;
    Panel m_panel = Panel::None;
    // The section the edit panel changes, as the tree read it: the save
    // compares with it.
    ThesaurusSection m_editSection;
    bool m_frozen = false;
};
