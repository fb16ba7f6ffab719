// "Параметры анализа": the parameters of one analysis over the data
// module's cdsAPar (opened by the list for the analysis's code): a read-only
// grid and an edit panel bound to the current row. Each parameter is bound
// to a result column of ANALSELF, "N1".."N60" for a numeric one (ДЗ given)
// or "C1".."C20" for a text one; a saved parameter keeps its column while
// its kind stays, so that the results stored under it stay its own.
#pragma once

#include "platform/ui/kit/Window.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmAnalPar : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    TfmAnalPar(int analysisCode, QWidget *parent = nullptr);

    platform::ui::DataGrid *dbgAPar = nullptr;
    QWidget *pnEdit = nullptr;
    QLineEdit *edKodPan = nullptr;
    QLineEdit *edNpp = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edEdizm = nullptr;
    QLineEdit *edNorm1N = nullptr;
    QLineEdit *edNorm1V = nullptr;
    QLineEdit *edNorm2N = nullptr;
    QLineEdit *edNorm2V = nullptr;
    QLineEdit *edDZ = nullptr;
    QCheckBox *cbSelectY = nullptr;
    QLineEdit *edSelectV = nullptr;
    QLineEdit *edNameField = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acExit = nullptr;

    platform::db::ClientDataSet *parameters() const;
    bool Editing() const;

    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void bSaveClick();
    void bCancelClick();
    // The "ДЗ" box changed: the row's result column follows its kind.
    void edDZChange();
    void UpdateActions() override;

protected:
    void Showing() override;

private:
    int m_code;
    bool m_started = false;
};
