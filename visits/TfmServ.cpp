/*
 * Runs the window in which a patient's services are listed, entered, changed, deleted and printed,
 * with one input panel under a grid over m_serv. EditMode steers everything: 0 is adding, 1 is
 * changing and 2 is browsing, and UpdateActions turns it into enabled commands. While browsing,
 * the AfterScroll hook copies the current row into the panel; entry takes the hook off first and
 * returns to it through AfterSave or bCancelClick. ServicesOpenMode decides where a new entry gets
 * its defaults: the current visit, the preset values or the patient's card. Posted rows still
 * pending are applied in Closed.
 */
#include "visits/TfmServ.h"

#include "visits/TVisitsFM.h"
#include "visits/VisitDocuments.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/CurrentPatient.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "visits/WindowCommands.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/GridWindow.h"
#include "platform/ui/kit/Keys.h"
#include "reports/api/ReportLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

// Points to the latest window constructed. The constructor sets it, and the destructor clears it
// only if no other window has taken it over.
TfmServ *fmServ = nullptr;

namespace {

// An empty date box gives an empty string rather than an invalid date; otherwise the fifth of
// March 2024 becomes "05.03.2024".
QString dateText(const NullableDateEdit *box)
{
    return box->isNull() ? QString() : box->value().toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QLabel *caption(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

// SelectPolicyKind compares stored texts with these entries in full, so the shortened spellings
// matter: changing one here would stop existing rows from matching it. The position in the list is
// the index in cbVPolis.
QStringList TfmServ::PolicyKinds()
{
    return {QStringLiteral("Старый"),    QStringLiteral("Временный"),  QStringLiteral("Новый ОМС"),
            QStringLiteral("Электронн"), QStringLiteral("В сост УЭК"), QStringLiteral("Цифровой")};
}

// The position is the value kept in P_DIRECT: 0 and 1 bring up the referral fields, 2 the executor
// fields. Reordering the texts would change the meaning of stored rows.
QStringList TfmServ::Directions()
{
    return {QStringLiteral("Направлен в другое ЛПУ"), QStringLiteral("Принят по направлению из др.ЛПУ"),
            QStringLiteral("Услуга оказана в др.ЛПУ")};
}

TfmServ::TfmServ(TDatamod &dm, QWidget *owner) : kit::Window(owner), m_dm(dm), m_serv(dm.cdsServ)
{
    setObjectName(QStringLiteral("fmServ"));
    setWindowTitle(QStringLiteral("Услуги, манипуляции"));
    fmServ = this;
    // The actions must exist before the layout, which looks them up by name for the toolbar and
    // for bSave.
    buildActions();
    buildLayout();
    ConnectFields();
    // Esc alone drops the entry, unless the window only shows the services.
    kit::onBareKey(this, Qt::Key_Escape, [this] {
        if (EditMode >= 2)
            return false;
        bCancelClick();
        return true;
    });
    Watch(m_serv);
}

TfmServ::~TfmServ()
{
    // The scroll handler captures this window, and the dataset belongs to the data module and can
    // outlive it. Without Closed having run, the handler must come off here or a later scroll
    // would call into a destroyed object.
    if (!m_closed)
        HookScroll(false);
    // A newer window may already have put itself into fmServ; that pointer must stay.
    if (fmServ == this)
        fmServ = nullptr;
}

// ---- Layout ------------------------------------------------------------------------

void TfmServ::buildActions()
{
    // The names are lookup keys: buildLayout, UpdateActions and SaveIfEnabled find the actions by
    // these strings, so a renamed command has to be renamed there too.
    visits::addWindowCommands<TfmServ>(
        this,
        {
            {"acAdd", "Добавить", QKeySequence(Qt::CTRL | Qt::Key_A), &TfmServ::acAddExecute},
            {"acRename", "Изменить", QKeySequence(Qt::CTRL | Qt::Key_E), &TfmServ::acRenameExecute},
            {"acDel", "Удалить", QKeySequence(Qt::CTRL | Qt::Key_D), &TfmServ::acDelExecute},
            {"acSave", "Сохранить", QKeySequence(Qt::Key_F7), &TfmServ::acSaveExecute},
            {"acPrint", "Распечатка услуги", QKeySequence(Qt::CTRL | Qt::Key_P), &TfmServ::acPrintExecute},
            {"acProtokol", "Описание услуги", QKeySequence(Qt::Key_F12), &TfmServ::acProtokolExecute},
            {"acPrintSt", "Справка о стоимости", QKeySequence(), &TfmServ::acPrintStExecute},
        },
        &QDialog::accept, m_actions);
}

void TfmServ::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbServ"));
    for (const char *name : {"acAdd", "acRename", "acDel", "acSave", "acPrint", "acProtokol", "acPrintSt", "acExit"})
        bar->addAction(action(QString::fromLatin1(name)));
    top->addWidget(bar);

    dbgServ = kit::dataGrid(this, "dbgServ", m_serv,
                            {{QStringLiteral("KOD"), QStringLiteral("Код услуги"), 80},
                             {QStringLiteral("NameU"), QStringLiteral("Наименование"), 250},
                             {QStringLiteral("DATEN"), QStringLiteral("с "), 70},
                             {QStringLiteral("DATEK"), QStringLiteral("по"), 70},
                             {QStringLiteral("KOLVO"), QStringLiteral("Кол-во"), 45},
                             {QStringLiteral("SUMMA"), QStringLiteral("Сумма"), 60},
                             {QStringLiteral("KODVR"), QStringLiteral("Код врача"), 55},
                             {QStringLiteral("MKB"), QStringLiteral("МКБ"), 50},
                             {QStringLiteral("IDV"), QStringLiteral("Визит"), 55}});
    top->addWidget(dbgServ, 1);

    pnlInputData = new QWidget(this);
    pnlInputData->setObjectName(QStringLiteral("pnlInputData"));
    auto *g = new QGridLayout(pnlInputData);
    ledKod = kit::lineEdit(pnlInputData, "ledKod", 20);
    lbNameUsl = kit::label(pnlInputData, "lbNameUsl");
    dteDateN = kit::dateBox(pnlInputData, "dteDateN");
    dteDateK = kit::dateBox(pnlInputData, "dteDateK");
    ledKolvo = kit::lineEdit(pnlInputData, "ledKolvo");
    ledKodvr = kit::lineEdit(pnlInputData, "ledKodvr", 5);
    ledDep = kit::lineEdit(pnlInputData, "ledDep", 5);
    medKodMKB = kit::lineEdit(pnlInputData, "medKodMKB");
    laMKB = kit::label(pnlInputData, "laMKB");
    ledSumma = kit::lineEdit(pnlInputData, "ledSumma");
    ledUET = kit::lineEdit(pnlInputData, "ledUET");
    // The totals are normally worked out from quantity and unit values, so Tab skips both fields;
    // a mouse click can still enter them.
    ledSumma->setFocusPolicy(Qt::ClickFocus);
    ledUET->setFocusPolicy(Qt::ClickFocus);
    edSMO = kit::lineEdit(pnlInputData, "edSMO", 5);
    edSer = kit::lineEdit(pnlInputData, "edSer", 10);
    edNum = kit::lineEdit(pnlInputData, "edNum", 16);
    cbVPolis = new QComboBox(pnlInputData);
    cbVPolis->setObjectName(QStringLiteral("cbVPolis"));
    cbVPolis->addItems(PolicyKinds());
    // Index -1 means no kind chosen; otherwise the combo would show its first entry as if it had
    // been picked.
    cbVPolis->setCurrentIndex(-1);
    dteDatPol = kit::dateBox(pnlInputData, "dteDatPol");
    dteDmater = kit::dateBox(pnlInputData, "dteDmater");
    dteDnazn = kit::dateBox(pnlInputData, "dteDnazn");

    int r = 0;
    g->addWidget(caption(pnlInputData, QStringLiteral("Код")), r, 0);
    g->addWidget(ledKod, r, 1);
    g->addWidget(lbNameUsl, r, 2, 1, 5);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("Дата с")), r, 0);
    g->addWidget(dteDateN, r, 1);
    g->addWidget(caption(pnlInputData, QStringLiteral("Дата по")), r, 2);
    g->addWidget(dteDateK, r, 3);
    g->addWidget(caption(pnlInputData, QStringLiteral("Количество")), r, 4);
    g->addWidget(ledKolvo, r, 5);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("Код врача")), r, 0);
    g->addWidget(ledKodvr, r, 1);
    g->addWidget(caption(pnlInputData, QStringLiteral("Отделение")), r, 2);
    g->addWidget(ledDep, r, 3);
    g->addWidget(caption(pnlInputData, QStringLiteral("Код МКБ")), r, 4);
    g->addWidget(medKodMKB, r, 5);
    g->addWidget(laMKB, r, 6);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("Сумма")), r, 0);
    g->addWidget(ledSumma, r, 1);
    g->addWidget(caption(pnlInputData, QStringLiteral("УЕТ")), r, 2);
    g->addWidget(ledUET, r, 3);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("СМО")), r, 0);
    g->addWidget(edSMO, r, 1);
    g->addWidget(caption(pnlInputData, QStringLiteral("Серия")), r, 2);
    g->addWidget(edSer, r, 3);
    g->addWidget(caption(pnlInputData, QStringLiteral("Номер")), r, 4);
    g->addWidget(edNum, r, 5);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("Вид")), r, 0);
    g->addWidget(cbVPolis, r, 1);
    g->addWidget(caption(pnlInputData, QStringLiteral("Дата")), r, 2);
    g->addWidget(dteDatPol, r, 3);
    ++r;
    g->addWidget(caption(pnlInputData, QStringLiteral("Дата забора материала")), r, 0, 1, 2);
    g->addWidget(dteDmater, r, 2);
    g->addWidget(caption(pnlInputData, QStringLiteral("Дата назначения услуги")), r, 3, 1, 2);
    g->addWidget(dteDnazn, r, 5);
    ++r;
    // Creates gbSettlement, which the next line puts into the grid, so the call can't move below
    // it.
    buildSettlement(pnlInputData);
    g->addWidget(gbSettlement, r, 0, 1, 7);
    ++r;

    auto *buttons = new QHBoxLayout;
    bSave = kit::button(pnlInputData, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(pnlInputData, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    // The button goes through the action, so a click, the toolbar and F7 all take the same path to
    // acSaveExecute.
    connect(bSave, &QPushButton::clicked, action(QStringLiteral("acSave")), &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, this, &TfmServ::bCancelClick);
    dteDateSave = kit::dateBox(pnlInputData, "dteDateSave");
    edIDV = kit::lineEdit(pnlInputData, "edIDV");
    // The visit number comes from the row or from the current visit and isn't typed by hand.
    edIDV->setReadOnly(true);
    edDBPayment = kit::lineEdit(pnlInputData, "edDBPayment");
    lbFin = kit::label(pnlInputData, "lbFin");
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    buttons->addWidget(caption(pnlInputData, QStringLiteral("Дата сохранения")));
    buttons->addWidget(dteDateSave);
    buttons->addWidget(caption(pnlInputData, QStringLiteral("Визит")));
    buttons->addWidget(edIDV);
    buttons->addWidget(caption(pnlInputData, QStringLiteral("Вид оплаты")));
    buttons->addWidget(edDBPayment);
    buttons->addWidget(lbFin, 1);
    g->addLayout(buttons, r, 0, 1, 7);
    top->addWidget(pnlInputData);
}

void TfmServ::buildSettlement(QWidget *parent)
{
    // The group holds three sub-panels under one row with the direction combo. The sub-panels are
    // hidden as a whole, which takes their captions and fields along.
    gbSettlement = new QGroupBox(QStringLiteral(" Взаиморасчеты: "), parent);
    gbSettlement->setObjectName(QStringLiteral("gbSettlement"));
    auto *v = new QVBoxLayout(gbSettlement);

    auto *first = new QHBoxLayout;
    cbDirect = new QComboBox(gbSettlement);
    cbDirect->setObjectName(QStringLiteral("cbDirect"));
    cbDirect->addItems(Directions());
    cbDirect->setCurrentIndex(-1);
    ledLPU = kit::lineEdit(gbSettlement, "ledLPU", 5);
    ledLPU->setPlaceholderText(QStringLiteral("ЛПУ"));
    ledMOplat = kit::lineEdit(gbSettlement, "ledMOplat", 5);
    ledMOplat->setPlaceholderText(QStringLiteral("МО плательщик"));
    cb181 = new QCheckBox(QStringLiteral("В реестр a181"), gbSettlement);
    cb181->setObjectName(QStringLiteral("cb181"));
    first->addWidget(cbDirect);
    first->addWidget(ledLPU);
    first->addWidget(ledMOplat);
    first->addWidget(cb181);
    first->addStretch();
    v->addLayout(first);

    pnFed = new QWidget(gbSettlement);
    pnFed->setObjectName(QStringLiteral("pnFed"));
    auto *fed = new QHBoxLayout(pnFed);
    fed->setContentsMargins(0, 0, 0, 0);
    ledFrom = kit::lineEdit(pnFed, "ledFrom", 6);
    ledTo = kit::lineEdit(pnFed, "ledTo", 6);
    fed->addWidget(caption(pnFed, QStringLiteral("Откуда (фед.)")));
    fed->addWidget(ledFrom);
    fed->addWidget(caption(pnFed, QStringLiteral("Куда (фед.)")));
    fed->addWidget(ledTo);
    fed->addStretch();
    v->addWidget(pnFed);

    pnNapr = new QWidget(gbSettlement);
    pnNapr->setObjectName(QStringLiteral("pnNapr"));
    auto *napr = new QGridLayout(pnNapr);
    napr->setContentsMargins(0, 0, 0, 0);
    ledNaprNum = kit::lineEdit(pnNapr, "ledNaprNum", 30);
    dteDateNapr = kit::dateBox(pnNapr, "dteDateNapr");
    cbNapr = new QComboBox(pnNapr);
    cbNapr->setObjectName(QStringLiteral("cbNapr"));
    cbNapr->setEditable(true);
    // The list index is what NAPR_TYPE is read back as, so the order of these types matters; a row
    // without a type shows entry 0.
    cbNapr->addItems(visits::ServiceReferralTypes());
    ledVnapr = kit::lineEdit(pnNapr, "ledVnapr", 5);
    napr->addWidget(caption(pnNapr, QStringLiteral("Номер")), 0, 0);
    napr->addWidget(ledNaprNum, 0, 1);
    napr->addWidget(caption(pnNapr, QStringLiteral("Дата")), 0, 2);
    napr->addWidget(dteDateNapr, 0, 3);
    napr->addWidget(caption(pnNapr, QStringLiteral("Тип направл.")), 1, 0);
    napr->addWidget(cbNapr, 1, 1, 1, 3);
    napr->addWidget(caption(pnNapr, QStringLiteral("Направил врач (специальность)")), 2, 0, 1, 2);
    napr->addWidget(ledVnapr, 2, 2);
    v->addWidget(pnNapr);

    pnLPUdr = new QWidget(gbSettlement);
    pnLPUdr->setObjectName(QStringLiteral("pnLPUdr"));
    auto *dr = new QGridLayout(pnLPUdr);
    dr->setContentsMargins(0, 0, 0, 0);
    ledMOisp = kit::lineEdit(pnLPUdr, "ledMOisp", 5);
    ledMOfed = kit::lineEdit(pnLPUdr, "ledMOfed", 6);
    ledMedRab = kit::lineEdit(pnLPUdr, "ledMedRab", 5);
    dr->addWidget(caption(pnLPUdr, QStringLiteral("Код МО исполнителя")), 0, 0);
    dr->addWidget(ledMOisp, 0, 1);
    dr->addWidget(caption(pnLPUdr, QStringLiteral("Код МО исполнителя(фед.)")), 0, 2);
    dr->addWidget(ledMOfed, 0, 3);
    dr->addWidget(caption(pnLPUdr, QStringLiteral("Специальность медработника")), 1, 0);
    dr->addWidget(ledMedRab, 1, 1);
    v->addWidget(pnLPUdr);
    // No direction is chosen yet, so only cbDirect stays visible. SetSettlementVisible brings up
    // the parts that suit the row's direction.
    for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                       static_cast<QWidget *>(cb181), pnFed, pnNapr, pnLPUdr})
        w->hide();
}

