/*
 * Shows one patient's dispensary rows in a grid and edits one of them in a panel below it. The
 * checked state of the add and edit actions is the mode: openEditor shows the panel and endEditing
 * clears it, while UpdateActions derives from that mode what may be pressed and whether the window
 * may close. Saving runs from the widgets through saveChecks into DispensaryRowValues and on to
 * DispensaryRoutines, which writes the row. Dictionaries must be open before the panel is filled,
 * and the register marks are synchronised once, when the window goes away.
 */
#include "dispensary/TDispensaryFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/RegisterMarks.h"
#include "core/RightBoxes.h"
#include "core/routines/VisitRoutines.h"
#include "dispensary/DispensaryRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/GridWindow.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;
namespace msg = platform::ui;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;

namespace {

// GRDN is used as a position in this list: FillEditor selects by the stored number and saving
// passes the current index. Inserting or reordering entries would change what stored rows mean.
const QStringList kGroups = {QStringLiteral("группа неопределена"), QStringLiteral("онко заболевания"),
                             QStringLiteral("эндокринной системы"), QStringLiteral("бронхолегочные"),
                             QStringLiteral("кровообращения"),      QStringLiteral("прочие неинфекционные"),
                             QStringLiteral("иное")};
// Unlike the groups, the kind travels as text: FillEditor searches for the stored W2 with
// findText. A renamed entry would leave older rows with nothing selected.
const QStringList kKinds = {QStringLiteral("Общий"), QStringLiteral("Спец."), QStringLiteral("АПЛ"),
                            QStringLiteral("Интен"), QStringLiteral("АПНЛ")};

// A check's refusal: the error box with its icon.
void refuse(const QString &text)
{
    msg::messages().show(msg::Message{msg::kErrorCaption, text, MessageIcon::Error});
}

// Yes/No under "Подтверждение"; true on Yes.
bool ask(const QString &text)
{
    return msg::askYesNo(text, msg::kConfirmCaption, MessageButton::Yes) == MessageButton::Yes;
}

QDate dateOf(const platform::ui::NullableDateEdit *box)
{
    // An empty box becomes an invalid QDate, which is why the save checks test isValid before they
    // compare.
    return box->isNull() ? QDate() : box->date();
}

void setDate(platform::ui::NullableDateEdit *box, const QVariant &value)
{
    box->setValue(value.isNull() ? QVariant() : QVariant(value.toDate()));
}

ClientDataSet *book(TDatamod &dm, const char *name)
{
    return dm.dataSet(QString::fromLatin1(name));
}

ClientDataSet *opened(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = book(dm, name);
    // A dataset that is already open is left as it is, so its rows are not read again.
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

QVariant lookup(ClientDataSet *ds, const char *key, const QVariant &value, const char *result)
{
    // A missing or closed dictionary gives the same null as an unknown code. The Check methods
    // therefore go through opened first; FillEditor relies on Showing having opened the
    // dictionaries.
    if (!ds || !ds->Active())
        return {};
    return ds->Lookup(QString::fromLatin1(key), value, QString::fromLatin1(result));
}

} // namespace

TDispensaryFM::TDispensaryFM(TDatamod &dm, QWidget *parent) : kit::Window(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("DispensaryFM"));
    setWindowTitle(QStringLiteral("Диспансеризация"));
    buildWindow();
    // The order is made of widget pointers, so the widgets have to exist first.
    buildEnterOrder();
    Watch(book(m_dm, "cdsDispensary"));
}

TDispensaryFM::~TDispensaryFM()
{
    // Covers a window destroyed without having gone through Closed; the flag keeps the marks from
    // being synchronised twice.
    if (!m_closed)
        Closed();
}

