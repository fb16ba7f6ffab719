/*
 * Builds and drives one dialog that serves several kinds of patient registry. RegistryMode decides
 * which controls are shown, which captions they carry and which registered run the execute button
 * starts, so it has to be set before the window is shown. Each show that the program causes resets
 * the window through FormActivate; closing goes through done(), which clears the mode and the file
 * names again. The record work is done by the registries functions: the window hands them a
 * settings snapshot, the main window's DBF table and its progress bar, and keeps the registry
 * number that comes back. m_running is the lock shared by runs, clean-up, packing and closing.
 */
#include "registries/TfmReestr.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "registries/RegistryFiles.h"
#include "registries/RegistryLayout.h"
#include "registries/RegistryNaming.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

// SetModeRun reaches the open window through this pointer. The destructor sets it to null only if
// it still points at the window being destroyed, so a newer window is not lost.
TfmReestr *fmReestr = nullptr;

namespace {

const QString kNotFound = QStringLiteral("Такой код отсутствует в справочнике");

// Indexed by month number minus one: QDate counts from 1, so December (12) is entry 11.
const char *const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// The table is a function-local static, created at the first call, so a run can be registered
// before the window exists and even during static initialisation of another source file.
QHash<int, TfmReestr::ModeRun> &modeRuns()
{
    static QHash<int, TfmReestr::ModeRun> runs;
    return runs;
}

void errorBox(const QString &text)
{
    ui::Message m;
    m.caption = ui::kErrorCaption;
    m.text = text;
    m.icon = ui::MessageIcon::Error;
    ui::messages().show(m);
}

// Gives null while there is no Datamod; opened() passes the null on and locateCode() treats it as
// a code that was not found.
ClientDataSet *dataSet(const char *name)
{
    return Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
}

// Opens the dataset at its first use and leaves it open, so later checks of the same field find it
// ready.
ClientDataSet *opened(const char *name)
{
    ClientDataSet *ds = dataSet(name);
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

// Locates an integer code in a reference dataset; false for a code that is
// no integer or is not there.
bool locateCode(ClientDataSet *ds, const char *column, const QString &code)
{
    // The whole trimmed text must be an int: " 12 " gives 12, while "12a", an empty text or a
    // number beyond the int range leaves ok false.
    bool ok = false;
    const int value = code.trimmed().toInt(&ok);
    if (!ok || !ds)
        return false;
    // An exception from the search counts as "not found", so the user gets the ordinary message
    // and the field check does not throw.
    try {
        return ds->Locate(QString::fromLatin1(column), value);
    } catch (const std::exception &) {
        return false;
    }
}

// Reads the dataset's current record, so it belongs after a successful locateCode() on the same
// dataset. The pointer is not tested here; that success already proves it is not null.
QString field(ClientDataSet *ds, const char *column)
{
    return ds->FieldByName(QString::fromLatin1(column)).AsString();
}

QCheckBox *check(QWidget *parent, const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// A null name leaves the label without an object name; the caption may be empty when the text is
// filled in later, as with LSMO.
QLabel *label(QWidget *parent, const char *name, const char *caption)
{
    auto *l = new QLabel(QString::fromUtf8(caption), parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The period's and the account's dates are always given.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    kit::DateBox *d = kit::dateBox(parent, name);
    kit::keepDateSet(d);
    return d;
}

QToolButton *toolButton(QWidget *parent, const char *name, const char *text, const char *hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    if (hint)
        b->setToolTip(QString::fromUtf8(hint));
    return b;
}

QPushButton *pushButton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog a push button is auto-default and would react to Enter pressed in a field. Here
    // Enter is meant for the field checks and the EnterOrder steps.
    b->setAutoDefault(false);
    return b;
}

// The window's progress bar and the hourglass while a run or a clean-up
// works; pending events are processed at each step so that the bar moves.
class BarProgress : public registries::RunProgress
{
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    void Start(int maximum) override
    {
        // A negative count is raised to 0. With both ends of the range at 0, QProgressBar shows
        // its busy animation in place of a percentage.
        m_bar->setMaximum(qMax(maximum, 0));
        m_bar->setValue(0);
        // A second Start without a Reset between them keeps the cursor already held, so wait
        // cursors do not stack up.
        if (!m_cursor)
            m_cursor = std::make_unique<kit::WaitCursor>();
        // Repaints are handled but clicks and keys are held back, so the user cannot start
        // something else from inside a step.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void Step() override
    {
        // Steps beyond the announced maximum leave the bar full: at 10 of 10 the next step gives
        // min(11, 10) = 10.
        m_bar->setValue(qMin(m_bar->value() + 1, m_bar->maximum()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Fills the bar even if fewer steps were made than announced. The wait cursor stays until
    // Reset or until the object is destroyed.
    void Finish() override { m_bar->setValue(m_bar->maximum()); }
    void Reset() override
    {
        m_bar->setValue(0);
        m_cursor.reset();
    }

private:
    QProgressBar *m_bar;
    // Held by a smart pointer so that an exception leaving the run also gives the cursor back when
    // the BarProgress goes out of scope.
    std::unique_ptr<kit::WaitCursor> m_cursor;
};

// The window's heights without and with the rejection panel.
constexpr int kHeightWithoutFiles = 303;
// Used once sbClearRee opens the rejection panel; both heights are lower limits, which
// designHeight raises when the controls need more.
constexpr int kHeightWithFiles = 367;

// Sets the window's height, never below what its shown controls need (fonts
// differ from the design's).
void designHeight(QWidget *window, int height)
{
    // Controls may just have been shown or hidden. Activating the layout recalculates it now, so
    // that the minimum size read below fits the present set.
    if (window->layout())
        window->layout()->activate();
    // The larger value wins: a design height of 303 with a needed 340 gives 340, with a needed 280
    // it stays 303.
    window->resize(window->width(), std::max(height, window->minimumSizeHint().height()));
}

// Visibility by mode 3..10: S shown, H hidden, - unchanged, c by clinic.
struct ModeRow
{
    QList<QWidget *> widgets;
    // Eight characters, one for each mode from 3 to 10, read at index mode - 3. A shorter string
    // would be read past its end.
    const char *modes;
};

} // namespace

// Registers the run of a mode, replacing an earlier one; an empty run removes the mode. An open
// window updates its buttons at once, so registration may come before or after it is created.
void TfmReestr::SetModeRun(int mode, ModeRun run)
{
    if (run)
        modeRuns().insert(mode, std::move(run));
    else
        modeRuns().remove(mode);
    if (fmReestr)
        fmReestr->refreshExecute();
}

bool TfmReestr::HasModeRun(int mode) { return modeRuns().contains(mode); }

TfmReestr::TfmReestr(QWidget *parent) : QDialog(parent), hdsDBF(std::make_unique<DbfTable>())
{
    setObjectName(QStringLiteral("fmReestr"));
    setWindowTitle(QStringLiteral("Реестр полеченных пациентов"));
    // These flags replace the default ones: the window can be minimised and closed, but there is
    // no maximise button and its size is fixed for the user.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The order matters: wireRules connects boxes that build creates. The ticks set in build come
    // before any connection, so they start no rule and no file name preview.
    build();
    wireRules();
}

// Closes the window's own table if it is still open, for the case that the window is destroyed
// without passing through done().
TfmReestr::~TfmReestr()
{
    if (hdsDBF && hdsDBF->isOpen())
        hdsDBF->close();
    if (fmReestr == this)
        fmReestr = nullptr;
}

// Creates the controls of all modes once; applyModeVisibility later only shows or hides them. Qt
// parents own the widgets, so the raw pointers are valid for as long as the window lives.
void TfmReestr::build()
{
    auto *root = new QVBoxLayout(this);
    lbMessage = label(this, "lbMessage", "Формирование реестра");
    root->addWidget(lbMessage);

    auto *top = new QGridLayout;
    top->addWidget(label(this, "lbStart", "Начало периода"), 0, 0);
    DateEhStart = dateEdit(this, "DateEhStart");
    top->addWidget(DateEhStart, 0, 1);
    top->addWidget(label(this, "lbFinish", "Конец периода"), 0, 2);
    DateEhFinish = dateEdit(this, "DateEhFinish");
    top->addWidget(DateEhFinish, 0, 3);
    lbKodLPU = label(this, "lbKodLPU", "Код ЛПУ");
    EditLPU = edit(this, "EditLPU");
    LLPU = label(this, "LLPU", "Все ЛПУ");
    top->addWidget(lbKodLPU, 1, 0);
    top->addWidget(EditLPU, 1, 1);
    top->addWidget(LLPU, 1, 2, 1, 2);
    lbKodSMO = label(this, "lbKodSMO", "Код СМО");
    EditSMO = edit(this, "EditSMO");
    LSMO = label(this, "LSMO", "");
    top->addWidget(lbKodSMO, 2, 0);
    top->addWidget(EditSMO, 2, 1);
    top->addWidget(LSMO, 2, 2, 1, 2);
    root->addLayout(top);

    auto *boxes = new QGridLayout;
    cbInog = check(this, "cbInog", "по иногородним");
    cbFed = check(this, "cbFed", "по федеральным");
    cbReg = check(this, "cbReg", "по региональным");
    cbStom = check(this, "cbStom", "Стоматологическая помощь - а071 ");
    cbStomV = check(this, "cbStomV", "Неотложная стоматология-(a161)");
    cbTarif = check(this, "cbTarif", "Пересчет по тарифам");
    cbVMP = check(this, "cbVMP", "Дорогостоящая помощь");
    cbMRT = check(this, "cbMRT", "Услуги МРТ и КТ (a052-a081)");
    cbTravma = check(this, "cbTravma", "Травмпункт");
    cbPlav = check(this, "cbPlav", "Плавучая п-ка");
    cbExtNeprik = check(this, "cbExtNeprik", "Экстренная ЖК неприкрепленным - а091");
    cbExtAPP = check(this, "cbExtAPP", "Неотложная и экстренная АПП - a121");
    cbDiag = check(this, "cbDiag", "Диагностич.исследования (a151-a152)");
    cbDiag181 = check(this, "cbDiag181", "Диагностич.исследования (a181)");
    cbCovid = check(this, "cbCovid", "Ковид");
    cbDN = check(this, "cbDN", "Реестры ДН(а171/а172) ");
    cbFed->setChecked(true);
    cbReg->setChecked(true);
    const QList<QCheckBox *> all{cbInog, cbFed,  cbReg,       cbStom,   cbStomV, cbTarif,   cbVMP,   cbMRT,
                                 cbTravma, cbPlav, cbExtNeprik, cbExtAPP, cbDiag,  cbDiag181, cbCovid, cbDN};
    // Two boxes to a row in list order: cbStom has index 3 and lands in row 1, column 1. Inserting
    // a box moves the ones after it.
    for (int i = 0; i < all.size(); ++i)
        boxes->addWidget(all[i], i / 2, i % 2);
    root->addLayout(boxes);

    grPCR = new QGroupBox(QStringLiteral("Еженедельный мониторинг ПЦР"), this);
    grPCR->setObjectName(QStringLiteral("grPCR"));
    auto *pcr = new QGridLayout(grPCR);
    ch221 = check(grPCR, "ch221", "а221-Внешние услуги");
    ch212 = check(grPCR, "ch212", "а212-Внешние услуги МТР");
    ch251 = check(grPCR, "ch251", "а251-Исследования выявления онко ");
    ch252 = check(grPCR, "ch252", "а252-Исследования выявления онко МТР");
    pcr->addWidget(ch221, 0, 0);
    pcr->addWidget(ch212, 0, 1);
    pcr->addWidget(ch251, 1, 0);
    pcr->addWidget(ch252, 1, 1);
    root->addWidget(grPCR);

    pnVidFin = new QWidget(this);
    pnVidFin->setObjectName(QStringLiteral("pnVidFin"));
    auto *fin = new QGridLayout(pnVidFin);
    fin->setContentsMargins(0, 0, 0, 0);
    fin->addWidget(label(pnVidFin, "lbVidFin", "Вид финансирования:"), 0, 0);
    edPayment = edit(pnVidFin, "edPayment");
    laPayment = label(pnVidFin, "laPayment", "Вид оплаты");
    fin->addWidget(edPayment, 0, 1);
    fin->addWidget(laPayment, 0, 2);
    fin->addWidget(label(pnVidFin, "lbOtdel", "Отделение"), 1, 0);
    edOtdel = edit(pnVidFin, "edOtdel");
    fin->addWidget(edOtdel, 1, 1);
    fin->addWidget(label(pnVidFin, "lbHelpKind", "Вид реестра"), 2, 0);
    cbHelpKind = new QComboBox(pnVidFin);
    cbHelpKind->setObjectName(QStringLiteral("cbHelpKind"));
    cbHelpKind->addItems({QStringLiteral("Стационар"), QStringLiteral("Дн.стационар"), QStringLiteral("Приемный покой ")});
    // A combo box selects its first entry when items are added to an empty list; -1 puts it back
    // to "nothing chosen".
    cbHelpKind->setCurrentIndex(-1);
    fin->addWidget(cbHelpKind, 2, 1, 1, 2);
    root->addWidget(pnVidFin);

    auto *invoice = new QHBoxLayout;
    lbSchet = label(this, "lbSchet", "№ счета");
    edSchet = edit(this, "edSchet");
    lbDteSchet = label(this, "lbDteSchet", "Дата счета");
    dteSchet = dateEdit(this, "dteSchet");
    lbSchet2 = label(this, "lbSchet2", "№ счета2");
    edSchet2 = edit(this, "edSchet2");
    for (QWidget *w : std::initializer_list<QWidget *>{lbSchet, edSchet, lbDteSchet, dteSchet, lbSchet2, edSchet2})
        invoice->addWidget(w);
    root->addLayout(invoice);

    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    ProgrBar->setTextVisible(false);
    ProgrBar->setValue(0);
    root->addWidget(ProgrBar);

    auto *buttons = new QHBoxLayout;
    bnExecute = pushButton(this, "bnExecute", "Выполнить");
    bnCancel = pushButton(this, "bnCancel", "Закрыть");
    bView = pushButton(this, "bView", "Просмотр файла DBF");
    bnSaveDisk = pushButton(this, "bnSaveDisk", "Упаковать ZIP-файл");
    sbClearRee = toolButton(this, "sbClearRee", "...", "Cцепить 2 файла");
    for (QWidget *w : std::initializer_list<QWidget *>{bnExecute, bnCancel, bView, bnSaveDisk, sbClearRee})
        buttons->addWidget(w);
    root->addLayout(buttons);

    pnFiles = new QWidget(this);
    pnFiles->setObjectName(QStringLiteral("pnFiles"));
    auto *files = new QGridLayout(pnFiles);
    files->setContentsMargins(0, 0, 0, 0);
    files->addWidget(label(pnFiles, "lbFR", "Файл реестра"), 0, 0);
    edFR = edit(pnFiles, "edFR");
    sbOpenR = toolButton(pnFiles, "sbOpenR", "...", nullptr);
    files->addWidget(edFR, 0, 1);
    files->addWidget(sbOpenR, 0, 2);
    files->addWidget(label(pnFiles, "lbFO", "Файл отказов"), 1, 0);
    edFO = edit(pnFiles, "edFO");
    sbOpen2 = toolButton(pnFiles, "sbOpen2", "...", nullptr);
    files->addWidget(edFO, 1, 1);
    files->addWidget(sbOpen2, 1, 2);
    sbExec = toolButton(pnFiles, "sbExec", "Очистить", "Выполнить очистку");
    files->addWidget(sbExec, 2, 1);
    root->addWidget(pnFiles);

    // What the resource hides.
    for (QWidget *w : std::initializer_list<QWidget *>{lbKodLPU, EditLPU, LLPU, sbClearRee, cbFed, cbReg, cbTarif,
                                                       cbMRT, cbTravma, cbPlav, cbStomV, cbExtNeprik, cbExtAPP, grPCR,
                                                       pnFiles})
        w->setVisible(false);

    // Code fields.
    m_smo = new kit::CodedField(EditSMO, LSMO);
    // A chosen insurer fills both code and name and sends the focus on to the execute button; a
    // cancelled choice changes nothing.
    m_smo->Pick = [this] {
        const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("COMPANY_KOD"), this);
        if (picked) {
            EditSMO->setText(picked->code);
            LSMO->setText(picked->name);
            kit::EnterOrder::moveTo(bnExecute);
        }
    };
    m_smo->Check = [this] { return checkInsurer(); };

    m_lpu = new kit::CodedField(EditLPU, LLPU);
    // Unlike the insurer's pick, this one moves the focus to the execute button even if nothing
    // was chosen.
    m_lpu->Pick = [this] {
        const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("OUR_HOSPITALS"), this);
        if (picked) {
            EditLPU->setText(picked->code);
            LLPU->setText(picked->name);
        }
        kit::EnterOrder::moveTo(bnExecute);
    };
    m_lpu->Check = [this] { return checkClinic(); };

    m_payment = new kit::CodedField(edPayment, laPayment);
    m_payment->Pick = [this] {
        opened("cdsPaymentKind");
        const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("VIDFIN"), this);
        if (picked) {
            // setText fires textChanged; the guard keeps edPaymentChange from checking a code that
            // comes from the list.
            m_paymentGuard = true;
            edPayment->setText(picked->code);
            m_paymentGuard = false;
            laPayment->setText(picked->name);
        }
    };
    m_payment->Check = [this] { return checkPayment(); };
    connect(edPayment, &QLineEdit::textChanged, this, [this] { edPaymentChange(); });

    m_otdel = new kit::CodedField(edOtdel);
    m_otdel->PickOnF3 = false;
    m_otdel->CheckOnEnter = false;
    m_otdel->Pick = [this] {
        opened("cdsOtdel");
        const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("STAC_OTDEL"), this);
        if (picked) {
            edOtdel->setText(picked->code);
            // This field was created without a name label, so the department's name is shown as
            // the tooltip.
            edOtdel->setToolTip(picked->name);
        }
    };
    m_otdel->Check = [this] { return checkDepartment(); };

    // Delete clears the kind of registry.
    kit::onKey(cbHelpKind, Qt::Key_Delete, [this] {
        cbHelpKind->setCurrentIndex(-1);
        return true;
    });

    // Two chains end at the execute button: period start, period end, execute; and account number,
    // account date, execute.
    auto *order = new kit::EnterOrder(this);
    order->step(DateEhStart, DateEhFinish);
    order->step(DateEhFinish, bnExecute);
    order->step(dteSchet, bnExecute);
    order->step(edSchet, dteSchet);

    connect(bnExecute, &QPushButton::clicked, this, &TfmReestr::bnExecuteClick);
    // reject() ends in done(), so this button follows the same path as the title bar: refused
    // during a run, otherwise FormClose first.
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The viewer is reached by its command name, not by a direct call; refreshExecute keeps the
    // button off while that command is not registered.
    connect(bView, &QPushButton::clicked, this, [this] { registry().Run(QStringLiteral("acViewDBF"), this); });
    connect(bnSaveDisk, &QPushButton::clicked, this, &TfmReestr::bnSaveDiskClick);
    connect(sbClearRee, &QToolButton::clicked, this, &TfmReestr::sbClearReeClick);
    connect(sbOpenR, &QToolButton::clicked, this, &TfmReestr::sbOpenRClick);
    connect(sbOpen2, &QToolButton::clicked, this, &TfmReestr::sbOpen2Click);
    connect(sbExec, &QToolButton::clicked, this, &TfmReestr::sbExecClick);
}

// Keeps incompatible boxes from being ticked together. It is called once from the constructor,
// since a second call would connect each rule twice.
void TfmReestr::wireRules()
{
    // A rule runs when its box ends up ticked; a box changed by a rule runs
    // its own rule in turn.
    const auto rule = [this](QCheckBox *box, std::initializer_list<QCheckBox *> untick, QCheckBox *tick = nullptr) {
        // The list is copied because the array behind an initializer_list is gone after the call,
        // while the connected lambda goes on using it.
        const QList<QCheckBox *> off(untick);
        connect(box, &QCheckBox::toggled, this, [box, off, tick] {
            // Unticking starts nothing, and this ends the chains: ticking cbStom unticks cbStomV,
            // whose own rule then returns here and does not untick cbStom.
            if (!box->isChecked())
                return;
            for (QCheckBox *c : off)
                c->setChecked(false);
            if (tick)
                tick->setChecked(true);
        });
    };
    rule(cbStom, {cbInog, cbVMP, cbTravma, cbExtAPP, cbStomV});
    rule(cbStomV, {cbInog, cbVMP, cbTravma, cbExtAPP, cbStom});
    rule(cbTravma, {cbVMP, cbStom, cbExtAPP});
    rule(cbExtAPP, {cbVMP, cbStom, cbTravma, cbInog});
    rule(cbExtNeprik, {cbExtAPP, cbMRT, cbInog});
    rule(cbDiag, {cbDiag181});
    rule(cbDiag181, {cbDiag});
    rule(ch221, {ch212, ch251, ch252, cbInog});
    rule(ch251, {ch221, ch212, ch252, cbInog});
    // With ch221 ticked, ticking ch212 first clears ch221 and then ticks cbInog, whose own handler
    // clears cbStom, cbExtNeprik and cbExtAPP and renews the file name.
    rule(ch212, {ch221, ch251, ch252}, cbInog);
    rule(ch252, {ch221, ch251, ch212}, cbInog);
    // The high-cost box is looked at whenever one of its group changes.
    for (QCheckBox *c : {cbVMP, cbMRT, cbPlav, cbCovid, cbDN})
        connect(c, &QCheckBox::toggled, this, [this] {
            // The handler runs on unticking too: with cbVMP ticked, taking the tick off cbMRT also
            // clears the three boxes below.
            if (!cbVMP->isChecked())
                return;
            for (QCheckBox *off : {cbExtAPP, cbStom, cbTravma})
                off->setChecked(false);
        });
    // All four boxes renew the previewed file name, though of them only cbInog's state goes into
    // it.
    for (QCheckBox *c : {cbInog, cbFed, cbReg, cbTarif})
        connect(c, &QCheckBox::toggled, this, &TfmReestr::cbInogClick);
}

QString TfmReestr::outputFolder() const
{
    return registries::RegistryOutputFolder(Datamod ? Datamod->BackupPathTab : QString());
}

void TfmReestr::cbInogClick()
{
    // Overwrites whatever edFR holds, a path typed or picked there included, with the name for the
    // present clinic, end date and registry number.
    edFR->setText(outputFolder()
                  + registries::PreviewFileName(cbInog->isChecked(), CurrentLpuCode, DateEhFinish->date(),
                                                RegistryNumber));
    if (!cbInog->isChecked())
        return;
    // Each of these boxes unticks cbInog in its own rule, so the exclusion holds whichever side is
    // ticked last.
    for (QCheckBox *off : {cbStom, cbExtNeprik, cbExtAPP})
        off->setChecked(false);
}

void TfmReestr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored from the taskbar keeps what it holds (a typed
    // period, a file name, a run's counters).
    if (!event->spontaneous())
        FormActivate();
}

void TfmReestr::applyModeVisibility(int mode)
{
    // Other modes have no column in the table; without this return the index below would fall
    // outside the strings.
    if (mode < 3 || mode > 10)
        return;
    const int clinic = HospitalLpuCode;
    // Matters only where a row holds 'c' for cbStomV, which is mode 3; it looks at the hospital's
    // code and not at the current one.
    const bool stomV = clinic == 61 || clinic == 65 || clinic == 81 || clinic == 85 || clinic == 115;
    // Used by the cbPlav row in modes 3 and 5. Mode 3 has its own clinic code because the box
    // stands for another registry there; either of the two codes is enough.
    const bool plav = mode == 3 ? (HospitalLpuCode == 173 || CurrentLpuCode == 173)
                                : (HospitalLpuCode == 333 || CurrentLpuCode == 333 || HospitalLpuCode == 295
                                   || CurrentLpuCode == 295);
    const ModeRow rows[] = {
        {{lbKodLPU, EditLPU, LLPU}, "HHHH-SHH"},
        {{cbInog}, "SHSHSSSH"},
        {{cbFed, cbReg}, "HSHH-HHH"},
        {{cbStom}, "SHHHHHHH"},
        {{cbStomV}, "cHHHHHHH"},
        {{cbTarif}, "HHSHSHHH"},
        {{cbVMP}, "SHHHSHHH"},
        {{cbMRT}, "HHSHH---"},
        {{cbTravma}, "S-H-H---"},
        {{cbPlav}, "c-c-----"},
        {{cbExtNeprik}, "HHS-----"},
        {{cbExtAPP}, "SHH-HHH-"},
        {{cbDiag, cbDiag181}, "SHSHHHHH"},
        {{cbCovid}, "SHHH-HH-"},
        {{cbDN}, "SHHHHHH-"},
        {{lbSchet, edSchet, lbSchet2, edSchet2, lbDteSchet, dteSchet}, "-H-H----"},
        // The rejection clean-up is offered with the files that carry N_ZAP.
        {{sbClearRee}, "SHSHSSHH"},
        {{pnVidFin}, "HHHHSHHH"},
        {{grPCR}, "HHHHHHHS"},
    };
    for (const ModeRow &row : rows) {
        // Mode 7 reads index 4: cbTarif "HHSHSHHH" gives 'S' and is shown, cbStom "SHHHHHHH" gives
        // 'H' and is hidden.
        const char state = row.modes[mode - 3];
        for (QWidget *w : row.widgets) {
            // A '-' matches no branch, so the control keeps the visibility it had before, which
            // can come from an earlier mode if the window is shown again.
            if (state == 'S')
                w->setVisible(true);
            else if (state == 'H')
                w->setVisible(false);
            else if (state == 'c')
                w->setVisible(w == cbStomV ? stomV : plav);
        }
    }
}

// Brings the window to the start state of the current mode. The base state is set first, then the
// mode table, then captions and default values, so that the later steps can override the earlier
// ones.
void TfmReestr::FormActivate()
{
    const int mode = RegistryMode;
    pnFiles->setVisible(false);
    // Results of an earlier registry are forgotten here; with an empty RegistryFileName the
    // packing button asks for a registry to be created first.
    RegistryKindText.clear();
    RegistryFolder.clear();
    RegistryFileName.clear();
    cbStom->setChecked(false);
    lbMessage->setText(QStringLiteral("Формирование реестра"));
    pnVidFin->setVisible(false);
    grPCR->setVisible(false);
    // These base values count for a mode outside 3 to 10; for the others the table decides on
    // cbInog, pnVidFin and grPCR, whose rows have no '-'.
    cbInog->setVisible(true);

    // The default period: the previous calendar month.
    const QDate today = Today();
    // Starting from the first of the month avoids any clamping of the day. For 15 March 2024 the
    // period is 1 February to 29 February; for a day in January it is the December of the year
    // before.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate last = first.addMonths(1).addDays(-1);

    applyModeVisibility(mode);
    switch (mode) {
    case 3:
        // Set again each time because mode 7 gives the same box another caption and a window can
        // be shown in several modes. cbPlav is handled likewise in modes 3 and 5.
        cbVMP->setText(QStringLiteral("Дорогостоящая помощь"));
        if (HospitalLpuCode == 173 || CurrentLpuCode == 173)
            cbPlav->setText(QStringLiteral("Реестр ОВП (a061)"));
        setWindowTitle(QStringLiteral("Реестр пролеченных пациентов"));
        break;
    case 4:
        setWindowTitle(QStringLiteral("Реестр льготных рецептов"));
        break;
    case 5:
        cbPlav->setText(QStringLiteral("Плавучая п-ка"));
        setWindowTitle(QStringLiteral("Реестр услуг по взаиморасчетам"));
        // The focus is set once control is back in the event loop, after the show has been
        // handled. With EditSMO as context, the call is dropped if the field is destroyed before
        // that.
        QTimer::singleShot(0, EditSMO, [this] { EditSMO->setFocus(); });
        break;
    case 6:
        lbMessage->setText(QStringLiteral("Формирование списка за ") + QString::fromUtf8(kMonths[first.month() - 1])
                           + QString::number(first.year()));
        setWindowTitle(QStringLiteral("Список вновь прикрепленных для СМО"));
        QTimer::singleShot(0, EditSMO, [this] { EditSMO->setFocus(); });
        break;
    case 7:
        // The default kind of payment, code 1, gets its name directly, without a lookup in the
        // reference; the guard keeps the change handler out.
        laPayment->setText(QStringLiteral("ОМС"));
        m_paymentGuard = true;
        edPayment->setText(QStringLiteral("1"));
        m_paymentGuard = false;
        cbVMP->setText(QStringLiteral("Реестр ВМП"));
        setWindowTitle(QStringLiteral("Реестр по стационару"));
        break;
    default:
        break;
    }

    RecordCounter = 0;
    SharedAmount = 0;
    DateEhStart->setDate(first);
    DateEhFinish->setDate(last);
    EditLPU->clear();
    LLPU->setText(QStringLiteral("Все ЛПУ"));

    switch (mode) {
    case 8:
        setWindowTitle(QStringLiteral("Реестр по центру здоровья"));
        break;
    case 9:
        setWindowTitle(QStringLiteral("Реестр по СМП"));
        break;
    case 10:
        setWindowTitle(QStringLiteral("Мониторинг ПЦР"));
        break;
    default:
        break;
    }
    edSchet->setText(QStringLiteral("1"));
    edSchet2->setText(QStringLiteral("2"));
    dteSchet->setDate(today);
    // The mode may have changed since the buttons were last set, and whether a run is registered
    // depends on the mode.
    refreshExecute();
    // The mode's controls are in place: the window without the rejection panel.
    designHeight(this, kHeightWithoutFiles);
}

// Single place that decides on these two buttons: no work may be in progress, and the mode's run
// or the viewer's command must be registered. Call it after a change to either.
void TfmReestr::refreshExecute()
{
    bnExecute->setEnabled(!m_running && HasModeRun(RegistryMode));
    // The viewer's command belongs to the DBF viewer.
    bView->setEnabled(!m_running && registry().IsRegistered(QStringLiteral("acViewDBF")));
}

void TfmReestr::FormClose()
{
    // The mode does not outlive the window, so a caller has to set it again before the next show.
    RegistryMode = 0;
    RegistryFolder.clear();
    RegistryFileName.clear();
    if (hdsDBF->isOpen())
        hdsDBF->close();
}

void TfmReestr::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    // For a visible dialog QDialog's handler calls reject(), which leads to done() and so to
    // FormClose.
    QDialog::closeEvent(event);
}

void TfmReestr::done(int result)
{
    // A run in progress keeps the window open.
    if (m_running)
        return;
    // Runs before the base call, so when a modal exec() returns, the mode and the file names are
    // already cleared and the table is closed.
    FormClose();
    QDialog::done(result);
}

// ---- Code fields ------------------------------------------------------------

bool TfmReestr::checkInsurer()
{
    // Taken before anything can move the focus: true while the user is still in the field, false
    // if the check comes after leaving it.
    const bool enter = EditSMO->hasFocus();
    // An empty insurer is allowed. The focus goes to the execute button only from within the
    // field, so a user who has clicked elsewhere is not pulled away.
    if (EditSMO->text().trimmed().isEmpty()) {
        LSMO->clear();
        if (enter)
            kit::EnterOrder::moveTo(bnExecute);
        return true;
    }
    ClientDataSet *insurers = opened("cdsInsur");
    if (locateCode(insurers, "F_KOD", EditSMO->text())) {
        LSMO->setText(field(insurers, "F_NAME"));
        kit::EnterOrder::moveTo(bnExecute);
        return true;
    }
    // The message comes first and the focus second, so that the user is back in the field with the
    // wrong code once the box is closed.
    errorBox(kNotFound);
    EditSMO->setFocus();
    return false;
}

bool TfmReestr::checkClinic()
{
    const bool enter = EditLPU->hasFocus();
    if (EditLPU->text().trimmed().isEmpty()) {
        // An empty clinic code is valid and stands for all clinics.
        LLPU->setText(QStringLiteral("Все ЛПУ"));
        if (enter)
            kit::EnterOrder::moveTo(DateEhStart);
        return true;
    }
    ClientDataSet *clinics = opened("cdsOurHospitals");
    if (locateCode(clinics, "F_KOD", EditLPU->text())) {
        // Shows the short name while the field has the focus and the full name otherwise.
        LLPU->setText(field(clinics, enter ? "F_NAME" : "F_FULL_NAME"));
        kit::EnterOrder::moveTo(DateEhStart);
        return true;
    }
    errorBox(kNotFound);
    EditLPU->setFocus();
    return false;
}

// Checks at each change that the text is still an integer: an empty text and "12" pass, "12a"
// brings the message and clears the whole field. Whether the code exists is left to checkPayment.
void TfmReestr::edPaymentChange()
{
    if (m_paymentGuard)
        return;
    const QString text = edPayment->text().trimmed();
    bool ok = true;
    if (!text.isEmpty())
        text.toInt(&ok);
    if (ok)
        return;
    errorBox(QStringLiteral("Некорректные данные"));
    // clear() fires textChanged again; the guard stops the handler from entering itself.
    m_paymentGuard = true;
    edPayment->clear();
    m_paymentGuard = false;
    edPayment->setFocus();
}

bool TfmReestr::checkPayment()
{
    if (edPayment->text().trimmed().isEmpty()) {
        laPayment->clear();
        edPayment->setProperty("tag", 0);
        return true;
    }
    ClientDataSet *kinds = opened("cdsPaymentKind");
    if (locateCode(kinds, "F_KOD", edPayment->text())) {
        laPayment->setText(field(kinds, "F_NAME"));
        return true;
    }
    // The old name goes before the message appears, so it does not stand beside a code it does not
    // belong to.
    laPayment->clear();
    errorBox(kNotFound);
    edPayment->setFocus();
    return false;
}

bool TfmReestr::checkDepartment()
{
    if (edOtdel->text().trimmed().isEmpty()) {
        edOtdel->setToolTip(QString());
        return true;
    }
    ClientDataSet *departments = opened("cdsOtdel");
    if (locateCode(departments, "KOD", edOtdel->text())) {
        edOtdel->setToolTip(field(departments, "NAME"));
        return true;
    }
    // Removes the name of the department found earlier. An unknown code brings only a warning: the
    // text stays and the check still returns true.
    edOtdel->setToolTip(QString());
    errorBox(kNotFound);
    // The focus is not moved back here.
    return true;
}

// ---- Runs ------------------------------------------------------------------

registries::RegistrySettings TfmReestr::Settings() const
{
    // Copies the values out of the controls, so edits made after this call do not reach a run
    // already given its settings. The insurer's text is passed as typed, untrimmed.
    registries::RegistrySettings s;
    s.mode = RegistryMode;
    s.periodStart = DateEhStart->date();
    s.periodFinish = DateEhFinish->date();
    s.insurer = EditSMO->text();
    s.highCostTicked = cbVMP->isChecked();
    s.today = Today();
    s.showBox = ui::showBox;
    s.showProtocol = [](const QString &caption, const QString &text) {
        // The link is looked up when the protocol is to be shown, not now; if nobody provides it,
        // the protocol is silently left out.
        if (const auto show = registry().Link(links::ShowProtocol))
            show(caption, text);
    };
    return s;
}

void TfmReestr::setBusy(bool busy)
{
    // Must be set before refreshExecute, which reads it for bnExecute and bView. Those two are not
    // in the list because they also depend on what is registered.
    m_running = busy;
    for (QWidget *w : std::initializer_list<QWidget *>{bnCancel, bnSaveDisk, sbClearRee, sbExec, sbOpenR, sbOpen2})
        w->setEnabled(!busy);
    refreshExecute();
}

registries::RunOutcome TfmReestr::ExecuteRun(const registries::RegistryBody &body)
{
    DbfTable *table = registry().Link(links::MainDbfTable) ? registry().Link(links::MainDbfTable)() : nullptr;
    platform::dbf::DbfCreator *creator =
        registry().Link(links::MainDbfCreator) ? registry().Link(links::MainDbfCreator)() : nullptr;
    // Without the main window's table, the creator or the data module, or during another run, this
    // returns at once with no message and no change to the buttons.
    if (!table || !creator || !Datamod || m_running)
        return registries::RunOutcome::CreateFailed;
    setBusy(true);
    // Restores the window on return and on exception alike. It is declared before the progress
    // object, so it runs after that one's destructor: the cursor goes first, then the buttons come
    // back.
    auto idle = qScopeGuard([this] {
        if (hdsDBF->isOpen())
            hdsDBF->close();
        setBusy(false);
    });
    BarProgress progress(ProgrBar);
    // Lives outside the try block so that the handler can still read the number and whether the
    // failure was already reported.
    registries::RunContext context;
    try {
        const registries::RunOutcome outcome =
            registries::RunRegistry(*Datamod, *table, *creator, Settings(), body, progress, &context);
        // The number is kept whatever the outcome, also after an exception, if the run got as far
        // as one above zero; cbInogClick puts it into the previewed name.
        if (context.number > 0)
            RegistryNumber = context.number;
        if (outcome == registries::RunOutcome::InsurerRefused)
            EditSMO->setFocus();
        return outcome;
    } catch (const std::exception &e) {
        if (context.number > 0)
            RegistryNumber = context.number;
        // A failure the run has already shown is not shown a second time.
        if (!context.failureReported)
            kit::showError(QStringLiteral("Реестр не сформирован."), e);
        return registries::RunOutcome::CreateFailed;
    }
}

// Creates the table for the current mode without marking the window busy; false also when a link
// supplies no table or creator.
bool TfmReestr::CreateRegistryDbf()
{
    DbfTable *table = registry().Link(links::MainDbfTable) ? registry().Link(links::MainDbfTable)() : nullptr;
    platform::dbf::DbfCreator *creator =
        registry().Link(links::MainDbfCreator) ? registry().Link(links::MainDbfCreator)() : nullptr;
    if (!table || !creator)
        return false;
    return registries::CreateRegistryDbf(*table, *creator, RegistryMode);
}

void TfmReestr::bnExecuteClick()
{
    if (m_running)
        return;
    // The run gets the window itself. The busy state is not set here but in ExecuteRun, which
    // refuses to start while it is on.
    const auto it = modeRuns().constFind(RegistryMode);
    if (it != modeRuns().constEnd())
        (*it)(*this);
}

// ---- Packing ----------------------------------------------------------------

void TfmReestr::bnSaveDiskClick()
{
    if (m_running)
        return;
    // Closes the main window's table on every return below, a cancelled choice included, so no
    // registry file stays open there afterwards.
    auto closeTable = qScopeGuard([] {
        if (const auto link = registry().Link(links::MainDbfTable))
            if (DbfTable *table = link(); table && table->isOpen())
                table->close();
    });
    if (RegistryFileName.isEmpty()) {
        ui::information(QStringLiteral("Сначала нужно создать реестр!"));
        return;
    }
    const QString source = registries::JoinPath(outputFolder(), RegistryFileName);
    ui::FileRequest request;
    request.kind = ui::FileChooser::Save;
    request.directory = outputFolder();
    // Keeps the part before the first dot: "R01.dbf" is offered as "R01", and a name such as
    // "R01.02.dbf" is cut to "R01" as well.
    request.fileName = RegistryFileName.section(QLatin1Char('.'), 0, 0);
    request.filter = QStringLiteral("Упакованный файл (*.zip)|*.zip|Файл DBF|*.dbf");
    request.defaultSuffix = QStringLiteral("zip");
    request.parent = this;
    const std::optional<QString> chosen = ui::messages().chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    // The chosen name's extension tells the two file types apart.
    QString target = *chosen;
    // Lower case makes "X.DBF" and "x.dbf" the same choice.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("dbf")) {
        // The copy returns a message only when it was refused, so a successful copy passes
        // silently, while packing always reports its result.
        if (const auto refused = registries::CopyRegistryFile(source, target))
            ui::messages().show(*refused);
        return;
    }
    // "R01" becomes "R01.zip"; a name with any other extension is packed under the name as it was
    // given.
    if (suffix.isEmpty())
        target += QStringLiteral(".zip");
    ui::messages().show(registries::PackRegistryZip(source, target));
}

