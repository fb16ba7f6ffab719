// The address dialog: region, district, locality and street picked level by
// level from KLADR lists that narrow as the user types, then house,
// building and flat. Its four row sources are made at the first showing and
// kept by the data module for the rest of the run, so later showings fetch
// nothing; every keystroke filters them on the client through their
// case-insensitive indexes.
#pragma once

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmAddr : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAddr(QWidget *parent = nullptr);

    // The row sources, made (and the region and district rows opened) on the
    // first call; nullptr without the data module.
    static void CreateRowSources();
    static platform::db::ClientDataSet *Regions();    // cdsAddrRegions, FdspRegionsKLADR
    static platform::db::ClientDataSet *Districts();  // cdsAddrDist, FdspDistKLADR_SIE
    static platform::db::ClientDataSet *Localities(); // cdsAddrNPunkt, FdspNPunktKLADR_SIE
    static platform::db::ClientDataSet *Streets();    // cdsAddrStreet, FdspStreetKLADR_SIE
    static void CreateLocalityIndexes();
    static void CreateStreetIndexes();

    // What the opener reads after OK.
    AddressChoice Choice() const;

    QLineEdit *edRegion = nullptr, *edDist = nullptr, *edNPunkt = nullptr, *edStreet = nullptr;
    QLineEdit *edHouse = nullptr, *edKorp = nullptr, *edFlat = nullptr;
    platform::ui::DataGrid *dbgForRegionData = nullptr;
    platform::ui::DataGrid *dbgStreets = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

    int RegionNumber = 0, DistNumber = 0, NPunktNumber = 0, StreetNumber = 0;
    QString NPunktCode, StreetCode;
    int ListLevel = 0; // 0 region, 1 district, 2 locality

    // The level texts as the dialog shows them after a choice.
    static QString RegionText(const QString &socr, const QString &name);
    static QString DistrictText(const QString &socr, const QString &name);
    static QString LocalityText(const QString &socr, const QString &name);

    // The street rows' filter for the chosen levels (public for the tests).
    void ApplyStreetFilter();
    void StreetFollowUp();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterLevel(QLineEdit *field);
    void typed(QLineEdit *field);
    void chooseFromList();
    void chooseStreet();
    void setText(QLineEdit *field, const QString &text);
    void clearDistrict();
    void clearLocality();
    void clearStreet();
    void showList(bool show);
    void showStreets(bool show);
    void bindList(int level);
    void focusListFirstRow(platform::ui::DataGrid *grid);
    void updateSave();
    void placeLists();

    bool m_suspended = false;
};

// The registry's link: the dialog under the caller's caption; nullopt unless
// closed with OK.
std::optional<AddressChoice> ShowAddressSearch(QWidget *parent, const QString &caption);
