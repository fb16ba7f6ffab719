#include "references/TWorkKindFM.h"

#include "references/TFindBoxFM.h"
#include "references/TImportWCFM.h"
#include "references/TWPlacesFMSupport.h"

#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {
const QString kLayoutSection = QStringLiteral("WorkKind");
}

TWorkKindFM::TWorkKindFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WorkKindFM"));
    buildUi();
}

void TWorkKindFM::buildUi()
{
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acAdd->setCheckable(true);
    acEdit = platform::ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acEdit->setCheckable(true);
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExcel = platform::ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из MS Excel"));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    acSave = platform::ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    acCancel = platform::ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbWorkKind = new QToolBar(this);
    tbWorkKind->setObjectName(QStringLiteral("tbWorkKind"));
    for (QAction *a : {acAdd, acEdit, acDel})
        tbWorkKind->addAction(a);
    tbWorkKind->addSeparator();
    tbWorkKind->addAction(acFind);
    tbWorkKind->addAction(acSelect);
    tbWorkKind->addSeparator();
    tbWorkKind->addAction(acExcel);
    tbWorkKind->addSeparator();
    tbWorkKind->addAction(acExit);
    layout->addWidget(tbWorkKind);

    grWorkKind = new ui::DataGrid(this);
    grWorkKind->setObjectName(QStringLiteral("grWorkKind"));
    grWorkKind->installEventFilter(this);
    layout->addWidget(grWorkKind, 1);

    pnlEdit = new QWidget(this);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    auto *form = new QFormLayout(pnlEdit);
    edKod = new QLineEdit(pnlEdit);
    edKod->setObjectName(QStringLiteral("edKod"));
    edKod->setMaxLength(9);
    edKod->installEventFilter(this);
    edName = new QLineEdit(pnlEdit);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(150);
    edName->installEventFilter(this);
    form->addRow(QStringLiteral("Код"), edKod);
    form->addRow(QStringLiteral("Название"), edName);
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
    resize(440, 480);

    connect(acAdd, &QAction::triggered, this, &TWorkKindFM::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TWorkKindFM::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TWorkKindFM::acDelExecute);
    connect(acFind, &QAction::triggered, this, &TWorkKindFM::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &TWorkKindFM::acSelectExecute);
    connect(acExcel, &QAction::triggered, this, &TWorkKindFM::acExcelExecute);
    connect(acExit, &QAction::triggered, this, &TWorkKindFM::reject);
    connect(acSave, &QAction::triggered, this, &TWorkKindFM::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TWorkKindFM::acCancelExecute);
    connect(btnSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(edName, &QLineEdit::textChanged, this, &TWorkKindFM::UpdateActions);
    connect(grWorkKind, &QAbstractItemView::doubleClicked, this, &TWorkKindFM::accept);

    if (DataSource *source = Datamod ? Datamod->dataSource(QStringLiteral("dsWorkKind")) : nullptr) {
        ClientDataSet *ds = source->DataSet();
        if (ds && !ds->Active())
            ds->Open();
        grWorkKind->setDataSet(ds);
        ui::DataSetGridModel::Column kod{QStringLiteral("F_KOD"), QStringLiteral("Код"), 77};
        ui::DataSetGridModel::Column name{QStringLiteral("F_NAME"), QStringLiteral("Название"), 318};
        grWorkKind->gridModel()->setColumns({kod, name});
        grWorkKind->horizontalHeader()->setSortIndicatorShown(true);
        connect(ds, &ClientDataSet::dataSetChanged, this, &TWorkKindFM::UpdateActions);
    }
    UpdateActions();
}

ClientDataSet *TWorkKindFM::DataSet() const
{
    return grWorkKind->gridModel() ? grWorkKind->gridModel()->dataSet() : nullptr;
}

bool TWorkKindFM::PanelShown() const
{
    return acAdd->isChecked() || acEdit->isChecked();
}

void TWorkKindFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    setWindowTitle(WorkKindCaption);
    grWorkKind->restoreLayout(Datamod->StatIni(), kLayoutSection);
    grWorkKind->setFocus();
    UpdateActions();
}

void TWorkKindFM::UpdateActions()
{
    if (m_updatesSuspended)
        return;
    ClientDataSet *ds = DataSet();
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    const bool shown = PanelShown();
    acAdd->setEnabled(right && (!shown || acAdd->isChecked()));
    acEdit->setEnabled(right && !empty && (!shown || acEdit->isChecked()));
    acDel->setEnabled(right && !shown && !empty);
    acFind->setEnabled(!shown && !empty);
    acSelect->setEnabled(CurrentUser.PAT_EDIT && EditMode == 0 && acDel->isEnabled());
    // Importing replaces the whole book: only for those who may edit it.
    acExcel->setEnabled(!shown && right);
    acExit->setEnabled(!shown);
    acSave->setEnabled(right && shown && !edName->text().trimmed().isEmpty());
    acCancel->setEnabled(shown);
    grWorkKind->setEnabled(!shown);
}

