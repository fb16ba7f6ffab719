/*
 * Shows the drug list with an edit card and by default hides drugs that have an end date. The
 * shared base window is set up from the descriptor built by drugs(). Adding or editing puts the
 * dataset into insert or edit state and prepares the card; saving copies the card back and posts
 * it. The exclusion filter and the group filter share the dataset's single filter text, so one
 * replaces the other. UpdateActions derives what is enabled from the dataset, the card and the
 * user's right.
 */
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
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kLayoutSection = QStringLiteral("DRIGS");
const QString kSaveFailure = QStringLiteral("Ошибка 2 при сохранении лекарства:");
// This keeps the rows without an end date. A drug whose date is still ahead is hidden too,
// although PaintedExcluded would not colour it.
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
        // Painting can happen while the dataset is closed or lacks the column; the row then keeps
        // its normal look.
        if (!ds || !ds->Active() || ds->FindField(QStringLiteral("DATE_END")) == nullptr)
            return;
        // The value is read by the painted row's number, since that row need not be the current
        // one.
        const QVariant end = ds->ValueAt(index.row(), ds->FieldByName(QStringLiteral("DATE_END")).Index());
        if (!end.isValid() || end.isNull() || !TDrugsFM::PaintedExcluded(end.toDate(), QDate::currentDate()))
            return;
        option->backgroundBrush = QColor(Qt::lightGray);
        option->palette.setColor(QPalette::Text, Qt::blue);
        option->palette.setColor(QPalette::Highlight, Qt::blue);
        option->palette.setColor(QPalette::HighlightedText, QColor(255, 255, 128));
    }
};

// Accepts both decimal signs: where the locale uses a comma, 12,50 is read at once and 12.50 by
// the second try. On failure *value is left as it was.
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

// Writes in the user's locale, which parsePrice tries first, so a shown price can be read back.
// The shortest form drops trailing zeros: 12.50 is shown as 12.5 with the locale's decimal sign.
QString priceText(double value)
{
    return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

CodeBookDescriptor drugs()
{
    CodeBookDescriptor d;
    d.name = "DrugsFM";
    d.toolbar = "tbDrugs";
    d.grid = "dbgDrugs";
    d.panel = "pnlDrugInfo";
    d.dataSet = QStringLiteral("cdsDrugs");
    d.columns = {
        {QStringLiteral("DISPLAY_NAME"), QStringLiteral("Название"), 280},
        {QStringLiteral("KOD_MINISTRY"), QStringLiteral("Код"), 60},
        {QStringLiteral("REF_PRICE"), QStringLiteral("Цена"), 60},
        {QStringLiteral("MNN_NAME_LATIN"), QStringLiteral("МНН"), 100},
        {QStringLiteral("TRADE_NAME_LATIN"), QStringLiteral("Торговое назв. (лат)"), 100},
    };
    d.layoutSection = kLayoutSection;
    d.size = QSize(700, 600);
    d.add = "acAddDrug";
    d.edit = "acEditDrug";
    d.del = "acDelDrug";
    d.mayEdit = [] { return CurrentUser.REF_DRUG_EDIT; };
    d.codeField = QStringLiteral("KOD_MINISTRY");
    d.nameField = QStringLiteral("DISPLAY_NAME");
    d.usages = {{QStringLiteral("RECEPTS"), QStringLiteral("DRUG_KOD"),
                 QStringLiteral("Это лекарство присутствует в льготных рецептах.\r\rУдаление невозможно.")},
                {QStringLiteral("AG_DRUGS"), QStringLiteral("DRUG_ID"),
                 QStringLiteral("Это лекарство присутствует в лекарствах гипертоников.\r\rУдаление невозможно.")}};
    d.deleteFailure = QStringLiteral("Ошибка при удалении лекарства:");
    return d;
}

} // namespace