// ---- Rejection clean-up ------------------------------------------------------

void TfmReestr::sbClearReeClick()
{
    // The panel is not in the mode table; FormActivate hides it again at the next show.
    pnFiles->setVisible(true);
    designHeight(this, kHeightWithFiles);
}

namespace {

std::optional<QString> chooseDbf(QWidget *parent, const QString &current, const QString &title)
{
    ui::FileRequest request;
    request.kind = ui::FileChooser::Open;
    request.caption = title;
    request.filter = QStringLiteral("Файлы *.DBF|*.dbf");
    request.defaultSuffix = QStringLiteral("dbf");
    request.parent = parent;
    // With no path yet, the chooser starts in the program folder; with "D:/out/a.dbf" it starts in
    // "D:/out" with "a.dbf" filled in.
    if (current.trimmed().isEmpty()) {
        request.directory = ProgramFolder();
    } else {
        const QFileInfo info(current.trimmed());
        request.directory = info.path();
        request.fileName = info.fileName();
    }
    return ui::messages().chooseFile(request);
}

} // namespace

// Without a chosen path the field keeps its text; sbOpen2Click does the same for the rejection
// file.
void TfmReestr::sbOpenRClick()
{
    if (const auto path = chooseDbf(this, edFR->text(), QStringLiteral("Файл реестра")))
        edFR->setText(*path);
}

void TfmReestr::sbOpen2Click()
{
    if (const auto path = chooseDbf(this, edFO->text(), QStringLiteral("Файл отказов")))
        edFO->setText(*path);
}

void TfmReestr::sbExecClick()
{
    if (m_running)
        return;
    // A missing link and a link that supplies no table are handled alike; the check comes before
    // setBusy, so nothing needs to be undone.
    DbfTable *table = registry().Link(links::MainDbfTable) ? registry().Link(links::MainDbfTable)() : nullptr;
    if (!table) {
        errorBox(QStringLiteral("Не удалось открыть файл реестра"));
        return;
    }
    setBusy(true);
    // Frees the buttons after success and after an exception; the latter ends in the message below
    // and does not leave this handler.
    auto idle = qScopeGuard([this] { setBusy(false); });
    BarProgress progress(ProgrBar);
    try {
        registries::RemoveRejectedRecords(*table, *hdsDBF, edFR->text().trimmed(), edFO->text().trimmed(), progress,
                                           ui::showBox);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Очистка реестра не выполнена."), e);
    }
}