void TWorkKindFM::showPanel(QAction *toggle)
{
    toggle->setChecked(true);
    pnlEdit->setVisible(true);
    edKod->setFocus();
    UpdateActions();
}

void TWorkKindFM::hidePanel()
{
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    pnlEdit->setVisible(false);
    UpdateActions();
    grWorkKind->setFocus();
}

void TWorkKindFM::acAddExecute()
{
    if (!acAdd->isEnabled())
        return;
    // The toggle has already flipped: unchecked means pressed again.
    if (!acAdd->isChecked()) {
        acCancelExecute();
        return;
    }
    edKod->clear();
    edName->clear();
    showPanel(acAdd);
}

void TWorkKindFM::acEditExecute()
{
    if (!acEdit->isEnabled())
        return;
    if (!acEdit->isChecked()) {
        acCancelExecute();
        return;
    }
    ClientDataSet *ds = DataSet();
    edKod->setText(ds->FieldByName(QStringLiteral("F_KOD")).AsString());
    edName->setText(ds->FieldByName(QStringLiteral("F_NAME")).AsString());
    showPanel(acEdit);
}

void TWorkKindFM::acCancelExecute()
{
    hidePanel();
}

void TWorkKindFM::edKodExit()
{
    // The box takes the focus away again; one check per exit.
    if (m_inCodeExit || !PanelShown())
        return;
    m_inCodeExit = true;
    const auto done = qScopeGuard([this] { m_inCodeExit = false; });
    const QString text = edKod->text().trimmed();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int code = ParseWholeNumber(text, &ok);
    if (!ok) {
        ui::error(QStringLiteral("Код должен быть числом"));
        edKod->setFocus();
        return;
    }
    if (code <= 0)
        edKod->setText(QString::number(-code));
}

void TWorkKindFM::acSaveExecute()
{
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    const bool adding = acAdd->isChecked();
    try {
        const int code = WholeNumberOrThrow(edKod->text().trimmed());
        QString message;
        const int id = adding ? 0 : ds->FieldByName(QStringLiteral("ID")).AsInteger();
        Datamod->CheckReferenceDuplicate(QStringLiteral("WORK_KIND"), QStringLiteral("F_KOD"), message, id,
                                         edName->text().trimmed().toUpper(), code, QStringLiteral("ID"),
                                         QStringLiteral("F_NAME"));
        if (!message.isEmpty()) {
            ui::error(message);
            edKod->setFocus();
            return;
        }
        if (adding) {
            StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDWorkKind"));
            gen->ExecProc();
            const int newId = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            ds->Append();
            ds->FieldByName(QStringLiteral("ID")).SetValue(newId);
        } else {
            ds->Edit();
        }
        ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
        ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(edName->text());
        ds->Post();
        ApplyChangesOrThrow(*ds);
        hidePanel();
    } catch (const std::exception &e) {
        CancelPendingRow(*ds);
        ShowSaveError(QStringLiteral("Ошибка при сохранении вида работы:"), e);
    }
}

void TWorkKindFM::acDelExecute()
{
    if (!acDel->isEnabled())
        return;
    DeleteCodedRow(*DataSet(), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), QStringLiteral("PATIENT"),
                   QStringLiteral("WORK_KIND"), QStringLiteral("Этот вид работы используется в таблице пациентов.\r\rУдаление невозможно."),
                   QStringLiteral("Ошибка при удалении вида работы:"));
    UpdateActions();
}

void TWorkKindFM::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    LoadFindParams(Datamod->StatIni(), Search);
    if (ShowFindBox(Search.SearchText, Search.SearchWholeWord, Search.SearchSubset, Search.SearchDirection, this) != 1)
        return;
    repaint();
    SaveFindParams(Datamod->StatIni(), Search);
    FindInGridAndReport(*DataSet(), *grWorkKind, Search);
}

void TWorkKindFM::acSelectExecute()
{
    accept();
}

void TWorkKindFM::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    m_updatesSuspended = true;
    TImportWCFM import(this);
    import.TargetDataSet = ds;
    import.TargetTableName = QStringLiteral("WORK_KIND");
    ds->DisableControls();
    try {
        ds->Close();
        ds->Open();
        import.exec();
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
    }
    repaint();
    QApplication::processEvents();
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

bool TWorkKindFM::canClose() const
{
    return !PanelShown();
}

void TWorkKindFM::saveLayout()
{
    grWorkKind->saveLayout(Datamod->StatIni(), kLayoutSection);
}

void TWorkKindFM::reject()
{
    if (PanelShown()) {
        acCancelExecute();
        return;
    }
    saveLayout();
    QDialog::reject();
}

void TWorkKindFM::accept()
{
    if (!canClose())
        return;
    saveLayout();
    QDialog::accept();
}

void TWorkKindFM::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!PanelShown())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TWorkKindFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edKod && event->type() == QEvent::FocusOut) {
        edKodExit();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && watched == edKod) {
            edName->setFocus();
            return true;
        }
        if (enter && watched == edName) {
            UpdateActions();
            if (acSave->isEnabled())
                btnSave->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
