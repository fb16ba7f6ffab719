/*
 * Lets the user browse, add, change and delete the clinics in the data module's cdsOurHospitals
 * and pick one as the workstation's current clinic. The grid and the bound fields share that one
 * dataset and its cursor, so what the fields show and what the actions work on is the row under
 * the cursor. EditMode steers everything: 0 while adding, 1 while changing, 2 while browsing;
 * handlers hung on the dataset move it from 2 to 1 when editing starts and back to 2 after a post
 * or a cancel. Additions, changes and deletions go to the database through ClinicRoutines first
 * and are kept in the dataset only when that succeeds.
 */
#include "admin/TOptionsFM.h"

#include "core/TDatamod.h"
#include "core/routines/ClinicRoutines.h"
#include "core/qelCommon.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/RowColours.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;

namespace {

// The key tells clinics apart even while a code is being changed, so comparisons with the current
// clinic and the search for duplicate codes use it, not F_KOD.
const QString kKey = QStringLiteral("F_ID_OUR_HOSPITALS");
const QString kCode = QStringLiteral("F_KOD");
// Holds 1 on the current clinic's row and 0 on rows cleared by markCurrent; the grid's colouring
// reads it.
const QString kMark = QStringLiteral("F_CURRENT_SELECTED");

// The grid's columns under the window's labels; the key and the mark stay
// out of sight.
const std::pair<const char *, const char *> kGridColumns[] = {
    {"F_KOD", "Код ЛПУ"},
    {"F_NAME", "ОГРН"},
    {"F_FULL_NAME", "Название учреждения"},
    {"F_VID", "Тип ЛПУ"},
    {"F_ADDRESS_ON_LAWL", "Юридический адрес"},
    {"F_DIRECTOR_NAME", "Должность руководителя"},
    {"F_DIRECTOR_FIO", "ФИО руководителя"},
    {"F_ECONOMIC_CHIEF_FIO", "ФИО гл. бухгалтера"},
    {"F_INN_KOD", "ИНН"},
    {"F_KPP_KOD", "КПП"},
    {"F_REGNUM", "Рег. номер"},
    {"F_OKPO_KOD", "ОКПО"},
    {"F_LPU_FR", "Код ЛПУ по ФРМО"},
    {"F_PODR_FR", "Код подразделения по ФРМО"},
    {"F_OKATO_MP", "OKATO_MP"},
    {"F_SER_R", "Серия рецепта"},
    {"F_NUM_R", "Начальный номер рецепта"},
};

// The current hospital in bold red; a row without a key selected on olive.
kit::RowLook hospitalRow(const ClientDataSet &hospitals, int row)
{
    // The decision is left to HospitalRowLook, which returns plain facts about the row; here they
    // are only turned into the grid's fonts and colours.
    const TOptionsFM::RowLook look = TOptionsFM::HospitalRowLook(hospitals, row);
    kit::RowLook shown;
    if (look.current) {
        shown.bold = true;
        shown.text = QColor(Qt::red);
        // The selected row is painted with a separate text colour, so without this line the
        // current clinic would lose its red as soon as the cursor stood on it.
        shown.highlightedText = QColor(Qt::red);
    }
    shown.highlight = look.selectedBackground;
    return shown;
}

} // namespace

// Judges a row by its number and the field positions, so painting needs no move of the dataset's
// cursor. A row with mark 1 and key 7 is current with the usual highlight; one with mark 0 and key
// 0 is not current and is selected on olive. An empty value converts to 0 and therefore counts as
// no mark or no key.
TOptionsFM::RowLook TOptionsFM::HospitalRowLook(const ClientDataSet &hospitals, int row)
{
    RowLook look;
    const int mark = hospitals.FieldByName(kMark).Index();
    const int key = hospitals.FieldByName(kKey).Index();
    look.current = hospitals.ValueAt(row, mark).toInt() == 1;
    look.selectedBackground = hospitals.ValueAt(row, key).toInt() < 1
                                  ? QColor(128, 128, 0)
                                  : QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return look;
}