void TDispensaryFM::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    root->addWidget(bar);
    const auto action = [this](const char *name, const QString &text, const char *key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        if (key)
            a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        // Adding the action to the window itself keeps its shortcut working without a tool bar
        // button. Ctrl+P depends on this, as acPrint is not put on the bar.
        addAction(a);
        return a;
    };
    acAddDisp = action("acAddDisp", QStringLiteral("Добавить"), "Ctrl+A");
    // A checkable action toggles before it emits triggered, so the handlers already see the new
    // state.
    acAddDisp->setCheckable(true);
    acEditDisp = action("acEditDisp", QStringLiteral("Изменить"), "Ctrl+E");
    acEditDisp->setCheckable(true);
    acDelDisp = action("acDelDisp", QStringLiteral("Удалить"), "Ctrl+D");
    acPrint = action("acPrint", QStringLiteral("Печать выписки"), "Ctrl+P");
    acExit = action("acExit", QStringLiteral("Выход"), "Ctrl+X");
    acSave = action("acSave", QStringLiteral("Сохранить"), nullptr);
    acCancel = action("acCancel", QStringLiteral("Отменить"), nullptr);
    connect(acAddDisp, &QAction::triggered, this, [this] { acAddDispExecute(); });
    connect(acEditDisp, &QAction::triggered, this, [this] { acEditDispExecute(); });
    connect(acDelDisp, &QAction::triggered, this, [this] { acDelDispExecute(); });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
    connect(acExit, &QAction::triggered, this, [this] { reject(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acCancel, &QAction::triggered, this, [this] { acCancelExecute(); });
    bar->addAction(acAddDisp);
    bar->addAction(acEditDisp);
    bar->addAction(acDelDisp);
    tbPrint = new QToolButton(bar);
    tbPrint->setObjectName(QStringLiteral("tbPrint"));
    tbPrint->setText(QStringLiteral("Выписка"));
    tbPrint->setToolTip(QStringLiteral("Печать выписки"));
    connect(tbPrint, &QToolButton::clicked, this, [this] { tbPrintClick(); });
    bar->addWidget(tbPrint);
    tbPrint2 = new QToolButton(bar);
    tbPrint2->setObjectName(QStringLiteral("tbPrint2"));
    tbPrint2->setText(QStringLiteral("Карта"));
    tbPrint2->setToolTip(QStringLiteral("Контрольная карта"));
    connect(tbPrint2, &QToolButton::clicked, this, [this] { tbPrint2Click(); });
    bar->addWidget(tbPrint2);
    bar->addAction(acExit);

    // The rows and columns come when the window is shown.
    dbgDispensary = kit::dataGrid(this, "dbgDispensary", nullptr, {});
    root->addWidget(dbgDispensary, 1);

    pnlDispInfo = new QWidget(this);
    pnlDispInfo->setObjectName(QStringLiteral("pnlDispInfo"));
    auto *g = new QGridLayout(pnlDispInfo);
    const auto label = [g, this](const QString &text, int row, int col) {
        g->addWidget(new QLabel(text, pnlDispInfo), row, col);
    };
    dteNextVisit = kit::dateBox(pnlDispInfo, "dteNextVisit");
    dteLastVisit = kit::dateBox(pnlDispInfo, "dteLastVisit");
    dteDispBegin = kit::dateBox(pnlDispInfo, "dteDispBegin");
    dteDispEnd = kit::dateBox(pnlDispInfo, "dteDispEnd");
    label(QStringLiteral("Дата следую- щего осмотра"), 0, 0);
    g->addWidget(dteNextVisit, 0, 1);
    label(QStringLiteral("Дата послед- него осмотра"), 0, 2);
    g->addWidget(dteLastVisit, 0, 3);
    label(QStringLiteral("Дата постановки на учет"), 1, 0);
    g->addWidget(dteDispBegin, 1, 1);
    label(QStringLiteral("Код льготы"), 1, 2);
    ledKodLgota = new QLineEdit(pnlDispInfo);
    ledKodLgota->setObjectName(QStringLiteral("ledKodLgota"));
    ledKodLgota->setMaxLength(5);
    g->addWidget(ledKodLgota, 1, 3);
    label(QStringLiteral("Дата снятия с учета"), 2, 0);
    g->addWidget(dteDispEnd, 2, 1);
    label(QStringLiteral(" Причина снятия "), 2, 2);
    cbDispEndReason = new QComboBox(pnlDispInfo);
    cbDispEndReason->setObjectName(QStringLiteral("cbDispEndReason"));
    g->addWidget(cbDispEndReason, 2, 3);
    label(QStringLiteral("Группа дисп.наблюдения "), 3, 0);
    cbGrdn = new QComboBox(pnlDispInfo);
    cbGrdn->setObjectName(QStringLiteral("cbGrdn"));
    cbGrdn->addItems(kGroups);
    g->addWidget(cbGrdn, 3, 1);
    label(QStringLiteral("Код МКБ"), 4, 0);
    medKodMKB = new QLineEdit(pnlDispInfo);
    medKodMKB->setObjectName(QStringLiteral("medKodMKB"));
    g->addWidget(medKodMKB, 4, 1);
    laMKBName = new QLabel(pnlDispInfo);
    laMKBName->setObjectName(QStringLiteral("laMKBName"));
    g->addWidget(laMKBName, 4, 2, 1, 2);
    label(QStringLiteral("Код врача"), 5, 0);
    ledKodDoctor = new QLineEdit(pnlDispInfo);
    ledKodDoctor->setObjectName(QStringLiteral("ledKodDoctor"));
    ledKodDoctor->setMaxLength(5);
    g->addWidget(ledKodDoctor, 5, 1);
    laDoctorInfo = new QLabel(pnlDispInfo);
    laDoctorInfo->setObjectName(QStringLiteral("laDoctorInfo"));
    g->addWidget(laDoctorInfo, 5, 2, 1, 2);

    pnPl = new QWidget(pnlDispInfo);
    pnPl->setObjectName(QStringLiteral("pnPl"));
    auto *p = new QGridLayout(pnPl);
    const auto check = [this](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, pnPl);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chADN = check("chADN", QStringLiteral("АДН"));
    chKons = check("chKons", QStringLiteral("Консультативный учет"));
    chNowSt = check("chNowSt", QStringLiteral("В стационаре"));
    chAfterSt = check("chAfterSt", QStringLiteral("после стационара"));
    dteOOD = kit::dateBox(pnPl, "dteOOD");
    dteD_APNL = kit::dateBox(pnPl, "dteD_APNL");
    dteD_Break = kit::dateBox(pnPl, "dteD_Break");
    edSt = new QLineEdit(pnPl);
    edSt->setObjectName(QStringLiteral("edSt"));
    laSt = new QLabel(pnPl);
    laSt->setObjectName(QStringLiteral("laSt"));
    cbVid = new QComboBox(pnPl);
    cbVid->setObjectName(QStringLiteral("cbVid"));
    cbVid->addItems(kKinds);
    // Filling an empty combo box selects its first entry; -1 puts it back to no choice.
    cbVid->setCurrentIndex(-1);
    p->addWidget(chADN, 0, 0);
    p->addWidget(chKons, 0, 1);
    p->addWidget(chNowSt, 0, 2);
    p->addWidget(chAfterSt, 0, 3);
    p->addWidget(new QLabel(QStringLiteral("Дата ООД "), pnPl), 1, 0);
    p->addWidget(dteOOD, 1, 1);
    p->addWidget(new QLabel(QStringLiteral("Назначено"), pnPl), 1, 2);
    p->addWidget(dteD_APNL, 1, 3);
    p->addWidget(new QLabel(QStringLiteral("Прекращено"), pnPl), 2, 0);
    p->addWidget(dteD_Break, 2, 1);
    p->addWidget(new QLabel(QStringLiteral("Статья УК"), pnPl), 2, 2);
    p->addWidget(edSt, 2, 3);
    p->addWidget(laSt, 3, 0, 1, 2);
    p->addWidget(new QLabel(QStringLiteral("Вид ПЛ"), pnPl), 3, 2);
    p->addWidget(cbVid, 3, 3);
    g->addWidget(pnPl, 6, 0, 1, 4);

    bSave = new QPushButton(QStringLiteral("Сохранить"), pnlDispInfo);
    bSave->setObjectName(QStringLiteral("bSave"));
    // An auto-default button in a dialog can be pressed by Enter in a field, while here Enter
    // walks through the fields.
    bSave->setAutoDefault(false);
    // The button goes through the action, and a disabled action ignores trigger, so both obey the
    // same condition.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    // The button belongs to the window and not to the panel, so it stays visible in both modes: it
    // drops the entry while the panel is shown and closes the window otherwise.
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    kit::markWindowCancel(bCancel);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    connect(bCancel, &QPushButton::clicked, this, [this] {
        if (EditorShown())
            acCancelExecute();
        else
            reject();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    g->addLayout(buttons, 7, 0, 1, 4);
    root->addWidget(pnlDispInfo);
    root->addWidget(bCancel, 0, Qt::AlignRight);
    pnlDispInfo->hide();
    pnPl->hide();

    // The code fields: F3 or a double click picks, Enter checks and goes on.
    m_icd = new kit::IcdField(medKodMKB, laMKBName);
    m_icd->Check = [this] { return CheckMkbCode(); };
    m_icd->Next = [this]() -> QWidget * { return ledKodDoctor; };
    m_icd->Pick = [this] { pickMkb(); };

    auto *doctor = new kit::CodedField(ledKodDoctor, laDoctorInfo);
    // The doctor is optional, so an empty field passes. The speciality is reset with it, or the
    // one of the doctor entered before would remain.
    doctor->Check = [this] {
        if (ledKodDoctor->text().trimmed().isEmpty()) {
            laDoctorInfo->clear();
            m_doctorSpeciality = 0;
            return true;
        }
        return CheckDoctorCode();
    };
    // The next field depends on the hospital: the psychiatric panel if it is in use, else the save
    // button, which can take the focus only when saving is allowed.
    doctor->Next = [this]() -> QWidget * {
        if (psychiatric())
            return chADN;
        if (acSave->isEnabled())
            return bSave;
        // The code itself stays in the field. saveChecks calls CheckDoctorCode again, which
        // restores the label and the speciality before acSaveExecute reads them.
        laDoctorInfo->clear();
        m_doctorSpeciality = 0;
        return nullptr;
    };
    doctor->Pick = [this] { pickDoctor(); };
    // textEdited reports typing only, so the setText calls of FillEditor and the picker raise no
    // message here. An emptied field is accepted.
    connect(ledKodDoctor, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        if (!text.trimmed().isEmpty() && (text.trimmed().toInt(&ok), !ok))
            refuse(QStringLiteral("Должно быть число"));
    });

    auto *privilege = new kit::CodedField(ledKodLgota);
    privilege->Check = [this] { return CheckPrivilegeCode(); };
    privilege->Next = [this]() -> QWidget * { return dteDispEnd; };
    privilege->Pick = [this] { pickPrivilege(); };

    auto *article = new kit::CodedField(edSt, laSt);
    article->Check = [this] { return CheckArticle(); };
    article->Next = [this]() -> QWidget * { return chNowSt; };
    article->Pick = [this] { pickArticle(); };

    // Delete empties a list.
    for (QComboBox *list : {cbDispEndReason, cbGrdn, cbVid})
        kit::clearOnDelete(list);
    // Esc drops the entry while it is shown; else the window's own Esc.
    kit::onKey(this, Qt::Key_Escape, [this] {
        if (!EditorShown())
            return false;
        acCancelExecute();
        return true;
    });
    cbGrdn->setCurrentIndex(-1);
    // The code and the registration date are the two fields that acSave depends on. textChanged
    // and valueChanged are used so that values set by the program are noticed as well as typed
    // ones.
    connect(medKodMKB, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(dteDispBegin, &platform::ui::NullableDateEdit::valueChanged, this, [this] { UpdateActions(); });
}

void TDispensaryFM::buildEnterOrder()
{
    auto *order = new kit::EnterOrder(this);
    // While the panel is hidden the order is switched off and Enter is left alone.
    order->setActive([this] { return EditorShown(); });
    // The chain ends at ledKodLgota because the coded fields lead on by their own Next:
    // ledKodLgota to dteDispEnd, medKodMKB to ledKodDoctor and edSt to chNowSt. A change of the
    // order has to be made in both places.
    order->chain({dteNextVisit, dteLastVisit, dteDispBegin, ledKodLgota});
    order->step(dteDispEnd, cbDispEndReason);
    order->step(cbDispEndReason, medKodMKB);
    order->step(cbGrdn, medKodMKB);
    order->step(chADN, chNowSt);
    order->step(chKons, chNowSt);
    order->step(chNowSt, chAfterSt);
    order->step(chAfterSt, kit::when([this] { return acSave->isEnabled(); }, bSave));
    order->chain({dteOOD, dteD_APNL, dteD_Break, edSt});
    order->step(cbVid, chNowSt);
}

bool TDispensaryFM::EditorShown() const
{
    // The mode has no variable of its own. Whatever unticks these actions also ends the mode, so
    // the panel has to be closed along with it, as endEditing does.
    return acAddDisp->isChecked() || acEditDisp->isChecked();
}

bool TDispensaryFM::psychiatric() const
{
    // A closed or empty hospital dataset counts as not psychiatric, which keeps pnPl hidden and
    // out of the Enter order.
    ClientDataSet *own = m_dm.cdsOurHospitals;
    return own && own->Active() && !own->IsEmpty()
           && own->FieldByName(QStringLiteral("F_VID")).AsString().trimmed() == QStringLiteral("Псих.");
}

void TDispensaryFM::Showing()
{
    kit::WaitCursor wait;
    // These must be open before a row is edited: FillEditor looks names up without opening
    // anything, and a closed dictionary would make valid codes look unknown and leave their fields
    // empty.
    for (const char *name : {"cdsProfession", "cdsDoctor", "cdsIndices", "cdsDispEndReason", "cdsLgota", "cdsPlaceV"})
        opened(m_dm, name);
    ClientDataSet &rows = *book(m_dm, "cdsDispensary");
    // Rows the opener has already loaded are shown as they are; only a closed dataset is opened
    // here.
    if (!rows.Active())
        rows.Open();
    cbDispEndReason->clear();
    // Entries are added in the row order of the dictionary, and REASON_END is used as the position
    // in this list. Sorting or filtering the list would attach other reasons to stored rows.
    if (ClientDataSet *reasons = book(m_dm, "cdsDispEndReason")) {
        const int name = reasons->FieldByName(QStringLiteral("NAME")).Index();
        for (int row = 0; row < reasons->RecordCount(); ++row)
            cbDispEndReason->addItem(reasons->ValueAt(row, name).toString());
    }
    cbDispEndReason->setCurrentIndex(-1);
    dbgDispensary->setDataSet(&rows);
    QVector<platform::ui::DataSetGridModel::Column> columns = {
        {QStringLiteral("MKB"), QStringLiteral("Код МКБ"), 0, CurrentUser.DISP_EDIT},
        {QStringLiteral("W1"), QStringLiteral("Код льготы")},
        {QStringLiteral("KODVR"), QStringLiteral("Код врача")},
        {QStringLiteral("DATE_LAST"), QStringLiteral("Последний осмотр")},
        {QStringLiteral("DATE_NEXT"), QStringLiteral("Следующий осмотр")},
        {QStringLiteral("DATE_BEGIN"), QStringLiteral("Постановка на учет")},
        {QStringLiteral("DATE_END"), QStringLiteral("Снятие с учета")},
        {QStringLiteral("REASON_END_NAME"), QStringLiteral("Причина снятия с учета")},
        {QStringLiteral("GRDN"), QStringLiteral("Группа ДН")}};
    dbgDispensary->gridModel()->setColumns(columns);
    dbgDispensary->setFocus();
    UpdateActions();
}

void TDispensaryFM::UpdateActions()
{
    ClientDataSet *rows = book(m_dm, "cdsDispensary");
    const bool any = rows && rows->Active() && !rows->IsEmpty();
    const bool shown = EditorShown();
    const bool edit = CurrentUser.DISP_EDIT;
    // The action of the current mode stays enabled so that a second press can end it, while the
    // other one is blocked. With add ticked, acAddDisp is enabled and acEditDisp is not.
    acAddDisp->setEnabled(edit && (!shown || acAddDisp->isChecked()));
    acEditDisp->setEnabled(edit && any && (!shown || acEditDisp->isChecked()));
    // Deletion works on the current row, so it is barred while the panel is open.
    acDelDisp->setEnabled(edit && any && !shown);
    acExit->setEnabled(!shown);
    const QString code = medKodMKB->text().trimmed();
    // A lone point counts as no code. Saving needs a code and a registration date; the remaining
    // fields are judged only when save is pressed.
    acSave->setEnabled(edit && shown && !code.isEmpty() && code != QStringLiteral(".") && !dteDispBegin->isNull());
    bSave->setEnabled(acSave->isEnabled());
}

bool TDispensaryFM::CloseQuery()
{
    // The answer is read from acExit, so its state is refreshed first. An open panel therefore
    // refuses the close until the entry is saved or dropped.
    UpdateActions();
    return acExit->isEnabled();
}

void TDispensaryFM::Closed()
{
    if (m_closed)
        return;
    // Set before the work, so a synchronisation that fails is not tried again by the destructor.
    m_closed = true;
    // This can run from the destructor, where an escaping exception would end the program, so
    // errors are shown instead.
    try {
        for (const QString &error : routines::SyncRegisterMarks(m_dm))
            msg::error(error);
    } catch (const std::exception &e) {
        msg::error(kit::messageText(e));
    }
}

// ---- Add and edit -------------------------------------------------------------

void TDispensaryFM::acAddDispExecute()
{
    // The press has already ticked this action, so the tick is undone to keep one mode at a time.
    // setChecked does not emit triggered and the handler is not entered again.
    if (acEditDisp->isChecked()) {
        acAddDisp->setChecked(false);
        return;
    }
    openEditor(true);
}

void TDispensaryFM::acEditDispExecute()
{
    if (acAddDisp->isChecked()) {
        acEditDisp->setChecked(false);
        return;
    }
    openEditor(false);
}

void TDispensaryFM::openEditor(bool add)
{
    QAction *a = add ? acAddDisp : acEditDisp;
    // The second press of the same action arrives here unticked: the panel closes and what was
    // typed is dropped without a question.
    if (!a->isChecked()) {
        endEditing();
        return;
    }
    pnlDispInfo->show();
    pnPl->setVisible(psychiatric());
    // Has to come before the read-only test below, which looks at the code FillEditor has just
    // loaded. When adding, the fields are as CloseEditor left them.
    if (!add)
        FillEditor();
    // A hypertension code of an existing row cannot be changed here; pickMkb respects the same
    // lock.
    medKodMKB->setReadOnly(!add && IsHypertensionCode(medKodMKB->text()));
    // Keeps the current row from changing under the panel, because saving takes the ID from the
    // row that is current at that moment.
    dbgDispensary->setEnabled(false);
    dteNextVisit->setFocus();
    UpdateActions();
}

void TDispensaryFM::endEditing()
{
    // The actions are unticked before the fields are cleared: clearing the code and the date calls
    // UpdateActions, which should already see the mode ended.
    acAddDisp->setChecked(false);
    acEditDisp->setChecked(false);
    CloseEditor();
    // The grid is enabled before it is given the focus, as a disabled widget cannot take it.
    dbgDispensary->setEnabled(true);
    dbgDispensary->setFocus();
    UpdateActions();
}

void TDispensaryFM::acCancelExecute()
{
    if (EditorShown())
        endEditing();
}

void TDispensaryFM::FillEditor()
{
    ClientDataSet &rows = *book(m_dm, "cdsDispensary");
    if (!rows.Active() || rows.IsEmpty())
        return;
    const auto value = [&rows](const char *name) { return rows.FieldByName(QString::fromLatin1(name)).Value(); };
    setDate(dteNextVisit, value("DATE_NEXT"));
    setDate(dteLastVisit, value("DATE_LAST"));
    setDate(dteDispBegin, value("DATE_BEGIN"));
    setDate(dteDispEnd, value("DATE_END"));
    // A stored 0 or none is the first group; −1 is none chosen.
    const QVariant group = value("GRDN");
    // A number beyond the list is cut to its last position: of 7 entries the highest index is 6,
    // so a stored 9 selects 6.
    cbGrdn->setCurrentIndex(group.isNull() ? 0 : std::min(group.toInt(), int(kGroups.size()) - 1));
    const QVariant reason = value("REASON_END");
    cbDispEndReason->setCurrentIndex(reason.isNull() ? -1 : reason.toInt());
    const QString code = value("MKB").toString().trimmed();
    const QVariant name = lookup(book(m_dm, "cdsIndices"), "KOD_ALT", code, "DISPLAY_NAME");
    // A code missing from the dictionary is not shown. The empty field keeps acSave disabled until
    // a known code is entered.
    medKodMKB->setText(name.isNull() ? QString() : code);
    laMKBName->setText(name.toString());
    ledKodLgota->setText(value("W1").toString().trimmed());
    // The privilege has no label beside it, so its name goes into the tooltip.
    ledKodLgota->setToolTip(
        lookup(book(m_dm, "cdsLgota"), "F_KOD", ledKodLgota->text().toInt(), "F_NAME").toString());
    const int doctor = value("KODVR").toInt();
    ClientDataSet *doctors = book(m_dm, "cdsDoctor");
    // A null code reads as 0 and is skipped. A doctor who is no longer in the dictionary is shown
    // as none, and saving from that state passes no doctor code on.
    if (doctor > 0 && doctors && doctors->Active() && doctors->Locate(QStringLiteral("F_KOD"), doctor)) {
        ledKodDoctor->setText(QString::number(doctor));
        showDoctor(doctor);
    } else {
        ledKodDoctor->clear();
        m_doctorSpeciality = 0;
        laDoctorInfo->clear();
        DoctorSpeciality.clear();
    }
    // The marks are compared as trimmed text: "1" is set, and a null, an empty value or anything
    // else is not.
    const auto flag = [&](const char *name) { return value(name).toString().trimmed() == QStringLiteral("1"); };
    chKons->setChecked(flag("KONSULT"));
    chADN->setChecked(flag("ADN"));
    chNowSt->setChecked(flag("NOWST"));
    chAfterSt->setChecked(flag("AFTERST"));
    setDate(dteOOD, value("OOD"));
    setDate(dteD_APNL, value("D_APNL"));
    setDate(dteD_Break, value("D_BREAK"));
    // findText gives -1 for a text that is not in the list, which leaves the box without a choice.
    cbVid->setCurrentIndex(cbVid->findText(value("W2").toString().trimmed()));
    const QVariant article = value("ST22");
    // The article number is shown only if the dictionary knows it; otherwise both the field and
    // its label stay empty.
    const QVariant articleName =
        article.isNull() ? QVariant() : lookup(book(m_dm, "cdsPlaceV"), "F_KOD", article.toInt(), "F_NAME");
    edSt->setText(articleName.isNull() ? QString() : article.toString());
    laSt->setText(articleName.toString());
}

void TDispensaryFM::CloseEditor()
{
    pnlDispInfo->hide();
    pnPl->hide();
    medKodMKB->clear();
    // Lifts the lock openEditor may have set, so that the next entry can be typed.
    medKodMKB->setReadOnly(false);
    laMKBName->clear();
    ledKodDoctor->clear();
    m_doctorSpeciality = 0;
    laDoctorInfo->clear();
    for (auto *d : {dteNextVisit, dteLastVisit, dteDispBegin, dteDispEnd})
        d->setNull();
    cbDispEndReason->setCurrentIndex(-1);
    cbGrdn->setCurrentIndex(-1);
}

// The doctor's label, Tag and speciality from the current cdsDoctor row.
void TDispensaryFM::showDoctor(int code)
{
    ClientDataSet *doctors = book(m_dm, "cdsDoctor");
    // An unknown code changes nothing and gives no message; CheckDoctorCode does the refusing
    // before it calls this.
    if (!doctors || !doctors->Locate(QStringLiteral("F_KOD"), code))
        return;
    m_doctorSpeciality = doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
    DoctorSpeciality.clear();
    // The name is looked up only for a positive speciality code. Otherwise it stays empty and the
    // label below is the surname alone.
    if (m_doctorSpeciality > 0)
        DoctorSpeciality = lookup(book(m_dm, "cdsProfession"), "F_KOD", m_doctorSpeciality, "F_NAME").toString();
    QString label = doctors->FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
    if (!DoctorSpeciality.isEmpty())
        label += QStringLiteral(" - ") + DoctorSpeciality;
    laDoctorInfo->setText(label);
}

// ---- Code fields ----------------------------------------------------------------

bool TDispensaryFM::CheckMkbCode()
{
    const QString code = kit::IcdField::StoredCode(medKodMKB->text());
    // The field is rewritten in the stored form, so that the code the user sees is the one looked
    // up and later saved.
    if (medKodMKB->text().trimmed() != code)
        medKodMKB->setText(code);
    // Empty passes so that Enter can leave the field; UpdateActions is what blocks saving without
    // a code.
    if (code.isEmpty()) {
        laMKBName->clear();
        return true;
    }
    const QVariant name = lookup(opened(m_dm, "cdsIndices"), "KOD_ALT", code, "DISPLAY_NAME");
    if (name.isNull()) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"));
        laMKBName->clear();
        return false;
    }
    laMKBName->setText(name.toString());
    return true;
}

bool TDispensaryFM::CheckDoctorCode()
{
    bool ok = false;
    const int code = ledKodDoctor->text().trimmed().toInt(&ok);
    // An empty text is not a number either and would be refused, so both callers test for it
    // before they call.
    if (!ok) {
        refuse(QStringLiteral("Должно быть число"));
        return false;
    }
    ClientDataSet *doctors = opened(m_dm, "cdsDoctor");
    if (!doctors || !doctors->Locate(QStringLiteral("F_KOD"), code)) {
        laDoctorInfo->clear();
        m_doctorSpeciality = 0;
        refuse(QStringLiteral("Код доктора отсутствует в справочнике"));
        return false;
    }
    showDoctor(code);
    return true;
}

bool TDispensaryFM::CheckPrivilegeCode()
{
    const QString text = ledKodLgota->text().trimmed();
    ledKodLgota->setText(text);
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok) {
        refuse(QStringLiteral("Код должен быть числом"));
        return false;
    }
    // Zero stands for no privilege: the field is emptied and the check passes.
    if (code == 0) {
        ledKodLgota->clear();
        return true;
    }
    const QVariant name = lookup(opened(m_dm, "cdsLgota"), "F_KOD", code, "F_NAME");
    if (name.isNull()) {
        refuse(QStringLiteral("Код льготы не найден в справочнике"));
        return false;
    }
    ledKodLgota->setToolTip(name.toString());
    return true;
}

bool TDispensaryFM::CheckArticle()
{
    const QString text = edSt->text().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int code = text.toInt(&ok);
    // A text that is not a number is not looked up; it ends in the same refusal as an unknown
    // code.
    const QVariant name = ok ? lookup(opened(m_dm, "cdsPlaceV"), "F_KOD", code, "F_NAME") : QVariant();
    if (name.isNull()) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"));
        laSt->clear();
        return false;
    }
    laSt->setText(name.toString());
    return true;
}

