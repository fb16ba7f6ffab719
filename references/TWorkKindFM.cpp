/*
 * Describes the work-kind book to the shared code-book window and adds the entry panel, the code
 * check, saving and the workbook import. UpdateActions derives every button state set here from
 * the user's rights and the panel, and the handlers call it again or test the action before they
 * act. A save parses the code, asks for duplicates, and only then writes the row in a guarded
 * apply; the panel closes only when that succeeds.
 */
#include "references/TWorkKindFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/TImportWCFM.h"
#include "references/TWPlacesFMSupport.h"

#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kSaveFailure = QStringLiteral("Ошибка при сохранении вида работы:");

CodeBookDescriptor workKinds()
{
    CodeBookDescriptor d;
    d.name = "WorkKindFM";
    d.toolbar = "tbWorkKind";
    d.grid = "grWorkKind";
    d.dataSet = QStringLiteral("cdsWorkKind");
    d.columns = {{QStringLiteral("F_KOD"), QStringLiteral("Код"), 77}, {QStringLiteral("F_NAME"), QStringLiteral("Название"), 318}};
    d.layoutSection = QStringLiteral("WorkKind");
    d.size = QSize(440, 480);
    // The right is read each time the function is called, not frozen when the descriptor is built.
    d.mayEdit = [] { return CurrentUser.REF_REGISTER_EDIT; };
    d.codeField = QStringLiteral("F_KOD");
    d.nameField = QStringLiteral("F_NAME");
    d.usages = {{QStringLiteral("PATIENT"), QStringLiteral("WORK_KIND"),
                 QStringLiteral("Этот вид работы используется в таблице пациентов.\r\rУдаление невозможно.")}};
    d.deleteFailure = QStringLiteral("Ошибка при удалении вида работы:");
    return d;
}

} // namespace

TWorkKindFM::TWorkKindFM(QWidget *parent)
    : CodeBookWindow(parent, workKinds())
{
    acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из MS Excel"));
    fillToolbar({acAdd, acEdit, acDel, nullptr, acFind, acSelect, nullptr, acExcel, nullptr, acExit});
    edKod = panel.addEdit("edKod", QStringLiteral("Код"), 9);
    edName = panel.addEdit("edName", QStringLiteral("Название"), 150);
    panel.finish();
    enterOrder->step(edKod, edName);
    // The target is worked out anew for each step: UpdateActions refreshes acSave first, and with
    // a blank name there is no button to go to.
    enterOrder->step(edName, [this]() -> QWidget * {
        UpdateActions();
        return acSave->isEnabled() ? panel.save : nullptr;
    });
    auto *code = new kit::CodedField(edKod);
    code->CheckOnEnter = false;
    // The check reports true even for a bad code, because edKodExit shows its own message and
    // moves the focus itself.
    code->Check = [this] {
        edKodExit();
        return true;
    };

    connect(acExcel, &QAction::triggered, this, &TWorkKindFM::acExcelExecute);
    connect(edName, &QLineEdit::textChanged, this, &TWorkKindFM::UpdateActions);
    if (ClientDataSet *ds = DataSet(); ds && !ds->Active())
        ds->Open();
    UpdateActions();
}

void TWorkKindFM::Activate()
{
    setWindowTitle(WorkKindCaption);
    CodeBookWindow::Activate();
}

void TWorkKindFM::UpdateActions()
{
    if (m_updatesSuspended)
        return;
    CodeBookWindow::UpdateActions();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    const bool shown = PanelShown();
    // acDel is read after the base class's update, so choosing a row follows the state that update
    // leaves; it also needs the panel out of edit mode.
    acSelect->setEnabled(CurrentUser.PAT_EDIT && EditMode == 0 && acDel->isEnabled());
    // Importing replaces the whole book: only for those who may edit it.
    acExcel->setEnabled(!shown && right);
    acSave->setEnabled(right && shown && !edName->text().trimmed().isEmpty());
}

bool TWorkKindFM::StartAdd()
{
    edKod->clear();
    edName->clear();
    return true;
}

bool TWorkKindFM::StartEdit()
{
    ClientDataSet *ds = DataSet();
    edKod->setText(ds->FieldByName(QStringLiteral("F_KOD")).AsString());
    edName->setText(ds->FieldByName(QStringLiteral("F_NAME")).AsString());
    return true;
}

void TWorkKindFM::edKodExit()
{
    // The box takes the focus away again; one check per exit.
    if (m_inCodeExit || !PanelShown())
        return;
    m_inCodeExit = true;
    // The guard clears the flag on every return below, including the one after the error message.
    const auto done = qScopeGuard([this] { m_inCodeExit = false; });
    const QString text = edKod->text().trimmed();
    // A blank code may be left without a message; saving refuses it later, when WholeNumberOrThrow
    // fails on it.
    if (text.isEmpty())
        return;
    bool ok = false;
    const int code = ParseWholeNumber(text, &ok);
    if (!ok) {
        ui::error(QStringLiteral("Код должен быть числом"));
        edKod->setFocus();
        return;
    }
    // A negative code loses its sign, so -5 becomes 5; 0 stays 0, and a positive code keeps the
    // text as typed.
    if (code <= 0)
        edKod->setText(QString::number(-code));
}

void TWorkKindFM::acSaveExecute()
{
    // The handler can be reached by a key, so the state of acSave is brought up to date before it
    // is trusted as the test for rights and a filled name.
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    const bool adding = acAdd->isChecked();
    int code = 0;
    QString message;
    // A code that is no number and a failed duplicate query both end here, before the dataset is
    // touched, and leave the panel open with what was typed.
    try {
        code = WholeNumberOrThrow(edKod->text().trimmed());
        // A changed row passes its own ID to the check, a new one passes 0.
        const int id = adding ? 0 : ds->FieldByName(QStringLiteral("ID")).AsInteger();
        ReferenceRoutines(*Datamod).CheckReferenceDuplicate(QStringLiteral("WORK_KIND"), QStringLiteral("F_KOD"), message, id,
                                         edName->text().trimmed().toUpper(), code, QStringLiteral("ID"),
                                         QStringLiteral("F_NAME"));
    } catch (const std::exception &e) {
        kit::showError(kSaveFailure, e);
        return;
    }
    if (!message.isEmpty()) {
        ui::error(message);
        edKod->setFocus();
        return;
    }
    const bool saved = kit::applyGuarded(*ds, kSaveFailure, [&] {
        if (adding) {
            // The new key is fetched before Append, so a failing procedure leaves no half-made row
            // behind.
            StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDWorkKind"));
            gen->ExecProc();
            const int newId = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            ds->Append();
            ds->FieldByName(QStringLiteral("ID")).SetValue(newId);
        } else {
            ds->Edit();
        }
        ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
        // The name is stored as typed; only the duplicate check sees it trimmed and in upper case.
        ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(edName->text());
        ds->Post();
    });
    if (saved)
        hidePanel();
}

void TWorkKindFM::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    // The import window lives on the stack and writes to this window's own dataset, so it must not
    // outlast this call.
    TImportWCFM import(this);
    import.TargetDataSet = DataSet();
    import.TargetTableName = QStringLiteral("WORK_KIND");
    runImport(import);
}