// Datamod must exist before the window is built, because the dataset is taken from it here and
// used by all the methods below.
TOptionsFM::TOptionsFM(QWidget *parent) : kit::Window(parent), m_hospitals(Datamod->cdsOurHospitals)
{
    setObjectName(QStringLiteral("OptionsFM"));
    setWindowTitle(QStringLiteral("Настроечные параметры системы"));
    buildUi();
    attachHandlers();
    // Connected only after buildUi, since updateActions reads the actions and the two required
    // fields without checking that they exist. The dataset's signals cover moves, edits and
    // reloads; changes of EditMode alone send no signal, so the methods that change it call
    // updateActions themselves.
    connect(m_hospitals, &ClientDataSet::stateChanged, this, &TOptionsFM::updateActions);
    connect(m_hospitals, &ClientDataSet::scrolled, this, &TOptionsFM::updateActions);
    connect(m_hospitals, &ClientDataSet::recordChanged, this, &TOptionsFM::updateActions);
    connect(m_hospitals, &ClientDataSet::dataSetChanged, this, &TOptionsFM::updateActions);
    updateActions();
}

TOptionsFM::~TOptionsFM()
{
    // Focus leaving the fields while the window goes away checks nothing.
    for (platform::ui::kit::CodedField *field : m_leaveChecks)
        field->CheckOnLeave = false;
    // The handlers capture this window while the dataset belongs to the data module; left in
    // place, the next edit or post would call into a destroyed object.
    detachHandlers();
}

// Makes a line edit tied to one field of the current row. Its object name, such as dbF_KOD, is
// what setUpFieldKeys later searches for, so a changed naming scheme would break the Enter order
// and the capitals.
QLineEdit *TOptionsFM::boundEdit(const QString &field, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("db") + field);
    // Bound before the signal is connected: text filled in by the binding must not reach
    // updateActions while edKod and edName are still being created.
    FieldBinding::bind(edit, m_hospitals, field);
    connect(edit, &QLineEdit::textChanged, this, &TOptionsFM::updateActions);
    return edit;
}

