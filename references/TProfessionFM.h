// "Специальности врачей": the doctors' specialities (PROFESSION) with their
// card, and the load of the federal V015 codes from the fund's DBF.
#pragma once

#include <QDialog>
#include <QPointer>

class DataSource;
class QAction;
class QToolBar;
class StoredProc;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TProfessionFM : public QDialog
{
    Q_OBJECT
public:
    explicit TProfessionFM(QWidget *parent = nullptr);
    ~TProfessionFM() override;

    // ---- Settings (as the generic browser's) ----
    int RightsKind = 2;
    bool ShowCode = true;
    StoredProc *GeneratorProc = nullptr;
    QString TableName = QStringLiteral("PROFESSION");
    QString IdFieldName = QStringLiteral("ID");
    QString NameFieldName = QStringLiteral("NAME");
    int EditMode = 0; // 1 the book's editor, 0 a picker
    QString AddCaption;
    QString RenameCaption;

    void SetDataSource(DataSource *source);
    platform::db::ClientDataSet *DataSet() const;
    platform::ui::DataGrid *Grid() const { return grProfession; }
    void PrepareGrid();

    // The caller's usual settings for the speciality book (dsProfession).
    void ApplyStandardSettings(int editMode);

    // Rights kind 1 is VISITS_EDIT here, unlike the generic browser.
    static bool RightsAllowEdit(int rightsKind);

    // ---- Handlers ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSelectExecute();
    void acLoadV015Execute();
    void LoadV015(const QString &path);
    void UpdateActions();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    QStringList namesList(int *ownIndex);
    void writeRow(const QString &name, int code, int v015, int v021, const QString &usl, double care, bool oms);

    QToolBar *tbProfession = nullptr;
    platform::ui::DataGrid *grProfession = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;
    QAction *acLoadV015 = nullptr;
    QAction *sepSelect = nullptr;
    QPointer<DataSource> m_source;
    bool m_canEdit = false;
    bool m_activated = false;
};

extern TProfessionFM *ProfessionFM;
