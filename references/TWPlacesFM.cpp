#include "references/TWPlacesFM.h"

#include "references/TFindBoxFM.h"
#include "references/TReferencesFM.h"
#include "references/TWPlacesFMSupport.h"

#include "core/Registry.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;

namespace {
const QString kLayoutSection = QStringLiteral("WORK_PLACES");
}

TWPlacesFM::TWPlacesFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WPlacesFM"));
    setWindowTitle(QStringLiteral("Места работы пациентов"));
    buildUi();
}

void TWPlacesFM::buildUi()
{
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acAdd->setCheckable(true);
    acEdit = platform::ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acEdit->setCheckable(true);
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    acRegionFilter = platform::ui::addWindowAction(this, "acRegionFilter", QStringLiteral("Фильтр по территории"));
    acSave = platform::ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    acCancel = platform::ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
    acCopy = platform::ui::addWindowAction(this, "acCopy", QStringLiteral("Копировать"));
    acAssign = platform::ui::addWindowAction(this, "acAssign", QStringLiteral("Назначить"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbWPlaces = new QToolBar(this);
    tbWPlaces->setObjectName(QStringLiteral("tbWPlaces"));
    for (QAction *a : {acAdd, acEdit, acDel})
        tbWPlaces->addAction(a);
    tbWPlaces->addSeparator();
    tbWPlaces->addAction(acRegionFilter);
    cbFilter = new QCheckBox(tbWPlaces);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("Фильтр не задан"));
    tbWPlaces->addWidget(cbFilter);
    tbWPlaces->addSeparator();
    for (QAction *a : {acFind, acSelect, acExit})
        tbWPlaces->addAction(a);
    layout->addWidget(tbWPlaces);

    grWPlaces = new ui::DataGrid(this);
    grWPlaces->setObjectName(QStringLiteral("grWPlaces"));
    grWPlaces->installEventFilter(this);
    grWPlaces->setContextMenuPolicy(Qt::CustomContextMenu);
    pmWPlaces = new QMenu(this);
    pmWPlaces->setObjectName(QStringLiteral("pmWPlaces"));
    pmWPlaces->addAction(acCopy);
    pmWPlaces->addAction(acAssign);
    layout->addWidget(grWPlaces, 1);

    pnlEdit = new QWidget(this);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    auto *form = new QFormLayout(pnlEdit);
    const auto edit = [this, form](const char *name, const QString &label, int maxLength) {
        auto *e = new QLineEdit(pnlEdit);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->installEventFilter(this);
        form->addRow(label, e);
        return e;
    };
    edKod = edit("edKod", QStringLiteral("Код"), 0);
    edName = edit("edName", QStringLiteral("Название"), 150);
    edNameShort = edit("edNameShort", QStringLiteral("Название короткое"), 29);
    edInn = edit("edInn", QStringLiteral("ИНН"), 15);
    edKpp = edit("edKpp", QStringLiteral("КПП"), 9);
    edFcc = edit("edFcc", QStringLiteral("Код ФСС"), 10);
    edOkpo = edit("edOkpo", QStringLiteral("Отрасль"), 9);
    edKopf = edit("edKopf", QStringLiteral("КОПФ"), 0);
    edOkved = edit("edOkved", QStringLiteral("ОКВЭД"), 8);
    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Сохранить"), pnlEdit);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), pnlEdit);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnSave, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    form->addRow(buttons);
    pnlEdit->setVisible(false);
    layout->addWidget(pnlEdit);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbWPlaces"));
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("Территория"), status));
    status->addWidget(new QLabel(status), 1);
    layout->addWidget(status);
    resize(760, 560);

    connect(acAdd, &QAction::triggered, this, &TWPlacesFM::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TWPlacesFM::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TWPlacesFM::acDelExecute);
    connect(acFind, &QAction::triggered, this, &TWPlacesFM::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &TWPlacesFM::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &TWPlacesFM::reject);
    connect(acRegionFilter, &QAction::triggered, this, &TWPlacesFM::acRegionFilterExecute);
    connect(cbFilter, &QCheckBox::clicked, this, &TWPlacesFM::FilterCheckClick);
    connect(acSave, &QAction::triggered, this, &TWPlacesFM::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TWPlacesFM::acCancelExecute);
    connect(acCopy, &QAction::triggered, this, &TWPlacesFM::acCopyExecute);
    connect(acAssign, &QAction::triggered, this, &TWPlacesFM::acAssignExecute);
    connect(btnSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(grWPlaces, &QAbstractItemView::doubleClicked, this, &TWPlacesFM::accept);
    connect(grWPlaces, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmWPlaces->popup(grWPlaces->viewport()->mapToGlobal(at)); });
    for (QLineEdit *e : {edKod, edName})
        connect(e, &QLineEdit::textChanged, this, &TWPlacesFM::UpdateActions);
    // A first letter typed into an empty name is a capital.
    for (QLineEdit *e : {edName, edNameShort})
        connect(e, &QLineEdit::textEdited, this, [e](const QString &text) {
            if (text.size() == 1 && text != text.toUpper())
                e->setText(text.toUpper());
        });

    ClientDataSet *ds = Datamod ? Datamod->dataSet(QStringLiteral("cdsWPlaces")) : nullptr;
    if (ds) {
        if (!ds->Active())
            ds->Open();
        grWPlaces->setDataSet(ds);
        const QVector<ui::DataSetGridModel::Column> columns{
            {QStringLiteral("KOD"), QStringLiteral("Код"), 60},
            {QStringLiteral("NAME"), QStringLiteral("Название"), 280},
            {QStringLiteral("INN_VARCHAR"), QStringLiteral("ИНН"), 80},
            {QStringLiteral("KPP"), QStringLiteral("КПП"), 80},
            {QStringLiteral("VARCHAR1"), QStringLiteral("ОКВЭД"), 60},
            {QStringLiteral("OKPO"), QStringLiteral("Код отрасли"), 60},
            {QStringLiteral("KOD_REGION"), QStringLiteral("КОПФ"), 60},
        };
        grWPlaces->gridModel()->setColumns(columns);
        grWPlaces->horizontalHeader()->setSortIndicatorShown(true);
        grWPlaces->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        grWPlaces->horizontalHeader()->setStretchLastSection(true);
        const struct { QLineEdit *edit; const char *field; } bound[] = {
            {edKod, "KOD"}, {edName, "NAME"}, {edNameShort, "NAME_SHORT"}, {edInn, "INN_VARCHAR"},
            {edKpp, "KPP"}, {edFcc, "FCC"}, {edOkpo, "OKPO"}, {edKopf, "KOD_REGION"}, {edOkved, "VARCHAR1"},
        };
        for (const auto &b : bound)
            ui::FieldBinding::bind(b.edit, ds, QString::fromLatin1(b.field));
        connect(ds, &ClientDataSet::dataSetChanged, this, &TWPlacesFM::UpdateActions);
    }
    UpdateActions();
}