// Builds from the top down, and the order matters: the actions come first because the toolbar and
// updateActions use them, and setUpFieldKeys comes last because it looks up the finished fields by
// name.
void TOptionsFM::buildUi()
{
    const auto action = [this](const char *name, const QString &hint, auto slot) {
        auto *a = new QAction(hint, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    acAddHospital = action("acAddHospital", QStringLiteral("Добавить ЛПУ"), &TOptionsFM::acAddHospitalExecute);
    acDelHospital = action("acDelHospital", QStringLiteral("Удалить ЛПУ"), &TOptionsFM::acDelHospitalExecute);
    acSaveHosp = action("acSaveHosp", QStringLiteral("Сохранить"), &TOptionsFM::acSaveHospExecute);
    acCancelHosp = action("acCancelHosp", QStringLiteral("Отменить"), &TOptionsFM::acCancelHospExecute);
    acSelectHospital =
        action("acSelectHospital", QStringLiteral("Выбрать"), &TOptionsFM::acSelectHospitalExecute);
    acExit = action("acExit", QStringLiteral("Выход"), &TOptionsFM::acExitExecute);
    acHelpHosp = action("acHelpHosp", QStringLiteral("Помощь"), [] {});

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbOptions"));
    for (QAction *a : {acAddHospital, acDelHospital, acSaveHosp, acCancelHosp, acSelectHospital, acExit,
                       acHelpHosp})
        tools->addAction(a);
    // The toolbar makes its own button for the action, so the button is fetched back and named
    // here; the Enter order finds it under this name.
    if (QWidget *save = tools->widgetForAction(acSaveHosp)) {
        save->setObjectName(QStringLiteral("bSaveHosp"));
        save->setFocusPolicy(Qt::StrongFocus); // Enter's last stop
    }

    grHospitals = new platform::ui::DataGrid(this);
    grHospitals->setObjectName(QStringLiteral("grHospitals"));
    grHospitals->setDataSet(m_hospitals);
    grHospitals->setItemDelegate(new kit::RowColours(grHospitals, hospitalRow));
    // Calling the method directly passes by the action's enabled state, so that state is asked
    // first; otherwise a double click would select for a user whose action is greyed out.
    connect(grHospitals, &QAbstractItemView::doubleClicked, this, [this] {
        if (acSelectHospital->isEnabled())
            acSelectHospitalExecute();
    });

    pnDetails = new QWidget(this);
    pnDetails->setObjectName(QStringLiteral("pnDetails"));
    auto *form = new QFormLayout;
    edKod = boundEdit(kCode, pnDetails);
    // textEdited comes only from the user's typing, not from text set by the program, so moving to
    // another row does not count as a changed code.
    connect(edKod, &QLineEdit::textEdited, this, [this] {
        if (EditMode == 1)
            m_codeChanged = true;
    });
    edName = boundEdit(QStringLiteral("F_NAME"), pnDetails);
    form->addRow(QStringLiteral("Код ЛПУ"), edKod);
    form->addRow(QStringLiteral("ОГРН"), edName);
    form->addRow(QStringLiteral("Название учреждения"), boundEdit(QStringLiteral("F_FULL_NAME"), pnDetails));
    form->addRow(QStringLiteral("Юридический адрес"), boundEdit(QStringLiteral("F_ADDRESS_ON_LAWL"), pnDetails));
    form->addRow(QStringLiteral("Должность руководителя"), boundEdit(QStringLiteral("F_DIRECTOR_NAME"), pnDetails));
    form->addRow(QStringLiteral("ФИО руководителя"), boundEdit(QStringLiteral("F_DIRECTOR_FIO"), pnDetails));
    form->addRow(QStringLiteral("ФИО гл. бухгалтера"),
                 boundEdit(QStringLiteral("F_ECONOMIC_CHIEF_FIO"), pnDetails));
    cbVid = new QComboBox(pnDetails);
    cbVid->setObjectName(QStringLiteral("dbF_VID"));
    cbVid->addItems({QStringLiteral("Поликлиника"), QStringLiteral("Детская п-ка"), QStringLiteral("П-ка ЖД"),
                     QStringLiteral("КВД"), QStringLiteral("Псих."), QStringLiteral("Областное ЛПУ")});
    FieldBinding::bind(cbVid, m_hospitals, QStringLiteral("F_VID"));
    form->addRow(QStringLiteral("Тип ЛПУ"), cbVid);
    form->addRow(QStringLiteral("ИНН"), boundEdit(QStringLiteral("F_INN_KOD"), pnDetails));
    form->addRow(QStringLiteral("КПП"), boundEdit(QStringLiteral("F_KPP_KOD"), pnDetails));
    form->addRow(QStringLiteral("Рег. номер"), boundEdit(QStringLiteral("F_REGNUM"), pnDetails));
    form->addRow(QStringLiteral("ОКПО"), boundEdit(QStringLiteral("F_OKPO_KOD"), pnDetails));
    form->addRow(QStringLiteral("Код ЛПУ по ФРМО"), boundEdit(QStringLiteral("F_LPU_FR"), pnDetails));
    form->addRow(QStringLiteral("Код подразделения по ФРМО"), boundEdit(QStringLiteral("F_PODR_FR"), pnDetails));
    form->addRow(QStringLiteral("OKATO_MP"), boundEdit(QStringLiteral("F_OKATO_MP"), pnDetails));

    auto *recept = new QGroupBox(QStringLiteral("Льготный рецепт "), pnDetails);
    auto *receptForm = new QFormLayout(recept);
    receptForm->addRow(QStringLiteral("Серия"), boundEdit(QStringLiteral("F_SER_R"), recept));
    edNumR = boundEdit(QStringLiteral("F_NUM_R"), recept);
    receptForm->addRow(QStringLiteral("Начальный номер"), edNumR);

    auto *monitor = new QGroupBox(QStringLiteral("Ответственный за мониторинг госпитализаций"), pnDetails);
    auto *monitorForm = new QFormLayout(monitor);
    monitorForm->addRow(QStringLiteral("ФИО"), boundEdit(QStringLiteral("F_FIOOTV"), monitor));
    monitorForm->addRow(QStringLiteral("Должность"), boundEdit(QStringLiteral("F_DOTV"), monitor));
    monitorForm->addRow(QStringLiteral("Телефон"), boundEdit(QStringLiteral("F_TELOTV"), monitor));
    monitorForm->addRow(QStringLiteral("e-mail"), boundEdit(QStringLiteral("F_EMAILOTV"), monitor));

    auto *details = new QVBoxLayout(pnDetails);
    details->addLayout(form);
    details->addWidget(recept);
    details->addWidget(monitor);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(grHospitals, 1);
    layout->addWidget(pnDetails);

    // Columns whose field the dataset lacks are left out without a message, so the grid can show
    // fewer columns than the table above lists.
    QVector<platform::ui::DataSetGridModel::Column> columns;
    for (const auto &[field, title] : kGridColumns)
        if (m_hospitals->FindField(QString::fromLatin1(field)))
            columns.push_back({QString::fromLatin1(field), QString::fromUtf8(title)});
    grHospitals->gridModel()->setColumns(columns);
    setUpFieldKeys();
}

// Sets up typing and keyboard movement for the finished fields: capitals, checks on leaving, and
// where Enter goes next. The fields are found by their object names, so each one named here must
// have been made by boundEdit.
void TOptionsFM::setUpFieldKeys()
{
    const auto edit = [this](const char *field) {
        return findChild<QLineEdit *>(QStringLiteral("db") + QString::fromLatin1(field));
    };
    for (QLineEdit *e : pnDetails->findChildren<QLineEdit *>())
        // An e-mail address is typed as it is.
        if (e->objectName().startsWith(QLatin1String("dbF_")) && e->objectName() != QLatin1String("dbF_EMAILOTV"))
            kit::capitalizeFirstLetter(e);
    // The fields with a leave check: a refused value keeps the focus; Enter
    // stays the form's.
    for (QLineEdit *e : {edKod, edName, edNumR}) {
        auto *field = new kit::CodedField(e);
        // Enter is handled by the EnterOrder below, so the check here runs on leaving only. The
        // objects are also kept in m_leaveChecks, through which the destructor switches them off.
        field->CheckOnEnter = false;
        field->Check = [this, e] { return checkLeftField(e); };
        m_leaveChecks.push_back(field);
    }
    auto *order = new kit::EnterOrder(this);
    QList<QWidget *> chain;
    for (const char *field : {"F_KOD", "F_NAME", "F_FULL_NAME", "F_ADDRESS_ON_LAWL", "F_DIRECTOR_NAME",
                              "F_DIRECTOR_FIO", "F_ECONOMIC_CHIEF_FIO"})
        chain << edit(field);
    // Enter walks the main fields in this order, from the code to the chief accountant's name.
    order->chain(chain);
    // After the last field the save button, when saving is possible.
    order->step(edit("F_ECONOMIC_CHIEF_FIO"), [this]() -> QWidget * {
        // The state of the save action is refreshed first, so the choice of the next stop rests on
        // the text as it stands now and not on the last signal.
        updateActions();
        return acSaveHosp->isEnabled() ? findChild<QWidget *>(QStringLiteral("bSaveHosp")) : nullptr;
    });
    // Enter in these fields, which lie outside the chain, leads back into it at the director's
    // name, and from there on to the save button.
    for (const char *field : {"F_SER_R", "F_NUM_R", "F_LPU_FR", "F_PODR_FR", "F_DOTV", "F_EMAILOTV", "F_TELOTV"})
        order->step(edit(field), edit("F_DIRECTOR_FIO"));
    order->step(edit("F_FIOOTV"), edit("F_ECONOMIC_CHIEF_FIO"));
}

// Returns true when the focus may leave the field. Only the code, the ОГРН and the prescription
// number have a rule; other fields pass.
bool TOptionsFM::checkLeftField(QObject *field)
{
    using namespace platform::ui;
    // While browsing nothing has been typed, so an empty value in the shown row must not hold the
    // user in the field.
    if (EditMode == 2)
        return true;
    const auto *edit = qobject_cast<QLineEdit *>(field);
    if (!edit)
        return true;
    const QString text = edit->text().trimmed();
    if (edit == edKod && text.isEmpty()) {
        error(QStringLiteral("Код не может быть равен нулю"));
        return false;
    }
    if (edit == edName && text.isEmpty()) {
        information(QStringLiteral("поле ОГРН не может быть пустым"));
        return false;
    }
    // Text that is not a number converts to 0, so "abc" is refused by the same test as "0".
    if (edit == edNumR && (text.isEmpty() || text.toLongLong() == 0)) {
        messages().show(Message{kErrorCaption, QStringLiteral("Номер должен быть больше нуля"), MessageIcon::Error});
        return false;
    }
    return true;
}

// The data module's handlers of cdsOurHospitals live while the window does.
void TOptionsFM::attachHandlers()
{
    // Acts only when an edit starts from browsing. An addition has already set EditMode to 0, and
    // this test keeps it from being turned into a change. The code is remembered before the user
    // alters it, for the comparison at saving, and the grid is locked so that the cursor cannot
    // move off the row being edited.
    const auto beforeChange = [this](ClientDataSet &ds) {
        if (EditMode != 2)
            return;
        m_startCode = ds.FieldByName(kCode).AsInteger();
        m_codeChanged = false;
        EditMode = 1;
        grHospitals->setEnabled(false);
    };
    // Runs after every post or cancel made while the handlers are attached, so code that posts for
    // its own purposes has to take them off first.
    const auto afterChange = [this](ClientDataSet &) {
        grHospitals->setEnabled(true);
        EditMode = 2;
    };
    m_hospitals->BeforeEdit = beforeChange;
    m_hospitals->BeforeInsert = beforeChange;
    m_hospitals->AfterPost = afterChange;
    m_hospitals->AfterCancel = afterChange;
}

void TOptionsFM::detachHandlers()
{
    m_hospitals->BeforeEdit = nullptr;
    m_hospitals->BeforeInsert = nullptr;
    m_hospitals->AfterPost = nullptr;
    m_hospitals->AfterCancel = nullptr;
}

void TOptionsFM::Showing()
{
    FormActivate();
}

void TOptionsFM::FormActivate()
{
    // The reload runs without the handlers so that it cannot change EditMode or the grid's lock;
    // they go back on once the current row is marked.
    detachHandlers();
    m_hospitals->Close();
    m_hospitals->Open();
    // When no row has the current code, no mark is set and no row appears in red.
    if (m_hospitals->Locate(kCode, CurrentLpuCode))
        markCurrent();
    attachHandlers();
    grHospitals->setFocus();

    // A step of 0 reads the generator without advancing it. The query yields that same value for
    // each row of RDB$GENERATORS, and distinct folds them into one.
    m_generator = Datamod->SQLConnection1
                      .scalar(QStringLiteral("select distinct gen_id(GEN_NUM_RECEPT, 0) as nr from RDB$GENERATORS"))
                      .toLongLong();
    edNumR->setText(QString::number(m_generator));
    updateActions();
}

// Marks the current row in memory only; nothing of it reaches the database.
void TOptionsFM::markCurrent()
{
    // The posts below would otherwise run the window's handlers and make marking look like a
    // user's edit. The previous handlers are put back rather than attached anew, because
    // FormActivate calls this while they are detached.
    const auto before = m_hospitals->BeforeEdit;
    const auto afterPost = m_hospitals->AfterPost;
    m_hospitals->BeforeEdit = nullptr;
    m_hospitals->AfterPost = nullptr;
    // The earlier setting is remembered and restored, not assumed to be on, so a caller that had
    // switched logging off finds it unchanged.
    const bool logged = m_hospitals->LogChanges();
    m_hospitals->SetLogChanges(false);
    // The row to be marked is the one under the cursor, and the loop leaves the cursor at the end,
    // so the place is kept. If that row already has the mark, it is cleared in the loop and set
    // again afterwards.
    const platform::db::Bookmark here = m_hospitals->GetBookmark();
    // Only one row carries the mark.
    for (m_hospitals->First(); !m_hospitals->Eof(); m_hospitals->Next()) {
        if (m_hospitals->FieldByName(kMark).AsInteger() != 0) {
            m_hospitals->Edit();
            m_hospitals->FieldByName(kMark).SetAsInteger(0);
            m_hospitals->Post();
        }
    }
    m_hospitals->GotoBookmark(here);
    m_hospitals->Edit();
    m_hospitals->FieldByName(kMark).SetAsInteger(1);
    m_hospitals->Post();
    m_hospitals->SetLogChanges(logged);
    m_hospitals->BeforeEdit = before;
    m_hospitals->AfterPost = afterPost;
}

// The current row becomes the workstation's clinic.
void TOptionsFM::makeRowCurrent()
{
    const auto field = [this](const char *name) { return m_hospitals->FieldByName(QString::fromLatin1(name)); };
    // All values come from the row under the cursor, so the caller must have placed it: the
    // selection uses the row chosen in the grid, the deletion first locates the row with key 0.
    CurrentLpuCode = field("F_KOD").AsInteger();
    CurrentLpuId = field("F_ID_OUR_HOSPITALS").AsInteger();
    CurrentLpuFullName = field("F_FULL_NAME").AsString();
    CurrentLpuShortName = field("F_NAME").AsString();
    CurrentLpuKind = field("F_VID").AsString();
    CurrentLpuInn = field("F_INN_KOD").AsString();
    CurrentLpuKpp = field("F_KPP_KOD").AsString();
    CurrentLpuRegNum = field("F_REGNUM").AsString();
    markCurrent();
}

void TOptionsFM::acAddHospitalExecute()
{
    // Set before Append, whose BeforeInsert handler would otherwise see 2 and record a change
    // instead of an addition; saving would then update a clinic rather than insert one.
    EditMode = 0;
    pnDetails->setEnabled(true);
    // The highest code in use plus one.
    int code = 0;
    try {
        // With 41 as the highest code the new clinic is offered 42.
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDOurHospitals"));
        gen->ExecProc();
        code = gen->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1;
    } catch (const std::exception &) {
        // No highest code to go by: the fixed one, which the user changes.
        code = 10000;
    }
    // The row must be in insert state before its fields can be set. The code is filled in, so the
    // focus goes straight to the next required field.
    m_hospitals->Append();
    m_hospitals->FieldByName(kCode).SetAsInteger(code);
    m_hospitals->FieldByName(kMark).SetAsInteger(0);
    edName->setFocus();
    updateActions();
}

void TOptionsFM::acSaveHospExecute()
{
    using namespace platform::ui;
    // The edits hand over what they hold before the row is read.
    if (m_hospitals->State() == DataSetState::Edit || m_hospitals->State() == DataSetState::Insert)
        emit m_hospitals->updateRecordRequested();
    // A prescription number of zero or none cannot start the numbering.
    bool numberOk = false;
    // Parsed with a success flag because empty text and letters also give 0; both are refused
    // before anything is written.
    const qint64 number = edNumR->text().trimmed().toLongLong(&numberOk);
    if (!numberOk || number == 0) {
        // A save started from another group's field says which number.
        messages().show(Message{kErrorCaption,
                                QStringLiteral("Номер должен быть больше нуля\r(Льготный рецепт: Начальный номер)"),
                                MessageIcon::Error});
        edNumR->setFocus();
        return;
    }
    // The next prescription gets the number entered, once the user agrees.
    if (number != m_generator
        && confirm(QStringLiteral("Вы действительно хотите изменить генератор номеров рецептов?\n"
                                  "В этом случае нумерация рецептов начнется с этого номера!"),
                   kConfirmCaption, MessageButton::No)) {
        // The generator holds the last number given out, so for an entered 600 it is set to 599
        // and the next step of one yields 600. When the user declines, only this is skipped and
        // the save goes on.
        Datamod->SQLConnection1.setGenerator(QStringLiteral("GEN_NUM_RECEPT"), number - 1);
        // Remembering the entered number keeps a second save with the same number from asking
        // again.
        m_generator = number;
    }
    const int newCode = m_hospitals->FieldByName(kCode).AsInteger();
    const int key = m_hospitals->FieldByName(kKey).AsInteger();
    // Either sign is enough: typing in the code field, or a value that differs from the one at the
    // start. Typing 12 over to 13 and back to 12 still counts as changed. An addition never does,
    // as EditMode is 0 there.
    const bool codeChanged = EditMode == 1 && (m_codeChanged || newCode != m_startCode);
    // A changed code must stay unique among the own clinics.
    if (codeChanged) {
        // A cloned cursor walks the same rows on its own, so the row being edited stays current
        // and in edit state. That row is passed over by its key, since it would otherwise collide
        // with itself.
        ClientDataSet rows;
        rows.CloneCursor(*m_hospitals, true);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            if (rows.FieldByName(kKey).AsInteger() != key && rows.FieldByName(kCode).AsInteger() == newCode) {
                error(QStringLiteral("ЛПУ с таким кодом уже есть в справочнике"));
                edKod->setFocus();
                return;
            }
        }
    }
    ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    // Replaces the clinic code in the initial values only if they hold the old one: when 12
    // becomes 15, a stored 12 turns into 15, while a stored 20, a null or an empty or closed
    // dataset is left alone. Edit is called only from browsing, as the dataset may already be in
    // editing.
    const auto recodeInitial = [initial](int from, const QVariant &to) {
        if (!initial->Active() || initial->IsEmpty()
            || initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).IsNull()
            || initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger() != from)
            return;
        if (initial->State() == DataSetState::Browse)
            initial->Edit();
        initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).SetValue(to);
        initial->Post();
    };
    if (EditMode == 0) {
        // A new clinic is posted only when the database took it.
        if (routines::ShowWriteError(ClinicRoutines(*Datamod).InsertOurHospital(true)))
            m_hospitals->Post();
        else
            m_hospitals->Cancel();
    } else if (EditMode == 1) {
        // A changed code follows into the initial values and, for the
        // current clinic, into the login-state globals.
        if (routines::ShowWriteError(ClinicRoutines(*Datamod).UpdateOurHospital(codeChanged))) {
            // The old code is the one beforeChange remembered, since the row itself already holds
            // the new one.
            recodeInitial(m_startCode, newCode);
            m_hospitals->Post();
            // Compared by key, because the global code is still the old one at this point and
            // would not match the row.
            if (codeChanged && key == CurrentLpuId) {
                CurrentLpuCode = newCode;
                CurrentLpuFullName = m_hospitals->FieldByName(QStringLiteral("F_FULL_NAME")).AsString();
                CurrentLpuInn = m_hospitals->FieldByName(QStringLiteral("F_INN_KOD")).AsString();
                CurrentLpuKpp = m_hospitals->FieldByName(QStringLiteral("F_KPP_KOD")).AsString();
                CurrentLpuRegNum = m_hospitals->FieldByName(QStringLiteral("F_REGNUM")).AsString();
            }
        } else {
            // Refused (another desk changed or deleted the clinic, or the
            // database failed): the panel keeps what was typed, still in
            // editing, for the user to change or cancel.
            updateActions();
            return;
        }
    }
    // The clinic kind of the row left current, then back to browsing.
    if (!m_hospitals->IsEmpty())
        CurrentLpuKind = m_hospitals->FieldByName(QStringLiteral("F_VID")).AsString();
    // After a cancelled addition the list may be empty, and then there is no row for the panel to
    // edit.
    pnDetails->setEnabled(!m_hospitals->IsEmpty());
    // Must be 2 before updateActions runs, which derives the state of the buttons from it.
    EditMode = 2;
    grHospitals->setEnabled(true);
    grHospitals->setFocus();
    updateActions();
}