// ---- Context -------------------------------------------------------------------------

QVariant TfmServ::Find(const char *dataSet, const char *keyField, const QVariant &key, const char *result)
{
    ClientDataSet *ds = m_dm.dataSet(QString::fromLatin1(dataSet));
    // An unknown dataset or an invalid key gives an empty value, whose toString() is an empty
    // string, so callers can put the result straight into a label or tooltip.
    if (!ds || !key.isValid())
        return {};
    // References are opened on first use, so a caller needn't know whether Showing has already
    // opened the one it asks for.
    if (!ds->Active())
        ds->Open();
    return ds->Lookup(QString::fromLatin1(keyField), key, QString::fromLatin1(result));
}

// Moves cdsDoctor to the doctor with this code as a side effect. GetDoctorDisplayName is given no
// code, so the Locate has to succeed before it. A blank, non-numeric or unknown code gives an
// empty hint.
QString TfmServ::DoctorHint(const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    if (!ok || !doctors)
        return {};
    if (!doctors->Active())
        doctors->Open();
    if (!doctors->Locate(QStringLiteral("F_KOD"), kod))
        return {};
    QString text;
    ReferenceRoutines(m_dm).GetDoctorDisplayName(text);
    return text;
}

// Drops one trailing dot before showing and looking up the code: "J06." becomes "J06", while
// "J06.9" stays as it is. An empty code clears the field and its description.
void TfmServ::SetMkb(const QString &code)
{
    QString c = code.trimmed();
    if (c.endsWith(QLatin1Char('.')))
        c.chop(1);
    medKodMKB->setText(c);
    // Cleared before the lookup, so a code that isn't found doesn't keep the description of the
    // previous one.
    laMKB->clear();
    if (!c.isEmpty()) {
        const QVariant name = Find("cdsIndices", "KOD_ALT", c, "DISPLAY_NAME");
        if (!name.isNull())
            laMKB->setText(name.toString());
    }
}

