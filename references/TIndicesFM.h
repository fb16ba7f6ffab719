// "Классификатор МКБ Х": the ICD-10 rubric tree (REFERENCE, a nested set)
// and the diagnoses of the selected rubric (INDICES). Edits both through
// the tree procedures for users with DB_UPDATE and serves as the ICD-10
// picker; while ReferenceEditMode is 1 it is a pure editor.
#pragma once

#include "references/IndicesStore.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TIndicesFM : public QDialog
{
    Q_OBJECT
public:
    explicit TIndicesFM(QWidget *parent = nullptr);
    ~TIndicesFM() override;

    // Set by the caller before showing: only hypertension codes I10-I15
    // can be picked and the rubric with key 130 is selected first.
    bool HypertensionOnly = false;
    int RubricOperation = 0;    // 0 new section, 1 new level, 2 rename, 3 delete
    int DiagnosisOperation = 0; // 0 new, 1 change, 2 delete

    // Item data: the rubric's N_LEFT and ID_REF.
    static constexpr int LeftRole = Qt::UserRole;
    static constexpr int IdRole = Qt::UserRole + 1;

    // A class heading ("I10"): its trimmed code is three characters long.
    static bool IsClassHeading(const QString &code);
    // The first three characters lie between "I10" and "I15" (as text).
    static bool IsHypertensionCode(const QString &code);

    void BuildRubricTree();
    void TreeChange();
    void UpdateButtons();

    // ---- Handlers ----
    void RubricCommand(int operation);
    void SaveRubric();
    void CancelRubric();
    void DiagnosisCommand(int operation);
    void SaveDiagnosis();
    void CancelDiagnosis();
    void Pick();

    QTreeWidget *tvRubrics = nullptr;
    platform::ui::DataGrid *grIndices = nullptr;
    QWidget *pnRubric = nullptr;
    QLineEdit *edRubric = nullptr;
    QPushButton *btRubricSave = nullptr;
    QPushButton *btRubricCancel = nullptr;
    QWidget *pnDiagnosis = nullptr;
    QLineEdit *edDiagnosis = nullptr;
    QLineEdit *edKod = nullptr;
    QPushButton *btDiagnosisSave = nullptr;
    QPushButton *btDiagnosisCancel = nullptr;
    // Says which right the user lacks while the book is read-only to him.
    QLabel *lbRight = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void FormActivate();
    void showError(const QString &prefix, const std::exception &e);
    QTreeWidgetItem *findRubric(int id) const;
    int selectedId() const;
    bool gridHasRows() const;
    QString currentCode() const;
    void updateSaveButtons();
    QPushButton *defaultButton() const;

    platform::db::ClientDataSet *cdsRef = nullptr;
    platform::db::ClientDataSet *cdsIndices = nullptr;
    QToolBar *tbRubrics = nullptr;
    QToolBar *tbIndices = nullptr;
    QAction *acNewSection = nullptr;
    QAction *acNewLevel = nullptr;
    QAction *acEditRubric = nullptr;
    QAction *acDelRubric = nullptr;
    QAction *acPick = nullptr;
    QAction *acNewDiagnosis = nullptr;
    QAction *acEditDiagnosis = nullptr;
    QAction *acDelDiagnosis = nullptr;
    // The rubric and the diagnosis an edit panel changes, as read: the save
    // compares with them.
    RubricRead m_rubricRead;
    struct
    {
        int Key = 0;
        QVariant Name, Code;
    } m_diagnosisRead;
    RubricRead rubricAsShown(const QTreeWidgetItem *item) const;
    void readDiagnosis();
    bool m_activated = false;
    bool m_treeHandlerAttached = false;
};

extern TIndicesFM *IndicesFM;
