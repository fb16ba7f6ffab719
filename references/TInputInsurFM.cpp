/*
 * Shows a modal dialog that edits the name, numeric code and region code of an insurance company,
 * and offers two helpers that look up a territory name or let the user choose one. Execute fills
 * the fields, runs the dialog and hands the values back only after acceptance. Typing, leaving the
 * region field and picking a region lead to UpdateActions, which decides whether saving is
 * possible. acSaveExecute repeats that decision and refuses a duplicate code before accepting.
 * AddMode, Codes and OwnIndex steer these checks, so they have to be set before Execute runs.
 */
#include "references/TInputInsurFM.h"

#include "platform/db/dataset/DataSource.h"
#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "references/TReferencesFM.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// Doubles as the failure marker of TerritoryNameOf: regionLeft compares the returned name with it,
// so both must keep using this one constant.
const QString kNotFound = QStringLiteral("Код не найден в справочнике территорий");
const QString kMessageCaption = QStringLiteral("Сообщение");

// Whole number of a text; `ok` false for anything else.
int wholeNumber(const QString &text, bool *ok)
{
    // Surrounding spaces are tolerated, so " 42 " gives 42. Blank text also sets ok to false,
    // which is why callers that allow an empty field test for that separately.
    return text.trimmed().toInt(ok);
}

void showError(const QString &text)
{
    ui::Message m;
    m.caption = kMessageCaption;
    m.text = text;
    m.icon = ui::MessageIcon::Error;
    ui::messages().show(m);
}

} // namespace

// A closed dataset, an unknown code and a null name all give kNotFound, so the caller cannot tell
// these cases apart.
QString TerritoryNameOf(int kod)
{
    ClientDataSet *regions = Datamod ? Datamod->dataSet(QStringLiteral("cdsRegions")) : nullptr;
    if (!regions || !regions->Active())
        return kNotFound;
    const QVariant name = regions->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_NAME"));
    return name.isValid() && !name.isNull() ? name.toString() : kNotFound;
}

// Runs the reference dialog over the territories. The two outputs are written only when the result
// is true; after a cancel or with an empty list they keep their values.
bool PickTerritory(QWidget *parent, const QString &caption, int *kod, QString *name)
{
    if (!Datamod)
        return false;
    TReferencesFM fm(parent);
    fm.setWindowTitle(caption);
    fm.RightsKind = 0;
    fm.ShowCode = true;
    fm.CodeEditable = false;
    fm.GeneratorProc = Datamod->storedProc(QStringLiteral("spIDRegions"));
    fm.TableName = QStringLiteral("REGIONS");
    fm.IdFieldName = QStringLiteral("ID");
    fm.NameFieldName = QStringLiteral("NAME");
    fm.SetDataSource(Datamod->dataSource(QStringLiteral("dsRegions")));
    fm.PrepareGrid();
    fm.EditMode = 0;
    if (fm.exec() != QDialog::Accepted)
        return false;
    // The choice is read from the dataset's current row after the dialog closes, so an empty
    // dataset counts as no choice.
    ClientDataSet *regions = fm.DataSet();
    if (!regions || regions->IsEmpty())
        return false;
    *kod = regions->FieldByName(QStringLiteral("F_KOD")).AsInteger();
    *name = regions->FieldByName(QStringLiteral("F_NAME")).AsString();
    return true;
}

