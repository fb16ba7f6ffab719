// The KLADR pickers: TNPunktKLADRFM ("Населенные пункты КЛАДР") over the
// data module's FcdsNPunktKLADR (table KLADR) and TStreetKLADRFM ("Улицы КЛАДР")
// over FcdsStreetKLADR (table KLADRS). The caller sets the rows' code range
// and opens them; the picker shows, searches, reloads from the classifier's
// DBF and, in pick mode, closes with OK on the chosen row.
#pragma once

#include "references/ReferenceSearch.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>

class QAction;
class QProgressBar;
class QToolBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TKladrPickerFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum class Kind { Localities, Streets };
    TKladrPickerFM(Kind kind, QWidget *parent = nullptr);

    // 1 view (from the menu), 0 pick (from the patient card).
    int EditMode = 1;
    // Streets: the first eleven characters of the locality's code in pick
    // mode, empty in view mode.
    QString LocalityPrefix;
    TSearchState Search;

    platform::db::ClientDataSet *Rows() const;
    platform::ui::DataGrid *Grid = nullptr;
    QToolBar *ToolBar = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QAction *acSelect = nullptr;
    QAction *acFind = nullptr;
    QAction *acReload = nullptr;
    QAction *acHelp = nullptr;
    QAction *acExit = nullptr;

    void acFindExecute();
    void acReloadExecute();
    void UpdateActions() override;

protected:
    void showEvent(QShowEvent *event) override;

public slots:
    void done(int result) override;

private:
    void reloadLocalities(const QString &file);
    void reloadStreets(const QString &file);
    void clearSortMarkers();
    void bindGrid();

    Kind m_kind;
};

class TNPunktKLADRFM : public TKladrPickerFM
{
    Q_OBJECT
public:
    explicit TNPunktKLADRFM(QWidget *parent = nullptr) : TKladrPickerFM(Kind::Localities, parent) {}
};

class TStreetKLADRFM : public TKladrPickerFM
{
    Q_OBJECT
public:
    explicit TStreetKLADRFM(QWidget *parent = nullptr) : TKladrPickerFM(Kind::Streets, parent) {}
};

// The registry's links: the pickers shown modally over the rows the caller
// prepared; true on OK in pick mode.
bool ShowKladrLocalityPicker(QWidget *parent, int editMode);
bool ShowKladrStreetPicker(QWidget *parent, int editMode, const QString &localityPrefix);
