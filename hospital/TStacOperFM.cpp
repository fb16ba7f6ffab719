/*
 * Edits one operation of a hospital stay together with its complications and implants. The inputs
 * are bound to the current row of the shared operations dataset: Showing appends or opens that
 * row, typing updates the panels and the save action, and saving checks the input, posts the row
 * and closes the window. Closed cancels the row and the pending complications when nothing was
 * saved. Implants go another way: they are written to the database at once by SQL and listed by
 * the window's own query, so cancelling the window does not take them back. EditMode must be set
 * before the window is shown.
 */
#include "hospital/TStacOperFM.h"

#include "core/CurrentPatient.h"
#include "core/KsgGrouping.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "hospital/HospitalStayRoutines.h"
#include "hospital/KeyCombo.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/RowWrite.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using hospital::HospitalStayRoutines;
using hospital::Items;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;

namespace {

// The quantity box is shown for this service code alone.
const QString kKolvoService = QStringLiteral("A18.05.011.002");
// Together with the main operation mark, this code brings up the panel with the EKO choice.
const QString kIvfService = QStringLiteral("A11.20.017");

// The numbers are what bindKeys stores in ANESTHETIZE_METHOD. Captions may be moved about, but
// renumbering a key would change the meaning of rows already stored. Showing starts a new
// operation with key 0.
const Items kAnaesthesia = {
    {QStringLiteral("нет"), 0},
    {QStringLiteral("Аналгоседация"), 1},
    {QStringLiteral("Эпидуральная анестезия"), 2},
    {QStringLiteral("Спинальная (субарахноидальная) анестезия"), 3},
    {QStringLiteral("Спинально-эпидуральная анестезия"), 4},
    {QStringLiteral("Тотальная внутривенная анестезия"), 5},
    {QStringLiteral("Комбинированный эндотрахеальный наркоз"), 6},
    {QStringLiteral("Сочетанная анестезия"), 7},
    {QStringLiteral("Сакральная анестезия"), 8},
    {QStringLiteral("Внутриполостная анестезия"), 9},
    {QStringLiteral("другие виды местной анестезии"), 10},
    {QStringLiteral("другие виды общей анестезии"), 11},
};
const Items kSpecialEquipment = {
    {QStringLiteral("нет"), 0},
    {QStringLiteral("эндоскопическая"), 1},
    {QStringLiteral("лазерная"), 2},
    {QStringLiteral("криогенная"), 3},
};
// These keys are texts, the same as their captions, so SHRM receives "rb2" rather than a position.
const Items kRoutingScores = {
    {QStringLiteral("rb2"), QStringLiteral("rb2")}, {QStringLiteral("rb3"), QStringLiteral("rb3")},
    {QStringLiteral("rb4"), QStringLiteral("rb4")}, {QStringLiteral("rb5"), QStringLiteral("rb5")},
    {QStringLiteral("rb6"), QStringLiteral("rb6")},
};
// Items 2 and 4 with a Latin "c", item 6 with two blanks, as the fund lists them.
const Items kIvfStages = {
    {QStringLiteral("I этап без криоконсервации"), 1},
    {QStringLiteral("I-III этап c криоконсервацией"), 2},
    {QStringLiteral("Полный цикл без криоконсервации"), 3},
    {QStringLiteral("Полный цикл c криоконсервацией"), 4},
    {QStringLiteral("Размораживание (неполный цикл)"), 5},
    {QStringLiteral("Полный  сегментированный цикл"), 6},
};

// The list is narrowed to one patient, stay and service; reopenImplants fills the three
// parameters.
const QString kImplants = QStringLiteral("select * from STAC_MEDDEV where IDP=:PIDP and IDH = :P_IDH and USL=:PUSL");

// Opens the named reference dataset on first use and returns null when it is missing or did not
// open, so callers need one test. The dataset is shared, and a Locate on it moves the cursor for
// its other users as well.
ClientDataSet *book(const char *name)
{
    ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(name));
    if (ds && !ds->Active())
        ds->Open();
    return ds && ds->Active() ? ds : nullptr;
}

QVariant patientId() { return QVariant(currentPatient().Key()); }

} // namespace