void TOptionsFM::acDelHospitalExecute()
{
    const QString shortName = m_hospitals->FieldByName(QStringLiteral("F_NAME")).AsString();
    if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить ЛПУ\n\"") + shortName
                               + QStringLiteral("\" ?")))
        return;
    // Key and code are read now because they are needed after the row has gone: the code for the
    // initial values, the key to tell whether the current clinic was deleted.
    const int key = m_hospitals->FieldByName(kKey).AsInteger();
    const int code = m_hospitals->FieldByName(kCode).AsInteger();
    if (!routines::ShowWriteError(ClinicRoutines(*Datamod).DeleteOurHospital()))
        return;
    ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    // Initial values that name the deleted clinic's code are emptied, so they do not go on
    // pointing to a clinic that no longer exists; any other code stays.
    if (initial->Active() && !initial->IsEmpty()
        && !initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).IsNull()
        && initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger() == code) {
        if (initial->State() == DataSetState::Browse)
            initial->Edit();
        initial->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).Clear();
        initial->Post();
    }
    // The row leaves the list only; the database has lost it already.
    detachHandlers();
    // With logging off the removal leaves no pending change behind that would repeat a deletion
    // already made.
    const bool logged = m_hospitals->LogChanges();
    m_hospitals->SetLogChanges(false);
    m_hospitals->Delete();
    m_hospitals->SetLogChanges(logged);
    attachHandlers();
    // If the current clinic was deleted, the row with key 0 takes its place. Locate is reached
    // only in that case, so otherwise the cursor is not moved; without such a row the globals keep
    // their values.
    if (key == CurrentLpuId && m_hospitals->Locate(kKey, 0))
        makeRowCurrent();
    EditMode = 2;
    updateActions();
}

