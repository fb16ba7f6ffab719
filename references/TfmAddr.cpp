#include "references/TfmAddr.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/api/ReferenceLinks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
namespace ui = platform::ui;
using platform::db::ClientDataSet;
using platform::db::FieldType;

namespace {

const QString kRegions = QStringLiteral("cdsAddrRegions");
const QString kDistricts = QStringLiteral("cdsAddrDist");
const QString kLocalities = QStringLiteral("cdsAddrNPunkt");
const QString kStreets = QStringLiteral("cdsAddrStreet");
const QString kLevelsSql = QStringLiteral("select * from KLADR_GET (:P_TYPE_DATA, :P_REG_CODE)");
const QString kStreetsSql = QStringLiteral("select * from KLADRS_GET (:P_REG_CODE)");
constexpr int kNameWidth = 90;
constexpr int kStreetNameWidth = 40;

ClientDataSet *source(const QString &name)
{
    return Datamod ? Datamod->dataSet(name) : nullptr;
}

ClientDataSet *makeSource(const QString &name, const QString &provider, const QString &sql, int type)
{
    auto *ds = new ClientDataSet(Datamod);
    ds->setObjectName(name);
    ds->setProperty("provider", provider);
    ds->SetConnection(&Datamod->SQLConnection1);
    ds->SetCommandText(sql);
    if (type >= 0)
        ds->Params().ParamByName(QStringLiteral("P_TYPE_DATA")).SetAsInteger(type);
    ds->Params().ParamByName(QStringLiteral("P_REG_CODE")).SetAsString(QStringLiteral("00"));
    return ds;
}

void addIndex(ClientDataSet *ds, const QString &name, const QString &fields)
{
    if (!ds->IndexExists(name))
        ds->AddIndex(name, fields, platform::db::IxCaseInsensitive);
}

QString regionCode(int region)
{
    return QString::number(region).rightJustified(2, QLatin1Char('0'));
}

// Reads the rows again for the region when they hold another one.
bool reloadFor(ClientDataSet *ds, int region)
{
    const QString code = regionCode(region);
    if (ds->Active() && ds->Params().ParamByName(QStringLiteral("P_REG_CODE")).AsString() == code)
        return false;
    ds->Close();
    ds->Params().ParamByName(QStringLiteral("P_REG_CODE")).SetAsString(code);
    ds->Open();
    return true;
}

// The rows of the index whose leading fields equal `leading` and whose name
// begins with `text`, blind to case: a key range up to the text padded with
// the last letter of the alphabet.
void filterRows(ClientDataSet *ds, const QString &index, QVariantList leading, const QString &text, int width)
{
    if (!ds || !ds->Active())
        return;
    if (ds->IndexName() != index)
        ds->SetIndexName(index);
    QVariantList low = leading, high = std::move(leading);
    low << text;
    high << text + QString(std::max(0, width - int(text.size())), QChar(0x044F));
    ds->SetRange(low, high);
    ds->First();
}

void dropFilter(ClientDataSet *ds)
{
    if (ds && ds->Active())
        ds->CancelRange();
}

int intOf(ClientDataSet *ds, const char *field)
{
    return ds->FieldByName(QLatin1String(field)).AsInteger();
}
QString textOf(ClientDataSet *ds, const char *field)
{
    return ds->FieldByName(QLatin1String(field)).AsString().trimmed();
}

bool isNone(const QString &part) { return part == QLatin1String("000"); }

} // namespace

// ---- Row sources -------------------------------------------------------------

ClientDataSet *TfmAddr::Regions() { return source(kRegions); }
ClientDataSet *TfmAddr::Districts() { return source(kDistricts); }
ClientDataSet *TfmAddr::Localities() { return source(kLocalities); }
ClientDataSet *TfmAddr::Streets() { return source(kStreets); }