// Widgets, bindings and key handlers are made here, while the row to edit is prepared later by
// Showing. The bindings keep the dataset's pointer, so the dataset has to outlive them.
TStacOperFM::TStacOperFM(QWidget *parent) : platform::ui::kit::Window(parent)
{
    setObjectName(QStringLiteral("StacOperFM"));
    setWindowTitle(QStringLiteral("Операция/Услуга"));
    ClientDataSet *ds = &ops();

    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acAddDiff = new QAction(QStringLiteral("+"), this);
    acAddDiff->setObjectName(QStringLiteral("acAddDiff"));
    acAddDiff->setToolTip(QStringLiteral("Добавить"));
    acDelDiff = new QAction(QStringLiteral("-"), this);
    acDelDiff->setObjectName(QStringLiteral("acDelDiff"));
    acDelDiff->setToolTip(QStringLiteral("Удалить"));
    connect(acSave, &QAction::triggered, this, &TStacOperFM::acSaveExecute);
    connect(acAddDiff, &QAction::triggered, this, &TStacOperFM::acAddDiffExecute);
    connect(acDelDiff, &QAction::triggered, this, &TStacOperFM::acDelDiffExecute);

    auto *main = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    main->addLayout(form);
    // The slot is a reference to the member pointer: the label is stored there and also returned,
    // so it can be created in the middle of a row.
    const auto label = [this](QLabel *&slot, const char *name) {
        slot = new QLabel(this);
        slot->setObjectName(QString::fromLatin1(name));
        return slot;
    };
    // The holder is made without a parent; adding it to a form layout gives it one, and with it an
    // owner.
    const auto row = [](std::initializer_list<QWidget *> widgets) {
        auto *w = new QWidget;
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (QWidget *x : widgets)
            l->addWidget(x);
        return w;
    };
    const auto combo = [this, ds](QComboBox *&slot, const char *name, const char *column, const Items &items) {
        slot = new QComboBox(this);
        slot->setObjectName(QString::fromLatin1(name));
        hospital::bindKeys(slot, ds, QString::fromLatin1(column), items);
        return slot;
    };
    // Capitals matter because service codes are compared exactly. setText does not emit
    // textEdited, so the handler does not call itself. It does move the cursor to the end, hence
    // the restore: typing "a" after the B of "B1" gives "BA1" with the cursor at 2, not 3.
    const auto upper = [](QLineEdit *e) {
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(at);
            }
        });
    };

    dteDateOper = kit::dateBox(this, "dteDateOper");
    FieldBinding::bind(dteDateOper, ds, QStringLiteral("OPER_DATE"));
    form->addRow(QStringLiteral("Дата"), dteDateOper);
    edDoctor = kit::lineEdit(this, "edDoctor");
    FieldBinding::bind(edDoctor, ds, QStringLiteral("DOCTOR_KOD"));
    form->addRow(QStringLiteral("Хирург"), row({edDoctor, label(laDoctorName, "laDoctorName")}));
    edUsl = kit::lineEdit(this, "edUsl", 20);
    // Connected ahead of the binding, so later handlers of the same signal already find capitals
    // in the box.
    upper(edUsl);
    FieldBinding::bind(edUsl, ds, QStringLiteral("OPER_USL"));
    edOper = kit::lineEdit(this, "edOper");
    // This box stays hidden; edUslExit fills it with the KOD that belongs to the service, and the
    // binding carries that to the row.
    edOper->setVisible(false);
    FieldBinding::bind(edOper, ds, QStringLiteral("KOD"));
    edKolvo = kit::lineEdit(this, "edKolvo");
    // Up to six digits are accepted, and an empty box too.
    edKolvo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,6}$")), edKolvo));
    edKolvo->setVisible(false);
    FieldBinding::bind(edKolvo, ds, QStringLiteral("KOLVO"));
    form->addRow(QStringLiteral("Код операции"), row({edUsl, edOper, edKolvo}));
    form->addRow(QStringLiteral("Название"), label(laUsl, "laUsl"));
    laUsl->setWordWrap(true);
    edUslF = kit::lineEdit(this, "edUslF", 15);
    upper(edUslF);
    FieldBinding::bind(edUslF, ds, QStringLiteral("USLF"));
    form->addRow(QStringLiteral("Код услуги(фед.)"), edUslF);
    form->addRow(QStringLiteral("Метод обезболивания"), combo(cbAnesthKind, "cbAnesthKind", "ANESTHETIZE_METHOD", kAnaesthesia));
    form->addRow(QStringLiteral("Использование специальной аппратуры"),
                 combo(cbSpecHW, "cbSpecHW", "TYPE_SPEC_HARDWARE", kSpecialEquipment));
    cxUseVMT = new QCheckBox(QStringLiteral("Высокие мед. технологии"), this);
    cxUseVMT->setObjectName(QStringLiteral("cxUseVMT"));
    FieldBinding::bind(cxUseVMT, ds, QStringLiteral("USE_VMT"));
    cxOsn = new QCheckBox(QStringLiteral("Основная операция"), this);
    cxOsn->setObjectName(QStringLiteral("cxOsn"));
    FieldBinding::bind(cxOsn, ds, QStringLiteral("OSN"))->setWriteAtOnce(true);
    form->addRow(row({cxUseVMT, cxOsn}));
    pnSHRM = new QWidget(this);
    pnSHRM->setObjectName(QStringLiteral("pnSHRM"));
    auto *shrm = new QFormLayout(pnSHRM);
    shrm->addRow(QStringLiteral("Оценка по шкале реабилита- ционной маршрутизации"),
                 combo(cbSHRM, "cbSHRM", "SHRM", kRoutingScores));
    pnEKO = new QWidget(this);
    pnEKO->setObjectName(QStringLiteral("pnEKO"));
    auto *eko = new QFormLayout(pnEKO);
    eko->addRow(QStringLiteral("ЭКО"), combo(cbEKO, "cbEKO", "EKO", kIvfStages));
    main->addWidget(pnSHRM);
    main->addWidget(pnEKO);
    // Both panels start hidden; UpdateActions shows one when the service code and the main mark
    // call for it.
    pnSHRM->hide();
    pnEKO->hide();

    // Complications.
    auto *diffBar = new QHBoxLayout;
    for (QAction *a : {acAddDiff, acDelDiff}) {
        auto *b = new QPushButton(a->text(), this);
        b->setToolTip(a->toolTip());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // A plain push button does not follow an action by itself, so its enabled state is copied
        // at each change of the action.
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        diffBar->addWidget(b);
    }
    diffBar->addStretch();
    main->addLayout(diffBar);
    dbgOperDiffs = new platform::ui::DataGrid(this);
    dbgOperDiffs->setObjectName(QStringLiteral("dbgOperDiffs"));
    dbgOperDiffs->setDataSet(&diffs());
    dbgOperDiffs->gridModel()->setColumns({{QStringLiteral("DISPLAY_NAME"), QStringLiteral("Осложнения")}});
    dbgOperDiffs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    main->addWidget(dbgOperDiffs);

    // Implants.
    bImpl = new QPushButton(QStringLiteral("Импланты"), this);
    bImpl->setObjectName(QStringLiteral("bImpl"));
    connect(bImpl, &QPushButton::clicked, this, &TStacOperFM::bImplClick);
    main->addWidget(bImpl);
    pnImp = new QWidget(this);
    pnImp->setObjectName(QStringLiteral("pnImp"));
    auto *imp = new QVBoxLayout(pnImp);
    auto *impBar = new QHBoxLayout;
    bAddImp = new QPushButton(QStringLiteral("Добавить"), pnImp);
    bEditImp = new QPushButton(QStringLiteral("Изменить"), pnImp);
    bDelImp = new QPushButton(QStringLiteral("Удалить"), pnImp);
    connect(bAddImp, &QPushButton::clicked, this, [this] { addImplant(true); });
    connect(bEditImp, &QPushButton::clicked, this, [this] { addImplant(false); });
    connect(bDelImp, &QPushButton::clicked, this, &TStacOperFM::deleteImplant);
    for (QPushButton *b : {bAddImp, bEditImp, bDelImp})
        impBar->addWidget(b);
    impBar->addStretch();
    imp->addLayout(impBar);
    // This dataset belongs to the window and is opened only when the implants are asked for. It is
    // read-only because adding, changing and deleting run as separate SQL statements.
    m_implants = std::make_unique<ClientDataSet>();
    m_implants->SetConnection(&Datamod->SQLConnection1);
    m_implants->SetCommandText(kImplants);
    m_implants->ReadOnly = true;
    dbgImp = new platform::ui::DataGrid(pnImp);
    dbgImp->setObjectName(QStringLiteral("dbgImp"));
    dbgImp->setDataSet(m_implants.get());
    dbgImp->gridModel()->setColumns({{QStringLiteral("DATA"), QStringLiteral("Дата")},
                                     {QStringLiteral("CODE"), QStringLiteral("Код")},
                                     {QStringLiteral("SERNO"), QStringLiteral("Серийный номер")}});
    dbgImp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    imp->addWidget(dbgImp);
    pnInput = new QWidget(pnImp);
    pnInput->setObjectName(QStringLiteral("pnInput"));
    auto *input = new QFormLayout(pnInput);
    dteDateImp = kit::dateBox(pnInput, "dteDateImp");
    edKodImp = kit::lineEdit(pnInput, "edKodImp");
    // Nine digits at most keep the code within an int: 999999999 is below 2147483647, so the
    // conversion in bSaveImpClick cannot overflow.
    edKodImp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,9}$")), edKodImp));
    edSerNo = kit::lineEdit(pnInput, "edSerNo", 100);
    bSaveImp = new QPushButton(QStringLiteral("Сохранить"), pnInput);
    bSaveImp->setObjectName(QStringLiteral("bSaveImp"));
    bCancelImp = new QPushButton(QStringLiteral("Отменить"), pnInput);
    bCancelImp->setObjectName(QStringLiteral("bCancelImp"));
    input->addRow(QStringLiteral("Дата"), dteDateImp);
    input->addRow(QStringLiteral("Код(Impl_dev)"), edKodImp);
    input->addRow(QStringLiteral("Серийный номер"), edSerNo);
    input->addRow(row({bSaveImp, bCancelImp}));
    connect(bSaveImp, &QPushButton::clicked, this, &TStacOperFM::bSaveImpClick);
    connect(bCancelImp, &QPushButton::clicked, this, &TStacOperFM::bCancelImpClick);
    imp->addWidget(pnInput);
    main->addWidget(pnImp);
    pnImp->hide();
    pnInput->hide();

    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    // The button triggers the action instead of the save method, so a disabled action blocks the
    // save from here as well.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(acSave, &QAction::changed, bSave, [this] { bSave->setEnabled(acSave->isEnabled()); });
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Leaving this way keeps m_saved false, which is how Closed knows to cancel the changes.
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    main->addLayout(buttons);

    // Keys and exits.
    const auto focusTo = [](QWidget *to) {
        return [to] {
            // A hidden or disabled target is passed over and the focus stays where it is.
            if (to->isEnabled() && to->isVisible())
                to->setFocus();
            return true;
        };
    };
    kit::onEnter(dteDateOper, focusTo(edDoctor));
    const auto pickDoctor = [this] {
        // A cancelled pick changes nothing. The code is put in the box first because showDoctor
        // reads it from there.
        if (const auto picked = registry().Pick(QStringLiteral("HIRURG"), this)) {
            edDoctor->setText(picked->code);
            showDoctor();
            cbAnesthKind->setFocus();
        }
        return true;
    };
    kit::onKey(edDoctor, Qt::Key_F3, pickDoctor);
    kit::onDoubleClick(edDoctor, pickDoctor);
    kit::onEnter(edDoctor, [this] {
        // An empty code may be left for later, since the save is disabled without one. A wrong
        // code keeps the focus here after CheckDoctorCode has shown its message.
        if (edDoctor->text().trimmed().isEmpty() || CheckDoctorCode(edDoctor->text().trimmed()))
            edUsl->setFocus();
        return true;
    });
    kit::onFocusOut(edDoctor, [this] {
        if (!edDoctor->text().trimmed().isEmpty())
            showDoctor();
    });
    kit::onKey(cbAnesthKind, Qt::Key_Delete, [this] {
        cbAnesthKind->setCurrentIndex(-1);
        // setCurrentIndex does not emit activated, so the signal is sent by hand; bindKeys answers
        // index -1 by storing null in the field.
        emit cbAnesthKind->activated(-1);
        return true;
    });
    kit::onEnter(cbAnesthKind, focusTo(cbSpecHW));
    for (QComboBox *c : {cbSpecHW, cbSHRM, cbEKO})
        kit::onEnter(c, focusTo(cxUseVMT));
    for (QCheckBox *c : {cxUseVMT, cxOsn})
        kit::onEnter(c, focusTo(bSave));
    // The clicked signal comes from the user, not from a refresh by the dataset, so
    // MainOperationId is set only by a deliberate tick.
    connect(cxOsn, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            MainOperationId = ops().FieldByName(QStringLiteral("ID_STAC_OPER")).AsInteger();
    });
    kit::layoutOnEntering(edUsl, 409);
    const auto pickService = [this] {
        if (const std::optional<PickedRow> row = registry().Pick(QStringLiteral("KOD_OPER"), this)) {
            edUsl->setText(row->code);
            // setText emits textChanged but not textEdited, so the edit is announced by hand to
            // the handlers that wait for typing.
            emit edUsl->textEdited(edUsl->text());
            laUsl->setText(row->name);
            edDoctor->setFocus();
        }
        return true;
    };
    kit::onKey(edUsl, Qt::Key_F3, pickService);
    kit::onDoubleClick(edUsl, pickService);
    kit::onEnter(edUsl, focusTo(cxOsn));
    kit::onFocusOut(edUsl, [this] { edUslExit(); });
    const auto pickFederal = [this] {
        // A cancelled viewer empties the field.
        PickedRow row;
        if (auto viewer = registry().Link(links::ReferenceViewer))
            row = viewer(this, QStringLiteral("V001")).value_or(PickedRow{});
        edUslF->setText(row.code);
        // The edit is announced for an emptied box too, so handlers learn that the code was
        // removed.
        emit edUslF->textEdited(edUslF->text());
        edUslF->setToolTip(row.name);
        return true;
    };
    kit::onKey(edUslF, Qt::Key_F3, pickFederal);
    kit::onDoubleClick(edUslF, pickFederal);
    kit::onEnter(edUslF, focusTo(edUsl));
    kit::onFocusOut(edUslF, [this] { edUslFExit(); });
    kit::onEnter(dteDateImp, focusTo(edKodImp));
    kit::onEnter(edKodImp, focusTo(edSerNo));
    kit::onEnter(edSerNo, focusTo(bSaveImp));
    kit::onDoubleClick(edKodImp, [this] {
        PickedRow row;
        if (auto viewer = registry().Link(links::ReferenceViewer))
            row = viewer(this, QStringLiteral("IMPL_DEV")).value_or(PickedRow{});
        // This box has no field bound to it, so no edit is announced; bSaveImpClick reads its text
        // directly.
        edKodImp->setText(row.code);
        edKodImp->setToolTip(row.name);
        return true;
    });

    Watch(ds);
    Watch(&diffs());
    // The panels and the save follow what is typed, not only what is posted.
    for (QLineEdit *e : {edUsl, edDoctor})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Unlike clicked above, toggled also fires when the dataset changes the mark, so the panels
    // follow both.
    connect(cxOsn, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    connect(dteDateOper, &QDateEdit::dateChanged, this, [this] { UpdateActions(); });
}

