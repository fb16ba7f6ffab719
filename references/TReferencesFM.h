// The generic reference browser and picker of the code-and-name books. The
// caller binds it to the data module's data source of a book, gives it the
// book's table, key procedure, usage check and rights kind, calls
// PrepareGrid and shows it modally; a picker's caller reads the chosen row
// from the book's dataset after the window closed with OK.
#pragma once

#include "references/ReferenceSearch.h"

#include <QDialog>
#include <QPointer>

class DataSource;
class QAction;
class QToolBar;
class StoredProc;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TReferencesFM : public QDialog
{
    Q_OBJECT
public:
    explicit TReferencesFM(QWidget *parent = nullptr);
    ~TReferencesFM() override;

    // ---- Settings (before PrepareGrid and the showing) ----
    QString TableName;
    QString IdFieldName = QStringLiteral("ID");
    QString NameFieldName = QStringLiteral("NAME");
    StoredProc *GeneratorProc = nullptr;
    QString UsageTableName;
    QString UsageFieldName;
    int RightsKind = 0;
    bool ShowCode = false;
    bool CodeEditable = false;
    int EditMode = 0; // 1 the book's editor, 0 a picker
    QString AddCaption;
    QString RenameCaption;
    // The fund import's filter: the region code (NPUNKT) or the settlement
    // code (STREETS, padded to four with "0" here), given by the opener.
    QString FundFilterValue;

    // The grid's data source: the book's dataset in the data module.
    void SetDataSource(DataSource *source);
    platform::db::ClientDataSet *DataSet() const;
    platform::ui::DataGrid *Grid() const { return grReferences; }

    void PrepareGrid();

    bool CanEdit() const { return m_canEdit; }
    bool ImportBusy() const { return m_importBusy; }
    TSearchState Search;

    // ---- Handlers (the actions and keys call them) ----
    void acAddExecute();
    void acRenameExecute();
    void acDelExecute();
    void acFindExecute();
    void FindNext();
    void acSelectExecute();
    void acImportDataExecute();
    void acFromExcelExecute();
    void acLoadProfilesExecute();
    void UpdateActions();

    // Whether the rights kind lets the current user edit.
    static bool RightsAllowEdit(int rightsKind);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void FormActivate();
    QStringList codesList(int *ownIndex);
    void reopenDataSet();
    void showSkipped(const QStringList &skipped, const QString &what);

    QToolBar *tbReferences = nullptr;
    platform::ui::DataGrid *grReferences = nullptr;
    QAction *acAdd = nullptr;
    QAction *acRename = nullptr;
    QAction *acDel = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;
    QAction *acImportData = nullptr;
    QAction *acFromExcel = nullptr;
    QAction *acLoadProfiles = nullptr;
    QAction *sepSelect = nullptr;

    QPointer<DataSource> m_source;
    bool m_canEdit = false;
    bool m_importBusy = false;
    bool m_activated = false;
    bool m_readOnlyRegions = false;
};

// The form variable the picker protocol keeps the window in while it shows.
extern TReferencesFM *ReferencesFM;