// Works from the text in edDBPayment, so that field has to be filled first. Blank or non-numeric
// text clears the label, since toInt then reports failure.
void TfmServ::SetPaymentName()
{
    bool ok = false;
    const int kod = edDBPayment->text().trimmed().toInt(&ok);
    lbFin->setText(ok ? Find("cdsPaymentKind", "F_KOD", kod, "F_NAME").toString() : QString());
}

// A text that isn't in PolicyKinds leaves the current choice alone. FillPolicy therefore sets the
// combo to -1 before calling this.
void TfmServ::SelectPolicyKind(const QString &text)
{
    const int i = PolicyKinds().indexOf(text.trimmed());
    if (i >= 0)
        cbVPolis->setCurrentIndex(i);
}

// Codes are matched as numbers, so surrounding blanks and leading zeros don't matter: "007" finds
// hospital 7. Anything non-numeric gives an empty name.
QString TfmServ::HospitalName(const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    return ok ? Find("cdsHospital", "F_KOD", kod, "F_NAME").toString() : QString();
}

int TfmServ::PatientId() const
{
    return currentPatient().Key();
}

// With no patient row shown the result is an invalid QVariant, which reads as an empty string or
// 0, so callers don't test for a patient first.
QVariant TfmServ::PatientValue(const char *field) const
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    return p.Has() ? p.FieldValue(QString::fromLatin1(field)) : QVariant();
}