// Defined where ClientDataSet is a complete type, which deleting the implants' dataset requires.
TStacOperFM::~TStacOperFM() = default;

// The routines object in these accessors is temporary, so the reference must lead to a dataset
// owned elsewhere. Each call asks for it anew.
ClientDataSet &TStacOperFM::ops() const { return HospitalStayRoutines(*Datamod).Operations(); }
ClientDataSet &TStacOperFM::diffs() const { return HospitalStayRoutines(*Datamod).Complications(); }
ClientDataSet &TStacOperFM::stay() const { return HospitalStayRoutines(*Datamod).Stays(); }

// With EditMode 0 a new row is appended and filled with starting values; any other mode opens the
// current row for editing. The caller must have placed the cursor beforehand in that case.
void TStacOperFM::Showing()
{
    // Zero means that no main operation was ticked in this window; the save then leaves the marks
    // of the other rows alone.
    MainOperationId = 0;
    ClientDataSet &o = ops();
    if (EditMode == 0) {
        // This is taken before Append, because it must describe the operations that existed
        // already.
        const bool first = o.IsEmpty();
        // Having its ID from the start lets a new operation own complications before it is saved.
        // A failed query here leaves no row begun.
        const QVariant id = Datamod->SQLConnection1.scalar(QStringLiteral("select F_ID from STAC_OPERATIONS_GEN_ID"));
        o.Append();
        o.FieldByName(QStringLiteral("ID_STAC_OPER")).SetValue(id);
        o.FieldByName(QStringLiteral("ANESTHETIZE_METHOD")).SetAsInteger(0);
        o.FieldByName(QStringLiteral("USE_VMT")).SetAsInteger(0);
        o.FieldByName(QStringLiteral("KOLVO")).SetAsInteger(1);
        // The user's initial surgeon and service, each when set.
        if (ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
            initial && initial->Active() && !initial->IsEmpty()) {
            const platform::db::Field *surgeon = initial->FindField(QStringLiteral("HIRURG"));
            // A surgeon code of 0 counts as unset, just like null.
            if (surgeon && !surgeon->IsNull() && surgeon->AsInteger() != 0) {
                o.FieldByName(QStringLiteral("DOCTOR_KOD")).SetValue(surgeon->Value());
                // ShowRefNames reads the row's fields, so it has to come after the value is set.
                ShowRefNames();
            }
            const platform::db::Field *service = initial->FindField(QStringLiteral("KOD_OPER"));
            if (service && !service->AsString().trimmed().isEmpty()) {
                o.FieldByName(QStringLiteral("OPER_USL")).SetValue(service->Value());
                ShowRefNames();
            }
        }
        // The first operation of a stay starts as the main one: with no rows before, OSN becomes
        // 1; with two, it becomes 0.
        o.FieldByName(QStringLiteral("OSN")).SetAsInteger(first ? 1 : 0);
    } else {
        ShowRefNames();
        o.Edit();
    }
    // By now the row holds its starting values, so the buttons and panels are set from the content
    // the user will see.
    UpdateActions();
    dteDateOper->setFocus();
}