void TfmAddr::CreateRowSources()
{
    if (!Datamod || Regions())
        return;
    ClientDataSet *regions = makeSource(kRegions, QStringLiteral("FdspRegionsKLADR"), kLevelsSql, 0);
    ClientDataSet *districts = makeSource(kDistricts, QStringLiteral("FdspDistKLADR_SIE"), kLevelsSql, 1);
    makeSource(kLocalities, QStringLiteral("FdspNPunktKLADR_SIE"), kLevelsSql, 2);
    makeSource(kStreets, QStringLiteral("FdspStreetKLADR_SIE"), kStreetsSql, -1);
    regions->Open();
    addIndex(regions, QStringLiteral("REG_IND"), QStringLiteral("F_DISPLAY_NAME"));
    districts->Open();
    addIndex(districts, QStringLiteral("DIST_IND"), QStringLiteral("F_REG_CODE;F_DISPLAY_NAME"));
}

void TfmAddr::CreateLocalityIndexes()
{
    ClientDataSet *ds = Localities();
    addIndex(ds, QStringLiteral("NPUNKR_REG_IND"), QStringLiteral("F_REG_CODE;F_DISPLAY_NAME"));
    addIndex(ds, QStringLiteral("NPUNKR_DIST_IND"), QStringLiteral("F_REG_CODE;F_DIST_CODE;F_DISPLAY_NAME"));
}

void TfmAddr::CreateStreetIndexes()
{
    ClientDataSet *ds = Streets();
    addIndex(ds, QStringLiteral("STREET_REG_IND"), QStringLiteral("F_REG_CODE;F_STREET_DNAME"));
    addIndex(ds, QStringLiteral("STREET_REG_DIST_IND"), QStringLiteral("F_REG_CODE;F_DIST_CODE;F_STREET_DNAME"));
    const QString all = QStringLiteral("F_REG_CODE;F_DIST_CODE;F_CITY_CODE;F_NAS_P_CODE;F_STREET_DNAME");
    for (const char *name : {"STREET_REG_DIST_NPUNKT_IND", "STREET_REG_DIST_CITY_IND", "STREET_REG_CITY_IND"})
        addIndex(ds, QString::fromLatin1(name), all);
}

// ---- Texts -------------------------------------------------------------------

QString TfmAddr::RegionText(const QString &socr, const QString &name)
{
    if (socr.compare(QStringLiteral("г"), Qt::CaseInsensitive) == 0 ||
        socr.compare(QStringLiteral("Респ"), Qt::CaseInsensitive) == 0)
        return socr + QStringLiteral(". ") + name;
    return name + QLatin1Char(' ') + socr + QLatin1Char('.');
}

QString TfmAddr::DistrictText(const QString &socr, const QString &name)
{
    return name + QLatin1Char(' ') + socr;
}

QString TfmAddr::LocalityText(const QString &socr, const QString &name)
{
    if (socr.contains(QLatin1Char('-')))
        return socr + QLatin1Char(' ') + name;
    return socr + QLatin1Char('.') + name;
}

// ---- Window ------------------------------------------------------------------