TDrugsFM::TDrugsFM(QWidget *parent)
    : CodeBookWindow(parent, drugs())
{
    setWindowTitle(QStringLiteral("Лекарства"));
    acExclusionFilter = ui::addWindowAction(this, "acExclusionFilter", QStringLiteral("Скрыть исключённые лекарства"));
    acExclusionFilter->setCheckable(true);
    acExclusionFilter->setChecked(true);
    acGroupDrugsFilter = ui::addWindowAction(this, "acGroupDrugsFilter", QStringLiteral("Фильтр по группе лекарств"));
    acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из MS Excel"));
    acHelp = ui::addWindowAction(this, "acHelp", QStringLiteral("Помощь"));
    // The toolbar is filled in two calls because the filter check box has to stand between the two
    // groups of actions.
    fillToolbar({acAdd, acEdit, acDel, nullptr, acExclusionFilter, acGroupDrugsFilter});
    addFilterCheck();
    fillToolbar({nullptr, acFind, acSelect, acExcel, acHelp, acExit});
    grid->setItemDelegate(new ExcludedRowDelegate(grid));

    edKod = panel.addEdit("edKod", QStringLiteral("Код"), 9);
    edMnn = panel.addEdit("edMnn", QStringLiteral("МНН"), 150);
    edName = panel.addEdit("edName", QStringLiteral("Название"), 150);
    edLF = panel.addEdit("edLF", QStringLiteral("Лекарственная форма "), 150);
    edDose = panel.addEdit("edDose", QStringLiteral("Дозировка"), 150);
    edTrade = panel.addEdit("edTrade", QStringLiteral("Торговое название"), 150);
    edFirm = panel.addEdit("edFirm", QStringLiteral("Фирма-производитель / страна"), 150);
    edPrice = panel.addEdit("edPrice", QStringLiteral("Цена"), 9);
    // These fields carry columns the card does not show. fillCard loads them and writeCard writes
    // them back; without them, saving an edit would have nothing to put in those columns.
    const auto hidden = [this](const char *name) {
        QLineEdit *e = kit::lineEdit(panel.panel, name, 150);
        e->setVisible(false);
        return e;
    };
    edGroupKod = hidden("edGroupKod");
    edMnnRus = hidden("edMnnRus");
    edDoseRus = hidden("edDoseRus");
    edLFRus = hidden("edLFRus");
    edCMnn = hidden("edCMnn");
    edComment = hidden("edComment");
    edKateg = hidden("edKateg");
    panel.finish();
    enterOrder->chain({edKod, edMnn, edName, edLF, edDose, edTrade, edFirm, edPrice, panel.save});
    // The code, the price and the international name are checked on leaving.
    const struct { QLineEdit *edit; std::function<void()> check; } leaving[] = {
        {edKod, [this] { edKodExit(); }}, {edPrice, [this] { edPriceExit(); }}, {edMnn, [this] { edMnnExit(); }}};
    for (const auto &l : leaving) {
        auto *field = new kit::CodedField(l.edit);
        field->CheckOnEnter = false;
        // The result of the check is dropped and true is returned, as the check shows its own
        // message and sets the focus itself. With the card hidden nothing is checked.
        field->Check = [this, check = l.check] {
            if (CardShown())
                check();
            return true;
        };
    }

    connect(acExclusionFilter, &QAction::triggered, this, &TDrugsFM::ExclusionFilterClick);
    connect(acGroupDrugsFilter, &QAction::triggered, this, &TDrugsFM::acGroupDrugsFilterExecute);
    connect(acExcel, &QAction::triggered, this, &TDrugsFM::acExcelExecute);
    // Column 0 is DISPLAY_NAME, the field Activate indexes by, so the arrow matches the order.
    grid->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    UpdateActions();
}

QString TDrugsFM::GroupFilterText(const QString &groupName)
{
    QString quoted = groupName;
    // A single quote in the name would end the filter's string too early, so it is doubled: A'B is
    // written as 'A''B'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("DRUG_GROUPS_NAME = '") + quoted + QLatin1Char('\'');
}

bool TDrugsFM::PaintedExcluded(const QDate &dateEnd, const QDate &today)
{
    // The comparison is strict: a drug ending today is not painted, one that ended yesterday is. A
    // null date gives false.
    return dateEnd.isValid() && dateEnd < today;
}