void TOptionsFM::acSelectHospitalExecute()
{
    // Checked here as well as in updateActions, because the Enter key and the double click call
    // this method directly.
    if (EditMode != 2 || m_hospitals->IsEmpty())
        return;
    // Only in this mode does the choice become the workstation's clinic, stored in the settings
    // and in the globals. In other modes the dialog just closes as accepted, with the cursor on
    // the chosen row.
    if (UseMode == 2) {
        Datamod->StatIni().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("NAME_HOSPITAL"),
                                       m_hospitals->FieldByName(QStringLiteral("F_FULL_NAME")).AsString());
        Datamod->StatIni().WriteInteger(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"),
                                        m_hospitals->FieldByName(kCode).AsInteger());
        makeRowCurrent();
    }
    accept();
}

void TOptionsFM::acCancelHospExecute()
{
    // Cancelling an addition drops the new row, so the list can be empty afterwards and the panel
    // is switched off then.
    m_hospitals->Cancel();
    pnDetails->setEnabled(!m_hospitals->IsEmpty());
    EditMode = 2;
    grHospitals->setEnabled(true);
    updateActions();
}

void TOptionsFM::acExitExecute()
{
    // An unfinished addition or change has to be saved or cancelled first; until then the request
    // to leave is ignored.
    if (EditMode == 2)
        reject();
}

