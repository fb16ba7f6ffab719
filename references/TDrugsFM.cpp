#include "references/TDrugsFM.h"

#include "references/TFindBoxFM.h"
#include "references/TImportDrugFM.h"
#include "references/TReferencesFM.h"
#include "references/TWPlacesFMSupport.h"

#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;

namespace {

const QString kLayoutSection = QStringLiteral("DRIGS");
const QString kExcludedFilter = QStringLiteral("(DATE_END=NULL)");

// Excluded drugs: blue on silver, light yellow on blue when selected.
class ExcludedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = qobject_cast<const ui::DataSetGridModel *>(index.model());
        ClientDataSet *ds = model ? model->dataSet() : nullptr;
        if (!ds || !ds->Active() || ds->FindField(QStringLiteral("DATE_END")) == nullptr)
            return;
        const QVariant end = ds->ValueAt(index.row(), ds->FieldByName(QStringLiteral("DATE_END")).Index());
        if (!end.isValid() || end.isNull() || !TDrugsFM::PaintedExcluded(end.toDate(), QDate::currentDate()))
            return;
        option->backgroundBrush = QColor(Qt::lightGray);
        option->palette.setColor(QPalette::Text, Qt::blue);
        option->palette.setColor(QPalette::Highlight, Qt::blue);
        option->palette.setColor(QPalette::HighlightedText, QColor(255, 255, 128));
    }
};

bool parsePrice(const QString &text, double *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (ok && value)
        *value = v;
    return ok;
}

QString priceText(double value)
{
    return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

TDrugsFM::TDrugsFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DrugsFM"));
    setWindowTitle(QStringLiteral("Лекарства"));
    buildUi();
}