void TDispensaryFM::pickMkb()
{
    // The picker writes with setText, which a read-only field does not stop, so the lock has to be
    // tested here.
    if (medKodMKB->isReadOnly())
        return;
    if (const auto row = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        medKodMKB->setText(row->code);
        laMKBName->setText(row->name);
        kit::EnterOrder::moveTo(ledKodDoctor);
    }
}

void TDispensaryFM::pickDoctor()
{
    if (const auto row = registry().Pick(QStringLiteral("DOCTOR"), this)) {
        ledKodDoctor->setText(row->code);
        showDoctor(row->code.toInt());
        // The enabled state is brought up to date before it decides whether the focus can go to
        // the save button.
        UpdateActions();
        if (acSave->isEnabled())
            kit::EnterOrder::moveTo(bSave);
    }
}

void TDispensaryFM::pickPrivilege()
{
    if (const auto row = registry().Pick(QStringLiteral("DISPENSARY_W1"), this)) {
        ledKodLgota->setText(row->code);
        ledKodLgota->setToolTip(row->name);
    }
    // The focus moves on even when nothing was picked, unlike in the other pickers, which stay
    // where they are.
    kit::EnterOrder::moveTo(dteDispEnd);
}

void TDispensaryFM::pickArticle()
{
    if (const auto row = registry().Pick(QStringLiteral("DISPENSARY_ST22"), this)) {
        edSt->setText(row->code);
        laSt->setText(row->name);
        kit::EnterOrder::moveTo(chNowSt);
    }
}