// Fills the names beside the codes from the row's fields, whereas showDoctor and edUslExit work
// from the text in the boxes. The labels are cleared first, so an unknown code does not keep an
// earlier name.
void TStacOperFM::ShowRefNames()
{
    const ClientDataSet &o = ops();
    laDoctorName->clear();
    const int doctor = o.FieldByName(QStringLiteral("DOCTOR_KOD")).AsInteger();
    if (ClientDataSet *d = book("cdsDoctor"); d && doctor > 0 && d->Locate(QStringLiteral("F_KOD"), doctor)) {
        QString name;
        // The call is given no doctor code, so Locate has to put cdsDoctor on the right row first.
        ReferenceRoutines(*Datamod).GetDoctorDisplayName(name);
        laDoctorName->setText(name);
    }
    laUsl->clear();
    const QString usl = o.FieldByName(QStringLiteral("OPER_USL")).AsString();
    if (ClientDataSet *ind = book("cdsInd"); ind && !usl.isEmpty() && ind->Locate(QStringLiteral("KOD_ALT"), usl)) {
        laUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        edKolvo->setVisible(usl == kKolvoService);
    }
    const QString uslf = o.FieldByName(QStringLiteral("USLF")).AsString();
    if (!uslf.isEmpty()) {
        const QVariant name = Datamod->SQLConnection1.scalar(QStringLiteral("select NAME from V001 where SCODE=:PUSL"),
                                                             platform::db::Params().set(QStringLiteral("PUSL"), uslf));
        // A federal code without a name leaves the tooltip as it was.
        if (!name.isNull())
            edUslF->setToolTip(name.toString());
    }
}