void TDrugsFM::buildUi()
{
    acAddDrug = platform::ui::addWindowAction(this, "acAddDrug", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acAddDrug->setCheckable(true);
    acEditDrug = platform::ui::addWindowAction(this, "acEditDrug", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acEditDrug->setCheckable(true);
    acDelDrug = platform::ui::addWindowAction(this, "acDelDrug", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acExclusionFilter = platform::ui::addWindowAction(this, "acExclusionFilter", QStringLiteral("Скрыть исключённые лекарства"));
    acExclusionFilter->setCheckable(true);
    acExclusionFilter->setChecked(true);
    acGroupDrugsFilter = platform::ui::addWindowAction(this, "acGroupDrugsFilter", QStringLiteral("Фильтр по группе лекарств"));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExcel = platform::ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из MS Excel"));
    acHelp = platform::ui::addWindowAction(this, "acHelp", QStringLiteral("Помощь"));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    acSave = platform::ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    acCancel = platform::ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbDrugs = new QToolBar(this);
    tbDrugs->setObjectName(QStringLiteral("tbDrugs"));
    for (QAction *a : {acAddDrug, acEditDrug, acDelDrug})
        tbDrugs->addAction(a);
    tbDrugs->addSeparator();
    tbDrugs->addAction(acExclusionFilter);
    tbDrugs->addAction(acGroupDrugsFilter);
    cbFilter = new QCheckBox(tbDrugs);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("Фильтр не задан"));
    acFilterCheck = tbDrugs->addWidget(cbFilter);
    tbDrugs->addSeparator();
    for (QAction *a : {acFind, acSelect, acExcel, acHelp, acExit})
        tbDrugs->addAction(a);
    layout->addWidget(tbDrugs);

    dbgDrugs = new ui::DataGrid(this);
    dbgDrugs->setObjectName(QStringLiteral("dbgDrugs"));
    dbgDrugs->setItemDelegate(new ExcludedRowDelegate(dbgDrugs));
    dbgDrugs->installEventFilter(this);
    layout->addWidget(dbgDrugs, 1);

    pnlDrugInfo = new QWidget(this);
    pnlDrugInfo->setObjectName(QStringLiteral("pnlDrugInfo"));
    auto *form = new QFormLayout(pnlDrugInfo);
    const auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(pnlDrugInfo);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->installEventFilter(this);
        return e;
    };
    edKod = edit("edKod", 9);
    edMnn = edit("edMnn", 150);
    edName = edit("edName", 150);
    edLF = edit("edLF", 150);
    edDose = edit("edDose", 150);
    edTrade = edit("edTrade", 150);
    edFirm = edit("edFirm", 150);
    edPrice = edit("edPrice", 9);
    form->addRow(QStringLiteral("Код"), edKod);
    form->addRow(QStringLiteral("МНН"), edMnn);
    form->addRow(QStringLiteral("Название"), edName);
    form->addRow(QStringLiteral("Лекарственная форма "), edLF);
    form->addRow(QStringLiteral("Дозировка"), edDose);
    form->addRow(QStringLiteral("Торговое название"), edTrade);
    form->addRow(QStringLiteral("Фирма-производитель / страна"), edFirm);
    form->addRow(QStringLiteral("Цена"), edPrice);
    edGroupKod = edit("edGroupKod", 150);
    edMnnRus = edit("edMnnRus", 150);
    edDoseRus = edit("edDoseRus", 150);
    edLFRus = edit("edLFRus", 150);
    edCMnn = edit("edCMnn", 150);
    edComment = edit("edComment", 150);
    edKateg = edit("edKateg", 150);
    for (QLineEdit *e : {edGroupKod, edMnnRus, edDoseRus, edLFRus, edCMnn, edComment, edKateg})
        e->setVisible(false);
    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Сохранить"), pnlDrugInfo);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), pnlDrugInfo);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnSave, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    form->addRow(buttons);
    pnlDrugInfo->setVisible(false);
    layout->addWidget(pnlDrugInfo);
    resize(700, 600);

    connect(acAddDrug, &QAction::triggered, this, &TDrugsFM::acAddDrugExecute);
    connect(acEditDrug, &QAction::triggered, this, &TDrugsFM::acEditDrugExecute);
    connect(acDelDrug, &QAction::triggered, this, &TDrugsFM::acDelDrugExecute);
    connect(acExclusionFilter, &QAction::triggered, this, &TDrugsFM::ExclusionFilterClick);
    connect(acGroupDrugsFilter, &QAction::triggered, this, &TDrugsFM::acGroupDrugsFilterExecute);
    connect(cbFilter, &QCheckBox::clicked, this, &TDrugsFM::FilterCheckClick);
    connect(acFind, &QAction::triggered, this, &TDrugsFM::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &TDrugsFM::acSelectExecute);
    connect(acExcel, &QAction::triggered, this, &TDrugsFM::acExcelExecute);
    connect(acExit, &QAction::triggered, this, &TDrugsFM::reject);
    connect(acSave, &QAction::triggered, this, &TDrugsFM::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TDrugsFM::acCancelExecute);
    connect(btnSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(dbgDrugs, &QAbstractItemView::doubleClicked, this, &TDrugsFM::accept);

    ClientDataSet *ds = Datamod ? Datamod->dataSet(QStringLiteral("cdsDrugs")) : nullptr;
    if (ds) {
        dbgDrugs->setDataSet(ds);
        const QVector<ui::DataSetGridModel::Column> columns{
            {QStringLiteral("DISPLAY_NAME"), QStringLiteral("Название"), 280},
            {QStringLiteral("KOD_MINISTRY"), QStringLiteral("Код"), 60},
            {QStringLiteral("REF_PRICE"), QStringLiteral("Цена"), 60},
            {QStringLiteral("MNN_NAME_LATIN"), QStringLiteral("МНН"), 100},
            {QStringLiteral("TRADE_NAME_LATIN"), QStringLiteral("Торговое назв. (лат)"), 100},
        };
        dbgDrugs->gridModel()->setColumns(columns);
        dbgDrugs->horizontalHeader()->setSortIndicatorShown(true);
        dbgDrugs->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        connect(ds, &ClientDataSet::dataSetChanged, this, &TDrugsFM::UpdateActions);
    }
    UpdateActions();
}

ClientDataSet *TDrugsFM::DataSet() const
{
    return dbgDrugs->gridModel() ? dbgDrugs->gridModel()->dataSet() : nullptr;
}

bool TDrugsFM::CardShown() const
{
    return acAddDrug->isChecked() || acEditDrug->isChecked();
}

QString TDrugsFM::GroupFilterText(const QString &groupName)
{
    QString quoted = groupName;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("DRUG_GROUPS_NAME = '") + quoted + QLatin1Char('\'');
}

bool TDrugsFM::PaintedExcluded(const QDate &dateEnd, const QDate &today)
{
    return dateEnd.isValid() && dateEnd < today;
}

void TDrugsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

void TDrugsFM::FormActivate()
{
    dbgDrugs->restoreLayout(Datamod->StatIni(), kLayoutSection);
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    if (!ds->Active())
        ds->Open();
    if (!ds->IndexExists(QStringLiteral("byNAME")))
        ds->AddIndex(QStringLiteral("byNAME"), QStringLiteral("DISPLAY_NAME"));
    ds->SetIndexName(QStringLiteral("byNAME"));
    ds->SetFilter(kExcludedFilter);
    ds->SetFiltered(true);
    acExclusionFilter->setChecked(true);
    dbgDrugs->setFocus();
    UpdateActions();
}

void TDrugsFM::UpdateActions()
{
    if (m_updatesSuspended)
        return;
    ClientDataSet *ds = DataSet();
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    const bool right = CurrentUser.REF_DRUG_EDIT;
    const bool shown = CardShown();
    acAddDrug->setEnabled(right && (!shown || acAddDrug->isChecked()));
    acEditDrug->setEnabled(right && !empty && (!shown || acEditDrug->isChecked()));
    acDelDrug->setEnabled(right && !shown && !empty);
    acGroupDrugsFilter->setEnabled(!shown && (!empty || (ds && ds->Filtered())));
    cbFilter->setEnabled(!shown && ds && !ds->Filter().isEmpty());
    acFind->setEnabled(!shown && !empty);
    acSelect->setEnabled(right && EditMode == 0 && acDelDrug->isEnabled());
    acExcel->setEnabled(right && !shown);
    acExit->setEnabled(!shown);
    acSave->setEnabled(shown && right);
    acCancel->setEnabled(shown);
    dbgDrugs->setEnabled(!shown);
}

void TDrugsFM::showCard(QAction *toggle)
{
    toggle->setChecked(true);
    pnlDrugInfo->setVisible(true);
    edKod->setFocus();
    UpdateActions();
}

void TDrugsFM::hideCard()
{
    acAddDrug->setChecked(false);
    acEditDrug->setChecked(false);
    pnlDrugInfo->setVisible(false);
    UpdateActions();
    dbgDrugs->setFocus();
}

void TDrugsFM::clearCard()
{
    for (QLineEdit *e : pnlDrugInfo->findChildren<QLineEdit *>())
        e->clear();
    edGroupKod->setToolTip(QString());
}

void TDrugsFM::fillCard()
{
    ClientDataSet *ds = DataSet();
    const auto text = [ds](const char *field) { return ds->FieldByName(QString::fromLatin1(field)).AsString(); };
    edKod->setText(text("KOD_MINISTRY"));
    edName->setText(text("DISPLAY_NAME"));
    edGroupKod->setText(text("DRUG_GROUPS_KOD"));
    edMnn->setText(text("MNN_NAME_LATIN"));
    edMnnRus->setText(text("MNN_NAME_RUSSIAN"));
    edDose->setText(text("DOSE_NAME_LATIN"));
    edDoseRus->setText(text("DOSE_NAME_RUSSIAN"));
    edLF->setText(text("LF_L"));
    edLFRus->setText(text("LF_R"));
    edTrade->setText(text("TRADE_NAME_LATIN"));
    edFirm->setText(text("FIRM_COUNTRY_NAME"));
    edCMnn->setText(text("C_MNN"));
    edComment->setText(text("COMMENT"));
    edKateg->setText(text("KATEG"));
    const double price = ds->FieldByName(QStringLiteral("REF_PRICE")).AsFloat();
    edPrice->setText(price != 0 ? priceText(price) : QString());
    edGroupKod->setToolTip(QString());
    if (ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsDrugGroups"))) {
        const QVariant name = groups->Active() ? groups->Lookup(QStringLiteral("F_KOD"),
                                                                ds->FieldByName(QStringLiteral("DRUG_GROUPS_KOD")).Value(),
                                                                QStringLiteral("F_NAME"))
                                               : QVariant();
        if (name.isValid() && !name.isNull())
            edGroupKod->setToolTip(name.toString());
    }
}

void TDrugsFM::appendNewRow()
{
    StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDDrugs"));
    gen->ExecProc();
    ClientDataSet *ds = DataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("ID_DRUGS")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
}

void TDrugsFM::acAddDrugExecute()
{
    if (!acAddDrug->isEnabled())
        return;
    if (!acAddDrug->isChecked()) {
        acCancelExecute();
        return;
    }
    clearCard();
    try {
        appendNewRow();
    } catch (const std::exception &e) {
        acAddDrug->setChecked(false);
        ShowSaveError(QStringLiteral("Ошибка 2 при сохранении лекарства:"), e);
        return;
    }
    showCard(acAddDrug);
    // The proposed code is a convenience: a failed query leaves it empty,
    // after saying why.
    try {
        const auto rows = Datamod->SQLConnection1.query(QStringLiteral("select Max(KOD_MINISTRY) FROM DRUGS"));
        if (!rows.rows.isEmpty()) {
            const int max = rows.rows.first().value(0).toInt();
            if (max > 0)
                edKod->setText(QString::number(max + 1));
        }
    } catch (const std::exception &e) {
        ShowSaveError(QStringLiteral("Не удалось предложить код лекарства:"), e);
    }
    edKod->setFocus();
}

void TDrugsFM::acEditDrugExecute()
{
    if (!acEditDrug->isEnabled())
        return;
    if (!acEditDrug->isChecked()) {
        acCancelExecute();
        return;
    }
    fillCard();
    DataSet()->Edit();
    showCard(acEditDrug);
}

void TDrugsFM::acCancelExecute()
{
    ClientDataSet *ds = DataSet();
    hideCard();
    if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert))
        ds->Cancel();
    UpdateActions();
}