// ---- Save -------------------------------------------------------------------------

bool TDispensaryFM::saveChecks()
{
    const QDate today = QDate::currentDate();
    const QDate next = dateOf(dteNextVisit), last = dateOf(dteLastVisit), begin = dateOf(dteDispBegin),
                end = dateOf(dteDispEnd);
    // Always returns false, so a check can refuse, focus the field at fault and leave in one
    // statement. The first failing check ends the save.
    const auto fail = [](QWidget *field, const QString &text) {
        refuse(text);
        field->setFocus();
        return false;
    };
    // 25550 days is 70 times 365. A date exactly that old is already refused, one a day younger
    // passes.
    const QDate oldest = today.addDays(-25550);
    for (auto *box : {dteNextVisit, dteLastVisit, dteDispBegin, dteDispEnd})
        if (const QDate d = dateOf(box); d.isValid() && d <= oldest)
            return fail(box, QStringLiteral("Некорректная дата"));
    // Each comparison needs both dates, so an empty one never fails it. The same day is allowed
    // here: a next visit on the day of removal passes.
    if (next.isValid() && end.isValid() && end < next)
        return fail(dteNextVisit, QStringLiteral("Следующий осмотр позже даты снятия с учета"));
    if (last.isValid() && end.isValid() && end < last)
        return fail(dteLastVisit, QStringLiteral("Последний осмотр позже даты снятия с учета"));
    if (last.isValid() && last > today)
        return fail(dteLastVisit, QStringLiteral("Дата последнего осмотра больше сегодняшней"));
    // Here the same day is refused: with the last visit on 10.03 the next can be 11.03 at the
    // earliest.
    if (next.isValid() && last.isValid() && last >= next)
        return fail(dteNextVisit, QStringLiteral("Дата следующего осмотра меньше даты последнего осмотра"));
    if (next.isValid() && begin.isValid() && next < begin)
        return fail(dteNextVisit, QStringLiteral("Дата следующего осмотра меньше даты постановки на учет"));
    if (last.isValid() && begin.isValid() && last < begin)
        return fail(dteLastVisit, QStringLiteral("Дата последнего осмотра меньше даты постановки на учет"));
    if (end.isValid() && begin.isValid() && end <= begin)
        return fail(dteDispBegin, QStringLiteral("Дата постановки на учет меньше даты снятия с учета"));
    // It works one way only: a reason needs a removal date, but a removal date without a reason
    // passes.
    if (cbDispEndReason->currentIndex() >= 0 && !end.isValid())
        return fail(dteDispEnd, QStringLiteral("Указана причина снятия с учета без даты снятия с учета"));

    // For values that are unusual but possible. Yes lets the checks continue; No returns to the
    // field and stops the save.
    const auto question = [](QWidget *field, const QString &text) {
        if (ask(text))
            return true;
        field->setFocus();
        return false;
    };
    const QString right = QStringLiteral("\nЭто правильно?");
    const QDate epoch(2000, 1, 1);
    if (next.isValid()) {
        if (next < today && !question(dteNextVisit, QStringLiteral("Дата следующего визита в прошлом!") + right))
            return false;
        // A visit 366 days ahead raises no question, 367 days does.
        if (today.daysTo(next) > 366 && !question(dteNextVisit, QStringLiteral("Дата явки более чем через год.") + right))
            return false;
    }
    // A last visit 360 days ago passes silently, 361 days ago is asked about.
    if (last.isValid() && last.daysTo(today) > 360
        && !question(dteLastVisit, QStringLiteral("Дата посещения более годовой давности.") + right))
        return false;
    if (begin.isValid()) {
        // A future registration is refused outright, today is accepted, and a day before
        // 01.01.2000 only has to be confirmed. The removal date below is treated the same way.
        if (begin > today)
            return fail(dteDispBegin, QStringLiteral("Не могли взять на учет в будущем!"));
        if (begin < epoch && !question(dteDispBegin, QStringLiteral("Неужели так давно ?\nЭто правильно ?")))
            return false;
    }
    if (end.isValid()) {
        if (end > today)
            return fail(dteDispEnd, QStringLiteral("Не могли снять с учета в будущем!"));
        if (end < epoch && !question(dteDispEnd, QStringLiteral("Неужели так давно?") + right))
            return false;
    }

    const QString privilege = ledKodLgota->text().trimmed();
    // 899 is refused and 900 passes. The field is emptied along with the refusal, so pressing save
    // again goes through without a privilege.
    if (!privilege.isEmpty() && privilege.toInt() < 900) {
        ledKodLgota->clear();
        return fail(ledKodLgota, QStringLiteral("Федеральная льгота в диспансерном учете не устанавливается!"));
    }
    // The field's own check runs when it is left by Enter, but save can also be pressed with the
    // mouse, so the code is checked again. This also sets the speciality that acSaveExecute
    // stores.
    if (!ledKodDoctor->text().trimmed().isEmpty()) {
        if (!CheckDoctorCode()) {
            ledKodDoctor->setFocus();
            return false;
        }
    } else {
        laDoctorInfo->clear();
    }
    if (!CheckMkbCode()) {
        medKodMKB->setFocus();
        return false;
    }
    return true;
}