TfmAddr::TfmAddr(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAddr"));
    setMinimumSize(300, 240);
    auto *layout = new QVBoxLayout(this);
    auto *data = new QWidget(this);
    data->setObjectName(QStringLiteral("pnData"));
    auto *grid = new QGridLayout(data);
    const auto field = [&](const char *name, const QString &caption, int row) {
        auto *edit = new QLineEdit(data);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFocusPolicy(Qt::ClickFocus); // no tab stops: Enter and the mouse move
        grid->addWidget(new QLabel(caption, data), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    edRegion = field("edRegion", QStringLiteral("Субъект Федерации"), 0);
    edDist = field("edDist", QStringLiteral("Район"), 1);
    edNPunkt = field("edNPunkt", QStringLiteral("Населенный пункт"), 2);
    edStreet = field("edStreet", QStringLiteral("Улица"), 3);
    edHouse = field("edHouse", QStringLiteral("Дом"), 4);
    edKorp = field("edKorp", QStringLiteral("Корпус"), 5);
    edFlat = field("edFlat", QStringLiteral("Квартира"), 6);
    grid->setRowStretch(7, 1);
    layout->addWidget(data, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    for (QPushButton *b : {bSave, bCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(bSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    const auto list = [&](const char *name) {
        auto *g = new ui::DataGrid(data);
        g->setObjectName(QString::fromLatin1(name));
        g->horizontalHeader()->setVisible(false);
        g->verticalHeader()->setVisible(false);
        g->horizontalHeader()->setStretchLastSection(true);
        g->hide();
        g->installEventFilter(this);
        g->viewport()->installEventFilter(this);
        return g;
    };
    dbgForRegionData = list("dbgForRegionData");
    dbgStreets = list("dbgStreets");

    for (QLineEdit *e : {edRegion, edDist, edNPunkt, edStreet}) {
        kit::layoutOnEntering(e, 419);
        kit::onFocusIn(e, [this, e] { enterLevel(e); });
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            if (!m_suspended)
                typed(e);
        });
    }
    // Enter in a level field chooses from the shown list.
    kit::onEnter(edRegion, [this] {
        if (ListLevel == 0 && dbgForRegionData->isVisible() && Regions() && !Regions()->IsEmpty())
            chooseFromList();
        return true;
    });
    kit::onEnter(edDist, [this] {
        if (dbgForRegionData->isVisible()) {
            ListLevel = 1;
            chooseFromList();
        }
        return true;
    });
    kit::onEnter(edNPunkt, [this] {
        if (dbgForRegionData->isVisible()) {
            ListLevel = 2;
            chooseFromList();
        }
        return true;
    });
    for (QLineEdit *e : {edRegion, edDist, edNPunkt})
        kit::onKey(e, Qt::Key_Down, [this] {
            if (!dbgForRegionData->isVisible())
                return false;
            focusListFirstRow(dbgForRegionData);
            return true;
        });
    kit::onEnter(edStreet, [this] {
        if (dbgStreets->isVisible())
            chooseStreet();
        else
            edHouse->setFocus();
        showStreets(false);
        return true;
    });
    kit::onKey(edStreet, Qt::Key_Down, [this] {
        if (!dbgStreets->isVisible())
            return false;
        focusListFirstRow(dbgStreets);
        return true;
    });
    kit::onEnter(edHouse, [this] {
        edKorp->setFocus();
        return true;
    });
    kit::onEnter(edKorp, [this] {
        edFlat->setFocus();
        return true;
    });
    kit::onEnter(edFlat, [this] {
        bSave->setFocus();
        return true;
    });
    kit::onEnter(dbgForRegionData, [this] {
        chooseFromList();
        return true;
    });
    kit::onKey(dbgForRegionData, Qt::Key_Up, [this] {
        ClientDataSet *ds = dbgForRegionData->gridModel() ? dbgForRegionData->gridModel()->dataSet() : nullptr;
        if (!ds || ds->RecNo() > 1)
            return false;
        QLineEdit *fields[] = {edRegion, edDist, edNPunkt};
        fields[std::clamp(ListLevel, 0, 2)]->setFocus();
        return true;
    });
    connect(dbgForRegionData, &QAbstractItemView::doubleClicked, this, [this] { chooseFromList(); });
    connect(dbgStreets, &QAbstractItemView::doubleClicked, this, [this] { chooseStreet(); });
    kit::onFocusIn(dbgStreets, [this] { StreetFollowUp(); });
    updateSave();
    resize(520, 420);
}

void TfmAddr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    auto finish = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        edRegion->setFocus();
    });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        CreateRowSources();
        if (ClientDataSet *streets = Streets()) {
            dbgStreets->setDataSet(streets);
            ui::DataSetGridModel::Column full;
            full.fieldName = QStringLiteral("F_STREET_DNAME_FULL");
            dbgStreets->gridModel()->setColumns({full});
        }
        placeLists();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

void TfmAddr::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeLists();
}

void TfmAddr::placeLists()
{
    QLineEdit *fields[] = {edRegion, edDist, edNPunkt};
    QLineEdit *under = fields[std::clamp(ListLevel, 0, 2)];
    const QRect r = under->geometry();
    dbgForRegionData->setGeometry(r.x(), r.bottom() + 1, r.width(), 160);
    const QRect s = edStreet->geometry();
    const int bottom = dbgStreets->parentWidget()->height() - 5;
    dbgStreets->setGeometry(s.x(), s.bottom() + 1, s.width(), std::max(40, bottom - s.bottom() - 1));
    dbgForRegionData->raise();
    dbgStreets->raise();
}

void TfmAddr::bindList(int level)
{
    ClientDataSet *ds = level == 0 ? Regions() : level == 1 ? Districts() : Localities();
    if (!ds)
        return;
    if (!dbgForRegionData->gridModel() || dbgForRegionData->gridModel()->dataSet() != ds) {
        dbgForRegionData->setDataSet(ds);
        ui::DataSetGridModel::Column name;
        name.fieldName = QStringLiteral("F_DISPLAY_NAME");
        dbgForRegionData->gridModel()->setColumns({name});
    }
    placeLists();
}

void TfmAddr::showList(bool show)
{
    dbgForRegionData->setVisible(show);
    if (show)
        dbgForRegionData->raise();
}

void TfmAddr::showStreets(bool show)
{
    dbgStreets->setVisible(show);
    if (show)
        dbgStreets->raise();
}

void TfmAddr::focusListFirstRow(ui::DataGrid *grid)
{
    if (ClientDataSet *ds = grid->gridModel() ? grid->gridModel()->dataSet() : nullptr; ds && ds->Active())
        ds->First();
    grid->setFocus();
}

void TfmAddr::setText(QLineEdit *field, const QString &text)
{
    const bool was = m_suspended;
    m_suspended = true;
    auto restore = qScopeGuard([this, was] { m_suspended = was; });
    field->setText(text);
}

void TfmAddr::clearDistrict()
{
    setText(edDist, QString());
    DistNumber = 0;
}

void TfmAddr::clearLocality()
{
    setText(edNPunkt, QString());
    NPunktNumber = 0;
    NPunktCode.clear();
}

void TfmAddr::clearStreet()
{
    setText(edStreet, QString());
    StreetNumber = 0;
    StreetCode.clear();
}

void TfmAddr::updateSave()
{
    bSave->setEnabled(RegionNumber > 0);
}

// ---- Entering a level field ----------------------------------------------------

void TfmAddr::enterLevel(QLineEdit *field)
{
    const bool empty = field->text().trimmed().isEmpty();
    const bool listShown = dbgForRegionData->isVisible();
    try {
        if (field == edStreet) {
            showList(false);
            if (empty) {
                if (RegionNumber > 0) {
                    reloadFor(Districts(), RegionNumber);
                    if (reloadFor(Localities(), RegionNumber))
                        CreateLocalityIndexes();
                    if (reloadFor(Streets(), RegionNumber))
                        CreateStreetIndexes();
                }
                showStreets(false);
            }
            return;
        }
        const int level = field == edRegion ? 0 : field == edDist ? 1 : 2;
        ListLevel = level;
        showStreets(false);
        bindList(level);
        if (level == 0) {
            if (empty) {
                showList(false);
                RegionNumber = 0;
                clearDistrict();
                clearLocality();
                updateSave();
            } else if (!listShown) {
                clearDistrict();
                clearLocality();
                clearStreet();
                filterRows(Regions(), QStringLiteral("REG_IND"), {}, field->text().trimmed(), kNameWidth);
                showList(true);
            } else {
                filterRows(Regions(), QStringLiteral("REG_IND"), {}, field->text().trimmed(), kNameWidth);
            }
        } else if (level == 1) {
            if (empty) {
                if (RegionNumber > 0)
                    reloadFor(Districts(), RegionNumber);
                showList(false);
                clearDistrict();
                clearLocality();
            } else if (!listShown) {
                clearLocality();
                dropFilter(Localities());
            } else {
                // Came by mouse from another level with the list still up:
                // the list shows this level's rows for the typed text.
                typed(field);
            }
        } else {
            if (empty) {
                if (RegionNumber > 0 && reloadFor(Localities(), RegionNumber))
                    CreateLocalityIndexes();
                showList(false);
                NPunktNumber = 0;
                clearStreet();
            } else if (!listShown) {
                clearStreet();
                typed(field);
            }
        }
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

// ---- Typing ----------------------------------------------------------------------

void TfmAddr::typed(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    try {
        if (field == edRegion) {
            if (text.isEmpty()) {
                showList(false);
                dropFilter(Regions());
            } else {
                bindList(0);
                filterRows(Regions(), QStringLiteral("REG_IND"), {}, text, kNameWidth);
                showList(true);
            }
        } else if (field == edDist) {
            if (text.isEmpty()) {
                showList(false);
                dropFilter(Districts());
                DistNumber = 0;
            } else if (RegionNumber > 0) {
                bindList(1);
                filterRows(Districts(), QStringLiteral("DIST_IND"), {RegionNumber}, text, kNameWidth);
                showList(true);
            }
        } else if (field == edNPunkt) {
            if (text.isEmpty()) {
                showList(false);
                dropFilter(Localities());
                NPunktNumber = 0;
                NPunktCode.clear(); // an erased place is stored without its code
            } else if (RegionNumber > 0) {
                bindList(2);
                if (DistNumber == 0)
                    filterRows(Localities(), QStringLiteral("NPUNKR_REG_IND"), {RegionNumber}, text, kNameWidth);
                else
                    filterRows(Localities(), QStringLiteral("NPUNKR_DIST_IND"), {RegionNumber, DistNumber}, text,
                               kNameWidth);
                showList(true);
            }
        } else if (field == edStreet) {
            if (text.isEmpty()) {
                showStreets(false);
                dropFilter(Streets());
                StreetCode.clear();
            } else if (RegionNumber > 0) {
                ApplyStreetFilter();
                showStreets(true);
            }
        }
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

void TfmAddr::ApplyStreetFilter()
{
    ClientDataSet *ds = Streets();
    const QString text = edStreet->text().trimmed();
    const int r = RegionNumber, d = DistNumber, n = NPunktNumber;
    const QString kd = NPunktCode.mid(2, 3), kc = NPunktCode.mid(5, 3), ks = NPunktCode.mid(8, 3);
    const auto by = [&](const char *index, QVariantList leading) {
        filterRows(ds, QString::fromLatin1(index), std::move(leading), text, kStreetNameWidth);
    };
    if (d == 0 && n == 0) {
        by("STREET_REG_IND", {r});
    } else if (d > 0 && n == 0) {
        by("STREET_REG_DIST_IND", {r, d});
    } else if (d == 0) {
        if (!isNone(kd) && isNone(kc) && !isNone(ks))
            by("STREET_REG_DIST_NPUNKT_IND", {r, kd.toInt(), 0, n});
        else if (isNone(kd) && !isNone(kc) && isNone(ks))
            by("STREET_REG_CITY_IND", {r, 0, n, 0});
        else if (isNone(kd) && !isNone(kc) && !isNone(ks))
            by("STREET_REG_CITY_IND", {r, 0, kc.toInt(), ks.toInt()});
        else if (!isNone(kd) && !isNone(kc) && isNone(ks))
            by("STREET_REG_DIST_CITY_IND", {r, kd.toInt(), n, 0});
    } else {
        if (!isNone(kd) && isNone(kc) && !isNone(ks))
            by("STREET_REG_DIST_NPUNKT_IND", {r, d, 0, n});
        else if (!isNone(kd) && !isNone(kc) && isNone(ks))
            by("STREET_REG_DIST_CITY_IND", {r, d, n, 0});
    }
}

// ---- Choosing --------------------------------------------------------------------

void TfmAddr::chooseFromList()
{
    try {
        if (ListLevel == 0) {
            ClientDataSet *ds = Regions();
            if (!ds || !ds->Active() || ds->IsEmpty())
                return;
            RegionNumber = intOf(ds, "F_REG_CODE");
            setText(edRegion, RegionText(textOf(ds, "F_SOCR"), textOf(ds, "F_DISPLAY_NAME")));
            clearDistrict();
            clearLocality();
            updateSave();
            showList(false);
            edDist->setFocus();
        } else if (ListLevel == 1) {
            ClientDataSet *ds = Districts();
            if (!ds || !ds->Active() || ds->IsEmpty())
                return;
            DistNumber = intOf(ds, "F_DIST_CODE");
            setText(edDist, DistrictText(textOf(ds, "F_SOCR"), textOf(ds, "F_DISPLAY_NAME")));
            clearLocality();
            showList(false);
            edNPunkt->setFocus();
        } else {
            ClientDataSet *ds = Localities();
            if (!ds || !ds->Active() || ds->IsEmpty())
                return;
            NPunktCode = textOf(ds, "F_CODE");
            if (!isNone(NPunktCode.mid(5, 3)))
                NPunktNumber = intOf(ds, "F_CITY_CODE");
            else if (!isNone(NPunktCode.mid(8, 3)))
                NPunktNumber = intOf(ds, "F_NAS_P_CODE");
            setText(edNPunkt, LocalityText(textOf(ds, "F_SOCR"), textOf(ds, "F_DISPLAY_NAME")));
            showList(false);
            edStreet->setFocus();
        }
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

void TfmAddr::StreetFollowUp()
{
    ClientDataSet *s = Streets();
    if (!s || !s->Active() || s->IsEmpty())
        return;
    ClientDataSet *districts = Districts();
    ClientDataSet *localities = Localities();
    dropFilter(districts);
    dropFilter(localities);
    setText(edStreet, textOf(s, "F_STREET_DNAME_SOCR"));
    StreetNumber = intOf(s, "F_STREET_CODE");
    StreetCode = textOf(s, "F_CODE");
    const int r = intOf(s, "F_REG_CODE"), d = intOf(s, "F_DIST_CODE"), c = intOf(s, "F_CITY_CODE"),
              n = intOf(s, "F_NAS_P_CODE");
    const auto takeLocality = [&](const QString &fields, const QVariantList &values, const char *number) {
        if (!localities || !localities->Active() || !localities->Locate(fields, values))
            return;
        setText(edNPunkt, LocalityText(textOf(localities, "F_SOCR"), textOf(localities, "F_DISPLAY_NAME")));
        NPunktNumber = intOf(localities, number);
        NPunktCode = textOf(localities, "F_CODE");
    };
    const QString all = QStringLiteral("F_REG_CODE;F_DIST_CODE;F_CITY_CODE;F_NAS_P_CODE");
    if (d < 1 && c > 0) {
        clearDistrict();
        if (n == 0)
            takeLocality(all, {r, 0, c, 0}, "F_CITY_CODE");
        else if (n > 0)
            takeLocality(all, {r, 0, c, n}, "F_NAS_P_CODE");
    } else if (d >= 1) {
        if (districts && districts->Active() &&
            districts->Locate(QStringLiteral("F_REG_CODE;F_DIST_CODE"), QVariantList{r, d})) {
            setText(edDist, DistrictText(textOf(districts, "F_SOCR"), textOf(districts, "F_DISPLAY_NAME")));
            DistNumber = d;
        }
        if (n < 1 && c > 0)
            takeLocality(QStringLiteral("F_REG_CODE;F_DIST_CODE;F_CITY_CODE"), {r, d, c}, "F_CITY_CODE");
        else if (n >= 1)
            takeLocality(QStringLiteral("F_REG_CODE;F_DIST_CODE;F_NAS_P_CODE"), {r, d, n}, "F_NAS_P_CODE");
    }
}

void TfmAddr::chooseStreet()
{
    try {
        StreetFollowUp();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
    edStreet->setFocus();
    showStreets(false);
}

bool TfmAddr::eventFilter(QObject *watched, QEvent *event)
{
    const bool streets = watched == dbgStreets || watched == dbgStreets->viewport();
    if (streets) {
        if (event->type() == QEvent::MouseButtonPress) {
            StreetFollowUp();
        } else if (event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (kit::isEnterKey(key->key()))
                chooseStreet();
            else
                StreetFollowUp();
        } else if (event->type() == QEvent::KeyPress && kit::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
            return true; // the choice comes with the release
        }
    }
    return QDialog::eventFilter(watched, event);
}

AddressChoice TfmAddr::Choice() const
{
    AddressChoice c;
    c.region = edRegion->text();
    c.regionNumber = RegionNumber;
    c.district = edDist->text();
    c.locality = edNPunkt->text();
    c.localityCode = NPunktCode;
    c.street = edStreet->text();
    c.streetCode = StreetCode;
    c.house = edHouse->text();
    c.building = edKorp->text();
    c.flat = edFlat->text();
    c.localities = Localities();
    return c;
}

std::optional<AddressChoice> ShowAddressSearch(QWidget *parent, const QString &caption)
{
    TfmAddr fm(parent);
    fm.setWindowTitle(caption);
    if (fm.exec() != QDialog::Accepted)
        return std::nullopt;
    return fm.Choice();
}
