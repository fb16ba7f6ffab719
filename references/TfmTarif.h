// The tariff windows: one grid over a run-time dataset of the data module,
// an entry panel of bound fields that adds or changes one row and applies
// it, and (where the table is reloaded from the fund) the import parameters
// and the DBF load. The members differ only by their kind (TariffWindowKind,
// references/TariffKinds.h):
//   TfmTarif     "Тарифы медицинской помощи"   TARIF
//   TfmTarifusl  "Тарифы медицинских усдуг"    TARIFUSL (1) or TARIFONK (2)
//   TfmTarifDD   "Тарифы диспансеризации"      TARIFDD
//   TfmTarifst   "Тарифы по медицинским стандартам" TARIFST
//   TfmKsgspr    "Тарифы по медицинским стандартам" KSGSPR (the KSG rates)
// Editing needs REF_REGISTER_EDIT; everyone else only views.
#pragma once

#include "references/TariffKinds.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVector>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

// Only these fields' titles sort the grid when clicked.
void SortOnlyBy(platform::ui::DataGrid *grid, const QStringList &fields);

class TariffWindow : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum class PanelState { Hidden, Adding, Changing };

    TariffWindow(TariffWindowKind kind, QWidget *parent);
    ~TariffWindow() override;

    const TariffWindowKind &Kind() const { return m_kind; }
    PanelState Panel() const { return m_panel; }
    bool LoadArmed() const { return m_armed; }
    // The import parameters shown at the toolbar's end.
    bool ParamsShown() const;
    platform::db::ClientDataSet *DataSet() const { return m_ds; }
    platform::ui::DataGrid *Grid() const { return grid; }
    // The panel's edit of a field (a QLineEdit or a NullableDateEdit).
    QWidget *Edit(const QString &field) const { return m_edits.value(field); }
    QLineEdit *LineEdit(const QString &field) const;

    // ---- Commands ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acImportExecute();
    void acExcelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void UpdateActions() override;
    // The speciality picker and check (care tariffs).
    void SpecialityPick();
    bool SpecialityCheck();
    // The services picker and the check of "Код услуги" (service tariffs).
    void ServicePick();
    bool ServiceCheck();
    // Loads the chosen file (the second half of "Загрузка из DBF").
    void LoadFile(const QString &path);

    QToolBar *tbMain = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acImport = nullptr;
    QAction *acExcel = nullptr;
    QAction *acExit = nullptr;
    QWidget *pnParams = nullptr;
    platform::ui::NullableDateEdit *dtStart = nullptr; // "Начиная С"
    QLineEdit *edLpu = nullptr;                        // "ЛПУ"
    QWidget *pnEdit = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;
    QProgressBar *pbLoad = nullptr;

    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPanel();
    void activate();
    void showPanel(PanelState state);
    void hidePanel();
    void releasePanel(); // cancels the pending row and hides the panel
    void finishLoad();
    bool fieldBlank(const QString &field) const;
    bool mayEdit() const;
    void showParams(bool on);
    void setField(const QString &field, const QVariant &value);

    TariffWindowKind m_kind;
    platform::db::ClientDataSet *m_ds = nullptr;
    platform::ui::DataGrid *grid = nullptr;
    QHash<QString, QWidget *> m_edits;
    QAction *m_paramsAction = nullptr;
    PanelState m_panel = PanelState::Hidden;
    bool m_armed = false;
    bool m_activated = false;
};

class TfmTarif : public TariffWindow
{
    Q_OBJECT
public:
    explicit TfmTarif(QWidget *parent = nullptr);
};

// The kind is TariffServicesMode at creation (1 TARIFUSL, 2 TARIFONK).
class TfmTarifusl : public TariffWindow
{
    Q_OBJECT
public:
    explicit TfmTarifusl(QWidget *parent = nullptr);
};

class TfmTarifDD : public TariffWindow
{
    Q_OBJECT
public:
    explicit TfmTarifDD(QWidget *parent = nullptr);
};

class TfmTarifst : public TariffWindow
{
    Q_OBJECT
public:
    explicit TfmTarifst(QWidget *parent = nullptr);
};

class TfmKsgspr : public TariffWindow
{
    Q_OBJECT
public:
    explicit TfmKsgspr(QWidget *parent = nullptr);
};