void TDrugsFM::Activate()
{
    grid->restoreLayout(Datamod->StatIni(), kLayoutSection);
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    if (!ds->Active())
        ds->Open();
    // The index is added once per dataset; a later activation finds byNAME and only selects it.
    if (!ds->IndexExists(QStringLiteral("byNAME")))
        ds->AddIndex(QStringLiteral("byNAME"), QStringLiteral("DISPLAY_NAME"));
    ds->SetIndexName(QStringLiteral("byNAME"));
    // Activation puts the exclusion filter back, so a group filter from an earlier use of the
    // dataset does not linger.
    ds->SetFilter(kExcludedFilter);
    ds->SetFiltered(true);
    acExclusionFilter->setChecked(true);
    grid->setFocus();
    UpdateActions();
}

void TDrugsFM::UpdateActions()
{
    if (m_updatesSuspended)
        return;
    // The base runs first, because acSelect below depends on the state of acDel.
    CodeBookWindow::UpdateActions();
    ClientDataSet *ds = DataSet();
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    const bool right = CurrentUser.REF_DRUG_EDIT;
    const bool shown = CardShown();
    // An empty list keeps the group filter available as long as a filter is on; otherwise a group
    // without drugs would leave no way to choose another.
    acGroupDrugsFilter->setEnabled(!shown && (!empty || (ds && ds->Filtered())));
    cbFilter->setEnabled(!shown && ds && !ds->Filter().isEmpty());
    acSelect->setEnabled(right && EditMode == 0 && acDel->isEnabled());
    acExcel->setEnabled(right && !shown);
    acSave->setEnabled(shown && right);
}