// Names the doctor whose code is in the box, saved or not. It stays silent on a bad or unknown
// code, leaving the label empty; CheckDoctorCode is the one that complains.
void TStacOperFM::showDoctor()
{
    ClientDataSet *d = book("cdsDoctor");
    bool ok = false;
    const int code = edDoctor->text().trimmed().toInt(&ok);
    laDoctorName->clear();
    if (!ok || !d || !d->Locate(QStringLiteral("F_KOD"), code))
        return;
    QString name = d->FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
    const int profession = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
    // The profession is optional: a code of 0 or one absent from the book leaves the last name
    // alone, otherwise " - " and the profession follow.
    if (ClientDataSet *p = book("cdsProfession"); p && profession > 0 && p->Locate(QStringLiteral("F_KOD"), profession))
        name += QStringLiteral(" - ") + p->FieldByName(QStringLiteral("F_NAME")).AsString();
    laDoctorName->setText(name);
}

// Tells the user what is wrong and returns false for text that is no number or a code not in the
// book; on success it shows the name. Empty text is no number either, so a caller that permits an
// empty code must test for it first.
bool TStacOperFM::CheckDoctorCode(const QString &text)
{
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok) {
        platform::ui::error(QStringLiteral("Должно быть число"));
        return false;
    }
    ClientDataSet *d = book("cdsDoctor");
    if (!d || !d->Locate(QStringLiteral("F_KOD"), code)) {
        laDoctorName->clear();
        platform::ui::error(QStringLiteral("Код доктора отсутствует в справочнике"));
        return false;
    }
    showDoctor();
    return true;
}

// Checks the service code when its box loses focus and derives from it the name, the hidden KOD,
// the federal code and the quantity box. An empty code is let through without a lookup.
void TStacOperFM::edUslExit()
{
    const QString code = edUsl->text().trimmed();
    if (!code.isEmpty()) {
        ClientDataSet *ind = book("cdsInd");
        if (!ind || !ind->Locate(QStringLiteral("KOD_ALT"), code)) {
            platform::ui::messages().show({platform::ui::kErrorCaption,
                                           QStringLiteral("Такой код отсутствует в справочнике"),
                                           platform::ui::MessageIcon::Error});
            // An unknown code sends the user back, and the values derived from the previous code
            // are not touched.
            edUsl->setFocus();
            return;
        }
        laUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        // A failed lookup is reported but does not reject the service, which was already found in
        // the book; the quantity box is still set afterwards.
        try {
            const QVariant kod = Datamod->SQLConnection1.scalar(
                QStringLiteral("select KOD from STAC_OPER_USL where USL=:PUSL"),
                platform::db::Params().set(QStringLiteral("PUSL"), code));
            // A service without a KOD empties the hidden box, so the value of an earlier service
            // does not remain in the row.
            edOper->setText(kod.isNull() ? QString() : kod.toString());
            emit edOper->textEdited(edOper->text());
            // The federal code is proposed only for an empty box; one that was typed or picked is
            // kept.
            if (edUslF->text().trimmed().isEmpty()) {
                edUslF->setText(KsgGrouping(Datamod->SQLConnection1).FindNomenclatureServiceCode(code));
                emit edUslF->textEdited(edUslF->text());
            }
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Ошибка при поиске кода услуги"), e);
        }
    }
    edKolvo->setVisible(code == kKolvoService);
}

void TStacOperFM::edUslFExit()
{
    const QString code = edUslF->text();
    // The federal code may be left empty; only a filled one has to exist in V001.
    if (code.isEmpty())
        return;
    const platform::db::QueryResult r = Datamod->SQLConnection1.query(
        QStringLiteral("select * from V001 where SCODE=:PUSL"), platform::db::Params().set(QStringLiteral("PUSL"), code));
    if (r.rows.isEmpty()) {
        platform::ui::messages().show(
            {kit::applicationTitle(), QStringLiteral("Такого кода нет в справочнике"), platform::ui::MessageIcon::None});
        edUslF->setFocus();
    }
}

