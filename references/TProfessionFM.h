// "Специальности врачей": the doctors' specialities (PROFESSION) with their
// card, and the load of the federal V015 codes from the fund's DBF.
#pragma once

#include "references/CodeBookWindow.h"

#include <QPointer>

class DataSource;
class StoredProc;

class TProfessionFM : public CodeBookWindow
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
    QString AddCaption;
    QString RenameCaption;

    void SetDataSource(DataSource *source);
    platform::db::ClientDataSet *DataSet() const;
    platform::ui::DataGrid *Grid() const { return grid; }
    void PrepareGrid();

    // The caller's usual settings for the speciality book (dsProfession).
    void ApplyStandardSettings(int editMode);

    // Rights kind 1 is VISITS_EDIT here, unlike the generic browser.
    static bool RightsAllowEdit(int rightsKind);
    // The rights kind's answer, taken when the window is first shown.
    bool MayEdit() const { return m_canEdit; }

    // ---- Handlers ----
    void acDelExecute() override;
    void acLoadV015Execute();
    void LoadV015(const QString &path);
    void UpdateActions() override;

protected:
    // The speciality's card.
    bool StartAdd() override;
    bool StartEdit() override;
    void Activate() override;
    void GridDoubleClicked() override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    QStringList namesList(int *ownIndex);
    void writeRow(const QString &name, int code, int v015, int v021, const QString &usl, double care, bool oms);

    QAction *acLoadV015 = nullptr;
    QAction *sepSelect = nullptr;
    QPointer<DataSource> m_source;
    bool m_canEdit = false;
};

extern TProfessionFM *ProfessionFM;