void TDrugsFM::clearCard()
{
    // The hidden edits are emptied as well, so a new drug inherits nothing from the last card.
    // clear leaves tooltips alone, hence the extra step after the loop.
    for (QLineEdit *e : panel.panel->findChildren<QLineEdit *>())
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
    // A price of 0 is shown as an empty field, and writeCard turns an empty field back into 0.
    edPrice->setText(price != 0 ? priceText(price) : QString());
    edGroupKod->setToolTip(QString());
    if (ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsDrugGroups"))) {
        // The group's name is only a tooltip, so a closed group dataset or an unknown code just
        // leaves it blank.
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
    // The identifier is fetched before Append, so a failing procedure leaves no blank row behind.
    gen->ExecProc();
    ClientDataSet *ds = DataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("ID_DRUGS")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
}

bool TDrugsFM::StartAdd()
{
    clearCard();
    try {
        appendNewRow();
    } catch (const std::exception &e) {
        kit::showError(kSaveFailure, e);
        return false;
    }
    // The proposed code is a convenience: a failed query leaves it empty,
    // after saying why.
    try {
        const auto rows = Datamod->SQLConnection1.query(QStringLiteral("select Max(KOD_MINISTRY) FROM DRUGS"));
        if (!rows.rows.isEmpty()) {
            // With 417 as the highest code, 418 is proposed. An empty table gives null, which
            // becomes 0, and nothing is proposed.
            const int max = rows.rows.first().value(0).toInt();
            if (max > 0)
                edKod->setText(QString::number(max + 1));
        }
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Не удалось предложить код лекарства:"), e);
    }
    return true;
}

bool TDrugsFM::StartEdit()
{
    fillCard();
    // The row stays in edit state while the card is open; acSaveExecute starts a new edit only if
    // it finds the dataset in Browse.
    DataSet()->Edit();
    return true;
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
    // A minus sign is dropped rather than refused: -15 becomes 15, and 0 stays 0.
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
    // A price of -12.5 becomes 12.5. Adding 0.0 matters for zero: negating 0 gives -0, and -0 +
    // 0.0 is plain 0, so no minus sign is shown.
    if (price <= 0)
        edPrice->setText(priceText(-price + 0.0));
    return true;
}

void TDrugsFM::edMnnExit()
{
    if (edMnn->text().isEmpty())
        return;
    // Only empty fields are filled, so names already typed are kept.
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
    // The group code starts at 0 and is replaced only when the open group dataset knows the
    // number. With 7 in the hidden field and no group 7, 0 is stored.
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
    // An empty price is stored as 0, but unreadable text must stop the save. Throwing here hands
    // the error to applyGuarded before Post is reached.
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
    // The action states may be out of date when a save is asked for, so they are worked out anew
    // before acSave is consulted.
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    const bool adding = acAdd->isChecked();
    const QString code = edKod->text().trimmed();
    try {
        if (adding) {
            StoredProc *find = Datamod->storedProc(QStringLiteral("spFindDrug"));
            // An empty code is looked up as 0. The search runs only when adding, so an edited drug
            // is not reported as its own duplicate.
            find->ParamByName(QStringLiteral("P_DRUG_KOD")).Value = code.isEmpty() ? QStringLiteral("0") : code;
            find->ParamByName(QStringLiteral("P_DRUG_DNAME")).Value = edName->text();
            find->ExecProc();
            // On a duplicate the pending row and the card both stay, so the user can correct the
            // code or name and save again.
            if (find->ParamByName(QStringLiteral("F_RESULT")).AsInteger() == 1) {
                ui::error(QStringLiteral("Лекарство с такими названием и кодом уже есть в справочнике"));
                edKod->setFocus();
                return;
            }
        }
    } catch (const std::exception &e) {
        // Here the pending row is dropped while the card stays open, so the next attempt has to
        // start a new one.
        kit::dropPendingRow(*ds);
        kit::showError(kSaveFailure, e);
        return;
    }
    // Tested in this order, and the first gap takes the focus. Blanks count as empty. The name and
    // the price are not required.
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
    const bool saved = kit::applyGuarded(*ds, kSaveFailure, [&] {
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
    });
    if (saved)
        hidePanel();
}

void TDrugsFM::ExclusionFilterClick(bool pressed)
{
    // This only switches filtering on or off; the filter text stays, so after a group was chosen
    // the action toggles the group filter.
    if (ClientDataSet *ds = DataSet())
        ds->SetFiltered(pressed);
    UpdateActions();
}

void TDrugsFM::ApplyGroupFilter(const QString &groupName)
{
    ClientDataSet *ds = DataSet();
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    filterApplied();
    // This replaces the exclusion text, so drugs of the group with an end date appear as well, and
    // those whose date has passed are painted as excluded.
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
    // Drugs are matched to a group by its name, in the same column that GroupFilterText filters
    // on.
    picker.UsageFieldName = QStringLiteral("DRUG_GROUPS_NAME");
    picker.setWindowTitle(QStringLiteral("Группы лекарств"));
    picker.AddCaption = QStringLiteral("Новая группа лекарств");
    picker.RenameCaption = QStringLiteral("Изменение группы лекарств");
    // Without a choice the present filter stays. The table's column is NAME, but the picked
    // dataset offers it as F_NAME.
    if (ClientDataSet *picked = pickFilterValue(picker, QStringLiteral("dsDrugGroups")))
        ApplyGroupFilter(picked->FieldByName(QStringLiteral("F_NAME")).AsString());
}

void TDrugsFM::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The box opens with whole word off whatever was saved; LoadFindParams would bring the saved
    // value back. SaveFindParams still writes all three options.
    Search.SearchWholeWord = false;
    platform::text::IniFile &ini = Datamod->StatIni();
    Search.SearchSubset = ini.ReadInteger(kFindParamsSection, QStringLiteral("SUBSET"), 0);
    Search.SearchDirection = ini.ReadInteger(kFindParamsSection, QStringLiteral("DIRECTION"), 0);
    if (ShowFindBox(Search.SearchText, Search.SearchWholeWord, Search.SearchSubset, Search.SearchDirection, this) != 1)
        return;
    repaint();
    SaveFindParams(ini, Search);
    FindInGridAndReport(*DataSet(), *grid, Search);
}

void TDrugsFM::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    // The import has to be given the whole table: with the filter on, drugs with an end date would
    // be missing from the dataset. The check box and the hint are brought in line.
    ds->SetFiltered(false);
    cbFilter->setChecked(false);
    setFilterHint();
    TImportDrugFM import(this);
    import.TargetDataSet = ds;
    import.TargetTableName = QStringLiteral("DRUGS");
    runImport(import);
}