// Reads the current row of cdsVisit; a closed or empty visit list gives an invalid value, as
// PatientValue does for a missing patient.
QVariant TfmServ::VisitValue(const char *field) const
{
    ClientDataSet *v = m_dm.cdsVisit;
    return v && v->Active() && !v->IsEmpty() ? v->FieldValue(QString::fromLatin1(field)) : QVariant();
}

// Gives null while saving is disabled; Focus ignores null, so the result can be handed to it
// unchecked.
QWidget *TfmServ::SaveIfEnabled() const
{
    return action(QStringLiteral("acSave"))->isEnabled() ? bSave : nullptr;
}

void TfmServ::Focus(QWidget *w)
{
    // isVisibleTo looks at the parents up to this window, so a field inside a hidden panel such as
    // pnFed is refused even though the field itself wasn't hidden.
    if (w && w->isEnabled() && w->isVisibleTo(this))
        w->setFocus();
}

// ---- Life cycle --------------------------------------------------------------------------

void TfmServ::HookScroll(bool on)
{
    if (!m_serv)
        return;
    // The hook may be on only while browsing. During an entry any scroll of the list would run
    // ShowServ and overwrite what the user has typed.
    if (on)
        m_serv->AfterScroll = [this](ClientDataSet &) { ShowServ(); };
    else
        m_serv->AfterScroll = nullptr;
}

void TfmServ::Showing()
{
    // FillPanelFromRow and acAddExecute use cdsInd only if it is already active, so the references
    // are opened before either can run; otherwise names and prices would stay empty.
    for (const char *name : {"cdsInd", "cdsDoctor", "cdsIndices", "cdsHospital", "cdsPaymentKind"})
        if (ClientDataSet *ds = m_dm.dataSet(QString::fromLatin1(name)); ds && !ds->Active())
            ds->Open();
    EditMode = 2;
    ListEntry = false;
    // A user with edit rights lands directly in a new entry, where acAddExecute switches EditMode
    // to 0. Others stay in mode 2 and browse.
    if (CurrentUser.SERV_EDIT) {
        acAddExecute();
    } else {
        HookScroll(true);
        if (m_serv && m_serv->Active())
            m_serv->First();
        // Fills the panel even if First causes no scroll, for example because the list already
        // stands on its first row.
        ShowServ();
    }
    UpdateActions();
}

bool TfmServ::CloseQuery()
{
    // Closing isn't held up, even in the middle of an entry.
    return true;
}

void TfmServ::Closed()
{
    if (m_closed)
        return;
    // Set before the apply, so that a second Closed during the error box returns at once. It also
    // tells the destructor that the hook is off.
    m_closed = true;
    // Only what was posted to the list; a refusal is shown and the close
    // goes on.
    if (m_serv)
        platform::ui::kit::showApplyError(visits::ApplyServicesOnClose(*m_serv));
    HookScroll(false);
    // The opening mode is shared with whoever opens the window. Resetting it keeps this opening's
    // choice from leaking into the next one.
    ServicesOpenMode = 0;
}

// ---- Showing a row -------------------------------------------------------------------------

void TfmServ::ShowServ()
{
    // An empty list leaves the panel as it was, which is why deleting and cancelling call
    // ClearServicePanel themselves when no rows remain.
    if (!m_serv || !m_serv->Active() || m_serv->IsEmpty())
        return;
    FillPanelFromRow(false);
}