// Sets the enabled actions and visible panels from the widgets, not the fields, so input that has
// not reached the row yet already counts. It changes no data and may be called at any time.
void TStacOperFM::UpdateActions()
{
    const ClientDataSet &d = diffs();
    // Only the presence of service, surgeon and date is tested here; whether they are right is
    // left to acSaveExecute.
    acSave->setEnabled(!edUsl->text().trimmed().isEmpty() && !edDoctor->text().trimmed().isEmpty()
                       && !dteDateOper->isNull());
    acAddDiff->setEnabled(true);
    acDelDiff->setEnabled(d.Active() && !d.IsEmpty());
    const bool main = cxOsn->isChecked();
    const QString usl = edUsl->text();
    // For a main operation, "B05" shows the SHRM panel and "A11.20.017" the EKO panel. Without the
    // main mark both are hidden. The B is a Latin capital.
    pnSHRM->setVisible(usl.startsWith(QLatin1Char('B')) && main);
    pnEKO->setVisible(usl.trimmed() == kIvfService && main);
}

// Shows the reason and moves the focus to the input at fault, or leaves it in place when given
// null. Returning nothing, it can stand in a return statement of the checks.
void TStacOperFM::refuse(const QString &text, QWidget *focus)
{
    platform::ui::error(text);
    if (focus)
        focus->setFocus();
}

// All checks come before the first write, so a refusal leaves the row open for correction. Then
// the row is posted, the main marks of the other operations are cleared and the window closes.
void TStacOperFM::acSaveExecute()
{
    UpdateActions();
    const QDate today = QDate::currentDate();
    // An empty date box gives an invalid date, which the comparisons below skip; UpdateActions
    // disables the save in that case.
    const QDate date = dteDateOper->isNull() ? QDate() : dteDateOper->date();
    const ClientDataSet &s = stay();
    const QDate enter = s.FieldByName(QStringLiteral("DATE_ENTER")).AsDate();
    const QDate leave = s.FieldByName(QStringLiteral("DATE_LEAVE_OUT")).AsDate();
    // A date 19999 days back passes and one 20000 days back, nearly 55 years, is refused. A future
    // date gives a negative count and falls to the next check.
    if (date.isValid() && date.daysTo(today) >= 20000)
        return refuse(QStringLiteral("Некорректная дата"), dteDateOper);
    if (date.isValid() && date > today)
        return refuse(QStringLiteral("Дата операции больше текущей даты"), dteDateOper);
    // The day of leaving itself is allowed, as is the day of entering in the next check. A stay
    // without a leaving date sets no upper limit.
    if (leave.isValid() && date.isValid() && date > leave)
        return refuse(QStringLiteral("Дата операции больше даты выписки"), nullptr);
    if (enter.isValid() && date.isValid() && date < enter)
        return refuse(QStringLiteral("Дата операции меньше даты поступления"), nullptr);
    if (edUsl->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Не введен код операции по номенклатуре Минздрава"), edUsl);
    // CheckDoctorCode has already shown its message, so refuse is not used here.
    if (!CheckDoctorCode(edDoctor->text().trimmed())) {
        laDoctorName->clear();
        edDoctor->setFocus();
        return;
    }
    ClientDataSet &o = ops();
    try {
        // A new operation is tied to its stay and patient just before posting; an existing one
        // keeps the links it has.
        if (EditMode == 0) {
            o.FieldByName(QStringLiteral("STACIONAR_ID")).SetValue(s.FieldByName(QStringLiteral("IDH")).Value());
            o.FieldByName(QStringLiteral("PATIENT_ID")).SetValue(patientId());
        }
        if (editing(o)) {
            // A score chosen earlier would otherwise stay in the row after the service or the main
            // mark changed and hid its panel. It has to be emptied before Post.
            if (!pnSHRM->isVisible())
                o.FieldByName(QStringLiteral("SHRM")).SetAsString(QString());
            o.Post();
        }
        // Only one main operation per stay.
        if (o.RecordCount() > 1 && MainOperationId > 0) {
            // The scroll handler is taken off for the walk, so it does not run for the rows passed
            // on the way.
            const auto scrolled = o.AfterScroll;
            o.AfterScroll = nullptr;
            const platform::db::Bookmark here = o.GetBookmark();
            // With MainOperationId 12 and rows 10 (OSN 1), 11 (OSN 0) and 12 (OSN 1), only row 10
            // is edited; row 12 remains the main one.
            for (o.First(); !o.Eof(); o.Next())
                if (o.FieldByName(QStringLiteral("ID_STAC_OPER")).AsInteger() != MainOperationId
                    && o.FieldByName(QStringLiteral("OSN")).AsInteger() == 1) {
                    o.Edit();
                    o.FieldByName(QStringLiteral("OSN")).SetAsInteger(0);
                    o.Post();
                }
            // The cursor goes back to the saved operation before the handler is restored, so this
            // move does not call it either.
            o.GotoBookmark(here);
            o.AfterScroll = scrolled;
        }
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при сохранении операции"), e);
        return;
    }
    kit::askLayout(419);
    // This is set before accept, because Closed would otherwise treat the closing as a cancel.
    m_saved = true;
    accept();
}

// Undoes an unsaved session: first the operation still being edited, then the complications. Those
// were posted to the dataset one by one, so cancelling a row is not enough and the pending updates
// are dropped.
void TStacOperFM::Closed()
{
    if (m_saved)
        return;
    ClientDataSet &o = ops();
    if (editing(o))
        o.Cancel();
    ClientDataSet &d = diffs();
    if (d.Active() && d.ChangeCount() > 0)
        d.CancelUpdates();
}

// Adds the picked complications to the operation, skipping those it has. The rows are posted to
// the dataset only and remain pending, so that Closed can withdraw them.
void TStacOperFM::acAddDiffExecute()
{
    auto pick = registry().Link(links::ReferenceListMultiPicker);
    ClientDataSet *names = Datamod->dataSet(QStringLiteral("FcdsStacOperDiffRef"));
    if (!pick || !names)
        return;
    ReferenceListCall call;
    call.dataSet = names;
    call.table = QStringLiteral("STAC_OPER_DIFFICULTES");
    call.generatorProc = QStringLiteral("STAC_OPER_DIFF_GEN_ID");
    call.usageTable = QStringLiteral("STAC_OPER_DIFFS");
    call.usageField = QStringLiteral("KOD_DIFF");
    call.rightsKind = 1; // REF_REGISTER_EDIT
    call.caption = QStringLiteral("Осложнения при операциях");
    call.addCaption = QStringLiteral("Новое осложнение");
    call.renameCaption = QStringLiteral("Изменение названия осложнения");
    const auto codes = pick(this, call);
    // No value means that nothing was chosen, unlike an empty list, which just passes through the
    // loop.
    if (!codes)
        return;
    ClientDataSet &d = diffs();
    // Showing gave the operation its ID, so this is known even before the first save.
    const QVariant operation = ops().FieldByName(QStringLiteral("ID_STAC_OPER")).Value();
    try {
        for (const QVariant &code : *codes) {
            bool present = false;
            ClientDataSet clone(nullptr);
            // The search runs on a clone, so the grid's cursor stays put. A fresh clone for each
            // code also sees the rows just added: with 4 present and 4, 9, 9 picked, a single 9 is
            // appended.
            clone.CloneCursor(d);
            for (clone.First(); !clone.Eof(); clone.Next())
                if (clone.FieldByName(QStringLiteral("STAC_OPER_ID")).Value() == operation
                    && clone.FieldByName(QStringLiteral("KOD_DIFF")).Value() == code)
                    present = true;
            if (present)
                continue;
            // The ID is fetched before Append, so a failed query leaves no unfinished row.
            const QVariant id =
                Datamod->SQLConnection1.scalar(QStringLiteral("select F_ID from STAC_OPER_DIFFS_GEN_ID"));
            d.Append();
            d.FieldByName(QStringLiteral("ID_STAC_OPER_DIFFS")).SetValue(id);
            d.FieldByName(QStringLiteral("STACIONAR_ID")).SetValue(stay().FieldByName(QStringLiteral("IDH")).Value());
            d.FieldByName(QStringLiteral("STAC_OPER_ID")).SetValue(operation);
            d.FieldByName(QStringLiteral("KOD_DIFF")).SetValue(code);
            d.Post();
        }
    } catch (const std::exception &e) {
        // Only the row being filled is cancelled; complications posted in earlier turns of the
        // loop remain.
        if (editing(d))
            d.Cancel();
        kit::showError(QStringLiteral("Ошибка при добавлении осложнения"), e);
    }
}

void TStacOperFM::acDelDiffExecute()
{
    ClientDataSet &d = diffs();
    if (!d.Active() || d.IsEmpty())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить осложнение из операции?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        == platform::ui::MessageButton::Yes)
        d.Delete();
}