TInputInsurFM::TInputInsurFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InputInsurFM"));
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    addAction(acSave);

    auto *layout = new QVBoxLayout(this);
    pnOldName = new QWidget(this);
    auto *oldLayout = new QHBoxLayout(pnOldName);
    oldLayout->setContentsMargins(0, 0, 0, 0);
    oldLayout->addWidget(new QLabel(QStringLiteral("Старое название :"), pnOldName));
    lbOldName = new QLabel(pnOldName);
    oldLayout->addWidget(lbOldName, 1);
    layout->addWidget(pnOldName);

    auto *form = new QFormLayout;
    lbName = new QLabel(QStringLiteral("Название"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    form->addRow(lbName, edName);
    edKod = new QLineEdit(this);
    edKod->setObjectName(QStringLiteral("edKod"));
    edKod->setMaxLength(10);
    form->addRow(QStringLiteral("Код"), edKod);
    auto *regionRow = new QHBoxLayout;
    edRegion = new QLineEdit(this);
    edRegion->setObjectName(QStringLiteral("edRegion"));
    edRegion->setMaxLength(10);
    lbRegionName = new QLabel(this);
    lbRegionName->setObjectName(QStringLiteral("lbRegionName"));
    regionRow->addWidget(edRegion);
    regionRow->addWidget(lbRegionName, 1);
    form->addRow(QStringLiteral("Код региона"), regionRow);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    kit::markWindowCancel(btnCancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is the default button at first; textChanged moves the default to Save once the typed
    // values pass its checks, and back when the name is emptied.
    btnCancel->setDefault(true);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setFixedWidth(460);

    // textEdited fires for user input but not for setText or clear, so code that fills a field
    // itself has to call UpdateActions.
    for (QLineEdit *edit : {edName, edKod, edRegion})
        connect(edit, &QLineEdit::textEdited, this, &TInputInsurFM::textChanged);
    auto *order = new kit::EnterOrder(this);
    order->chain({edName, edKod, edRegion});
    order->step(edRegion, kit::when([this] { return acSave->isEnabled(); }, btnSave));
    auto *region = new kit::CodedField(edRegion, lbRegionName);
    region->Pick = [this] { pickRegion(); };
    region->CheckOnEnter = false;
    // regionLeft reports an unknown code and moves the focus on its own, so the result here does
    // not depend on what it found.
    region->Check = [this] {
        regionLeft();
        return true;
    };
    connect(btnSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(acSave, &QAction::triggered, this, &TInputInsurFM::acSaveExecute);
    connect(acSave, &QAction::changed, this, [this] { btnSave->setEnabled(acSave->isEnabled()); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// regionCode and code are both input and output, while name is output only. A cancel leaves all
// three as they were.
bool TInputInsurFM::Execute(const QString &oldName, QString &name, int &regionCode, int &code)
{
    const bool hasOld = !oldName.trimmed().isEmpty();
    lbName->setText(hasOld ? QStringLiteral("Новое название") : QStringLiteral("Название"));
    edName->setText(hasOld ? oldName : QString());
    lbOldName->setText(oldName);
    pnOldName->setVisible(hasOld);
    edKod->setText(QString::number(code));
    // Baseline for UpdateActions when an existing record is edited. The code is kept as text and
    // the region as a number: with old values 7 and 5, typing "07" as the code counts as a change,
    // but "05" as the region does not.
    if (!AddMode) {
        m_oldName = oldName.trimmed();
        m_oldCode = QString::number(code);
        m_oldRegion = regionCode;
    }
    // Zero or less means no region and is shown as a blank field; a blank field is returned as 0.
    if (regionCode <= 0) {
        edRegion->clear();
        lbRegionName->clear();
    } else {
        edRegion->setText(QString::number(regionCode));
        lbRegionName->setText(TerritoryNameOf(regionCode));
    }
    acSave->setEnabled(hasOld);
    UpdateActions();
    edName->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    name = edName->text();
    bool ok = false;
    // The save check only asks that the code is not blank, so the conversion is tested here, and a
    // failure throws instead of returning false.
    code = wholeNumber(edKod->text(), &ok);
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid integer value").arg(edKod->text()));
    if (edRegion->text().trimmed().isEmpty()) {
        regionCode = 0;
    } else {
        regionCode = wholeNumber(edRegion->text(), &ok);
        if (!ok)
            throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                      QStringLiteral("'%1' is not a valid integer value").arg(edRegion->text()));
    }
    return true;
}

// A new record needs a non-blank name and code; an existing one must also differ from the values
// stored by Execute.
void TInputInsurFM::UpdateActions()
{
    const QString name = edName->text().trimmed();
    const QString kod = edKod->text().trimmed();
    bool enabled = !name.isEmpty() && !kod.isEmpty();
    if (enabled && !AddMode) {
        int region = 0;
        if (!edRegion->text().trimmed().isEmpty()) {
            bool ok = false;
            region = wholeNumber(edRegion->text(), &ok);
            // Text that is no number becomes -1, which differs from 0 and from every positive
            // region code, so it counts as a change.
            if (!ok)
                region = -1;
        }
        enabled = name != m_oldName || kod != m_oldCode || region != m_oldRegion;
    }
    acSave->setEnabled(enabled);
    btnSave->setEnabled(enabled);
}

void TInputInsurFM::textChanged()
{
    // The error message is shown from inside this handler; the flag keeps a nested call from
    // opening a second one.
    if (m_inCheck)
        return;
    if (edName->text().isEmpty()) {
        acSave->setEnabled(false);
        btnCancel->setDefault(true);
        UpdateActions();
        return;
    }
    bool codeOk = false;
    const int code = wholeNumber(edKod->text(), &codeOk);
    const bool codeEmpty = edKod->text().trimmed().isEmpty();
    bool regionOk = edRegion->text().trimmed().isEmpty();
    if (!regionOk)
        wholeNumber(edRegion->text(), &regionOk);
    // An empty code passes so that the field can be cleared and retyped. Overflow is reported too:
    // "9999999999" fits the ten-character limit but exceeds the int maximum of 2147483647.
    if ((!codeOk && !codeEmpty) || !regionOk) {
        m_inCheck = true;
        showError(QStringLiteral("Код должен быть числом"));
        m_inCheck = false;
        return;
    }
    if (codeOk && code <= 0)
        return;
    btnSave->setDefault(true);
    UpdateActions();
}

// Blank text clears the name, a non-number wipes the field, and an unknown number stays in place
// for correction with the focus returned to it.
void TInputInsurFM::regionLeft()
{
    const QString text = edRegion->text().trimmed();
    if (text.isEmpty()) {
        lbRegionName->clear();
        return;
    }
    bool ok = false;
    const int kod = wholeNumber(text, &ok);
    if (!ok) {
        edRegion->clear();
        lbRegionName->clear();
        UpdateActions();
        return;
    }
    const QString name = TerritoryNameOf(kod);
    if (name == kNotFound) {
        showError(QStringLiteral("Код территории не найден в справочнике"));
        edRegion->setFocus();
        return;
    }
    lbRegionName->setText(name);
}

void TInputInsurFM::pickRegion()
{
    int kod = 0;
    QString name;
    if (PickTerritory(this, QStringLiteral("Территории"), &kod, &name)) {
        edRegion->setText(QString::number(kod));
        lbRegionName->setText(name);
        UpdateActions();
    }
    if (acSave->isEnabled())
        btnSave->setFocus();
}

void TInputInsurFM::acSaveExecute()
{
    // textChanged can return early without refreshing the action, so the state is worked out again
    // from the current fields.
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    // Codes are compared as text. A match at OwnIndex is the record's own code and is allowed:
    // with OwnIndex 3, a match at 3 passes and one at 1 stops the save.
    const int found = Codes.indexOf(edKod->text().trimmed());
    if (found >= 0 && found != OwnIndex) {
        ui::information(QStringLiteral("Найдена страховая компания с таким же кодом"));
        edKod->setFocus();
        return;
    }
    accept();
}

