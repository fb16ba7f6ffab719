/*
 * Edits one row of default values, cdsInitialValues, on tabbed pages, together with start options
 * kept in an ini file. Many controls are bound to the row and write into it directly; several
 * check boxes and three dates are filled by LoadValues and copied back on saving. The constructor
 * builds the controls, binds them and then loads the values, each step using what the one before
 * it made. Saving stores the row through ClinicRoutines, then the ini options, and closes;
 * cancelling drops the edit and loads again. updateActions derives the state of Cancel and Exit
 * from the row and from the last known AUTO_KOD.
 */
#include "admin/TfmInitial.h"

#include "core/TDatamod.h"
#include "core/routines/ClinicRoutines.h"
#include "platform/analyser/anlAnalyserLink.h"
#include "platform/analyser/anlCOMPortConst.h"
#include "platform/analyser/anlSelectCOMPortFM.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "patients/api/MainWindowLinks.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

namespace {
// The section and key names are shared by LoadValues and writeOptions, so what one writes the
// other finds.
const QString kStart = QStringLiteral("VELLOR_START");
const QString kListPatients = QStringLiteral("LIST_PATIENTS");
const QString kCurrentFind = QStringLiteral("CURRENT_FIND");
const QString kStacOnlyList =
    QStringLiteral("Для рабочего места стационара поддерживается только СПИСОК ПАЦИЕНТОВ:");

// Called before fields are written, since the row must be in edit state for that. A null or
// inactive data set is passed over silently, so callers that go on to use fields test for both
// themselves.
void ensureEdit(ClientDataSet *ds)
{
    if (ds && ds->Active() && !editing(ds))
        ds->Edit();
}

QVariant dateOrNull(const NullableDateEdit *e)
{
    return e->isNull() ? QVariant() : e->value();
}

// A combo whose items stand for stored numbers (item data), not texts.
void bindCodes(QComboBox *combo, ClientDataSet *ds, const QString &field)
{
    // Row to combo: the stored number is looked up in the item data. With STAC_HELP_TYPE 31 the
    // fourth item is found, index 3. A null, or a number that no item carries, gives -1 and an
    // empty combo.
    auto show = [combo, ds, field] {
        if (!ds->Active())
            return;
        const QVariant v = ds->FieldByName(field).Value();
        const int i = v.isNull() ? -1 : combo->findData(v.toInt());
        // Filling the combo from the row must not be announced as a change of the combo.
        QSignalBlocker block(combo);
        combo->setCurrentIndex(i);
    };
    // The combo is the context object of these connections, so they end with it and a data set
    // that outlives the dialog does not call into a deleted widget.
    QObject::connect(ds, &ClientDataSet::recordChanged, combo, [show](platform::db::Field *) { show(); });
    QObject::connect(ds, &ClientDataSet::stateChanged, combo, show);
    QObject::connect(ds, &ClientDataSet::scrolled, combo, show);
    QObject::connect(ds, &ClientDataSet::dataSetChanged, combo, show);
    // Combo to row: activated comes from the user's choice and not from setCurrentIndex, so
    // showing a value does not write it back.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, ds, field](int index) {
        ensureEdit(ds);
        ds->FieldByName(field).SetValue(index < 0 ? QVariant() : combo->itemData(index));
    });
    // The signals report later changes only, so the present value is shown once here.
    show();
}

// The edit is made without a parent; it gets one when its form layout belongs to a widget, which
// then owns it. The helpers below work the same way.
QLineEdit *lineEdit(QFormLayout *form, const QString &label)
{
    auto *e = new QLineEdit;
    form->addRow(label, e);
    return e;
}

// A code field with its name label beside it.
QLineEdit *codedEdit(QFormLayout *form, const QString &label, QLabel *&name)
{
    // The label is handed back through the reference `name`, so the caller's member points to it
    // as soon as the row is built.
    auto *e = new QLineEdit;
    name = new QLabel;
    name->setMinimumWidth(200);
    auto *row = new QHBoxLayout;
    row->addWidget(e);
    row->addWidget(name, 1);
    form->addRow(label, row);
    return e;
}

NullableDateEdit *dateEdit(QFormLayout *form, const QString &label)
{
    auto *e = new NullableDateEdit;
    form->addRow(label, e);
    return e;
}

QComboBox *combo(QFormLayout *form, const QString &label, const QStringList &items)
{
    auto *c = new QComboBox;
    c->addItems(items);
    // Adding items to an empty combo makes the first one current. Taking that back keeps an unset
    // value from looking like the first choice.
    c->setCurrentIndex(-1);
    form->addRow(label, c);
    return c;
}

// Puts each number into the item data, where bindCodes looks for it. The numbers need not follow
// the order of the items or be contiguous.
QComboBox *codeCombo(QFormLayout *form, const QString &label,
                     const QList<std::pair<QString, int>> &items)
{
    auto *c = new QComboBox;
    for (const auto &[text, code] : items)
        c->addItem(text, code);
    c->setCurrentIndex(-1);
    form->addRow(label, c);
    return c;
}