ClientDataSet *TWPlacesFM::DataSet() const
{
    return grWPlaces->gridModel() ? grWPlaces->gridModel()->dataSet() : nullptr;
}

bool TWPlacesFM::PanelShown() const
{
    return acAdd->isChecked() || acEdit->isChecked();
}

void TWPlacesFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    grWPlaces->restoreLayout(Datamod->StatIni(), kLayoutSection);
    grWPlaces->setFocus();
    UpdateActions();
}

void TWPlacesFM::UpdateActions()
{
    ClientDataSet *ds = DataSet();
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    const bool shown = PanelShown();
    acAdd->setEnabled(right && (!shown || acAdd->isChecked()));
    acEdit->setEnabled(right && !empty && (!shown || acEdit->isChecked()));
    acDel->setEnabled(right && !shown && !empty);
    acFind->setEnabled(!shown && !empty);
    acSelect->setEnabled(EditMode == 0 && acDel->isEnabled());
    acExit->setEnabled(!shown);
    acRegionFilter->setEnabled(!shown && (!empty || (ds && ds->Filtered())));
    cbFilter->setEnabled(!shown && ds && !ds->Filter().isEmpty());
    acSave->setEnabled(right && shown && !edKod->text().trimmed().isEmpty() && !edName->text().trimmed().isEmpty());
    acCancel->setEnabled(shown);
    acCopy->setEnabled(!shown && !empty);
    // Rewriting every patient's work place needs the right to edit the book.
    acAssign->setEnabled(right && !shown && !empty);
    grWPlaces->setEnabled(!shown);
}