void TDispensaryFM::acSaveExecute()
{
    // Save is refused here too if the conditions no longer hold, whatever state the action was
    // left in.
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    // A date still being typed is not yet the value of its box, and dateOf reads the value. It is
    // committed first, and a text that cannot be committed stops the save.
    for (auto *d : {dteNextVisit, dteLastVisit, dteDispBegin, dteDispEnd, dteOOD, dteD_APNL, dteD_Break})
        if (d->isTyping() && !d->commitText())
            return;
    if (!saveChecks())
        return;
    const bool add = acAddDisp->isChecked();
    DispensaryRoutines routines(m_dm);
    ClientDataSet &rows = routines.Rows();
    const QString code = kit::IcdField::StoredCode(medKodMKB->text());
    // Kept because openRowExists uses it to return to the row being edited; 0 when adding, as
    // there is no such row yet.
    const int editedId = add ? 0 : rows.FieldByName(QStringLiteral("ID")).AsInteger();
    const auto openRowExists = [&] {
        if (!add)
            rows.Locate(QStringLiteral("ID"), editedId);
        refuse(DispensaryRoutines::OpenRowExistsText());
        medKodMKB->setFocus();
    };
    // Asked before anything is written. WriteRow can still report the same outcome, so both places
    // share one refusal.
    if (routines.FindOpenRow(code, editedId) != 0) {
        openRowExists();
        return;
    }
    DispensaryRowValues v;
    // Code and speciality are filled together or not at all; without a doctor both keep the
    // defaults of the structure.
    if (!ledKodDoctor->text().trimmed().isEmpty()) {
        v.doctorCode = ledKodDoctor->text().trimmed().toInt();
        v.doctorSpeciality = m_doctorSpeciality;
    }
    v.mkb = code;
    v.next = dateOf(dteNextVisit);
    v.last = dateOf(dteLastVisit);
    v.begin = dateOf(dteDispBegin);
    v.end = dateOf(dteDispEnd);
    // Both lists pass their position, with -1 when nothing is chosen.
    v.reasonEnd = cbDispEndReason->currentIndex();
    v.group = cbGrdn->currentIndex();
    v.privilegeCode = ledKodLgota->text().trimmed();
    v.konsult = chKons->isChecked();
    v.adn = chADN->isChecked();
    v.nowSt = chNowSt->isChecked();
    v.afterSt = chAfterSt->isChecked();
    v.ood = dateOf(dteOOD);
    v.apnl = dateOf(dteD_APNL);
    v.breakDate = dateOf(dteD_Break);
    v.article = edSt->text();
    v.kind = cbVid->currentText();
    // A refused write keeps the editor open with what was typed.
    const DispensaryRoutines::WriteResult written = routines.WriteRow(v, add);
    switch (written.outcome) {
    case DispensaryRoutines::WriteOutcome::Written:
        break;
    case DispensaryRoutines::WriteOutcome::OpenRowExists:
        // Another desk has stored the code's open row since the list was read.
        openRowExists();
        return;
    case DispensaryRoutines::WriteOutcome::Failed:
        kit::showApplyError({false, written.error});
        return;
    }
    // The row is already written at this point, so an error with the marks is shown but does not
    // keep the panel open.
    if (add)
        for (const QString &error : routines.MarksAfterAdd(code))
            msg::error(error);
    afterSave(add);
}