// Copies the current row into the panel. With changing false the totals come from the row as
// stored; with true a total that was blank on screen is calculated from quantity and unit value.
// The steps depend on each other: code, end date and payment kind go in before the price is asked
// for.
void TfmServ::FillPanelFromRow(bool changing)
{
    ClientDataSet &s = *m_serv;
    const auto text = [&s](const char *f) { return s.FieldByName(QString::fromLatin1(f)).AsString().trimmed(); };
    const auto value = [&s](const char *f) { return s.FieldValue(QString::fromLatin1(f)); };
    // Kept before the fields are refilled, because whether a total was on screen decides below
    // between the stored and the calculated one.
    const QString sumShown = ledSumma->text();
    const QString uetShown = ledUET->text();

    ledKod->setText(text("KOD"));
    ledDep->setText(text("DEPARTMENT"));
    const QVariant type = value("NAPR_TYPE");
    cbNapr->setCurrentIndex(type.isNull() ? 0 : type.toInt());
    lbNameUsl->clear();
    ledKolvo->setText(text("KOLVO"));
    dteDateK->setValue(value("DATEK"));
    if (ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
        ind && ind->Active() && !ledKod->text().isEmpty() && ind->Locate(QStringLiteral("KOD_ALT"), ledKod->text())) {
        lbNameUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        const double tarif = ind->FieldByName(QStringLiteral("TARIF")).AsFloat();
        UnitUet = ind->FieldByName(QStringLiteral("UET")).AsFloat();
        // Needed here already, since the price lookup below reads the payment kind from this
        // field. It is set again further down for rows whose code isn't found in cdsInd.
        edDBPayment->setText(text("PAYMENT"));
        // Showing a row names no missing tariff: only entering does.
        UnitPrice = visits::ServiceUnitPrice(m_dm.SQLConnection1, ledKod->text(), dteDateK->value().toDate(),
                                             TariffContextNow(), CurrentLpuCode, edDBPayment->text(), tarif)
                        .price;
    }
    // Keeps null apart from zero: a missing total shows as blank, and a blank total is what makes
    // changing calculate a new one.
    const auto total = [&value](const char *f) {
        const QVariant v = value(f);
        return v.isNull() ? QString() : visits::ServiceTotalText(visits::ServiceNumber(v));
    };
    if (changing) {
        // Example: a row with quantity 3 and no SUMMA showed a blank sum, so with a unit price of
        // 120 changing offers 360. Had the sum been on screen, the stored SUMMA would stay,
        // whatever the current tariff is.
        const int qty = ledKolvo->text().trimmed().toInt();
        ledSumma->setText(!sumShown.isEmpty() ? total("SUMMA") : visits::ServiceTotalText(qty * UnitPrice));
        ledUET->setText(!uetShown.isEmpty() ? total("SUM_UET") : visits::ServiceTotalText(qty * UnitUet));
    } else {
        ledSumma->setText(total("SUMMA"));
        ledUET->setText(total("SUM_UET"));
    }
    dteDateN->setValue(value("DATEN"));
    dteDateSave->setValue(value("DATE_INPUT"));
    dteDmater->setValue(value("DATE_ZABORM"));
    dteDnazn->setValue(value("USL_DATE_NAZ"));

    ledKodvr->setText(text("KODVR"));
    edSMO->setText(text("SMO"));
    ledFrom->setText(text("MO_FROM"));
    ledMOfed->setText(text("MOISPF"));
    ledTo->setText(text("MO_TO"));
    edSer->setText(text("POLSER"));
    edNum->setText(text("POLNUM"));
    // A null visit number becomes 0, the same "0" that FillPolicy and ClearServicePanel write for
    // a service without a visit.
    edIDV->setText(QString::number(value("IDV").toInt()));
    dteDatPol->setValue(value("DATE_POL"));
    edDBPayment->setText(text("PAYMENT"));
    SelectPolicyKind(s.FieldByName(QStringLiteral("VPOLIS")).AsString());

    ledKodvr->setToolTip(QString());
    ledMOplat->setToolTip(QString());
    ledMOplat->clear();
    if (!value("MO_PLAT").isNull()) {
        ledMOplat->setText(text("MO_PLAT"));
        ledMOplat->setToolTip(HospitalName(ledMOplat->text()));
    }
    if (!value("MOISP").isNull()) {
        ledMOisp->setText(text("MOISP"));
        ledMOisp->setToolTip(HospitalName(ledMOisp->text()));
    }
    // Must come before the next block, which reads the direction this call puts into cbDirect.
    ShowSettlementOfRow();
    if (changing) {
        const int direction = cbDirect->currentIndex();
        const bool lpu = direction == 0 || direction == 1;
        for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                           static_cast<QWidget *>(cb181), pnNapr})
            w->setVisible(lpu);
    }
    if (!ledKodvr->text().isEmpty())
        ledKodvr->setToolTip(DoctorHint(ledKodvr->text()));
    SetMkb(text("MKB"));
    lbFin->clear();
    // Works on the payment text set above, so it can't move before it.
    if (!value("PAYMENT").isNull())
        SetPaymentName();
    cb181->setChecked(value("A181").toInt() == 1);
}

// Turns P_DIRECT into the combo choice and the visible parts. Null and values outside 0 to 2 count
// as no direction and hide both groups.
void TfmServ::ShowSettlementOfRow()
{
    ClientDataSet &s = *m_serv;
    const QVariant direct = s.FieldValue(QStringLiteral("P_DIRECT"));
    const int direction = direct.isNull() ? -1 : direct.toInt();
    if (direction < 0 || direction > 2) {
        cbDirect->setCurrentIndex(-1);
    } else {
        cbDirect->setCurrentIndex(direction);
        ledLPU->clear();
        ledLPU->setToolTip(QString());
        if (!s.FieldValue(QStringLiteral("LPU")).isNull()) {
            ledLPU->setText(s.FieldByName(QStringLiteral("LPU")).AsString().trimmed());
            ledLPU->setToolTip(HospitalName(ledLPU->text()));
        }
    }
    // Direction 0 or 1 gives (true, false) and shows the referral fields; 2 gives (false, true)
    // and shows only pnLPUdr; -1 gives (false, false).
    SetSettlementVisible(direction == 0 || direction == 1, direction == 2);
    ledNaprNum->setText(s.FieldByName(QStringLiteral("NAPR_NUM")).AsString().trimmed());
    dteDateNapr->setValue(s.FieldValue(QStringLiteral("NAPR_DAT")));
    ledVnapr->setText(s.FieldByName(QStringLiteral("SPEC_NAPR")).AsString().trimmed());
    ledMedRab->setText(s.FieldByName(QStringLiteral("SPEC_ISP")).AsString().trimmed());
}

void TfmServ::SetSettlementVisible(bool lpuVisible, bool executorVisible)
{
    for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                       static_cast<QWidget *>(cb181), pnFed, pnNapr})
        w->setVisible(lpuVisible);
    pnLPUdr->setVisible(executorVisible);
}