QCheckBox *check(QFormLayout *form, const QString &text)
{
    auto *c = new QCheckBox(text);
    form->addRow(c);
    return c;
}
} // namespace

TfmInitial::TfmInitial(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Начальные значения"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_analyser = std::make_unique<TAnalyserLink>();
    buildUi();
    bindFields();
    buildFieldBehaviour();
    LoadValues();
    // Connected last, because adding the first tab already emits currentChanged and must not move
    // the focus during construction. The first focus is set by showEvent.
    connect(pcInitial, &QTabWidget::currentChanged, this, &TfmInitial::focusPageField);
}

TfmInitial::~TfmInitial()
{
    // Focus leaving the fields while the window goes away checks nothing.
    m_inCheck = true;
    // The child widgets are deleted by the base class after the members of this class are gone, so
    // the hooks on the fields are let go while the dialog is still whole.
    detachFieldHooks();
}

// Looked up anew on each call and not cached. The result is null without Datamod, and the data set
// may be inactive, so both are tested before fields are used.
ClientDataSet *TfmInitial::row() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsInitialValues")) : nullptr;
}

void TfmInitial::buildUi()
{
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acCancel = new QAction(QStringLiteral("Отменить"), this);
    acExit = new QAction(QStringLiteral("Выход"), this);
    acClearPatient = new QAction(QStringLiteral("Очистить"), this);
    acClearVisit = new QAction(QStringLiteral("Очистить"), this);
    connect(acSave, &QAction::triggered, this, &TfmInitial::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TfmInitial::acCancelExecute);
    connect(acExit, &QAction::triggered, this, &TfmInitial::acExitExecute);
    connect(acClearPatient, &QAction::triggered, this, &TfmInitial::acClearPatientExecute);
    connect(acClearVisit, &QAction::triggered, this, &TfmInitial::acClearVisitExecute);

    // One action has buttons on several pages. Each button triggers the action on a click and
    // copies its enabled state at creation and on every change, so updateActions only has to deal
    // with the action. Save and Exit buttons are also recorded by page.
    auto actionButton = [this](QAction *a, QWidget *tab) {
        auto *b = new QPushButton(a->text());
        b->setEnabled(a->isEnabled());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        if (a == acSave)
            m_saveButtons.insert(tab, b);
        else if (a == acExit)
            m_exitButtons.insert(tab, b);
        else if (a == acCancel)
            platform::ui::kit::markWindowCancel(b);
        return b;
    };
    // Creates a page and hands it back through the references `tab` and `form`. `tab` is assigned
    // before the buttons are made, because it is their key in the maps and is compared with
    // tsPatient below.
    auto page = [&](QWidget *&tab, const QString &title, QList<QAction *> actions,
                    QFormLayout *&form) {
        tab = new QWidget;
        auto *v = new QVBoxLayout(tab);
        form = new QFormLayout;
        v->addLayout(form);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        for (QAction *a : actions) {
            // On the first call `tab` refers to the member tsPatient itself, so this branch serves
            // the patient page alone. Its Exit button calls acExitExecute directly and does not
            // mirror the enabled state of acExit.
            if (a == acExit && tab == tsPatient) {
                bnExitPatient = new QPushButton(a->text());
                connect(bnExitPatient, &QPushButton::clicked, this, &TfmInitial::acExitExecute);
                buttons->addWidget(bnExitPatient);
                m_exitButtons.insert(tab, bnExitPatient);
            } else {
                buttons->addWidget(actionButton(a, tab));
            }
        }
        v->addLayout(buttons);
        pcInitial->addTab(tab, title);
    };

    pcInitial = new QTabWidget;
    pcInitial->setStyleSheet(QStringLiteral("QTabBar::tab { height: 30px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcInitial);

    QFormLayout *f = nullptr;
    page(tsPatient, QStringLiteral("Пациент"), {acClearPatient, acSave, acCancel, acExit}, f);
    cbGender = combo(f, QStringLiteral("Пол"), {QStringLiteral("Женский"), QStringLiteral("Мужской")});
    cbDocument = combo(f, QStringLiteral("Документ"),
                       {QStringLiteral("паспорт"), QStringLiteral("св-во о рожд."),
                        QStringLiteral("военный билет"), QStringLiteral("другой")});
    edRegion = codedEdit(f, QStringLiteral("Территория"), lbRegion);
    cbLocality = combo(f, QStringLiteral("Местность"),
                       {QStringLiteral("Городская"), QStringLiteral("Сельская")});
    edNasPunkt = codedEdit(f, QStringLiteral("Нас. пункт"), lbNasPunkt);
    edDistrict = codedEdit(f, QStringLiteral("Участок"), lbDistrict);
    edWorkPlace = codedEdit(f, QStringLiteral("Место работы"), lbWorkPlace);
    edCompany = codedEdit(f, QStringLiteral("Страховая компания"), lbCompany);
    edMyHospital = codedEdit(f, QStringLiteral("ЛПУ"), lbMyHospital);
    chAutoKod = check(f, QStringLiteral("Автоматический код пациента"));
    chFindEnt = check(f, QStringLiteral("Поиск фамилии по Enter"));
    chCh18 = check(f, QStringLiteral("Проверка на возраст (18 лет)"));
    chChFull = check(f, QStringLiteral("Проверка полиса по полной БД"));
    chDealDamage = check(f, QStringLiteral("Обрабатывать вредность"));
    // Hidden, but still loaded and saved, so DEAL_DAMAGE keeps its value in the row.
    chDealDamage->setVisible(false);
    chCheckMedcard = check(f, QStringLiteral("Контроль кода медкарты"));
    edWPlace = lineEdit(f, QStringLiteral("Место учебы"));
    edWPlace1 = lineEdit(f, QStringLiteral("Факультет"));
    edWPlace2 = lineEdit(f, QStringLiteral("Группа"));
    edAddToWorkPlace = lineEdit(f, QStringLiteral("Дополнение к месту работы"));
    edReceptSeria = new QLineEdit; // kept, not shown
    edReceptSeria->setVisible(false);
    auto *gbMain = new QGroupBox(QStringLiteral(" Главное окно программы "));
    auto *mainForm = new QFormLayout(gbMain);
    chListPatients = check(mainForm, QStringLiteral("Список пациентов"));
    cbCurrentFind = combo(mainForm, QStringLiteral("Текущий поиск"),
                          {QStringLiteral("ФИО"), QStringLiteral("Полис"), QStringLiteral("Код"),
                           QStringLiteral("Медкарта")});
    f->addRow(gbMain);
    // toggled also fires on setChecked, so the search choice follows the box when LoadValues or a
    // click handler sets it. Both start in agreement: box off, combo enabled.
    connect(chListPatients, &QCheckBox::toggled, cbCurrentFind,
            [this](bool on) { cbCurrentFind->setEnabled(!on); });
    // This box is not bound to the row, so the data set's signals do not report its change and
    // updateActions has to be called from here.
    connect(chAutoKod, &QCheckBox::toggled, this, &TfmInitial::updateActions);

    page(tsVisit, QStringLiteral("Посещение"), {acSave, acClearVisit, acExit, acCancel}, f);
    deDateVisit = dateEdit(f, QStringLiteral("Дата посещения"));
    edPurpose = codedEdit(f, QStringLiteral("Цель посещения"), lbPurpose);
    edWhereServ = codedEdit(f, QStringLiteral("Место обслуживания"), lbWhereServ);
    edPayment = codedEdit(f, QStringLiteral("Вид оплаты"), lbPayment);
    edResult = codedEdit(f, QStringLiteral("Результат"), lbResult);
    edDoctor = codedEdit(f, QStringLiteral("Специалист"), lbDoctor);
    edMkb = codedEdit(f, QStringLiteral("Код МКБ Х"), lbMkb);
    cbCase = combo(f, QStringLiteral("Характер заболевания "),
                   {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    lbCase = new QLabel;
    f->addRow(QString(), lbCase);
    cbObr = codeCombo(f, QStringLiteral("Вид обращения "),
                      {{QStringLiteral("Первичное"), 0}, {QStringLiteral("Повторное"), 1}});
    chTipSchedule = check(f, QStringLiteral("Вид расписания - неделя (день)"));

    page(tsServices, QStringLiteral(" Услуги"), {acSave, acExit, acCancel}, f);
    deDateN = dateEdit(f, QStringLiteral("Дата с"));
    deDateK = dateEdit(f, QStringLiteral("Дата по"));
    edKodServ = codedEdit(f, QStringLiteral("Код услуги"), lbKodServ);
    edSpec = codedEdit(f, QStringLiteral("Специалист"), lbSpec);
    edMkbServ = codedEdit(f, QStringLiteral("Код МКБ"), lbMkbServ);
    edOtdel = codedEdit(f, QStringLiteral("Отделение"), lbOtdel);
    cbDirectS = codeCombo(f, QStringLiteral("Взаиморасчеты"),
                          {{QStringLiteral("Направлен"), 0}, {QStringLiteral("Принят"), 1}});
    edLpuS = codedEdit(f, QStringLiteral("ЛПУ"), lbLpuS);

    page(tsStac, QStringLiteral("Стационар"), {acSave, acExit, acCancel}, f);
    auto *gbStac = new QGroupBox(QStringLiteral(" Стационар "));
    auto *stac = new QFormLayout(gbStac);
    f->addRow(gbStac);
    edOurStacHosp = codedEdit(stac, QStringLiteral("Код \"своего\" стационара"), lbOurStacHosp);
    chStacWorkPlace = check(stac, QStringLiteral("Запускать систему как \"Рабочее место стационара\""));
    // The stored numbers have gaps (1, 2, 6, 31), so the combo index cannot serve as the value and
    // bindCodes is used for this field.
    cbStacHelpType = codeCombo(stac, QStringLiteral("Вид помощи"),
                               {{QStringLiteral("Стационар"), 1},
                                {QStringLiteral("Дн.стационар"), 2},
                                {QStringLiteral("Стац.на дому "), 6},
                                {QStringLiteral("Дн.стац. при поликл."), 31}});
    edStacOtdel = codedEdit(stac, QStringLiteral("Отделение"), lbStacOtdel);
    edStacProfilk = codedEdit(stac, QStringLiteral("Профиль койки"), lbStacProfilk);
    edMkbSt = codedEdit(stac, QStringLiteral("Код МКБ"), lbMkbSt);
    edVrach = codedEdit(stac, QStringLiteral("Врач"), lbVrach);
    edKodOper = codedEdit(stac, QStringLiteral("Код операции"), lbKodOper);
    edHirurg = codedEdit(stac, QStringLiteral("Хирург"), lbHirurg);

    page(tsOther, QStringLiteral("   Прочие     "), {acSave, acExit, acCancel}, f);
    deVisitsSel = dateEdit(f, QStringLiteral("Видимость посещений"));
    auto *gbSmp = new QGroupBox(QStringLiteral(" Скорая помощь "));
    auto *smp = new QFormLayout(gbSmp);
    f->addRow(gbSmp);
    deSmpSel = dateEdit(smp, QStringLiteral("Видимость вызовов с"));
    chSmpActive = check(smp, QStringLiteral("Использовать     "));
    chShowPrintSetup = check(f, QStringLiteral("Окно настройки принтера"));
    chTipBs = check(f, QStringLiteral("Режим \"Справка\" в больничном "));
    chImmun = check(f, QStringLiteral("Иммунизация"));
    // Hidden like chDealDamage, yet bound to IMMUN in bindFields.
    chImmun->setVisible(false);
    meMemUsl = new QPlainTextEdit;
    f->addRow(QStringLiteral("Подстановка услуг ДН"), meMemUsl);
    gbAnalyses = new QGroupBox(QStringLiteral("Анализы"));
    auto *an = new QFormLayout(gbAnalyses);
    f->addRow(gbAnalyses);
    deDateAn = dateEdit(an, QStringLiteral("Дата анализа"));
    edPayAn = codedEdit(an, QStringLiteral("Вид оплаты"), lbPayAn);
    edLaborAn = codedEdit(an, QStringLiteral("Анализ проводил:"), lbLaborAn);

    tsService = new QWidget;
    auto *sv = new QVBoxLayout(tsService);
    gbMicros = new QGroupBox(QStringLiteral(" Микрос "));
    auto *mv = new QVBoxLayout(gbMicros);
    lbComPort = new QLabel;
    chUseMicros = new QCheckBox(QStringLiteral("Работать с МИКРОС"));
    bnSelectPort = new QPushButton(QStringLiteral("Выбор COM-порта"));
    connect(bnSelectPort, &QPushButton::clicked, this, &TfmInitial::SelectComPort);
    mv->addWidget(lbComPort);
    mv->addWidget(chUseMicros);
    mv->addWidget(bnSelectPort);
    sv->addWidget(gbMicros);
    sv->addStretch();
    pcInitial->addTab(tsService, QStringLiteral("Служебные"));
    // The page starts hidden, but its controls must exist: LoadValues fills them and writeOptions
    // reads chUseMicros.
    pcInitial->setTabVisible(pcInitial->indexOf(tsService), false);
}

// Ties controls to fields of the row, once, at construction. Without the data set nothing is
// bound, and the controls then stand alone.
void TfmInitial::bindFields()
{
    ClientDataSet *ds = row();
    if (!ds)
        return;
    // Every FieldBinding made here is switched to write-at-once through this helper, so input is
    // in the row before Save is pressed.
    auto keep = [](FieldBinding *b) { b->setWriteAtOnce(true); };
    const std::pair<QLineEdit *, const char *> edits[] = {
        {edRegion, "REGION_KOD"}, {edNasPunkt, "NAS_PUNKT_KOD"}, {edDistrict, "DISTRICT_KOD"},
        {edWorkPlace, "WORKING_PLACE_KOD"}, {edCompany, "COMPANY_KOD"},
        {edMyHospital, "MY_HOSPITAL_KOD"}, {edWPlace, "WPLACE"}, {edWPlace1, "WPLACE1"},
        {edWPlace2, "WPLACE2"}, {edAddToWorkPlace, "ADD_TO_WORK_PLACE_NAME"},
        {edReceptSeria, "RECEPT_SERIA"}, {edPurpose, "PURPOSE"}, {edWhereServ, "WHERE_SERV_KOD"},
        {edPayment, "PAYMENT"}, {edResult, "RESULT_KOD"}, {edMkb, "MKB_KOD"},
        {edKodServ, "KOD_SERV"}, {edSpec, "SPEC"}, {edMkbServ, "MKB_SERV"}, {edOtdel, "OTDEL"},
        {edLpuS, "LPU_S"}, {edOurStacHosp, "OUR_STAC_HOSP_KOD"}, {edStacOtdel, "STAC_OTDEL"},
        {edStacProfilk, "STAC_PROFILK"}, {edMkbSt, "MKB_ST"}, {edVrach, "VRACH"},
        {edKodOper, "KOD_OPER"}, {edHirurg, "HIRURG"}, {edPayAn, "PAY_AN"},
        {edLaborAn, "LABOR_AN"}};
    for (const auto &[edit, field] : edits)
        keep(FieldBinding::bind(edit, ds, QString::fromLatin1(field)));
    keep(FieldBinding::bind(cbGender, ds, QStringLiteral("GENDER")));
    keep(FieldBinding::bind(cbDocument, ds, QStringLiteral("DOCUMENT_NAME")));
    keep(FieldBinding::bind(cbLocality, ds, QStringLiteral("LOCALITY_NAME")));
    keep(FieldBinding::bind(cbCase, ds, QStringLiteral("CASE_KOD")));
    // Only these boxes are bound. AUTO_KOD, FINDENT, CH18, CHFULL, DEAL_DAMAGE and
    // SHOW_PRINT_SETUP go through LoadValues and acSaveExecute instead; a new flag needs either a
    // binding here or an entry in both of those methods.
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {chCheckMedcard, "CHECK_MEDCARD"}, {chTipSchedule, "TIP_SCHEDULE"},
        {chStacWorkPlace, "STAC_WORK_PLACE"}, {chSmpActive, "SMP_ACTIVE"}, {chTipBs, "TIP_BS"},
        {chImmun, "IMMUN"}};
    for (const auto &[box, field] : boxes)
        keep(FieldBinding::bind(box, ds, QString::fromLatin1(field)));
    keep(FieldBinding::bind(deDateN, ds, QStringLiteral("DATEN")));
    keep(FieldBinding::bind(deDateK, ds, QStringLiteral("DATEK")));
    keep(FieldBinding::bind(deDateAn, ds, QStringLiteral("DATE_AN")));
    // QPlainTextEdit has no such property of its own, so the 250 is a dynamic property that
    // matters only to code that reads it. It is set before the binding is made.
    meMemUsl->setProperty("maxLength", 250);
    keep(FieldBinding::bind(meMemUsl, ds, QStringLiteral("MEMUSL")));
    bindCodes(cbObr, ds, QStringLiteral("OBR"));
    bindCodes(cbDirectS, ds, QStringLiteral("DIRECT_S"));
    bindCodes(cbStacHelpType, ds, QStringLiteral("STAC_HELP_TYPE"));
    // Cancel and Exit depend on the state and content of the row, so both kinds of change refresh
    // them.
    connect(ds, &ClientDataSet::stateChanged, this, &TfmInitial::updateActions);
    connect(ds, &ClientDataSet::recordChanged, this, [this](platform::db::Field *) { updateActions(); });
}

void TfmInitial::attachClickHandlers()
{
    // A second connection would run each handler twice and show its message twice.
    if (m_handlersAttached)
        return;
    // clicked is used and not toggled: it does not fire on setChecked, so the handlers can correct
    // a box without calling themselves or each other.
    connect(chChFull, &QCheckBox::clicked, this, &TfmInitial::chChFullClicked);
    connect(chStacWorkPlace, &QCheckBox::clicked, this, &TfmInitial::chStacWorkPlaceClicked);
    connect(chListPatients, &QCheckBox::clicked, this, &TfmInitial::chListPatientsClicked);
    connect(chShowPrintSetup, &QCheckBox::clicked, chListPatients,
            qOverload<>(&QWidget::setFocus));
    m_handlersAttached = true;
}

void TfmInitial::detachClickHandlers()
{
    // A null slot removes every connection of this signal to the given receiver. Resetting the
    // flag at the end lets attachClickHandlers connect again.
    disconnect(chChFull, &QCheckBox::clicked, this, nullptr);
    disconnect(chStacWorkPlace, &QCheckBox::clicked, this, nullptr);
    disconnect(chListPatients, &QCheckBox::clicked, this, nullptr);
    disconnect(chShowPrintSetup, &QCheckBox::clicked, chListPatients, nullptr);
    m_handlersAttached = false;
}

// Fills all that the bindings do not cover: the ini options, the analyser settings, and the
// unbound boxes and dates. It runs at construction and again after a cancel, so it must give the
// same picture when repeated.
void TfmInitial::LoadValues()
{
    detachClickHandlers();
    // The destructor of this local object attaches the handlers again on every way out, including
    // the early return for an inactive row.
    struct Reattach {
        TfmInitial *w;
        ~Reattach() { w->attachClickHandlers(); }
    } reattach{this};

    // Opens an ini object of the dialog's own on the same file; closeEvent drops it. Without
    // Datamod there is none, and the ini controls keep their state.
    if (Datamod)
        m_statIni = std::make_unique<platform::text::IniFile>(Datamod->StatIni().fileName());
    if (m_statIni) {
        // With the keys absent, the patient list is on and the search choice is index 0.
        chListPatients->setChecked(m_statIni->ReadBool(kStart, kListPatients, true));
        cbCurrentFind->setCurrentIndex(m_statIni->ReadInteger(kStart, kCurrentFind, 0));
        m_micros = TAnalyserSettings::Read(*m_statIni);
    }
    lbComPort->setText(m_micros.PortCaption());
    chUseMicros->setChecked(m_micros.UseMicros);
    // Port number 0 stands for no port chosen, and then the device cannot be switched on.
    chUseMicros->setEnabled(m_micros.PortNumber != 0);
    pcInitial->setCurrentWidget(tsPatient);

    ClientDataSet *ds = row();
    if (!ds || !ds->Active())
        return;
    try {
        // Only the number 1 counts as on; any other number shows an empty box.
        auto one = [ds](const char *field) {
            return ds->FieldByName(QString::fromLatin1(field)).AsInteger() == 1;
        };
        // Set before the box, because setChecked may fire toggled and so run updateActions, which
        // compares the box with this number.
        m_savedAutoKod = one("AUTO_KOD") ? 1 : 0;
        chAutoKod->setChecked(m_savedAutoKod == 1);
        chFindEnt->setChecked(one("FINDENT"));
        chCh18->setChecked(one("CH18"));
        chChFull->setChecked(one("CHFULL"));
        chDealDamage->setChecked(one("DEAL_DAMAGE"));
        chShowPrintSetup->setChecked(one("SHOW_PRINT_SETUP"));
        deDateVisit->setValue(ds->FieldByName(QStringLiteral("DATE_VISIT")).Value());
        deVisitsSel->setValue(ds->FieldByName(QStringLiteral("VISITS_SEL_DATE")).Value());
        deSmpSel->setValue(ds->FieldByName(QStringLiteral("SMP_SEL_DATE")).Value());

        // The row goes into edit state even if neither flag below is null, which is why acCancel
        // can be enabled before the user has typed anything.
        ensureEdit(ds);
        // Both flags belong to bound boxes and are not read through `one`, so a null is turned
        // into a definite 0 in the row itself.
        for (const char *field : {"CHECK_MEDCARD", "STAC_WORK_PLACE"}) {
            platform::db::Field &f = ds->FieldByName(QString::fromLatin1(field));
            if (f.IsNull())
                f.SetValue(0);
        }
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
    }
    // Runs after the fields are settled, and also after a reported error, so the name labels match
    // the codes now in the row.
    ShowNames();
    gbAnalyses->setEnabled(CurrentUser.LAB_ANAL_EDIT);
    updateActions();
}

void TfmInitial::updateActions()
{
    ClientDataSet *ds = row();
    // The box is unbound, so Modified() knows nothing of it. With 1 saved and the box now cleared,
    // 0 != 1 counts as a change: Cancel is enabled and Exit disabled.
    const bool autoChanged = (chAutoKod->isChecked() ? 1 : 0) != m_savedAutoKod;
    const bool modified = ds && ds->Active() && ds->Modified();
    acCancel->setEnabled(autoChanged || editing(ds));
    // Exit looks at Modified() and not at the edit state, so merely being in edit state does not
    // block it.
    acExit->setEnabled(!autoChanged && !modified);
}

void TfmInitial::writeOptions()
{
    // The ini object is gone after closeEvent, so the options have to be written before the dialog
    // closes.
    if (!m_statIni)
        return;
    m_statIni->WriteBool(kStart, kListPatients, chListPatients->isChecked());
    m_statIni->WriteInteger(kStart, kCurrentFind, cbCurrentFind->currentIndex());
    // Only the switch is taken from its box here; SelectComPort has already put the port number
    // and device into m_micros.
    m_micros.UseMicros = chUseMicros->isChecked();
    m_micros.Write(*m_statIni);
}

void TfmInitial::acSaveExecute()
{
    ClientDataSet *ds = row();
    if (ds && ds->Active()) {
        try {
            ensureEdit(ds);
            // Bound controls have already written their fields. The three dates and the six boxes
            // below have not, so they are copied now, before SaveInitialValues runs.
            ds->FieldByName(QStringLiteral("DATE_VISIT")).SetValue(dateOrNull(deDateVisit));
            ds->FieldByName(QStringLiteral("VISITS_SEL_DATE")).SetValue(dateOrNull(deVisitsSel));
            ds->FieldByName(QStringLiteral("SMP_SEL_DATE")).SetValue(dateOrNull(deSmpSel));
            const std::pair<QCheckBox *, const char *> plain[] = {
                {chAutoKod, "AUTO_KOD"}, {chCh18, "CH18"}, {chChFull, "CHFULL"},
                {chFindEnt, "FINDENT"}, {chDealDamage, "DEAL_DAMAGE"},
                {chShowPrintSetup, "SHOW_PRINT_SETUP"}};
            for (const auto &[box, field] : plain)
                ds->FieldByName(QString::fromLatin1(field)).SetValue(box->isChecked() ? 1 : 0);
        } catch (const platform::db::Error &e) {
            platform::ui::error(e.message());
        }
        routines::ShowWriteError(ClinicRoutines(*Datamod).SaveInitialValues());
        // Read from the row and not from the box, so later comparisons start from what the row
        // holds after the save.
        m_savedAutoKod = ds->FieldByName(QStringLiteral("AUTO_KOD")).AsInteger() == 1 ? 1 : 0;
    }
    // The options are written whatever became of the row.
    writeOptions();
    // This leads into closeEvent, which asks about saving once more if the row still counts as
    // modified.
    close();
}

void TfmInitial::acCancelExecute()
{
    ClientDataSet *ds = row();
    if (ds && ds->Active()) {
        ensureEdit(ds);
        // Row and box both return to the last known number before the edit is dropped, so
        // updateActions no longer sees a difference.
        ds->FieldByName(QStringLiteral("AUTO_KOD")).SetValue(m_savedAutoKod);
        chAutoKod->setChecked(m_savedAutoKod == 1);
        if (ds->Modified())
            ds->Cancel();
    }
    // Dropping the edit does not reach the unbound controls or the ini options. Loading again
    // resets them and returns to the first page.
    LoadValues();
}

void TfmInitial::acExitExecute()
{
    // The edit is dropped before closing, so closeEvent does not find a modified row and asks
    // nothing.
    ClientDataSet *ds = row();
    if (editing(ds))
        ds->Cancel();
    close();
}

// Empties the defaults in the row and on screen only; nothing is stored until the row is saved,
// and acCancel can still bring the old values back.
void TfmInitial::acClearPatientExecute()
{
    ClientDataSet *ds = row();
    if (!ds || !ds->Active())
        return;
    ensureEdit(ds);
    // The text fields receive an empty string, while the code fields below are set to null by
    // Clear().
    for (const char *field : {"GENDER", "DOCUMENT_NAME", "LOCALITY_NAME", "ADD_TO_WORK_PLACE_NAME"})
        ds->FieldByName(QString::fromLatin1(field)).SetValue(QString());
    for (const char *field : {"REGION_KOD", "NAS_PUNKT_KOD", "DISTRICT_KOD", "WORKING_PLACE_KOD",
                              "COMPANY_KOD", "MY_HOSPITAL_KOD"})
        ds->FieldByName(QString::fromLatin1(field)).Clear();
    // These two boxes are unbound, so only the controls change here; acSaveExecute carries them
    // into the row.
    chAutoKod->setChecked(false);
    chShowPrintSetup->setChecked(false);
    ShowNames();
}

void TfmInitial::acClearVisitExecute()
{
    ClientDataSet *ds = row();
    if (!ds || !ds->Active())
        return;
    ensureEdit(ds);
    // The dates are unbound too, so the controls are emptied and not the fields. deVisitsSel is
    // cleared along with them although it sits on another page.
    deDateVisit->setNull();
    deVisitsSel->setNull();
    for (const char *field : {"PURPOSE", "WHERE_SERV_KOD", "PAYMENT", "RESULT_KOD", "DOCTOR",
                              "MKB_KOD", "CASE_KOD", "OBR"})
        ds->FieldByName(QString::fromLatin1(field)).Clear();
    // Set by hand as well; for cbObr this writes nothing back, since setCurrentIndex does not emit
    // activated.
    cbCase->setCurrentIndex(-1);
    cbObr->setCurrentIndex(-1);
    ShowNames();
}

// Turning the full check on requires full.dbf in the backup folder. If the file is absent, a
// message names the path and the box is cleared again; turning the check off needs no test.
void TfmInitial::chChFullClicked(bool checked)
{
    if (!checked || !Datamod)
        return;
    // The main window's table may hold the file: it is closed first.
    if (const auto close = registry().Link(links::CloseFullListTable))
        close();
    // Only the backup folder of the report tables is looked at: the old
    // fallback to the same folder as a network share of the server has no
    // counterpart here.
    const QString folder = Datamod->VexaIni().ReadString(QStringLiteral("BACKUP_Path"),
                                                         QStringLiteral("DB_BACKUP_Path_TAB"),
                                                         QString());
    const QString path = QDir(folder).filePath(QStringLiteral("full.dbf"));
    // The empty folder is tested separately, because a bare file name would otherwise be looked
    // for in the current directory.
    if (folder.isEmpty() || !QFileInfo(path).isFile()) {
        platform::ui::messages().show(platform::ui::Message{
            QString(), QStringLiteral("Файл \"") + path + QStringLiteral("\" отсутствует!")});
        chChFull->setChecked(false);
    }
}

// Together with chListPatientsClicked this keeps one rule: the inpatient workplace implies the
// patient list. Here the workplace was just ticked, so a missing list is switched on after a
// message.
void TfmInitial::chStacWorkPlaceClicked(bool checked)
{
    if (checked && !chListPatients->isChecked()) {
        platform::ui::information(
            kStacOnlyList + QStringLiteral("\rавтоматически включается режим СПИСОК ПАЦИЕНТОВ."),
            QStringLiteral("Сообщение"));
        // This fires toggled but not clicked: cbCurrentFind is disabled, while
        // chListPatientsClicked does not run.
        chListPatients->setChecked(true);
    }
}

// The other half of the rule: with the workplace ticked, clearing the list is refused and the tick
// is put back.
void TfmInitial::chListPatientsClicked(bool checked)
{
    if (!checked && chStacWorkPlace->isChecked()) {
        platform::ui::information(
            kStacOnlyList + QStringLiteral("\rотказ от режима СПИСОК ПАЦИЕНТОВ невозможен."),
            QStringLiteral("Сообщение"));
        chListPatients->setChecked(true);
    }
    // The focus moves to the search choice only where it can be used. After a refusal above, the
    // combo is disabled again and the focus stays put.
    if (cbCurrentFind->isVisible() && cbCurrentFind->isEnabled())
        cbCurrentFind->setFocus();
}

// Lets the user choose a port, keeps it in m_micros and tries it at once. The ini file is
// untouched until writeOptions, so a cancel brings the old port back through LoadValues.
void TfmInitial::SelectComPort()
{
    m_analyser->SetPeriod(TAnalyserLink::kDefaultPeriod);
    QString device;
    int number = 0;
    bool chosen = false;
    // A ChoosePortDialog that is set replaces the built-in dialog. It has to fill in device and
    // number and return true for a choice.
    if (ChoosePortDialog) {
        chosen = ChoosePortDialog(*this, device, number);
    } else {
        TSelectCOMPortFM chooser(this);
        if (chooser.exec() == QDialog::Accepted) {
            // OK without a checked port counts as no choice.
            if (const auto port = chooser.CheckedPort()) {
                device = port->Device();
                number = port->PortNumber();
                chosen = true;
            }
        }
    }
    // Leaving here keeps the former port, its caption and the switch as they were.
    if (!chosen)
        return;
    m_micros.PortNumber = number;
    m_micros.PortDevice = device;
    lbComPort->setText(m_micros.PortCaption());
    chUseMicros->setEnabled(number != 0);
    // Override cursors are stacked, so this call needs exactly one restoreOverrideCursor, made
    // before the message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int status = m_analyser->ChoosePort(device);
    QApplication::restoreOverrideCursor();
    // Only a status above 0 is reported. The chosen port stays in m_micros even then.
    if (status > 0)
        platform::ui::messages().show(platform::ui::Message{
            QStringLiteral("Сообщение"), UartStatusText(status), platform::ui::MessageIcon::Error});
}

void TfmInitial::focusPageField(int page)
{
    QWidget *tab = pcInitial->widget(page);
    // The casts give the branches one common pointer type. The service page has no entry, so the
    // focus is left where it is.
    QWidget *first = tab == tsPatient    ? static_cast<QWidget *>(cbGender)
                     : tab == tsVisit    ? static_cast<QWidget *>(deDateVisit)
                     : tab == tsServices ? static_cast<QWidget *>(deDateN)
                     : tab == tsStac     ? static_cast<QWidget *>(edOurStacHosp)
                     : tab == tsOther    ? static_cast<QWidget *>(deVisitsSel)
                                         : nullptr;
    if (first)
        first->setFocus();
}

// A spontaneous show, such as restoring the minimised window, must not overwrite a tick the user
// has just changed; only a show by the program sets the box.
void TfmInitial::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // "Использовать" shows the switch the program works with, which the
    // main window took from the row at its activation.
    if (!event->spontaneous())
        chSmpActive->setChecked(AmbulanceCallsActive);
    // currentChanged does not fire for the page that is already current, so its field gets the
    // focus here.
    focusPageField(pcInitial->currentIndex());
}

void TfmInitial::closeEvent(QCloseEvent *event)
{
    // The ini object and the analyser are let go first, whatever the answer below. writeOptions
    // does nothing from here until LoadValues opens the file again.
    m_statIni.reset();
    m_analyser->Release();
    ClientDataSet *ds = row();
    if (ds && ds->Active() && ds->Modified()) {
        ensureEdit(ds);
        // The unbound box is copied into the row before the question, so a Yes stores the AUTO_KOD
        // shown on screen.
        ds->FieldByName(QStringLiteral("AUTO_KOD")).SetValue(chAutoKod->isChecked() ? 1 : 0);
        if (platform::ui::askYesNo(QStringLiteral("Сохранить изменения ?"))
            == platform::ui::MessageButton::Yes)
            routines::ShowWriteError(ClinicRoutines(*Datamod).SaveInitialValues());
        else
            ds->Cancel();
    }
    // The event is not ignored on either answer, so the question settles only what becomes of the
    // row and cannot keep the dialog open.
    QDialog::closeEvent(event);
}
