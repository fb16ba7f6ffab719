// "Учебные заведения": the institutions of the patients' places of study
// (VUZ, over the data module's FcdsVUZ), kept in an input panel under the
// grid; a picker for the card's institution box, and "Копировать" /
// "Назначить" to move every patient of one institution to another.
#pragma once

#include "core/Registry.h"

#include <QDialog>

#include <optional>

class QAction;
class QLineEdit;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmVUZ : public QDialog
{
    Q_OBJECT
public:
    explicit TfmVUZ(QWidget *parent = nullptr);

    // Yes from a menu (the list is edited), no as a picker.
    bool OpenedFromMenu = true;

    platform::ui::DataGrid *dbgVUZ = nullptr;
    QWidget *pnlInput = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edDist = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    QAction *acDel = nullptr;
    QAction *acSelect = nullptr;
    QAction *acFind = nullptr;
    QAction *acFilter = nullptr;     // by territory: not built
    QAction *acFilterOnOff = nullptr;
    QAction *acImport = nullptr;     // from a workbook: not built
    QAction *acSaveWPKod = nullptr;  // "Копировать"
    QAction *acAssignWPKod = nullptr; // "Назначить"
    QAction *acExit = nullptr;

    platform::db::ClientDataSet *institutions() const;
    void acAddExecute();
    void acEditExecute();
    // False when the row was refused.
    bool acSaveExecute();
    void acCancelExecute();
    void acDelExecute();
    void acSelectExecute();
    void acFindExecute();
    void acSaveWPKodExecute();
    void acAssignWPKodExecute();
    void UpdateActions();
    bool Adding() const { return m_adding; }
    bool Changing() const { return m_changing; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void showPanel(bool on);
    bool m_adding = false;
    bool m_changing = false;
    int m_copiedCode = 0;
    QString m_copiedName;
    QString m_searchText;
    bool m_activated = false;
};

// The institutions picker of the card: the chosen row's ID, KOD and NAME
// (FcdsVUZ stays on it, so its DIST can be read); nullopt on cancel.
std::optional<PickedRow> PickInstitution(QWidget *owner);