void TWPlacesFM::showPanel(QAction *toggle)
{
    toggle->setChecked(true);
    pnlEdit->setVisible(true);
    edKod->setFocus();
    UpdateActions();
}

void TWPlacesFM::hidePanel()
{
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    pnlEdit->setVisible(false);
    UpdateActions();
    grWPlaces->setFocus();
}

void TWPlacesFM::acAddExecute()
{
    if (!acAdd->isEnabled())
        return;
    if (!acAdd->isChecked()) {
        acCancelExecute();
        return;
    }
    ClientDataSet *ds = DataSet();
    try {
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDWPlaces"));
        gen->ExecProc();
        ds->Append();
        ds->FieldByName(QStringLiteral("ID")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
        ds->FieldByName(QStringLiteral("KOD")).SetValue(gen->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1);
    } catch (const std::exception &e) {
        acAdd->setChecked(false);
        CancelPendingRow(*ds);
        ShowSaveError(QStringLiteral("Ошибка 2 при сохранении места работы:"), e);
        UpdateActions();
        return;
    }
    showPanel(acAdd);
}

void TWPlacesFM::acEditExecute()
{
    if (!acEdit->isEnabled())
        return;
    if (!acEdit->isChecked()) {
        acCancelExecute();
        return;
    }
    DataSet()->Edit();
    showPanel(acEdit);
}

void TWPlacesFM::acCancelExecute()
{
    ClientDataSet *ds = DataSet();
    hidePanel();
    if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert))
        ds->Cancel();
    UpdateActions();
}

void TWPlacesFM::acSaveExecute()
{
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    try {
        if (acAdd->isChecked()) {
            StoredProc *find = Datamod->storedProc(QStringLiteral("spWPlaceFind"));
            find->ParamByName(QStringLiteral("P_KOD")).Value = WholeNumberOrThrow(edKod->text());
            find->ExecProc();
            if (find->ParamByName(QStringLiteral("F_RESULT")).AsInteger() == 1) {
                ui::error(QStringLiteral("Предприятие с таким кодом уже есть в справочнике"));
                edKod->setFocus();
                return;
            }
        }
        ds->Post();
        ApplyChangesOrThrow(*ds);
        hidePanel();
    } catch (const std::exception &e) {
        CancelPendingRow(*ds);
        // The row is gone: the bound panel would now edit another one.
        hidePanel();
        ShowSaveError(QStringLiteral("Ошибка 2 при сохранении места работы:"), e);
    }
}

void TWPlacesFM::acDelExecute()
{
    if (!acDel->isEnabled())
        return;
    DeleteCodedRow(*DataSet(), QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("PATIENT"),
                   QStringLiteral("WORKING_PLACE_KOD"),
                   QStringLiteral("На это предприятие есть ссылки у пациентов.\r\rУдаление невозможно."),
                   QStringLiteral("Ошибка при удалении места работы:"));
    UpdateActions();
}

void TWPlacesFM::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    LoadFindParams(Datamod->StatIni(), Search);
    if (ShowFindBox(Search.SearchText, Search.SearchWholeWord, Search.SearchSubset, Search.SearchDirection, this) != 1)
        return;
    repaint();
    SaveFindParams(Datamod->StatIni(), Search);
    FindInGridAndReport(*DataSet(), *grWPlaces, Search);
}

void TWPlacesFM::acSelectExecute()
{
    accept();
}

