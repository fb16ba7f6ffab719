/*
 * Lets the user enter two codes, NARUSH and OGRAN, for the current patient's row in
 * cdsPatientConstParams. ShowDisabledChild reloads that row, puts it into insert or edit state and
 * runs the dialog; the first show copies the codes into the boxes and looks their names up in two
 * lists the dialog owns. Typing and picking change only the boxes: bSaveClick checks both codes
 * and then writes them to the row. How the row is stored depends on whether the patient is already
 * in the PATIENT table.
 */
#include "classifiers/TfmDetInv.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

const QString kMissingCode = QStringLiteral("Такой код отсутствует в справочнике");

// Only prepares the list; openIfClosed runs the query when it is first needed. The name goes into
// the SQL text as it stands ("NARUSH_GET" gives "SELECT * FROM NARUSH_GET"), so it must be a
// constant from the code. The owner deletes the list.
ClientDataSet *makeList(QObject *owner, const char *name, const char *procedure)
{
    auto *ds = new ClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    ds->SetConnection(Datamod ? &Datamod->SQLConnection1 : nullptr);
    ds->SetCommandText(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(procedure));
    return ds;
}

// Leaves an open list as it is, so repeated checks do not query the database again. Open can
// throw; both callers catch it.
void openIfClosed(ClientDataSet *ds)
{
    if (ds && !ds->Active())
        ds->Open();
}

} // namespace

TfmDetInv::TfmDetInv(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDetInv"));
    setWindowTitle(QStringLiteral("Ребенок-инвалид"));
    cdsNarush = makeList(this, "cdsNarush", "NARUSH_GET");
    cdsOgran = makeList(this, "cdsOgran", "OGRAN_GET");

    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // The pointers come in by reference, so one call both builds a line of the grid and fills the
    // matching public fields, which the calls to coded below rely on.
    const auto row = [&](QLineEdit *&edit, QLabel *&label, const char *editName, const char *labelName,
                         const QString &caption, int r) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMaximumWidth(80);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setStyleSheet(QStringLiteral("color: darkred"));
        label->setMinimumWidth(260);
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(label, r, 2);
    };
    row(edNarush, laNarush, "edNarush", "laNarush", QStringLiteral("Главное нарушение"), 0);
    row(edOgran, laOgran, "edOgran", "laOgran", QStringLiteral("Ведущее ограничение"), 1);
    root->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // QDialog makes its push buttons autodefault, and Enter in a code box would then press one of
    // them.
    bSave->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    // Ties a box to its list: true stands for NARUSH, false for OGRAN. The next widget is captured
    // by value, so the pointer passed in must already be set.
    const auto coded = [this](QLineEdit *edit, QLabel *label, bool impairment, QWidget *next) {
        auto *field = new kit::CodedField(edit, label);
        field->Pick = [this, impairment] { pick(impairment); };
        field->Check = [this, impairment] { return check(impairment); };
        field->Next = [next] { return next; };
    };
    coded(edNarush, laNarush, true, edOgran);
    coded(edOgran, laOgran, false, bSave);
    connect(bSave, &QPushButton::clicked, this, &TfmDetInv::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &TfmDetInv::bCancelClick);
}

// Null without a data module. Callers test both the pointer and Active() before they touch a
// field.
ClientDataSet *TfmDetInv::params() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsPatientConstParams")) : nullptr;
}

void TfmDetInv::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window can get more than one show event; a second FormShow would overwrite typed codes
    // with those in the row.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfmDetInv::FormShow()
{
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        move(main->pos() + QPoint(80, 360));
    // The lists must be open before the names can be located in them. If one fails to load, the
    // boxes stay empty.
    try {
        openIfClosed(cdsNarush);
        openIfClosed(cdsOgran);
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return;
    }
    ClientDataSet *p = params();
    // A freshly appended row is not posted yet, so an empty dataset is still accepted while it is
    // in insert state.
    if (!p || !p->Active() || (p->IsEmpty() && p->State() != DataSetState::Insert))
        return;
    // The stored code is shown even when the list has no such entry; the label then stays empty. A
    // code of zero or less is not looked up at all.
    const auto show = [p](const char *column, QLineEdit *edit, QLabel *label, ClientDataSet *list) {
        const int code = p->FieldByName(QString::fromLatin1(column)).AsInteger();
        edit->setText(p->FieldByName(QString::fromLatin1(column)).AsString());
        label->clear();
        if (code > 0 && list->Locate(QStringLiteral("F_KOD"), code))
            label->setText(list->FieldByName(QStringLiteral("F_NAME")).AsString());
    };
    show("NARUSH", edNarush, laNarush, cdsNarush);
    show("OGRAN", edOgran, laOgran, cdsOgran);
}

void TfmDetInv::edNarushDblClick()
{
    pick(true);
}

void TfmDetInv::edOgranDblClick()
{
    pick(false);
}

bool TfmDetInv::edNarushExit()
{
    return check(true);
}

bool TfmDetInv::edOgranExit()
{
    return check(false);
}