void TDispensaryFM::afterSave(bool add)
{
    DispensaryRoutines routines(m_dm);
    // The save itself has succeeded, so a failure here is only reported, and endEditing after the
    // block closes the panel in either case.
    try {
        routines.OpenDiseases();
        // The hypertension visit is synchronised only after an edit, and only if the patient's
        // visit dataset is open and has rows.
        if (!add) {
            ClientDataSet *visitsAg = m_dm.PatientData(m_dm.cdsVisitsAG);
            if (visitsAg && visitsAg->Active() && !visitsAg->IsEmpty())
                routines::ShowWriteError(VisitRoutines(m_dm).SyncHypertensionVisitDispensary());
        }
    } catch (const std::exception &e) {
        msg::error(kit::messageText(e));
    }
    endEditing();
}

// ---- Delete -----------------------------------------------------------------------

void TDispensaryFM::acDelDispExecute()
{
    DispensaryRoutines dispensary(m_dm);
    ClientDataSet &rows = dispensary.Rows();
    if (!rows.Active() || rows.IsEmpty())
        return;
    if (!routines::CheckRight({&TUserInfo::DISP_EDIT}))
        return;
    // Rights and refusals come before the question, so the user is not asked to confirm a deletion
    // that would then be turned down.
    if (const QString refusal = dispensary.DeleteRefusal(); !refusal.isEmpty()) {
        msg::error(refusal);
        return;
    }
    if (!ask(QStringLiteral("Вы действительно хотите удалить запись о диспансеризации ?")))
        return;
    // Errors with the marks are collected apart from the result of the deletion and shown after
    // it, one box for each.
    QStringList markErrors;
    kit::showApplyError(dispensary.DeleteCurrentRow(&markErrors));
    for (const QString &error : markErrors)
        msg::error(error);
    // Once the last row is gone, edit and delete have nothing to work on and must be disabled.
    UpdateActions();
}