bool TDrugsFM::edKodExit()
{
    const QString text = edKod->text().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int code = ParseWholeNumber(text, &ok);
    if (!ok) {
        ui::error(QStringLiteral("Код должен быть числом"));
        edKod->setFocus();
        return false;
    }
    if (code <= 0)
        edKod->setText(QString::number(-code));
    return true;
}

bool TDrugsFM::edPriceExit()
{
    const QString text = edPrice->text().trimmed();
    if (text.isEmpty())
        return true;
    double price = 0;
    if (!parsePrice(text, &price)) {
        ui::error(QStringLiteral("Цена должна быть числом"));
        edPrice->setFocus();
        return false;
    }
    if (price <= 0)
        edPrice->setText(priceText(-price + 0.0));
    return true;
}

void TDrugsFM::edMnnExit()
{
    if (edMnn->text().isEmpty())
        return;
    if (edName->text().isEmpty())
        edName->setText(edMnn->text());
    if (edTrade->text().isEmpty())
        edTrade->setText(edMnn->text());
}

void TDrugsFM::writeCard()
{
    ClientDataSet *ds = DataSet();
    const auto set = [ds](const char *field, const QLineEdit *e) {
        ds->FieldByName(QString::fromLatin1(field)).SetAsString(e->text());
    };
    ds->FieldByName(QStringLiteral("KOD_MINISTRY")).SetValue(WholeNumberOrThrow(edKod->text().trimmed()));
    set("DISPLAY_NAME", edName);
    ds->FieldByName(QStringLiteral("DRUG_GROUPS_KOD")).SetValue(0);
    bool groupOk = false;
    const int group = ParseWholeNumber(edGroupKod->text(), &groupOk);
    ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsDrugGroups"));
    if (groupOk && groups && groups->Active()) {
        const QVariant name = groups->Lookup(QStringLiteral("F_KOD"), group, QStringLiteral("F_NAME"));
        if (name.isValid() && !name.isNull()) {
            ds->FieldByName(QStringLiteral("DRUG_GROUPS_KOD")).SetValue(group);
            ds->FieldByName(QStringLiteral("DRUG_GROUPS_NAME")).SetAsString(name.toString());
        }
    }
    double price = 0;
    if (!edPrice->text().trimmed().isEmpty() && !parsePrice(edPrice->text(), &price))
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid floating point value").arg(edPrice->text()));
    ds->FieldByName(QStringLiteral("REF_PRICE")).SetValue(price);
    set("MNN_NAME_RUSSIAN", edMnnRus);
    set("MNN_NAME_LATIN", edMnn);
    set("DOSE_NAME_RUSSIAN", edDoseRus);
    set("DOSE_NAME_LATIN", edDose);
    set("LF_L", edLF);
    set("LF_R", edLFRus);
    set("TRADE_NAME_LATIN", edTrade);
    set("FIRM_COUNTRY_NAME", edFirm);
    set("C_MNN", edCMnn);
    set("COMMENT", edComment);
    set("KATEG", edKateg);
    ds->FieldByName(QStringLiteral("FLAG_BK")).SetValue(1);
}