// ---- Implants ----------------------------------------------------------------

void TStacOperFM::reopenImplants()
{
    // The set is closed to take new parameters. The service is the code now in the box, not the
    // one stored, so the list must be reread after the code changes.
    ClientDataSet &i = *m_implants;
    i.Close();
    i.Params().ParamByName(QStringLiteral("PIDP")).SetAsInteger(patientId().toInt());
    i.Params().ParamByName(QStringLiteral("P_IDH")).SetAsInteger(stay().FieldByName(QStringLiteral("IDH")).AsInteger());
    i.Params().ParamByName(QStringLiteral("PUSL")).SetAsString(edUsl->text().trimmed());
    i.Open();
}

// Ends any implant input and returns the state to 0. The input panel is hidden explicitly; as a
// child it would otherwise reappear with its parent.
void TStacOperFM::hideImplantPanels()
{
    m_implantState = 0;
    pnInput->hide();
    pnImp->hide();
}

void TStacOperFM::bImplClick()
{
    // The button works as a switch: a second click only hides the panel, and the list is read anew
    // at the next opening.
    if (pnImp->isVisible()) {
        pnImp->hide();
        return;
    }
    try {
        // Reading comes before showing, so a failed query leaves the panel hidden.
        reopenImplants();
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при чтении имплантов"), e);
        return;
    }
    pnImp->show();
}

// Opens the input for a new implant, or for the list's current one when adding is false. A service
// code is needed, because implants are stored under it.
void TStacOperFM::addImplant(bool adding)
{
    pnInput->show();
    if (edUsl->text().trimmed().isEmpty()) {
        platform::ui::messages().show(
            {kit::applicationTitle(), QStringLiteral("Не введен код услуги"), platform::ui::MessageIcon::None});
        edUsl->setFocus();
        hideImplantPanels();
        return;
    }
    const ClientDataSet &i = *m_implants;
    // With no row to change, the request turns into adding one.
    if (!adding && (!i.Active() || i.IsEmpty()))
        adding = true;
    // State 1 means a new implant and 2 a change of an existing one; bSaveImpClick chooses between
    // insert and update by it.
    m_implantState = adding ? 1 : 2;
    m_implantBefore.clear();
    if (adding) {
        dteDateImp->setDate(dteDateImp->minimumDate());
        edKodImp->clear();
        edSerNo->clear();
    } else {
        // The order matters: bSaveImpClick takes the earlier values by position, 0 for DATA, 1 for
        // CODE and 2 for SERNO.
        for (const char *c : {"DATA", "CODE", "SERNO"})
            m_implantBefore << i.FieldByName(QString::fromLatin1(c)).Value();
        const QDate date = i.FieldByName(QStringLiteral("DATA")).AsDate();
        // A row without a valid date shows the box's minimum date, the same start as for a new
        // implant.
        dteDateImp->setDate(date.isValid() ? date : dteDateImp->minimumDate());
        edKodImp->setText(i.FieldByName(QStringLiteral("CODE")).AsString());
        edSerNo->setText(i.FieldByName(QStringLiteral("SERNO")).AsString());
    }
    dteDateImp->setFocus();
}