void TfmServ::ClearServicePanel()
{
    // Clears the display only: neither the dataset nor EditMode is touched, so callers set the
    // mode themselves.
    for (QLineEdit *e : {ledKod, ledDep, ledKolvo, ledSumma, ledUET, ledKodvr, medKodMKB, edSMO, edSer, edNum,
                         edDBPayment})
        e->clear();
    lbNameUsl->clear();
    for (NullableDateEdit *d : {dteDateN, dteDateK, dteDateSave, dteDmater, dteDnazn, dteDatPol})
        d->setNull();
    ledKodvr->setToolTip(QString());
    for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                       static_cast<QWidget *>(cb181), static_cast<QWidget *>(ledMOisp), pnNapr})
        w->hide();
    cbDirect->setCurrentIndex(-1);
    laMKB->clear();
    edIDV->setText(QStringLiteral("0"));
    cbVPolis->setCurrentIndex(-1);
    lbFin->clear();
}

// ---- Adding, changing, deleting, cancelling ------------------------------------------------

void TfmServ::FillPolicy()
{
    // Fills dates, insurer and policy of a new entry. In mode 2 they come from the current visit,
    // which also gives its number, so the service is tied to that visit; other modes use today's
    // date and the patient's card.
    if (ServicesOpenMode == 2) {
        dteDateN->setValue(VisitValue("F_DATE_VISIT"));
        dteDateK->setValue(VisitValue("F_DATE_VISIT"));
        edSMO->setText(VisitValue("F_INSUR_COMPANY_KOD").toString().trimmed());
        edSer->setText(VisitValue("F_POLUS_SERIA").toString().trimmed());
        edNum->setText(VisitValue("F_POLUS_NUMBER").toString().trimmed());
        edIDV->setText(QString::number(VisitValue("F_ID").toInt()));
        cbVPolis->setCurrentIndex(-1);
        // The kind is taken from the text shown in the visit window, not from a field of cdsVisit.
        // Without that window no kind is selected.
        if (VisitsFM && VisitsFM->cbVPolis)
            SelectPolicyKind(VisitsFM->cbVPolis->currentText());
        dteDatPol->setValue(VisitValue("DATE_POL"));
        return;
    }
    dteDateN->setValue(QDate::currentDate());
    dteDateK->setValue(QDate::currentDate());
    edSMO->setText(PatientValue("COMPANY_KOD").toString().trimmed());
    edSer->setText(PatientValue("POLICY_SERIA").toString().trimmed());
    edNum->setText(PatientValue("POLICY_NUM").toString().trimmed());
    edIDV->setText(QStringLiteral("0"));
    cbVPolis->setCurrentIndex(-1);
    // Emptied first, so that a policy without a valid start date leaves no date from an earlier
    // entry.
    dteDatPol->setNull();
    SelectPolicyKind(currentPatient().CardShown().policyKind);
    if (const QDate begin = currentPatient().PolicyBegin().toDate(); begin.isValid())
        dteDatPol->setValue(begin);
}

