/*
 * Runs the window for the current patient's sick-leave certificates, letting the user browse, add,
 * edit, save, delete and print them. The controls are bound to fields of one dataset, which also
 * holds the unsaved state, so handlers read and write that dataset rather than the widgets.
 * Actions start the work, exit handlers derive further fields when the focus leaves a control, and
 * UpdateActions then switches buttons and fields to match the editing state and the user's rights.
 * A save copies the row into a draft, passes it through the rule checks in a fixed order, and only
 * then writes it. The commission chair's name is kept in Chair and in the system options, and is
 * stored separately after the certificate itself. Widgets must be built before keys and exit
 * handlers are attached to them.
 */
#include "outpatient/THospitalListFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/RightBoxes.h"
#include "outpatient/HospListRoutines.h"
#include "outpatient/HospListRules.h"
#include "core/CurrentPatient.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;
namespace sheet = platform::sheet;

namespace {

// Used both to look the template up in the catalogue and to ask for the print, so the two always
// use the same code.
const QString kTemplate = QStringLiteral("Больничный");

// Gives an empty string for a null pointer, a closed or empty dataset and a null value alike, so
// callers can read optional reference data without testing it first. A caller that must tell null
// from blank has to read the field itself.
QString text(const ClientDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const QVariant v = ds->FieldValue(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// Null becomes an invalid QDate, which is why callers test isValid() before they calculate with
// the result.
QDate dateOf(const QVariant &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// Shows a message with an empty caption and the default icon and buttons; errors and questions
// build their own Message instead.
void plain(const QString &text)
{
    ui::messages().show(ui::Message{QString(), text});
}

} // namespace

// The base class takes the dataset by reference, so the data module must already know FcdsHList.
// buildKeys comes after buildWindow because it uses the widget pointers and acSave that
// buildWindow fills in, and Watch comes last, when there are controls to react with.
THospitalListFM::THospitalListFM(TDatamod &dm, QWidget *parent)
    : GridWindow(*dm.dataSet(QStringLiteral("FcdsHList")), QStringLiteral("Ошибка в окне больничных листов"), parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("HospitalListFM"));
    setWindowTitle(QStringLiteral("Больничный листок"));
    buildWindow();
    buildKeys();
    Watch(&HList());
}

// The dataset comes from the data module and not from this window, so a scroll handler left on it
// could call into a destroyed object.
THospitalListFM::~THospitalListFM()
{
    HList().AfterScroll = nullptr;
}

// Either right is enough. acDelExecute names the same two rights in its own check, so a change
// here has to be made there as well.
bool THospitalListFM::mayWrite() const
{
    return CurrentUser.REF_MKB_EDIT || CurrentUser.DB_UPDATE;
}

// Reads the current row with none of the checks that text() makes. Callers first make sure that
// the dataset is open and has a row or is being edited.
QVariant THospitalListFM::field(const char *name) const
{
    return HList().FieldValue(QString::fromLatin1(name));
}

// Writes into the row being edited without posting it. Handlers that can run while browsing test
// Editing() before they come here.
void THospitalListFM::setField(const char *name, const QVariant &value)
{
    HList().FieldByName(QString::fromLatin1(name)).SetValue(value);
}

// Binds the combo to a field of the certificate dataset. The number in each item is the code that
// goes with the field and the string is what the user sees, so captions may be reworded but
// numbers may not.
QComboBox *THospitalListFM::codeCombo(QWidget *parent, const char *name, const char *fieldName,
                                      const QList<QPair<int, QString>> &items)
{
    return kit::codeCombo(parent, QString::fromLatin1(name), &HList(), QString::fromLatin1(fieldName), items);
}

// Builds from top to bottom: toolbar, type and day count, scrolling field grid, hidden list,
// buttons. The actions have to come first, because bSave is connected to acSave near the end.
void THospitalListFM::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    // Each entry passes the address of an action member, so the pointers used by UpdateActions and
    // by bSave are filled in here.
    addCommands(bar, {
        {&acAdd, "acAdd", QStringLiteral("Новый больничный"), QKeySequence(QStringLiteral("Ctrl+A")), [this] { acAddExecute(); }},
        {&acEdit, "acEdit", QStringLiteral("Редактировать"), QKeySequence(QStringLiteral("Ctrl+E")), [this] { acEditExecute(); }},
        {&acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")), [this] { acDelExecute(); }},
        {&acList, "acList", QStringLiteral("Показать список"), QKeySequence(QStringLiteral("Ctrl+L")), [this] { acListExecute(); }},
        {&acPrint, "acPrint", QStringLiteral("Печатать"), QKeySequence(QStringLiteral("Ctrl+P")), [this] { acPrintExecute(); }},
        // Window-wide, ahead of the focused control.
        {&acSave, "acSave", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F7), [this] { acSaveExecute(); }, false,
         false, QStringLiteral("Ошибка при сохранении больничного листа")},
    });
    auto *escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    connect(escape, &QAction::triggered, this, &QDialog::close);

    ClientDataSet *ds = &HList();
    auto *top = new QHBoxLayout;
    cbBS = codeCombo(this, "cbBS", "B_S", {{0, QStringLiteral("Больничный")}, {1, QStringLiteral("Справка")}});
    top->addWidget(cbBS);
    top->addStretch(1);
    // Stays hidden until showDays has a text for it.
    laDays = kit::label(this, "laDays");
    laDays->setVisible(false);
    top->addWidget(laDays);
    layout->addLayout(top);

    auto *body = new QWidget(this);
    auto *g = new QGridLayout(body);
    int row = 0, col = 0;
    // Puts a caption and its control side by side and moves on two columns, so a row holds four
    // pairs: the fifth control gets its caption in row 1, column 0 and itself in column 1. g, row
    // and col are captured by reference, which lets the code below redirect the same helper into
    // another layout. The control also joins m_dataControls and so is enabled only while editing,
    // unless it is taken out again.
    const auto place = [&](const QString &caption, QWidget *w) {
        if (!caption.isEmpty()) {
            // Long captions take two lines rather than the screen's width.
            auto *label = new QLabel(caption, body);
            label->setWordWrap(true);
            g->addWidget(label, row, col);
        }
        g->addWidget(w, row, col + 1);
        m_dataControls << w;
        col += 2;
        if (col >= 8) {
            col = 0;
            ++row;
        }
    };
    // Fills the member pointer and binds it, with each change written to the dataset at once,
    // since the exit handlers and the save read fields and not widgets. A max of 0 is passed for
    // the diagnosis code, whose length is set further down.
    const auto edit = [&](QLineEdit *&e, const char *name, const char *f, int max, const QString &caption) {
        e = kit::lineEdit(body, name, max);
        FieldBinding::bind(e, ds, QString::fromLatin1(f))->setWriteAtOnce(true);
        place(caption, e);
    };
    const auto date = [&](NullableDateEdit *&d, const char *name, const char *f, const QString &caption) {
        d = new NullableDateEdit(body);
        d->setObjectName(QString::fromLatin1(name));
        FieldBinding::bind(d, ds, QString::fromLatin1(f))->setWriteAtOnce(true);
        place(caption, d);
    };
    const auto box = [&](QCheckBox *&b, const char *name, const char *f, const QString &caption) {
        b = new QCheckBox(caption, body);
        b->setObjectName(QString::fromLatin1(name));
        FieldBinding::bind(b, ds, QString::fromLatin1(f))->setWriteAtOnce(true);
        place({}, b);
    };
    // The binding is made inside codeCombo, so unlike the other helpers this one only places the
    // result.
    const auto combo = [&](QComboBox *&c, const char *name, const char *f, const QList<QPair<int, QString>> &items,
                           const QString &caption) {
        c = codeCombo(body, name, f, items);
        place(caption, c);
    };
    edit(edListN, "edListN", "LIST_NUMBER", 12, QStringLiteral("Номер"));
    box(cxDubl, "cxDubl", "LIST_TYPE", QStringLiteral("Дубликат"));
    date(dteDBGetDate, "dteDBGetDate", "DATEV", QStringLiteral("Дата выдачи"));
    edit(edPrevN, "edPrevN", "PREV_LIST", 12, QStringLiteral("Продолжение листка"));
    combo(cbDBKod, "cbDBKod", "KOD_MAIN",
          {{1, QStringLiteral("Заболевание")}, {2, QStringLiteral("Травма")}, {3, QStringLiteral("Карантин")},
           {4, QStringLiteral("Несчастный случай на пр")}, {5, QStringLiteral("Отпуск по берем и родам")},
           {6, QStringLiteral("Протезир. в стационаре")}, {7, QStringLiteral("Проф. заболевание")},
           {8, QStringLiteral("Долечивание в санатории")}, {9, QStringLiteral("Уход за больным")},
           {10, QStringLiteral("Иное состояние")}, {11, QStringLiteral("Соц. знач. заболевание")},
           {12, QStringLiteral("Забол. ребенка по ОСС")}, {13, QStringLiteral("Ребенок-инвалид")},
           {14, QStringLiteral("Поствакц.осложнение")}, {15, QStringLiteral("ВИЧ-инфиц. ребенок")}},
          QStringLiteral("Причина нетрудоспособности"));
    combo(cbDBKodAdd, "cbDBKodAdd", "KOD_ADD",
          {{17, QStringLiteral("Лечение в спец. санатории")}, {18, QStringLiteral("Сан-кур. лечение")},
           {19, QStringLiteral("Лечение в клинике НИИКиФ")}, {20, QStringLiteral("Доп. отпуск по берем-ти и родам")},
           {21, QStringLiteral("Травма при опьянении")}},
          QStringLiteral("Доп код"));
    edit(edKodIzm, "edKodIzm", "KOD_IZM", 2, QStringLiteral("Код изм"));
    edit(edMKB, "edMKB", "MKB", 0, QStringLiteral("МКБ"));
    box(cxDBTypeWork, "cxDBTypeWork", "WORK_TYPE", QStringLiteral("По совместительству"));
    // Taken out of the list that UpdateActions switches, so this box stays clickable while
    // browsing, and a click can itself put the row into editing.
    m_dataControls.removeAll(cxDBTypeWork);
    box(cxRegistInStateBusy, "cxRegistInStateBusy", "STATE_BUSY", QStringLiteral("Состоит на учете"));
    // The second half of the previous box's caption, placed as a control of its own. It therefore
    // takes a grid cell and is greyed together with the fields.
    place({}, kit::label(body, "laStateBusy", QStringLiteral("в службе занятости")));
    edit(edDBWorkPlace, "edDBWorkPlace", "WORK_PLACE", 30, QStringLiteral("Место работы"));
    edit(edDBListNumber, "edDBListNumber", "LIST_OSN", 12, QStringLiteral("Номер осн."));
    date(dteDate1, "dteDate1", "DATE_1", QStringLiteral("Дата1"));
    date(dteDate2, "dteDate2", "DATE_2", QStringLiteral("Дата2"));
    edit(edTourNumber, "edTourNumber", "TOUR_NUMBER", 12, QStringLiteral("№"));
    edit(edOGRN, "edOGRN", "SANATORIUM_OGRN", 15, QStringLiteral("Код ОГРН"));
    // The care of a relative: a group of its own across the window.
    if (col != 0) {
        // Closes a partly filled row before the group. Seventeen controls come before it, which is
        // four full rows and one control in row 4, so the group starts in row 5. Without this step
        // it would overlap that last control.
        col = 0;
        ++row;
    }
    auto *care = new QGroupBox(QStringLiteral("По уходу "), body);
    care->setObjectName(QStringLiteral("gbCare"));
    g->addWidget(care, row, 0, 1, 8);
    // From here g points to the group's own layout, so edit and combo fill the group while outer
    // and outerRow remember where to go on. The controls are still created with body as parent; Qt
    // moves them to the group box when its layout takes them.
    QGridLayout *const outer = g;
    const int outerRow = row + 1;
    g = new QGridLayout(care);
    row = 0;
    edit(edDBCareYear1, "edDBCareYear1", "YEARS", 3, QStringLiteral("Лет"));
    edit(edDBCareMon1, "edDBCareMon1", "MONS", 2, QStringLiteral("мес"));
    combo(cbDBSibling1, "cbDBSibling1", "RELATIVE",
          {{38, QStringLiteral("Мать")}, {39, QStringLiteral("Отец")}, {40, QStringLiteral("Опекун")},
           {41, QStringLiteral("Попечитель")}, {42, QStringLiteral("Иной родст")}},
          QStringLiteral("Родст. связь"));
    edit(edDBCare1FIO, "edDBCare1FIO", "FIO1", 150, QStringLiteral("ФИО"));
    // Back to the main grid, one row below the group. Skipping this would put the remaining fields
    // inside the group box.
    g = outer;
    row = outerRow;
    col = 0;
    box(cxEarlyPregRegist, "cxEarlyPregRegist", "REG_PREG",
        QStringLiteral("Постановка на учет в ранние сроки беременнности (до 12 недель)"));
    combo(cbRegimViolation, "cbRegimViolation", "REGIM",
          {{23, QStringLiteral("несоблюдение предписаний")}, {24, QStringLiteral("несвоевременная явка к врачу")},
           {25, QStringLiteral("выход на работу без выписки")}, {26, QStringLiteral("отказ от направления в МСЭ")},
           {27, QStringLiteral("несвоевременная явка в МСЭ")}, {28, QStringLiteral("другие нарушения")}},
          QStringLiteral("Нарушение режима"));
    date(dteViolationDate, "dteViolationDate", "REGIM_DATE", QStringLiteral("Дата нарушения"));
    date(dteStacDateBegin, "dteStacDateBegin", "STAC_BEGIN", QStringLiteral("Стационар с"));
    date(dteStacDateEnd, "dteStacDateEnd", "STAC_END", QStringLiteral("по"));
    date(dteDirectToMSA, "dteDirectToMSA", "MSA_DATE_DIRECT", QStringLiteral("Направлен в бюро МСЭ"));
    date(dteDocumsInMSA, "dteDocumsInMSA", "MSA_DATE_REGISTER", QStringLiteral("Регистрация документовов"));
    date(dteExaminedInMSA, "dteExaminedInMSA", "MSA_DATE_EXAMINE", QStringLiteral("Освидетель- ствован"));
    box(cxInvalid, "cxInvalid", "INVALID_GROUP_SET", QStringLiteral("Установлена гр.инвалидности"));
    date(dteFree1, "dteFree1", "DATE_BEGIN", QStringLiteral("Освобождение от работы С"));
    date(dteFree2, "dteFree2", "DATE_END", QStringLiteral("по"));
    edit(edDBDocAppoint1, "edDBDocAppoint1", "DOCTOR_PROF", 20, QStringLiteral("Должность врача"));
    edit(edDBDoctorInfo_1, "edDBDoctorInfo_1", "DOCTOR", 30, QStringLiteral("Врач"));
    // Not bound to a field, unlike the boxes made by the box helper. Its clicks go to cbVKClick,
    // which fills or clears the two chair fields.
    cbVK = new QCheckBox(QStringLiteral("Врачебная комиссия"), body);
    cbVK->setObjectName(QStringLiteral("cbVK"));
    place({}, cbVK);
    edit(edVKPR, "edVKPR", "VK_PR", 20, QStringLiteral("Председатель ВК"));
    // No caption of its own: the name stands next to the post and shares that caption, with the
    // caption cell left empty.
    edit(edVKFIO, "edVKFIO", "VK_FIO", 30, QString());
    date(dteWorkDate, "dteWorkDate", "WORK_BEGIN", QStringLiteral("Приступить к работе с"));
    combo(cbAnother, "cbAnother", "ANOTHER_KOD",
          {{31, QStringLiteral("Продолжает болеть")}, {32, QStringLiteral("Установлена инвалидность")},
           {33, QStringLiteral("Изменена гр.инвалидности")}, {34, QStringLiteral("Умер")},
           {35, QStringLiteral("Отказ от МСЭ")}, {36, QStringLiteral("Явился трудоспособным")},
           {37, QStringLiteral("Долечивание")}},
          QStringLiteral("Иное"));
    date(dteAnotherDate, "dteAnotherDate", "ANOTHER_DATE", QStringLiteral("Дата"));
    edit(edDBContListNumber, "edDBContListNumber", "CONTINUE_LIST_NUMBER", 12,
         QStringLiteral("Выдан листок нетрудоспособности (продолжение) №"));
    combo(cbClosed, "cbClosed", "CLOSED",
          {{1, QStringLiteral("Закрыт")}, {2, QStringLiteral("Продолжен")}, {3, QStringLiteral("Аннулирован")}},
          QStringLiteral("Закрытие"));
    // Created outside the grid, so place() did not register it; added by hand to be switched with
    // the other fields.
    m_dataControls << cbBS;
    // On a narrow screen the fields scroll; the buttons stay in sight.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbFields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // Overrides the length of 0 given when the edit was created.
    edMKB->setMaxLength(6);
    auto *icd = new kit::IcdField(edMKB);
    // A code missing from the classifier is reported; Enter keeps the
    // focus anyway and leaving goes on.
    icd->Check = [this] {
        // The focus tells the two cases apart: if the edit still has it, the check came from
        // inside the field, otherwise the user has already moved on.
        checkMkb(!edMKB->hasFocus());
        return true;
    };
    // Names no control to go to, so the focus is not sent anywhere from here.
    icd->Next = [] { return nullptr; };
    // Picks from the classifier only while editing. The code is set in the edit and in the field,
    // and the name becomes the tooltip; closing the picker without a choice changes nothing.
    icd->Pick = [this] {
        if (!Editing())
            return;
        if (const auto picked = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
            edMKB->setText(picked->code);
            setField("MKB", picked->code);
            edMKB->setToolTip(picked->name);
        }
    };

    pnlGrid = new QWidget(this);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    auto *gl = new QVBoxLayout(pnlGrid);
    Grid = kit::dataGrid(pnlGrid, "Grid", ds,
                         {{QStringLiteral("DATEV"), QStringLiteral("Дата"), 80},
                          {QStringLiteral("LIST_NUMBER"), QStringLiteral("Номер"), 90},
                          {QStringLiteral("CLOSED"), QStringLiteral("Сост"), 40}});
    gl->addWidget(Grid);
    // Starts hidden. acListExecute toggles it, and HideOnLeaving in buildKeys puts it away when
    // the focus leaves the grid.
    pnlGrid->setVisible(false);
    layout->addWidget(pnlGrid);

    auto *buttons = new QHBoxLayout;
    bSave = kit::button(this, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(this, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);
    // The button triggers the action instead of calling the handler, so a click and F7 take the
    // same path with the same error caption.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, this, &THospitalListFM::bCancelClick);
    // clicked is sent for the user's own clicks and not when code sets the box, so loading a row
    // through the binding does not clear the work place.
    connect(cxDBTypeWork, &QCheckBox::clicked, this, &THospitalListFM::cxDBTypeWorkClick);
    connect(cbVK, &QCheckBox::clicked, this, &THospitalListFM::cbVKClick);
    // As wide as the fields ask; the screen trims it.
    resize(std::max(900, body->sizeHint().width() + 2 * layout->contentsMargins().left()
                             + scroll->verticalScrollBar()->sizeHint().width()),
           620);
}

// Attaches the exit handlers first and then the order in which Enter walks the controls. The
// widgets are used directly, so buildWindow must have run.
void THospitalListFM::buildKeys()
{
    // The handler's result is dropped here, since on a refusal it has already shown the message
    // and put the focus back on the combo.
    onExit(cbDBKod, [this] { cbDBKodExit(); });
    onExit(dteFree1, [this] { dteFree1Exit(); });
    onExit(dteFree2, [this] { dteFree2Exit(); });
    onExit(dteWorkDate, [this] { dteWorkDateExit(); });
    onExit(dteStacDateEnd, [this] { dteStacDateEndExit(); });
    onExit(edDBContListNumber, [this] { edDBContListNumberExit(); });
    HideOnLeaving(pnlGrid, Grid);

    auto *order = new kit::EnterOrder(this);
    // For combos whose list should open on arrival. It moves the focus itself, opens the list only
    // if that move succeeded, and returns null because no further target is left to give.
    const auto dropDown = [](QComboBox *c) {
        return [c]() -> QWidget * {
            if (kit::EnterOrder::moveTo(c))
                c->showPopup();
            return nullptr;
        };
    };
    // Enter follows a short path through the usual fields: type, number, issue date, reason,
    // release from and to, doctor's post and name, work date, Save. The duplicate box starts a
    // longer side path through the additional code, work place, care, regime, hospital stay and
    // commission dates, which joins the short one again at dteFree1. The continuation number leads
    // to Save only while saving is allowed, as a disabled button cannot take the focus.
    order->step(cbBS, edListN).step(edListN, dteDBGetDate).step(edPrevN, dteDBGetDate)
        .step(dteDBGetDate, cbDBKod).step(cbDBKod, dteFree1).step(cxDubl, cbDBKodAdd).step(cbDBKodAdd, edKodIzm)
        .step(edKodIzm, cxDBTypeWork).step(cxDBTypeWork, cxRegistInStateBusy)
        .step(cxRegistInStateBusy, edDBWorkPlace).step(edDBWorkPlace, edDBListNumber)
        .step(edDBListNumber, dteDate1).step(dteDate1, dteDate2).step(dteDate2, edTourNumber)
        .step(edTourNumber, edOGRN).step(edOGRN, edDBCareYear1).step(edDBCareYear1, edDBCareMon1)
        .step(edDBCareMon1, dropDown(cbDBSibling1)).step(cbDBSibling1, edDBCare1FIO)
        .step(edDBCare1FIO, cxEarlyPregRegist).step(cxEarlyPregRegist, dropDown(cbRegimViolation))
        .step(cbRegimViolation, dteViolationDate).step(dteViolationDate, dteStacDateBegin)
        .step(dteStacDateBegin, dteStacDateEnd).step(dteStacDateEnd, dteDirectToMSA)
        .step(dteDirectToMSA, dteDocumsInMSA).step(dteDocumsInMSA, dteExaminedInMSA)
        .step(dteExaminedInMSA, cxInvalid).step(cxInvalid, dteFree1).step(dteFree1, dteFree2)
        .step(dteFree2, edDBDocAppoint1).step(edDBDocAppoint1, edDBDoctorInfo_1).step(edVKPR, edDBDoctorInfo_1)
        .step(edDBDoctorInfo_1, dteWorkDate).step(edVKFIO, dteWorkDate).step(dteWorkDate, bSave)
        .step(cbAnother, dteAnotherDate).step(dteAnotherDate, edDBContListNumber)
        .step(edDBContListNumber, kit::when([this] { return acSave->isEnabled(); }, bSave))
        .step(cbClosed, bSave);
}

void THospitalListFM::onExit(QWidget *field, std::function<void()> exit)
{
    // A field is left when the focus goes to another control of the window,
    // not when a drop-down, a box or another window takes it.
    kit::onFieldLeft(field, [this, field, exit = std::move(exit)] {
        // Null means the application has no focused widget at all, for example after switching to
        // another program. A drop-down or message box has a window of its own, so it fails the
        // second test.
        QWidget *next = QApplication::focusWidget();
        if (!next || next->window() != this)
            return;
        // A typed date is taken before the exit reads it.
        if (auto *d = qobject_cast<NullableDateEdit *>(field); d && d->isTyping())
            d->commitText();
        Guard(exit);
    });
}

// May be called again when the window is shown again, but the start-up work runs once. The flag is
// set before FormShow, so a show that happens during it does not start a second new row.
void THospitalListFM::Showing()
{
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// Loads the remembered chair, then, for a user who may write, opens a new certificate straight
// away if the list is empty. A failure there is reported and the window stays open with the
// buttons brought up to date.
void THospitalListFM::FormShow()
{
    ClientDataSet *options = m_dm.openedDataSet("cdsSystemOptions");
    Chair = outpatient::ChairFromStored(text(options, "PREDVK"));
    showDays();
    if (HList().Active() && HList().IsEmpty() && mayWrite()) {
        try {
            acAddExecute();
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Ошибка при добавлении больничного листа"), e);
        }
    }
    UpdateActions();
}

// Works out every switch afresh from the dataset state, so it can be called at any time and is
// needed after each change of state. While a row is edited only saving is possible; adding,
// deleting, listing and printing wait until it is saved or cancelled.
void THospitalListFM::UpdateActions()
{
    ClientDataSet &h = HList();
    const bool editing = Editing();
    const bool right = mayWrite();
    const bool hasRows = h.Active() && !h.IsEmpty();
    // Fields are read only when there is a row to read. Otherwise both values stay null, which by
    // itself keeps Save disabled.
    const QVariant issued = h.Active() && (editing || hasRows) ? field("DATEV") : QVariant();
    const QVariant reason = h.Active() && (editing || hasRows) ? field("KOD_MAIN") : QVariant();
    // The save needs the right too: the part-time box puts a row into
    // editing for anybody.
    acSave->setEnabled(editing && right && !issued.isNull() && !reason.isNull());
    bSave->setEnabled(acSave->isEnabled());
    acAdd->setEnabled(!editing && right);
    // Adding works on an empty list, while these four need an existing row. Listing and printing
    // ask for the write right too.
    const bool browseRow = hasRows && right && !editing;
    for (QAction *a : {acDel, acList, acEdit, acPrint})
        a->setEnabled(browseRow);
    for (QWidget *w : m_dataControls)
        w->setEnabled(editing);
    cbVK->setEnabled(editing);
}

// Recalculates the day count from the two release dates and hides the label when the rule gives no
// text, so no empty label is left on the screen.
void THospitalListFM::showDays()
{
    const ClientDataSet &h = HList();
    // A row just being inserted into an empty list counts as a row as well; the state test covers
    // that case.
    const bool row = h.Active() && (!h.IsEmpty() || h.State() != DataSetState::Browse);
    const QString t = row ? outpatient::DaysLabelText(dateOf(field("DATE_BEGIN")), dateOf(field("DATE_END")))
                          : QString();
    laDays->setText(t);
    laDays->setVisible(!t.isEmpty());
}

// Another row has other release dates, so the label has to follow the cursor.
void THospitalListFM::FcdsHospListAfterScroll()
{
    showDays();
}

// The message comes first and the focus second, so the cursor is in the faulty field once the box
// has closed. focus may be null, and then only the message is shown.
void THospitalListFM::refuse(const QString &message, QWidget *focus)
{
    plain(message);
    if (focus)
        focus->setFocus();
}

// Appends a row with an id from the stored procedure and fills it with defaults. If filling fails,
// the row is cancelled so that no half-filled certificate stays in editing, and the exception goes
// on to the caller to be reported.
void THospitalListFM::acAddExecute()
{
    ClientDataSet &h = HList();
    const QVariant id = AppendNew(*m_dm.storedProc(QStringLiteral("FspID_HList")));
    try {
        fillNew(id);
    } catch (...) {
        h.Cancel();
        throw;
    }
    UpdateActions();
    // Qt does not give the focus to a disabled widget, so the combo is enabled before it is asked
    // to take it.
    cbBS->setEnabled(true);
    cbBS->setFocus();
}

// The new row's values from the visit or the stay, the doctor and the work
// place.
void THospitalListFM::fillNew(const QVariant &id)
{
    setField("ID_HOSPITAL_LIST", id);
    setField("PATIENT_ID", currentPatient().Key());
    ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
    // Only a stored "1" selects the second type; blank, missing or any other text gives 0.
    setField("B_S", text(initial, "TIP_BS").trimmed() == QLatin1String("1") ? 1 : 0);
    // Illness is the default reason. With it set, the issue date is the only field still needed
    // for Save to become available.
    setField("KOD_MAIN", 1);
    // A visit refers to the doctor by F_ID and a stay by F_KOD, so the key travels together with
    // the name of the field to search. Both stay empty when there is no source row, and the doctor
    // is then left blank.
    QVariant doctorKey;
    QString doctorField;
    if (FromVisit) {
        ClientDataSet *v = m_dm.cdsVisit;
        const QVariant visitDate = v && v->Active() && !v->IsEmpty() ? v->FieldValue(QStringLiteral("F_DATE_VISIT")) : QVariant();
        // A certificate is linked to a visit or to a stay, and the other link is cleared
        // explicitly in each branch.
        setField("VISIT_ID", v && v->Active() && !v->IsEmpty() ? v->FieldValue(QStringLiteral("F_ID")) : QVariant());
        setField("STAC_ID", QVariant());
        setField("DATEV", visitDate);
        setField("DATE_BEGIN", visitDate);
        if (v && v->Active() && !v->IsEmpty()) {
            doctorKey = v->FieldValue(QStringLiteral("F_DOCTOR_ID"));
            doctorField = QStringLiteral("F_ID");
        }
        // The diagnosis is taken from the visit editor's own controls, through a link that may not
        // be registered. In that case the code is left unfilled.
        const auto editor = registry().Link(links::VisitEditorText);
        if (editor) {
            setField("MKB", kit::IcdField::StoredCode(editor(QStringLiteral("edMainMKB"), false)));
            edMKB->setToolTip(editor(QStringLiteral("laNameMainMKB"), false));
        }
    } else {
        ClientDataSet *s = m_dm.dataSet(QStringLiteral("FcdsStac"));
        const bool stay = s && s->Active() && !s->IsEmpty();
        // Gives null for each field when there is no open stay, so the assignments below clear the
        // row's values instead of failing.
        const auto sv = [&](const char *f) { return stay ? s->FieldValue(QString::fromLatin1(f)) : QVariant(); };
        setField("VISIT_ID", QVariant());
        setField("STAC_ID", sv("IDH"));
        // The admission date serves as issue date, start of the hospital stay and start of the
        // release; the discharge date ends both periods. Without a discharge date the ends stay
        // null and the user fills them in.
        for (const char *f : {"DATEV", "STAC_BEGIN", "DATE_BEGIN"})
            setField(f, sv("DATE_ENTER"));
        for (const char *f : {"STAC_END", "DATE_END"})
            setField(f, sv("DATE_LEAVE_OUT"));
        setField("MKB", sv("MKB_MAIN"));
        if (stay) {
            doctorKey = sv("DOCTOR");
            doctorField = QStringLiteral("F_KOD");
        }
    }
    // Flags start as 0 rather than null.
    for (const char *f : {"WORK_TYPE", "LIST_TYPE", "STATE_BUSY", "REG_PREG", "INVALID_GROUP_SET", "VK"})
        setField(f, 0);
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    // Locate moves the cursor, and the reads that follow depend on the row it has found. If the
    // key is missing or not found, neither the post nor the name is filled.
    if (doctors && !doctorKey.isNull() && doctors->Locate(doctorField, doctorKey)) {
        ClientDataSet *posts = m_dm.openedDataSet("FcdsDolg");
        const QVariant post = doctors->FieldValue(QStringLiteral("F_KOD_DOLG"));
        if (posts && !post.isNull() && posts->Locate(QStringLiteral("KOD"), post))
            setField("DOCTOR_PROF", text(posts, "NAME").left(20));
        // Cut to 30 characters and the post to 20, the same limits as their edits have.
        setField("DOCTOR", outpatient::DoctorShortName(text(doctors, "F_LAST_NAME"), text(doctors, "F_FIRST_NAME"),
                                                       text(doctors, "F_MIDDLE_NAME")).left(30));
    }
    {
        const CurrentPatient::Card &card = currentPatient().CardShown();
        const QString code = card.workPlaceCode.trimmed();
        ClientDataSet *places = code.isEmpty() ? nullptr : m_dm.openedDataSet("cdsWPlaces");
        // The card holds the code as text but KOD is searched as a number. A code such as "12a"
        // fails the conversion and leaves the work place blank, and with an empty code the
        // reference is not even opened.
        bool numeric = false;
        const int kod = code.toInt(&numeric);
        if (places && numeric && places->Locate(QStringLiteral("KOD"), kod)) {
            // The short name from the reference is preferred; the text on the card stands in when
            // that is blank.
            QString name = text(places, "NAME_SHORT");
            if (name.isEmpty())
                name = card.workPlace;
            setField("WORK_PLACE", name.left(30));
        }
    }
}

// UpdateActions has to run before the focus is set, because the fields are disabled while
// browsing.
void THospitalListFM::acEditExecute()
{
    HList().Edit();
    UpdateActions();
    edListN->setEnabled(true);
    edListN->setFocus();
}

// For a reason that means caring for someone, checks the representative's card and fills the care
// group from it and from the patient. Any other reason, or a row not being edited, passes straight
// through. Each missing item shows its message, returns the focus to the reason and gives false,
// so the fields that come after it are not filled.
bool THospitalListFM::cbDBKodExit()
{
    if (!Editing())
        return true;
    const QVariant reason = field("KOD_MAIN");
    if (reason.isNull() || !outpatient::IsCareReason(reason.toInt()))
        return true;
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    ClientDataSet *kin = m_dm.dataSet(QStringLiteral("cdsPatientConstParams"));
    const auto fail = [this](const QString &message) {
        refuse(message, cbDBKod);
        return false;
    };
    // Queried afresh on each exit, so a card completed after a refusal is seen at the next try.
    // The parameter is set while the dataset is closed and takes effect on Open.
    kin->Close();
    kin->Params().ParamByName(QStringLiteral("P_IDP")).Value = currentPatient().Key();
    kin->Open();
    if (kin->IsEmpty())
        return fail(QStringLiteral("Не заполнена карточка представителя пациента!"));
    if (text(kin, "KIN_LAST_NAME").trimmed().isEmpty() || text(kin, "KIN_FIRST_NAME").trimmed().isEmpty())
        return fail(QStringLiteral("Не заполнены ФИО в карточке представителя пациента!"));
    const QString sex = text(kin, "KIN_POLP").trimmed();
    if (sex.isEmpty())
        return fail(QStringLiteral("Не указан пол в карточке представителя пациента!"));
    setField("POLCARE", sex);
    // Only its presence is required. The age below is counted from the patient's own birthday.
    const QVariant kinBirthday = kin->FieldValue(QStringLiteral("KIN_BIRTHDAY"));
    if (kinBirthday.isNull())
        return fail(QStringLiteral("Нет дня рождения представителя пациента!"));
    const QDate issued = dateOf(field("DATEV"));
    const QDate birthday = dateOf(p.FieldValue(QStringLiteral("BIRTHDAY")));
    // Without an issue date there is no age to compute.
    if (issued.isValid() && birthday.isValid()) {
        const outpatient::CareAge age = outpatient::CareAgeAt(birthday, issued);
        // The rule returns one number and its unit, and the unit decides whether it goes into
        // months or years.
        setField(age.months ? "MONS" : "YEARS", age.text.toInt());
    }
    // An unknown degree of kinship leaves the relation as it is, for the user to choose.
    if (const auto kinship = outpatient::KinshipOf(text(kin, "KIN_DEGREE"), sex))
        setField("RELATIVE", *kinship);
    // These are the patient's names and not the representative's. They are joined by spaces,
    // converted as one string and cut to the 150 characters that the edit allows.
    QStringList names;
    for (const char *f : {"LAST_NAME", "FIRST_NAME", "MIDDLE_NAME"})
        names << (p.Has() ? p.FieldValue(QString::fromLatin1(f)).toString() : QString()).trimmed();
    setField("FIO1", outpatient::LatinCapitals(names.join(QLatin1Char(' '))).left(150));
    return true;
}

// Ticking the box blanks the work place of a row being edited; unticking does not bring it back.
// The buttons are refreshed because the click may have put the row into editing.
void THospitalListFM::cxDBTypeWorkClick()
{
    if (cxDBTypeWork->isChecked() && Editing())
        setField("WORK_PLACE", QString());
    UpdateActions();
}

// Ticking fills only what is blank, so a post or name already typed is kept, and then goes to the
// post. Unticking sets both to null whatever they held.
void THospitalListFM::cbVKClick()
{
    if (!Editing())
        return;
    if (cbVK->isChecked()) {
        if (field("VK_PR").toString().trimmed().isEmpty())
            setField("VK_PR", QStringLiteral("ПРЕД ВК"));
        // Proposes the last known chair, cut to the length of the edit.
        if (field("VK_FIO").toString().trimmed().isEmpty())
            setField("VK_FIO", Chair.left(30));
        edVKPR->setFocus();
    } else {
        setField("VK_PR", QVariant());
        setField("VK_FIO", QVariant());
    }
}

void THospitalListFM::dteFree1Exit()
{
    showDays();
}

// Leaving the end date closes the certificate and sets the return to work. A release up to the
// 10th gives the 11th, replacing any work date typed before. While browsing only the label is
// refreshed.
void THospitalListFM::dteFree2Exit()
{
    if (!Editing()) {
        showDays();
        return;
    }
    // With a work date already present the certificate is closed even if one of the release dates
    // is missing.
    if (!field("WORK_BEGIN").isNull())
        setField("CLOSED", outpatient::kClosedCode);
    const QDate from = dateOf(field("DATE_BEGIN")), to = dateOf(field("DATE_END"));
    if (from.isValid() && to.isValid()) {
        setField("CLOSED", outpatient::kClosedCode);
        setField("WORK_BEGIN", to.addDays(1));
    }
    showDays();
}

// This exit and its neighbours write CLOSED without looking at its old value, so the field left
// last decides. A continuation number entered after the release dates turns a closed certificate
// into a continued one.
void THospitalListFM::dteWorkDateExit()
{
    if (Editing() && !field("WORK_BEGIN").isNull())
        setField("CLOSED", outpatient::kClosedCode);
}

void THospitalListFM::dteStacDateEndExit()
{
    if (Editing() && !field("STAC_END").isNull())
        setField("CLOSED", outpatient::kClosedCode);
}

// Spaces alone do not count as a number, so passing through the empty field leaves the state
// unchanged.
void THospitalListFM::edDBContListNumberExit()
{
    if (Editing() && !field("CONTINUE_LIST_NUMBER").toString().trimmed().isEmpty())
        setField("CLOSED", outpatient::kContinuedCode);
}

// Looks the code up and shows its name as a tooltip. An empty code is accepted and only clears the
// tooltip. For an unknown code, leaving true clears the tooltip and lets the user go on, while
// false puts the focus back into the edit.
void THospitalListFM::checkMkb(bool leaving)
{
    const QString code = kit::IcdField::StoredCode(edMKB->text());
    if (code.isEmpty()) {
        edMKB->setToolTip(QString());
        return;
    }
    ClientDataSet *indices = m_dm.openedDataSet("cdsIndices");
    const QVariant name = indices ? indices->Lookup(QStringLiteral("KOD_ALT"), code, QStringLiteral("DISPLAY_NAME"))
                                  : QVariant();
    // Whether the code exists is decided by Locate and not by the name, so a code with a blank
    // name still counts as found. If the classifier is not available, the code is reported as
    // missing.
    if (indices && indices->Locate(QStringLiteral("KOD_ALT"), code)) {
        edMKB->setToolTip(name.toString());
        return;
    }
    ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Такой код отсутствует в справочнике"),
                                    ui::MessageIcon::Error});
    if (leaving)
        edMKB->setToolTip(QString());
    else
        edMKB->setFocus();
}

// Returns true once the certificate itself is stored; a later failure to store the chair does not
// change that. The checks run from cheap to costly, and each refusal stops the save with the row
// still in editing.
bool THospitalListFM::acSaveExecute()
{
    // Asking the action covers the right, the issue date and the reason, which UpdateActions has
    // already tested.
    if (!Editing() || !acSave->isEnabled())
        return false;
    ClientDataSet &h = HList();
    // The rules receive plain values, so they need neither the dataset nor the widgets.
    outpatient::HospListDraft d;
    d.bs = field("B_S").toInt();
    d.number = field("LIST_NUMBER").toString();
    d.issued = dateOf(field("DATEV"));
    d.reason = field("KOD_MAIN");
    d.partTime = field("WORK_TYPE").toInt() == 1;
    d.workPlace = field("WORK_PLACE").toString();
    d.mainNumber = field("LIST_OSN").toString();
    d.closed = field("CLOSED");
    d.releasedTo = dateOf(field("DATE_END"));
    d.workBegin = dateOf(field("WORK_BEGIN"));
    // The rules name the faulty control by text and this map finds the widget. A name not listed
    // gives null, and refuse then shows the message without moving the focus.
    const QMap<QString, QWidget *> controls{{QStringLiteral("edListN"), edListN},
                                            {QStringLiteral("dteDBGetDate"), dteDBGetDate},
                                            {QStringLiteral("cbDBKod"), cbDBKod},
                                            {QStringLiteral("edDBWorkPlace"), edDBWorkPlace},
                                            {QStringLiteral("edDBListNumber"), edDBListNumber},
                                            {QStringLiteral("dteFree2"), dteFree2}};
    if (const auto p = outpatient::NumberProblem(d)) {
        refuse(p->message, controls.value(p->control));
        return false;
    }
    // Shared by the check before the write and the one inside it. It takes the key of the patient
    // who holds the number; if that patient is not found, the message is built with empty names.
    const auto duplicateNumber = [&](const QVariant &patient) {
        const auto owner = m_dm.SQLConnection1.query(
            QStringLiteral("select last_name, first_name, middle_name from PATIENT where IDP = ?"), {patient});
        const auto part = [&owner](const char *c) {
            return owner.rows.isEmpty() ? QString() : owner.value(0, QString::fromLatin1(c)).toString();
        };
        refuse(outpatient::DuplicateNumberText(part("LAST_NAME"), part("FIRST_NAME"), part("MIDDLE_NAME")), edListN);
    };
    // Only type 0 needs a unique number; type 1 skips the check here and in the write below. The
    // row's own id is passed along so that saving an existing certificate again does not clash
    // with itself.
    if (d.bs == 0) {
        if (const auto owner = outpatient::DuplicateNumberOwner(m_dm.SQLConnection1, d.number, field("ID_HOSPITAL_LIST"))) {
            duplicateNumber(*owner);
            return false;
        }
    }
    if (const auto p = outpatient::FieldsProblem(d)) {
        refuse(p->message, controls.value(p->control));
        return false;
    }
    // Stored only when the rule can count the days; otherwise the old value stays.
    if (const auto days = outpatient::ReleaseDays(dateOf(field("DATE_BEGIN")), d.releasedTo))
        setField("DAYSVN", *days);
    // Set after the checks, so a refused save does not change who entered the row or when.
    setField("USER_ID", CurrentUser.ID);
    setField("DATE_INPUT", QDate::currentDate());

    // A refused write leaves the document in editing with what was typed.
    // The number is tested again in the write: another desk may have stored
    // it since.
    QVariant owner;
    QString error;
    switch (outpatient::SaveHospList(h, QStringLiteral("Ошибка при сохранении больничного листа"), d.bs == 0, &owner,
                                     &error)) {
    case outpatient::HospListSave::Saved:
        break;
    case outpatient::HospListSave::DuplicateNumber:
        // Same message as before the write, but with the owner found during the write itself.
        duplicateNumber(owner);
        UpdateActions();
        return false;
    case outpatient::HospListSave::Failed:
        kit::showApplyError({false, error});
        UpdateActions();
        return false;
    }
    showDays();
    // The certificate is stored by now. A chair's name that differs from the remembered one
    // becomes the new default for later certificates.
    const QString chair = field("VK_FIO").toString().trimmed();
    if (!chair.isEmpty() && chair != Chair) {
        const QString stored = outpatient::LatinCapitals(chair);
        ClientDataSet *options = m_dm.openedDataSet("cdsSystemOptions");
        // Taken before the edit starts, so the catch below can return the options to exactly this
        // state.
        const auto optionsBefore = options->SaveChangeLog();
        try {
            // The inner catch rolls the database back and throws again; the outer one then repairs
            // the dataset and reports. An error here leaves the stored certificate untouched.
            platform::db::OwnTransaction t(m_dm.SQLConnection1);
            try {
                options->Edit();
                options->FieldByName(QStringLiteral("PREDVK")).SetValue(stored);
                options->Post();
                platform::db::applyChangesOrThrow(*options);
                t.commit();
            } catch (...) {
                t.rollback();
                throw;
            }
            // Changed only after the commit. After a failure the old value remains, so the next
            // save sees the difference and tries again.
            Chair = stored;
        } catch (const std::exception &e) {
            // An edit still open has to be cancelled before the change log is put back.
            if (options->State() != DataSetState::Browse)
                options->Cancel();
            options->RestoreChangeLog(optionsBefore);
            options->CancelUpdates();
            kit::showError(QStringLiteral("Ошибка при сохранении председателя ВК"), e);
        }
    }
    UpdateActions();
    return true;
}

// Tests the right again when it runs, apart from the action being enabled, and asks with No as the
// default button, so a stray Enter deletes nothing.
void THospitalListFM::acDelExecute()
{
    ClientDataSet &h = HList();
    if (h.IsEmpty())
        return;
    if (!routines::CheckRight({&TUserInfo::REF_MKB_EDIT, &TUserInfo::DB_UPDATE}))
        return;
    if (ui::messages().show(ui::Message{ui::kConfirmCaption, QStringLiteral("Вы действительно хотите удалить больничный лист?"),
                                        ui::MessageIcon::Question, ui::MessageButton::Yes | ui::MessageButton::No,
                                        ui::MessageButton::No})
        != ui::MessageButton::Yes)
        return;
    kit::showApplyError(outpatient::DeleteHospList(h));
    // The current row is gone or replaced, so both the label and the buttons are worked out again.
    showDays();
    UpdateActions();
}

void THospitalListFM::acListExecute()
{
    ToggleList(pnlGrid, Grid, QStringLiteral("У пациента нет больничных!"));
}

void THospitalListFM::bCancelClick()
{
    CancelAndClose();
}

// Needs the report link to be registered and does nothing without it. The template is looked for
// first, so a missing one is named in a message instead of failing during the print.
void THospitalListFM::acPrintExecute()
{
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print)
        return;
    // The catalogue is read over a different connection from the certificates. An entry counts
    // only if its TABF1 is filled.
    const int found = m_dm.SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                  {kTemplate})
                          .toInt();
    if (found == 0) {
        plain(QStringLiteral("Не найден отчет с кодом \"%1\"").arg(kTemplate));
        return;
    }
    try {
        // The print routine is given a callback and not a finished document; FillPrint puts the
        // values into the workbook it is handed.
        print(this, kTemplate, [this](sheet::Workbook &b) { FillPrint(b); });
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при печати больничного листа"), e);
    }
}