bool TOptionsFM::CloseQuery()
{
    // The same rule as for the exit action, so closing the window cannot abandon an edit either.
    return EditMode == 2;
}

void TOptionsFM::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject at once on Escape, even in the middle of an edit; going through the
    // exit action keeps the window open then.
    if (event->key() == Qt::Key_Escape) {
        acExitExecute();
        return;
    }
    // Enter selects a clinic only when the grid has the focus; elsewhere the key goes on to the
    // dialog's usual handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && grHospitals->hasFocus()) {
        acSelectHospitalExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Works out every action's state anew from EditMode, the current row and the user's rights, so it
// can be called at any time and in any order once the window is built.
void TOptionsFM::updateActions()
{
    const bool browsing = EditMode == 2;
    const bool changing = EditMode == 0 || EditMode == 1;
    const bool hasRow = m_hospitals->Active() && !m_hospitals->IsEmpty();
    // Without a row the key counts as 0, which also keeps the field from being read on a closed or
    // empty dataset.
    const int key = hasRow ? m_hospitals->FieldByName(kKey).AsInteger() : 0;
    acAddHospital->setEnabled(browsing && CurrentUser.DB_UPDATE);
    // A row with a key below 1 cannot be deleted, which keeps the key 0 row available as the
    // fallback when the current clinic is removed.
    acDelHospital->setEnabled(hasRow && key >= 1 && browsing && CurrentUser.DB_UPDATE);
    // Text of spaces alone counts as empty. Cancelling needs no right to update, so an edit can be
    // given up whenever one is under way.
    acSaveHosp->setEnabled(changing && CurrentUser.DB_UPDATE && !edKod->text().trimmed().isEmpty()
                           && !edName->text().trimmed().isEmpty());
    acCancelHosp->setEnabled(changing);
    acSelectHospital->setEnabled(browsing && CurrentUser.PAT_EDIT);
    acExit->setEnabled(browsing);
    acHelpHosp->setEnabled(true);
}