void TfmServ::acAddExecute()
{
    // Starts a blank entry and fills it in layers: general defaults, then policy and visit data,
    // then the values particular to the opening mode. Later layers overwrite earlier ones, so
    // their order matters. AfterSave calls this again to go on with the next service.
    EditMode = 0;
    // Taken off before the fields are cleared, so a scroll can't bring the current row back into
    // the new entry.
    HookScroll(false);
    pnlInputData->setEnabled(true);

    cbDirect->setCurrentIndex(-1);
    for (QLineEdit *e : {ledLPU, ledMOplat, ledMOisp})
        e->clear();
    ledLPU->setToolTip(QString());
    ledMOplat->setToolTip(QString());
    for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(cb181),
                       static_cast<QWidget *>(ledMOplat), pnFed, pnNapr})
        w->hide();
    for (QLineEdit *e : {ledKod, ledKolvo, ledSumma, ledUET, ledDep, medKodMKB, ledNaprNum, ledVnapr, ledMedRab,
                         edDBPayment})
        e->clear();
    lbNameUsl->clear();
    laMKB->clear();
    // The referral number and both unit values belong to one entry; left over from the last one
    // they would price the new service wrongly.
    NextReferralNo = 0;
    UnitPrice = 0;
    UnitUet = 0;
    dteDateSave->setValue(QDate::currentDate());
    dteDateN->setValue(QDate::currentDate());
    dteDateK->setValue(QDate::currentDate());
    cbNapr->setCurrentIndex(0);

    FillPolicy();
    if (ServicesOpenMode == 2) {
        edDBPayment->setText(VisitValue("F_PAYMENT").toString().trimmed());
        SetPaymentName();
    } else {
        // Outside a visit the payment kind is preset to 1 and its name is written directly,
        // without a lookup in cdsPaymentKind.
        edDBPayment->setText(QStringLiteral("1"));
        lbFin->setText(QStringLiteral("ОМС"));
    }
    dteDateSave->setValue(QDate::currentDate());

    ledKodvr->clear();
    ledKodvr->setToolTip(QString());
    if (ServicesOpenMode == 1) {
        ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
        // A closed or empty preset dataset yields empty strings, so the tests below treat it the
        // same as presets left blank.
        const auto init = [initial](const char *f) {
            return initial && initial->Active() && !initial->IsEmpty()
                       ? initial->FieldByName(QString::fromLatin1(f)).AsString().trimmed()
                       : QString();
        };
        // Today is only the fallback: a preset DATEN or DATEK replaces its own date, and either
        // may be missing independently of the other.
        dteDateN->setValue(QDate::currentDate());
        dteDateK->setValue(QDate::currentDate());
        if (initial && initial->Active() && !initial->IsEmpty()) {
            if (const QVariant d = initial->FieldValue(QStringLiteral("DATEN")); !d.isNull())
                dteDateN->setValue(d);
            if (const QVariant d = initial->FieldValue(QStringLiteral("DATEK")); !d.isNull())
                dteDateK->setValue(d);
        }
        if (!init("SPEC").isEmpty()) {
            ledKodvr->setText(init("SPEC"));
            ledKodvr->setToolTip(DoctorHint(ledKodvr->text()));
        }
        if (!init("MKB_SERV").isEmpty())
            SetMkb(init("MKB_SERV"));
        if (!init("KOD_SERV").isEmpty()) {
            ledKod->setText(init("KOD_SERV"));
            ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
            // A preset code that isn't in cdsInd stays in the field, but without name or price.
            if (ind && ind->Active() && ind->Locate(QStringLiteral("KOD_ALT"), ledKod->text())) {
                lbNameUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
                // RecomputeTotals takes no arguments, so the quantity and both unit values have to
                // be in place before it is called.
                ledKolvo->setText(QStringLiteral("1"));
                UnitUet = ind->FieldByName(QStringLiteral("UET")).AsFloat();
                UnitPrice = UnitPriceOf(ledKod->text(), ind->FieldByName(QStringLiteral("TARIF")).AsFloat());
                RecomputeTotals();
            }
        }
        bool ok = false;
        const int direction = init("DIRECT_S").toInt(&ok);
        // A blank preset fails the number test and leaves no direction selected; with three
        // entries in the combo, only 0 to 2 are accepted.
        if (ok && direction >= 0 && direction < cbDirect->count())
            cbDirect->setCurrentIndex(direction);
        if (CurrentLpuCode == 295) {
            ledLPU->setText(QStringLiteral("295"));
            ledLPU->setToolTip(CurrentLpuFullName);
        }
    } else {
        // Replaces the start date only; the end date stays as FillPolicy set it.
        if (VisitsFM && VisitsFM->dteDBVisitDate && !VisitsFM->dteDBVisitDate->isNull())
            dteDateN->setValue(VisitsFM->dteDBVisitDate->value());
        const QString doctor = VisitsFM && VisitsFM->edKodDoctor ? VisitsFM->edKodDoctor->text().trimmed() : QString();
        ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
        bool ok = false;
        const int doctorKod = doctor.toInt(&ok);
        // Besides checking the code, this moves cdsDoctor to the doctor, whose row the display
        // name and the profession below are read from.
        if (ok && doctors && doctors->Active() && doctors->Locate(QStringLiteral("F_KOD"), doctorKod)) {
            ledKodvr->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
            QString hint;
            ReferenceRoutines(m_dm).GetDoctorDisplayName(hint);
            ledKodvr->setToolTip(hint);
            const QString usl =
                Find("cdsProfession", "F_KOD", doctors->FieldValue(QStringLiteral("F_KOD_PROFESSION")), "F_USL")
                    .toString()
                    .trimmed();
            // A service is suggested only when the doctor's profession has one and the visit
            // carries a result code above 0; otherwise the code stays blank for the user.
            if (!usl.isEmpty() && VisitValue("F_RESULT_KOD").toInt() > 0) {
                // Counts the patient's visits under the same handle to choose the code. If F_USL
                // is "A1", one visit suggests "A1" and two or more suggest "A1 ОБР".
                const int visits = m_dm.SQLConnection1
                                       .query(QStringLiteral("select DATE_VISIT from VISITS where PATIENT_ID=:P_IDP "
                                                             "and HANDLE_ID=:P_HANDLE order by DATE_VISIT"),
                                              {{QStringLiteral("P_IDP"), PatientId()},
                                               {QStringLiteral("P_HANDLE"), VisitValue("F_HANDLE_ID").toInt()}})
                                       .rows.size();
                ledKod->setText(visits < 2 ? usl : usl + QStringLiteral(" ОБР"));
            }
        }
        const QString insurer =
            VisitsFM && VisitsFM->edDBInsurCompany ? VisitsFM->edDBInsurCompany->text().trimmed() : QString();
        // Only a numeric insurer code above 100 brings up the referral fields: 101 does, 100
        // doesn't, and text that isn't a number reads as 0 and doesn't either.
        if (!insurer.isEmpty() && insurer.toInt() > 100) {
            ledLPU->show();
            ledMOplat->show();
            pnNapr->show();
        }
        if (m_dm.cdsDiseases && m_dm.cdsDiseases->Active() && !m_dm.cdsDiseases->IsEmpty())
            SetMkb(m_dm.cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
    }

    // Applies to every opening mode, after the presets.
    ledKolvo->setText(QStringLiteral("1"));
    if (ClientDataSet *depart = m_dm.dataSet(QStringLiteral("cdsDepart"))) {
        if (!depart->Active())
            depart->Open();
        // Takes the department from whichever row of cdsDepart is current; an empty reference
        // leaves the field blank.
        ledDep->setText(depart->IsEmpty() ? QString() : depart->FieldByName(QStringLiteral("F_KOD")).AsString());
    }
    EditMode = 0;
    UpdateActions();
    ledKod->setFocus();
}

void TfmServ::acRenameExecute()
{
    if (!m_serv || !m_serv->Active() || m_serv->IsEmpty())
        return;
    EditMode = 1;
    // Off before the panel is filled, so that from here on it holds the user's values and not
    // those of a newly scrolled row.
    HookScroll(false);
    pnlInputData->setEnabled(true);
    FillPanelFromRow(true);
    ledLPU->setToolTip(HospitalName(ledLPU->text()));
    ledMOplat->setToolTip(HospitalName(ledMOplat->text()));
    ledMOisp->setToolTip(HospitalName(ledMOisp->text()));
    UpdateActions();
    ledKod->setFocus();
}

void TfmServ::acDelExecute()
{
    if (!m_serv || !m_serv->Active() || m_serv->IsEmpty())
        return;
    if (ui::askYesNo(QStringLiteral("Вы действительно хотите удалить услугу?"), ui::kConfirmCaption,
                     ui::MessageButton::No)
        != ui::MessageButton::Yes)
        return;
    kit::applyGuarded(*m_serv, QStringLiteral("Услуга не удалена."), [this] { m_serv->Delete(); });
    // After the last row is gone ShowServ would return without touching the panel, and the deleted
    // service would still be shown.
    if (m_serv->IsEmpty())
        ClearServicePanel();
    UpdateActions();
}

