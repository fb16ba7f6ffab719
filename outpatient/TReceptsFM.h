// "Льготные рецепты": the current patient's preferential prescriptions over
// the data module's cdsRecepts, the input panel that shows the current one
// and adds or changes one, the checked save and the print with its barcode.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDate>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TReceptsFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum ModeKind { Adding = 0, Editing = 1, Viewing = 2 };

    TReceptsFM(TDatamod &dm, QWidget *parent = nullptr);
    ~TReceptsFM() override;

    int Mode = Viewing;
    int EditedNumber = 0;
    // Today for the checks and defaults (tests set it).
    QDate Today = QDate::currentDate();

    void acAddExecute();
    void acRenameExecute();
    void acDelExecute();
    void acSetViewExecute();
    // False when a check refused, a question was answered No or the write failed.
    bool acSaveExecute();
    void bCancelClick();
    void acPrintExecute();
    void acPrint2Execute();
    void ShowRecept();
    void ClearPanel();
    void UpdateActions() override;

    // Field tests, also run as the fields are left.
    bool ledDrugKodExit();
    bool ledKodlgExit();
    bool dteReceptDateExit();
    void PickDrug();
    void PickDoctor();
    void PickLgota();
    void PickHasLg();
    void PickMkb();

    // The print into the workbook of the template `code` ("рецепт", "рецепт2"
    // or "1МИ"); public for the print link and the tests.
    void FillPrint(platform::sheet::Workbook &book, const QString &code);
    void PlaceBarcode(platform::sheet::Workbook &book);

    platform::db::ClientDataSet &Recepts() const;

    QAction *acAdd = nullptr, *acRename = nullptr, *acDel = nullptr, *acPrint = nullptr, *acPrint2 = nullptr,
            *acExit = nullptr, *acSetView = nullptr, *acSave = nullptr;
    platform::ui::DataGrid *dbgRecepts = nullptr;
    QWidget *pnlInput = nullptr;
    QLineEdit *ledSeria = nullptr, *ledNumber = nullptr, *ledDrugKod = nullptr, *ledKodvr = nullptr,
              *ledKodlg = nullptr, *medKodMKB = nullptr, *ledQuant = nullptr, *ledSigna = nullptr,
              *ledProc = nullptr;
    platform::ui::NullableDateEdit *dteReceptDate = nullptr, *dteDateSave = nullptr;
    QComboBox *cbSrok = nullptr;
    QCheckBox *cbProtokol = nullptr, *cbKomiss = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QLabel *lbMissing = nullptr;  // which fields keep "Сохранить" off

protected:
    void Activated() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildWindow();
    void buildKeys();
    void FormActivate();
    void setViewing();
    void setPanelEditable(bool on);
    void fillPanelFromRow();
    void numberFieldChanged(QLineEdit *edit);
    bool ledKodvrEnter();
    bool ledKodlgEnter();
    bool medKodMKBKnown();
    bool doctorKnown(const QString &code);
    void print(const QString &code);
    void refuse(const QString &text, QWidget *focus, bool errorIcon = false);

    TDatamod &m_dm;
    bool m_activated = false;
    bool m_checking = false;
};