// Lets the user choose a code from the reference list. The picker gets the dialog's own dataset,
// and after a true result the chosen code and name are read from that dataset's current row. They
// go into the box and the label; the patient's row receives the code on saving.
void TfmDetInv::pick(bool impairment)
{
    // Picking and keeping the lists is for users who edit the notices.
    if (!CurrentUser.IZVE_EDIT)
        return;
    const auto picker = registry().Link(links::ReferenceListPicker);
    if (!picker)
        return;
    ReferenceListCall call;
    call.dataSet = impairment ? cdsNarush : cdsOgran;
    call.table = impairment ? QStringLiteral("SP_NARUSH") : QStringLiteral("SP_OGRAN");
    call.generatorProc = impairment ? QStringLiteral("NARUSH_GEN_ID") : QStringLiteral("OGRAN_GEN_ID");
    call.usageTable = QStringLiteral("PATIENT_CONST_PARAMS");
    call.usageField = impairment ? QStringLiteral("NARUSH") : QStringLiteral("OGRAN");
    call.rightsKind = 1;
    call.caption = impairment ? QStringLiteral("Нарушения") : QStringLiteral("Ограничения");
    if (!picker(this, call))
        return;
    // A row already in insert or edit state is left alone.
    if (ClientDataSet *p = params(); p && p->Active() && p->State() == DataSetState::Browse)
        p->Edit();
    QLineEdit *edit = impairment ? edNarush : edOgran;
    QLabel *label = impairment ? laNarush : laOgran;
    edit->setText(call.dataSet->FieldByName(QStringLiteral("F_KOD")).AsString());
    label->setText(call.dataSet->FieldByName(QStringLiteral("F_NAME")).AsString());
    kit::EnterOrder::moveTo(impairment ? static_cast<QWidget *>(edOgran) : bSave);
}

// Checks one box and refreshes its label, both on leaving the box and before saving. An empty box
// passes and is later stored as null. Text such as "abc", or a number the list does not have,
// clears the label, shows the message and returns false.
bool TfmDetInv::check(bool impairment)
{
    QLineEdit *edit = impairment ? edNarush : edOgran;
    QLabel *label = impairment ? laNarush : laOgran;
    ClientDataSet *list = impairment ? cdsNarush : cdsOgran;
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        label->clear();
        return true;
    }
    bool isNumber = false;
    const int code = text.toInt(&isNumber);
    try {
        openIfClosed(list);
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return false;
    }
    // A failed toInt yields 0, so isNumber is tested first to keep that 0 from being looked up as
    // a code.
    if (!isNumber || !list->Locate(QStringLiteral("F_KOD"), code)) {
        label->clear();
        platform::ui::error(kMissingCode);
        return false;
    }
    label->setText(list->FieldByName(QStringLiteral("F_NAME")).AsString());
    return true;
}

void TfmDetInv::bSaveClick()
{
    ClientDataSet *p = params();
    if (!p || !p->Active())
        return;
    // A code refused on leaving its box is not stored by the click that
    // left it.
    for (const bool impairment : {true, false})
        if (!check(impairment)) {
            (impairment ? edNarush : edOgran)->setFocus();
            return;
        }
    // Both texts have passed check by now, so toInt gets a valid number; an empty box becomes
    // null, not 0.
    const auto value = [](QLineEdit *edit) {
        const QString text = edit->text().trimmed();
        return text.isEmpty() ? QVariant() : QVariant(text.toInt());
    };
    // Shared by both ways of storing. A row in browse state has to be put into edit before its
    // fields can be set.
    const auto post = [&] {
        if (p->State() == DataSetState::Browse)
            p->Edit();
        p->FieldByName(QStringLiteral("NARUSH")).SetValue(value(edNarush));
        p->FieldByName(QStringLiteral("OGRAN")).SetValue(value(edOgran));
        p->Post();
    };
    // A new card's patient is not stored yet: the row waits in the change
    // log for the card's save (which stores both) or its cancel.
    const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
    bool patientStored = false;
    try {
        // An IDP of zero or less counts as not stored, without a query.
        patientStored = idp > 0
                        && !Datamod->SQLConnection1
                                .scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE IDP = ?"), {idp})
                                .isNull();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return;
    }
    if (!patientStored) {
        try {
            post();
        } catch (const std::exception &e) {
            platform::ui::error(kit::messageText(e));
            return;
        }
        accept();
        return;
    }
    // For a stored patient the change is applied at once. post is handed over as a callback, and
    // the dialog stays open with the typed codes when the result is false.
    const bool stored = kit::applyGuarded(*p, QStringLiteral("Ошибка при сохранении данных ребенка-инвалида"), post);
    if (stored)
        accept();
}

void TfmDetInv::bCancelClick()
{
    // Only a row still in insert or edit state has something to cancel; for a new row this drops
    // the row itself.
    if (ClientDataSet *p = params(); p && p->Active()
        && (p->State() == DataSetState::Edit || p->State() == DataSetState::Insert))
        p->Cancel();
    reject();
}

// True means that the dialog was shown, not that anything was saved.
bool ShowDisabledChild(QWidget *parent)
{
    if (!Datamod || !currentPatient().RowOf(*Datamod).Has())
        return false;
    ClientDataSet *p = Datamod->dataSet(QStringLiteral("cdsPatientConstParams"));
    if (!p)
        return false;
    const int idp = currentPatient().Key();
    try {
        // The parameter takes effect on the next Open, so the dataset is closed first; this also
        // drops the row of the patient loaded before.
        p->Close();
        p->Params()[0].SetAsInteger(idp);
        p->Open();
        if (p->IsEmpty()) {
            p->Append();
            p->FieldByName(QStringLiteral("IDP")).SetAsInteger(idp);
            p->FieldByName(QStringLiteral("DATE_INPUT")).SetAsDate(QDate::currentDate());
        } else {
            p->Edit();
        }
    } catch (const std::exception &e) {
        platform::ui::error(QStringLiteral("Ошибка записи неизменяемых данных пациента.\rРабота с параметрами невозможна\r\r")
                            + kit::kindName(e) + QLatin1Char('\r') + kit::messageText(e));
        return false;
    }
    TfmDetInv fm(parent);
    fm.exec();
    return true;
}
