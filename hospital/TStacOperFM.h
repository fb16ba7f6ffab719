// "Операция/Услуга": one operation or service of the stay being added or
// edited, over the card's operations dataset; the stay's save writes it.
// Its complications stay in the complications dataset's change log until
// the card writes them; its implants (STAC_MEDDEV, by stay and service
// code) are written at once.
#pragma once

#include "platform/ui/kit/Window.h"

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TStacOperFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TStacOperFM(QWidget *parent = nullptr);
    ~TStacOperFM() override;

    // Set by the opener: 0 adds a new operation, 1 edits the current one.
    quint8 EditMode = 0;
    // ID_STAC_OPER of the operation ticked main here; 0 when none.
    int MainOperationId = 0;

    void ShowRefNames();
    bool CheckDoctorCode(const QString &text);
    // Leaving the service and federal code edits.
    void edUslExit();
    void edUslFExit();
    void acSaveExecute();
    void acAddDiffExecute();
    void acDelDiffExecute();
    void bImplClick();
    void addImplant(bool adding);
    void bSaveImpClick();
    void bCancelImpClick();
    void deleteImplant();
    void UpdateActions() override;

    QAction *acSave = nullptr, *acAddDiff = nullptr, *acDelDiff = nullptr;
    platform::ui::NullableDateEdit *dteDateOper = nullptr, *dteDateImp = nullptr;
    QLineEdit *edDoctor = nullptr, *edUsl = nullptr, *edOper = nullptr, *edUslF = nullptr, *edKolvo = nullptr,
              *edKodImp = nullptr, *edSerNo = nullptr;
    QLabel *laDoctorName = nullptr, *laUsl = nullptr;
    QComboBox *cbAnesthKind = nullptr, *cbSpecHW = nullptr, *cbSHRM = nullptr, *cbEKO = nullptr;
    QCheckBox *cxUseVMT = nullptr, *cxOsn = nullptr;
    QWidget *pnSHRM = nullptr, *pnEKO = nullptr, *pnImp = nullptr, *pnInput = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr, *bImpl = nullptr, *bSaveImp = nullptr, *bCancelImp = nullptr,
                *bAddImp = nullptr, *bEditImp = nullptr, *bDelImp = nullptr;
    platform::ui::DataGrid *dbgOperDiffs = nullptr, *dbgImp = nullptr;
    platform::db::ClientDataSet &Implants() const { return *m_implants; }

protected:
    void Showing() override;
    void Closed() override;

private:
    platform::db::ClientDataSet &ops() const;
    platform::db::ClientDataSet &diffs() const;
    platform::db::ClientDataSet &stay() const;
    void refuse(const QString &text, QWidget *focus);
    void showDoctor();
    void reopenImplants();
    void hideImplantPanels();

    std::unique_ptr<platform::db::ClientDataSet> m_implants;
    // The implant row being entered: 0 none, 1 added, 2 edited (its values
    // before, to find it again).
    int m_implantState = 0;
    QVariantList m_implantBefore;
    bool m_saved = false;
};