void TDrugsFM::acSaveExecute()
{
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    const bool adding = acAddDrug->isChecked();
    const QString code = edKod->text().trimmed();
    try {
        if (adding) {
            StoredProc *find = Datamod->storedProc(QStringLiteral("spFindDrug"));
            find->ParamByName(QStringLiteral("P_DRUG_KOD")).Value = code.isEmpty() ? QStringLiteral("0") : code;
            find->ParamByName(QStringLiteral("P_DRUG_DNAME")).Value = edName->text();
            find->ExecProc();
            if (find->ParamByName(QStringLiteral("F_RESULT")).AsInteger() == 1) {
                ui::error(QStringLiteral("Лекарство с такими названием и кодом уже есть в справочнике"));
                edKod->setFocus();
                return;
            }
        }
        const struct { QLineEdit *edit; const char *message; } required[] = {
            {edKod, "Не проставлен код лекарства"},
            {edMnn, "Не введено МНН"},
            {edLF, "Нет лекарственной формы"},
            {edDose, "Не указана дозировка"},
        };
        for (const auto &r : required) {
            if (r.edit->text().trimmed().isEmpty()) {
                ui::error(QString::fromUtf8(r.message));
                r.edit->setFocus();
                return;
            }
        }
        // After a failed save the row was dropped while the card stayed
        // open: a new attempt starts a fresh row (or edit) instead of
        // writing into whatever row is current.
        if (ds->State() == DataSetState::Browse) {
            if (adding)
                appendNewRow();
            else
                ds->Edit();
        }
        writeCard();
        ds->Post();
        ApplyChangesOrThrow(*ds);
        hideCard();
    } catch (const std::exception &e) {
        CancelPendingRow(*ds);
        ShowSaveError(QStringLiteral("Ошибка 2 при сохранении лекарства:"), e);
    }
}

