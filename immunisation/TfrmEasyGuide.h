// The editor of the nine simple immunisation books (kinds 0 to 8: kinds,
// complexes, preparations, sources, infections, results, units, diagnoses,
// exemption causes). It holds a transaction on the main connection from
// its opening to confirm or cancel: cancel also undoes the rows it added.
#pragma once

#include "immunisation/ImunRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>

class QAction;
class ImageColumn;
namespace platform::ui { class DataGrid; }

class TfrmEasyGuide : public QDialog
{
    Q_OBJECT
public:
    TfrmEasyGuide(QWidget *owner, int kind);
    ~TfrmEasyGuide() override;
    // Builds the window for the kind, starts its transaction and opens the list.
    static TfrmEasyGuide *CreateGuide(QWidget *owner, int kind);

    const ImunBookKind &Kind() const { return *m_kind; }

    platform::ui::DataGrid *grdGuide = nullptr;
    platform::db::ClientDataSet cdsGuide;
    platform::db::ClientDataSet cdsSources;   // the preparations' "Источник"
    ImageColumn *PlanColumn = nullptr;        // the complexes' "Планировать"
    QAction *acConfirm = nullptr;
    QAction *acCancel = nullptr;
    QAction *acAdd = nullptr;
    QAction *acDelete = nullptr;

    void ConfirmClick();
    void CancelClick();
    void AddClick();
    void DeleteClick();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyPending();
    void endTransaction(bool commit);

    const ImunBookKind *m_kind;
    bool m_ownTransaction = false;
};