void TWPlacesFM::acRegionFilterExecute()
{
    if (!acRegionFilter->isEnabled())
        return;
    TReferencesFM picker(this);
    picker.RightsKind = 0;
    picker.ShowCode = true;
    picker.CodeEditable = false;
    picker.GeneratorProc = Datamod->storedProc(QStringLiteral("spIDRegions"));
    picker.TableName = QStringLiteral("REGIONS");
    picker.IdFieldName = QStringLiteral("ID");
    picker.NameFieldName = QStringLiteral("NAME");
    picker.EditMode = 0;
    picker.setWindowTitle(QStringLiteral("Выбор территории для фильтра"));
    picker.SetDataSource(Datamod->dataSource(QStringLiteral("dsRegions")));
    picker.PrepareGrid();
    const int minWidth = picker.Grid()->fontMetrics().horizontalAdvance(QStringLiteral("GGGGGGGGGG"));
    if (picker.Grid()->columnWidth(0) < minWidth)
        picker.Grid()->setColumnWidth(0, minWidth);
    if (picker.exec() != QDialog::Accepted || !picker.DataSet() || picker.DataSet()->IsEmpty())
        return;
    ApplyRegionFilter(picker.DataSet()->FieldByName(QStringLiteral("F_KOD")).AsInteger());
}

void TWPlacesFM::ApplyRegionFilter(int regionCode)
{
    ClientDataSet *ds = DataSet();
    ds->SetFilter(QStringLiteral("KOD_REGION = ") + QString::number(regionCode));
    ds->SetFiltered(true);
    {
        const QSignalBlocker block(cbFilter);
        cbFilter->setChecked(true);
    }
    setFilterHint();
    UpdateActions();
}

void TWPlacesFM::FilterCheckClick(bool checked)
{
    if (ClientDataSet *ds = DataSet())
        ds->SetFiltered(checked);
    setFilterHint();
    UpdateActions();
}

void TWPlacesFM::setFilterHint()
{
    cbFilter->setToolTip(cbFilter->isChecked() ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
}

void TWPlacesFM::acCopyExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || ds->IsEmpty())
        return;
    m_copyCode = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    m_copyName = ds->FieldByName(QStringLiteral("NAME")).AsString();
}

void TWPlacesFM::acAssignExecute()
{
    if (!acAssign->isEnabled() || m_copyCode <= 0)
        return;
    ClientDataSet *ds = DataSet();
    const int oldCode = m_copyCode;
    const QString oldName = m_copyName;
    m_copyCode = 0;
    m_copyName.clear();
    const int newCode = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    const QString newName = ds->FieldByName(QStringLiteral("NAME")).AsString();
    const QString question = QStringLiteral("Вы действительно хотите место работы \r\"") + oldName +
                             QStringLiteral("\" заменить на \"") + newName + QStringLiteral("\" ?");
    if (ui::askYesNo(question, ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    if (!Datamod->ReplaceWorkPlace(oldCode, newCode))
        return;
    // The main window's patient list, while it exists.
    if (const auto refresh = registry().Link(links::RefreshPatients))
        refresh();
    ui::information(QStringLiteral("Успешное завершение замены места работы."), ApplicationTitle());
}

void TWPlacesFM::saveLayout()
{
    grWPlaces->saveLayout(Datamod->StatIni(), kLayoutSection);
}

void TWPlacesFM::reject()
{
    if (PanelShown()) {
        acCancelExecute();
        return;
    }
    saveLayout();
    QDialog::reject();
}

void TWPlacesFM::accept()
{
    if (PanelShown())
        return;
    saveLayout();
    QDialog::accept();
}

void TWPlacesFM::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!PanelShown())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TWPlacesFM::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && PanelShown()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QWidget *next = nullptr;
            if (watched == edKod)
                next = edName;
            else if (watched == edName || watched == edNameShort)
                next = edInn;
            else if (watched == edInn)
                next = edKpp;
            else if (watched == edKpp)
                next = edFcc;
            else if (watched == edFcc)
                next = edOkpo;
            else if (watched == edOkpo)
                next = edKopf;
            else if (watched == edKopf)
                next = edOkved;
            else if (watched == edOkved && acSave->isEnabled())
                next = btnSave;
            if (next) {
                next->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