void TDrugsFM::acDelDrugExecute()
{
    if (!acDelDrug->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    const int code = ds->FieldByName(QStringLiteral("KOD_MINISTRY")).AsInteger();
    if (Datamod->IsReferenceElementUsed(QStringLiteral("RECEPTS"), QStringLiteral("DRUG_KOD"), code)) {
        ui::information(QStringLiteral("Это лекарство присутствует в льготных рецептах.\r\rУдаление невозможно."));
        return;
    }
    if (Datamod->IsReferenceElementUsed(QStringLiteral("AG_DRUGS"), QStringLiteral("DRUG_ID"), code)) {
        ui::information(QStringLiteral("Это лекарство присутствует в лекарствах гипертоников.\r\rУдаление невозможно."));
        return;
    }
    const QString name = ds->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    try {
        ds->Delete();
        ApplyChangesOrThrow(*ds);
    } catch (const std::exception &e) {
        CancelPendingRow(*ds);
        ShowSaveError(QStringLiteral("Ошибка при удалении лекарства:"), e);
    }
    UpdateActions();
}

void TDrugsFM::ExclusionFilterClick(bool pressed)
{
    if (ClientDataSet *ds = DataSet())
        ds->SetFiltered(pressed);
    UpdateActions();
}

void TDrugsFM::FilterCheckClick(bool checked)
{
    if (ClientDataSet *ds = DataSet())
        ds->SetFiltered(checked);
    setFilterHint();
    UpdateActions();
}

void TDrugsFM::setFilterHint()
{
    cbFilter->setToolTip(cbFilter->isChecked() ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
}

void TDrugsFM::ApplyGroupFilter(const QString &groupName)
{
    ClientDataSet *ds = DataSet();
    dbgDrugs->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    {
        const QSignalBlocker block(cbFilter);
        cbFilter->setChecked(true);
    }
    setFilterHint();
    ds->SetFilter(GroupFilterText(groupName));
    ds->SetFiltered(true);
    UpdateActions();
}

void TDrugsFM::acGroupDrugsFilterExecute()
{
    if (!acGroupDrugsFilter->isEnabled())
        return;
    TReferencesFM picker(this);
    picker.RightsKind = 3;
    picker.ShowCode = true;
    picker.CodeEditable = false;
    picker.TableName = QStringLiteral("DRUG_GROUPS");
    picker.IdFieldName = QStringLiteral("ID");
    picker.NameFieldName = QStringLiteral("NAME");
    picker.GeneratorProc = Datamod->storedProc(QStringLiteral("spIDDrugGroups"));
    picker.UsageTableName = QStringLiteral("DRUGS");
    picker.UsageFieldName = QStringLiteral("DRUG_GROUPS_NAME");
    picker.setWindowTitle(QStringLiteral("Группы лекарств"));
    picker.AddCaption = QStringLiteral("Новая группа лекарств");
    picker.RenameCaption = QStringLiteral("Изменение группы лекарств");
    picker.EditMode = 0;
    picker.SetDataSource(Datamod->dataSource(QStringLiteral("dsDrugGroups")));
    picker.PrepareGrid();
    const int minWidth = picker.Grid()->fontMetrics().horizontalAdvance(QStringLiteral("GGGGGGGGGG"));
    if (picker.Grid()->columnWidth(0) < minWidth)
        picker.Grid()->setColumnWidth(0, minWidth);
    if (picker.exec() != QDialog::Accepted || !picker.DataSet())
        return;
    ApplyGroupFilter(picker.DataSet()->FieldByName(QStringLiteral("F_NAME")).AsString());
}

void TDrugsFM::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    dbgDrugs->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Search.SearchWholeWord = false;
    platform::text::IniFile &ini = Datamod->StatIni();
    Search.SearchSubset = ini.ReadInteger(kFindParamsSection, QStringLiteral("SUBSET"), 0);
    Search.SearchDirection = ini.ReadInteger(kFindParamsSection, QStringLiteral("DIRECTION"), 0);
    if (ShowFindBox(Search.SearchText, Search.SearchWholeWord, Search.SearchSubset, Search.SearchDirection, this) != 1)
        return;
    repaint();
    SaveFindParams(ini, Search);
    FindInGridAndReport(*DataSet(), *dbgDrugs, Search);
}

void TDrugsFM::acSelectExecute()
{
    accept();
}

void TDrugsFM::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    ds->SetFiltered(false);
    cbFilter->setChecked(false);
    setFilterHint();
    m_updatesSuspended = true;
    TImportDrugFM import(this);
    import.TargetDataSet = ds;
    import.TargetTableName = QStringLiteral("DRUGS");
    ds->DisableControls();
    try {
        ds->Close();
        ds->Open();
        import.exec();
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
    }
    repaint();
    m_updatesSuspended = false;
    try {
        ds->Close();
        ds->Open();
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
    }
    ds->EnableControls();
    if (ds->Active())
        ds->First();
    UpdateActions();
}

void TDrugsFM::reject()
{
    if (CardShown()) {
        acCancelExecute();
        return;
    }
    dbgDrugs->saveLayout(Datamod->StatIni(), kLayoutSection);
    QDialog::reject();
}

void TDrugsFM::accept()
{
    if (CardShown())
        return;
    dbgDrugs->saveLayout(Datamod->StatIni(), kLayoutSection);
    QDialog::accept();
}

void TDrugsFM::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!CardShown())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TDrugsFM::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_inExit && CardShown()) {
        // The boxes take the focus away again; one check per exit.
        m_inExit = true;
        const auto done = qScopeGuard([this] { m_inExit = false; });
        if (watched == edKod)
            edKodExit();
        else if (watched == edPrice)
            edPriceExit();
        else if (watched == edMnn)
            edMnnExit();
    } else if (event->type() == QEvent::KeyPress && CardShown()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QList<QWidget *> order{edKod, edMnn, edName, edLF, edDose, edTrade, edFirm, edPrice, btnSave};
            const int at = order.indexOf(qobject_cast<QWidget *>(watched));
            if (at >= 0 && at + 1 < order.size()) {
                order.at(at + 1)->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