// Requires all three inputs, then inserts or updates according to m_implantState. The write goes
// to the database right away and does not wait for the operation to be saved.
void TStacOperFM::bSaveImpClick()
{
    if (dteDateImp->isNull())
        return refuse(QStringLiteral("Дата - обязательное поле!"), dteDateImp);
    if (edKodImp->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Код - обязательное поле!"), edKodImp);
    if (edSerNo->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Серийный номер - обязателен!"), edSerNo);
    platform::db::Params p;
    p.set(QStringLiteral("PIDP"), patientId())
        .set(QStringLiteral("PIDH"), stay().FieldByName(QStringLiteral("IDH")).Value())
        .set(QStringLiteral("PUSL"), edUsl->text())
        .set(QStringLiteral("PDATA"), dteDateImp->date())
        .set(QStringLiteral("PCODE"), edKodImp->text().trimmed().toInt())
        .set(QStringLiteral("PSERNO"), edSerNo->text());
    // It starts as true because the insert returns early without setting it; otherwise a new
    // implant would be reported as changed by someone else.
    bool changed = true;
    const bool ok = platform::db::guardedWrite(Datamod->SQLConnection1, QStringLiteral("Ошибка при записи импланта"), [&] {
        if (m_implantState != 2) {
            Datamod->SQLConnection1.execute(QStringLiteral("insert into STAC_MEDDEV (IDP, IDH, USL, DATA, CODE, SERNO) "
                                                           "values (:PIDP, :PIDH, :PUSL, :PDATA, :PCODE, :PSERNO)"),
                                            p);
            return;
        }
        // The table has no key: the row edited is found by what it held,
        // and written only while it still holds that.
        changed = platform::db::updateEditedRow(
                      Datamod->SQLConnection1,
                      platform::db::EditedRow(QStringLiteral("STAC_MEDDEV"))
                          .key(QStringLiteral("IDP"), p.value(QStringLiteral("PIDP")))
                          .key(QStringLiteral("IDH"), p.value(QStringLiteral("PIDH")))
                          .key(QStringLiteral("USL"), edUsl->text().trimmed())
                          .set(QStringLiteral("DATA"), p.value(QStringLiteral("PDATA")), m_implantBefore.value(0))
                          .set(QStringLiteral("CODE"), p.value(QStringLiteral("PCODE")), m_implantBefore.value(1))
                          .set(QStringLiteral("SERNO"), p.value(QStringLiteral("PSERNO")), m_implantBefore.value(2)))
                  == platform::db::RowWritten::Written;
    });
    // After a failed write the panels and the typed values stay for another try.
    if (!ok)
        return;
    if (!changed)
        platform::ui::error(QStringLiteral("Имплант изменен или удален другим пользователем"));
    // The list is not reread here, since bImplClick does that when the panel is opened again.
    hideImplantPanels();
}

void TStacOperFM::bCancelImpClick() { hideImplantPanels(); }

// Deletes the list's current implant after a confirmation, directly in the database.
void TStacOperFM::deleteImplant()
{
    const ClientDataSet &i = *m_implants;
    if (!i.Active() || i.IsEmpty())
        return;
    if (platform::ui::messages().show({platform::ui::kConfirmCaption,
                                       QStringLiteral("Вы действительно хотите удалить имплант?"),
                                       platform::ui::MessageIcon::Question,
                                       platform::ui::MessageButton::Yes | platform::ui::MessageButton::No})
        != platform::ui::MessageButton::Yes)
        return;
    // The keys too are taken from the listed row and not from the form, so a service code retyped
    // since the list was read does not point the delete elsewhere.
    const auto value = [&i](const char *column) { return i.FieldByName(QString::fromLatin1(column)).Value(); };
    // The table has no key: the row is found by what the list showed, and
    // one another desk changed meanwhile stays.
    bool changed = false;
    if (platform::db::guardedWrite(
            Datamod->SQLConnection1, QStringLiteral("Ошибка при удалении импланта"), [&] {
                changed = platform::db::deleteRowAsRead(Datamod->SQLConnection1,
                                                        platform::db::EditedRow(QStringLiteral("STAC_MEDDEV"))
                                                            .key(QStringLiteral("IDP"), value("IDP"))
                                                            .key(QStringLiteral("IDH"), value("IDH"))
                                                            .key(QStringLiteral("USL"), value("USL"))
                                                            .asRead(QStringLiteral("DATA"), value("DATA"))
                                                            .asRead(QStringLiteral("CODE"), value("CODE"))
                                                            .asRead(QStringLiteral("SERNO"), value("SERNO")))
                          == platform::db::RowWritten::Changed;
            })) {
        if (changed)
            platform::ui::error(QStringLiteral("Имплант изменен или удален другим пользователем"));
        // The list is reread after a deletion and after a conflict, so it shows the table's
        // present state. A failed write leaves it as it was.
        reopenImplants();
    }
}