void TfmServ::bCancelClick()
{
    // The open edit is dropped before the panel is refilled, so ShowServ reads the stored row.
    // Cancel is called only in Edit or Insert state, as the entry may not have reached the dataset
    // yet.
    if (m_serv && m_serv->Active()
        && (m_serv->State() == DataSetState::Edit || m_serv->State() == DataSetState::Insert))
        m_serv->Cancel();
    EditMode = 2;
    if (!m_serv || !m_serv->Active() || m_serv->IsEmpty())
        ClearServicePanel();
    else
        ShowServ();
    // Put back only after the panel is right again; from now on the panel follows the list.
    HookScroll(true);
    UpdateActions();
    Focus(dbgServ);
}

void TfmServ::AfterSave(bool listTyped)
{
    // A finished change, or an entry typed in the list, goes back to browsing. After an ordinary
    // addition the window opens the next blank entry instead, so several services can be entered
    // in a row.
    if (EditMode == 1 || listTyped) {
        EditMode = 2;
        HookScroll(true);
        ShowServ();
        UpdateActions();
        Focus(dbgServ);
        // With ListEntry set, one saved service is all that was wanted, so the window closes with
        // OK.
        if (ListEntry)
            accept();
        return;
    }
    acAddExecute();
}

// ---- Enabling ---------------------------------------------------------------------------------

void TfmServ::UpdateActions()
{
    const bool edit = CurrentUser.SERV_EDIT;
    const bool hasRows = m_serv && m_serv->Active() && !m_serv->IsEmpty();
    const bool add = edit && EditMode == 2;
    // Also gates changing, both prints and the description, since these work on the row shown in
    // the panel. The certificate is refused as well when the sum reads exactly "0"; a blank sum
    // passes that test.
    const bool del = hasRows && add;
    const auto set = [this](const char *name, bool on) {
        // Touches an action only when its state really differs, which spares needless change
        // signals when this runs repeatedly.
        if (QAction *a = action(QString::fromLatin1(name)); a && a->isEnabled() != on)
            a->setEnabled(on);
    };
    set("acAdd", add);
    set("acDel", del);
    set("acRename", del);
    set("acProtokol", del && registry().HasLink(links::ProtocolEditor));
    set("acPrint", del && registry().HasLink(links::PrintPatientDocument));
    set("acPrintSt", del && ledSumma->text() != QLatin1String("0")
                         && registry().HasLink(links::PrintReportDocument));
    set("acSave", edit && EditMode < 2);
    bSave->setEnabled(edit && EditMode < 2);
    bCancel->setEnabled(EditMode < 2);
    // Grid and panel are enabled in turn: during an entry the user can't move to another row, and
    // while browsing nothing can be typed into the panel, though code can still fill it.
    dbgServ->setEnabled(EditMode == 2);
    pnlInputData->setEnabled(EditMode != 2);
}

// ---- Prints and the description --------------------------------------------------------------

void TfmServ::acPrintExecute()
{
    // The print comes from another module through the registry; without a registered link the
    // command does nothing.
    const auto print = registry().Link(links::PrintPatientDocument);
    if (!print)
        return;
    links::PatientDocument doc;
    doc.kind = 4;
    links::ServiceDocumentValues &s = doc.service;
    // The values are read from the panel, not from the dataset. UpdateActions allows printing only
    // while browsing, when the panel shows the current row.
    s.dteDateN = dateText(dteDateN);
    s.dteDateK = dateText(dteDateK);
    s.ledKodvr = ledKodvr->text();
    // Tooltips serve as data here: DoctorHint and HospitalName put the full names there, and the
    // printed form needs them beside the codes.
    s.ledKodvrHint = ledKodvr->toolTip();
    s.ledLPUHint = ledLPU->toolTip();
    s.ledDepHint = ledDep->toolTip();
    s.medKodMKB = medKodMKB->text();
    s.laMKB = laMKB->text();
    s.ledKod = ledKod->text();
    s.lbNameUsl = lbNameUsl->text();
    s.ledKolvo = ledKolvo->text();
    s.ledSumma = ledSumma->text();
    s.ledNaprNum = ledNaprNum->text();
    s.dteDateNapr = dateText(dteDateNapr);
    print(this, doc);
}

void TfmServ::acPrintStExecute()
{
    visits::CostCertificate c;
    c.issueDate = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    c.patientName = PatientValue("LAST_NAME").toString().trimmed() + QLatin1Char(' ')
                    + PatientValue("FIRST_NAME").toString().trimmed() + QLatin1Char(' ')
                    + PatientValue("MIDDLE_NAME").toString().trimmed();
    c.lpuName = CurrentLpuFullName;
    c.periodStart = dateText(dteDateN);
    c.periodEnd = dateText(dteDateK);
    // The service name comes from the current row of cdsInd, which FillPanelFromRow moved to the
    // shown code. Anything that moves cdsInd in between would change the printed name.
    ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
    c.careText = ind && ind->Active() && !ind->IsEmpty() ? ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString()
                                                         : QString();
    QString sum = ledSumma->text().trimmed();
    sum.replace(QLatin1Char(','), QLatin1Char('.'));
    c.amount = sum.toDouble();
    // A box comes back only when there is something to tell the user; otherwise nothing is shown.
    if (const visits::CertificatePrint printed = visits::PrintCostCertificate(this, c); printed.box)
        platform::ui::showBox(*printed.box);
}

void TfmServ::acProtokolExecute()
{
    const auto open = registry().Link(links::ProtocolEditor);
    if (!open)
        return;
    links::ProtocolEditorCall call;
    call.mode = 5;
    // Lets the editor read this window's controls by name. The suffix ":hint" asks for the
    // tooltip: "ledKodvr:hint" loses its last five characters and returns the hint of ledKodvr.
    // The callback captures this window, so it may be used only while the window exists.
    call.openerText = [this](const QString &control) {
        const bool hint = control.endsWith(QLatin1String(":hint"));
        return kit::controlText(this, hint ? control.chopped(5) : control, hint);
    };
    // The shared mode repeats call.mode and is set before the editor opens, so both agree from the
    // start.
    ProtocolMode = 5;
    open(nullptr, call);
}
