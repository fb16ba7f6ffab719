/*
 * Edits one diagnosis of a visit: its ICD-10 code, its character, the dispensary state and the
 * related marks, on the data module's shared diseases set. The first showing runs FormShow, which
 * loads the row and the list of earlier diagnoses; later activations only reset flags and place
 * the window. A code that is typed or picked leads to ShowDispensaryStateForCode, which looks for
 * an open dispensary row and sets the boxes and the next date from it. Since the datasets are
 * shared, closing has to cancel a row left in edit and take the temporary index, filter and
 * handlers off the earlier-diagnoses set.
 */
#include "visits/TfmEditDis.h"

#include "visits/DiagnosisRules.h"
#include "visits/TVisitsFM.h"
#include "visits/VisitWidgets.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;
namespace rules = visits::diagnosis;

TfmEditDis *fmEditDis = nullptr;

namespace {

// A temporary index on cdsEarlier: acViewHistExecute adds it, ReopenEarlier and Closed remove it.
const QString kEarlierIndex = QStringLiteral("byDate");
// The start of the earlier-diagnoses list when the initial values hold no usable date.
const QDate kFirstEarlierDate(2000, 1, 1);

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, int tag = 0)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("Tag", tag);
    return box;
}

// addItems on an empty combo box selects the first item, so the index is put back to -1
// afterwards. The list then starts with nothing chosen and shows its placeholder.
QComboBox *pickList(QWidget *parent, const char *name, const QStringList &items, const QString &placeholder = {})
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    list->setPlaceholderText(placeholder);
    list->setCurrentIndex(-1);
    return list;
}

// Gives null when there is no data module, so a caller has to test the result unless an earlier
// step has proved the set exists.
ClientDataSet *moduleSet(const char *name)
{
    return Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
}

// The stored number is the position in the list. In a list of two items, 1 selects the second; a
// missing value, a negative one or 3 leaves nothing selected.
void selectItem(QComboBox *list, const QVariant &value)
{
    const int i = value.isValid() ? value.toInt() : -1;
    list->setCurrentIndex(i >= 0 && i < list->count() ? i : -1);
}

} // namespace

TfmEditDis::TfmEditDis(QWidget *parent) : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmEditDis"));
    setWindowTitle(QStringLiteral("Диагноз"));
    fmEditDis = this;
    // Both pointers are taken before buildLayout, which binds the boxes to m_diseases and skips
    // the bindings when it is null.
    m_visits = VisitsFM;
    m_diseases = Datamod ? Datamod->cdsDiseases : nullptr;
    buildLayout();
    buildKeys();
    // The action updates run while the window is idle, as the old ones did.
    auto *idle = new QTimer(this);
    // The timer is a child of the window and ends with it. UpdateActions therefore runs about ten
    // times a second and has to stay cheap and repeatable.
    idle->setInterval(100);
    connect(idle, &QTimer::timeout, this, &TfmEditDis::UpdateActions);
    idle->start();
}

TfmEditDis::~TfmEditDis()
{
    // Cleared only if it still points here: a window created later has already put its own address
    // in, and that must survive this one's end.
    if (fmEditDis == this)
        fmEditDis = nullptr;
}

void TfmEditDis::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    // The window grows with the parts it shows later (the dispensary
    // fields, the earlier diseases): a check box keeps the room its text asks.
    top->setSizeConstraint(QLayout::SetMinimumSize);
    stbNameDIs = new visits::PanelBar("stbNameDIs", QStringLiteral("Название"), this);

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(kit::label(this, "laKodMKB", QStringLiteral("Код МКБ Х")));
    edDBKodMKBMain = kit::lineEdit(this, "edDBKodMKBMain");
    SetupCodeBox();
    codeRow->addWidget(edDBKodMKBMain);
    cbDBProfessional = checkBox(this, "cbDBProfessional", QStringLiteral("Профзаболевание"));
    codeRow->addWidget(cbDBProfessional);
    codeRow->addStretch();
    top->addLayout(codeRow);

    auto *character = new QGroupBox(QStringLiteral(" Характер "), this);
    auto *cg = new QGridLayout(character);
    cxPlus = checkBox(character, "cxPlus", QStringLiteral("Острое заболевание"));
    cxMinus = checkBox(character, "cxMinus", QStringLiteral("Хроническое уст.ранее"));
    cxFirst = checkBox(character, "cxFirst", QStringLiteral("Хроническое уст.впервые"));
    cbDBRevealPMO = checkBox(character, "cbDBRevealPMO", QStringLiteral("Выявлено на ПМО"));
    cbDBStage = checkBox(character, "cbDBStage", QStringLiteral("Поздняя стадия"));
    cbONKO = checkBox(character, "cbONKO", QStringLiteral("Подозрение на ЗНО"));
    cg->addWidget(cxPlus, 0, 0);
    cg->addWidget(cxMinus, 1, 0);
    cg->addWidget(cxFirst, 2, 0);
    cg->addWidget(cbDBRevealPMO, 0, 1);
    cg->addWidget(cbDBStage, 1, 1);
    cg->addWidget(cbONKO, 2, 1);
    top->addWidget(character);

    auto *disp = new QGroupBox(QStringLiteral(" Диспансерный учет "), this);
    auto *dg = new QGridLayout(disp);
    // The tags number these boxes from 1 to 3, while F_DISP_TYPE, as LoadDiagnosisRow reads it,
    // numbers the same boxes from 0 to 2.
    cxOnDisp = checkBox(disp, "cxOnDisp", QStringLiteral("Состоит"), 1);
    cxDispBegin = checkBox(disp, "cxDispBegin", QStringLiteral("Взят"), 2);
    cxDispEnd = checkBox(disp, "cxDispEnd", QStringLiteral("Снят"), 3);
    laNextDView = kit::label(disp, "laNextDView", QStringLiteral("Дата следующего осмотра"));
    dteDBNextDView = new NullableDateEdit(disp);
    dteDBNextDView->setObjectName(QStringLiteral("dteDBNextDView"));
    laDispEndReason = kit::label(disp, "laDispEndReason", QStringLiteral("Причина снятия : "));
    // F_DISP_END_REASON holds the position in this list, so changing the order would change the
    // meaning of stored rows.
    cbDispEndReason = pickList(disp, "cbDispEndReason",
                               {QStringLiteral("выздоровление"), QStringLiteral("переезд"), QStringLiteral("смерть"),
                                QStringLiteral("иное")});
    laKodLgota = kit::label(disp, "laKodLgota", QStringLiteral("Код льготы"));
    ledKodLgota = kit::lineEdit(disp, "ledKodLgota");
    cbVisitIsAG = checkBox(disp, "cbVisitIsAG", QStringLiteral("Гипертоник"));
    cbVisitIsAG->setEnabled(false);
    QFont bold = cbVisitIsAG->font();
    bold.setBold(true);
    cbVisitIsAG->setFont(bold);
    // F_GRDN holds the position in this list as well; a new group can only go at the end.
    cbGrdn = pickList(disp, "cbGrdn",
                      {QStringLiteral("группа неопределена"), QStringLiteral("онко заболевания"),
                       QStringLiteral("эндокринной системы"), QStringLiteral("бронхолегочные"),
                       QStringLiteral("кровообращения"), QStringLiteral("прочие неинфекционные"),
                       QStringLiteral("иное")});
    dg->addWidget(cxOnDisp, 0, 0);
    dg->addWidget(cxDispBegin, 1, 0);
    dg->addWidget(cxDispEnd, 2, 0);
    dg->addWidget(laNextDView, 0, 1);
    dg->addWidget(dteDBNextDView, 0, 2);
    dg->addWidget(laDispEndReason, 1, 1);
    dg->addWidget(cbDispEndReason, 1, 2);
    dg->addWidget(laKodLgota, 2, 1);
    dg->addWidget(ledKodLgota, 2, 2);
    dg->addWidget(cbVisitIsAG, 0, 3);
    dg->addWidget(kit::label(disp, "laGrdn", QStringLiteral("Группа ДН")), 1, 3);
    dg->addWidget(cbGrdn, 2, 3);
    top->addWidget(disp);
    // These fields belong to particular dispensary states and start hidden. LoadDiagnosisRow, for
    // one, shows the end reason when the box "Снят" is ticked.
    for (QWidget *w : {static_cast<QWidget *>(laNextDView), static_cast<QWidget *>(dteDBNextDView),
                       static_cast<QWidget *>(laDispEndReason), static_cast<QWidget *>(cbDispEndReason),
                       static_cast<QWidget *>(laKodLgota), static_cast<QWidget *>(ledKodLgota)})
        w->hide();

    pnMO = new QWidget(this);
    pnMO->setObjectName(QStringLiteral("pnMO"));
    auto *mo = new QGridLayout(pnMO);
    // The position in this list is what F_DOPKONS, F_LECHEN and F_REABIL hold, so its order is
    // part of the data.
    const QStringList care = {QStringLiteral("нет"), QStringLiteral("в амбулатории"), QStringLiteral("в стационаре"),
                              QStringLiteral("в дневном стац.")};
    cbDopkons = pickList(pnMO, "cbDopkons", care, QStringLiteral("нет"));
    cbLechen = pickList(pnMO, "cbLechen", care, QStringLiteral("нет"));
    cbReabil = pickList(pnMO, "cbReabil", care, QStringLiteral("нет"));
    cbVMP = pickList(pnMO, "cbVMP", {QStringLiteral("нет"), QStringLiteral("да")}, QStringLiteral("нет"));
    rbDopkons = checkBox(pnMO, "rbDopkons", QStringLiteral("Выполн"), 3);
    rbLechen = checkBox(pnMO, "rbLechen", QStringLiteral("Выполн"), 3);
    rbReabil = checkBox(pnMO, "rbReabil", QStringLiteral("Выполн"), 3);
    rbVmp = checkBox(pnMO, "rbVmp", QStringLiteral("Выполн"), 3);
    const std::tuple<const char *, QComboBox *, QCheckBox *> careRows[] = {
        {"Доп.консульт", cbDopkons, rbDopkons}, {"Лечение", cbLechen, rbLechen},
        {"Реабилит.", cbReabil, rbReabil}, {"ВМП", cbVMP, rbVmp}};
    int r = 0;
    for (const auto &[caption, list, done] : careRows) {
        mo->addWidget(new QLabel(QString::fromUtf8(caption), pnMO), r, 0);
        mo->addWidget(list, r, 1);
        mo->addWidget(done, r, 2);
        ++r;
    }
    // The caption labels are created in the loop without a pointer being kept, so the last one is
    // fetched by its place: row 3, column 0 is "ВМП", whose list and check box are hidden just
    // below. Reordering careRows would hide the wrong caption.
    mo->itemAtPosition(3, 0)->widget()->hide();
    for (QWidget *w : {static_cast<QWidget *>(cbVMP), static_cast<QWidget *>(rbLechen),
                       static_cast<QWidget *>(rbReabil), static_cast<QWidget *>(rbVmp)})
        w->hide();
    // Hidden until FormShow has looked at the purpose of the visit.
    pnMO->hide();
    top->addWidget(pnMO);

    auto *buttons = new QHBoxLayout;
    laEarlierDiseases = kit::label(this, "laEarlierDiseases");
    laEarlierDiseases->setFont(bold);
    buttons->addWidget(laEarlierDiseases, 1);
    acViewHist = new QAction(this);
    acViewHist->setObjectName(QStringLiteral("acViewHist"));
    acViewHist->setToolTip(QStringLiteral("История заболеваний"));
    acViewHist->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    addAction(acViewHist);
    connect(acViewHist, &QAction::triggered, this, &TfmEditDis::acViewHistExecute);
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    connect(acSave, &QAction::triggered, this, &TfmEditDis::acSaveExecute);
    bSave = kit::button(this, "bSave", QStringLiteral("Сохранить"));
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    // The button follows the enabled state of the action, so code that allows or forbids saving
    // has to touch only acSave.
    connect(acSave, &QAction::changed, bSave, [this] { bSave->setEnabled(acSave->isEnabled()); });
    sbCancel = kit::button(this, "sbCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(sbCancel);
    connect(sbCancel, &QPushButton::clicked, this, &TfmEditDis::bnCancelClick);
    buttons->addWidget(bSave);
    buttons->addWidget(sbCancel);
    top->addLayout(buttons);

    pnGrid = new QWidget(this);
    pnGrid->setObjectName(QStringLiteral("pnGrid"));
    auto *gl = new QVBoxLayout(pnGrid);
    gl->setContentsMargins(0, 0, 0, 0);
    dbgRecepts = new platform::ui::DataGrid(pnGrid);
    dbgRecepts->setObjectName(QStringLiteral("dbgRecepts"));
    dbgRecepts->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgRecepts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gl->addWidget(dbgRecepts);
    pnGrid->hide();
    top->addWidget(pnGrid, 1);
    top->addWidget(stbNameDIs);

    if (m_diseases) {
        FieldBinding::bind(dteDBNextDView, m_diseases, QStringLiteral("F_NEXT_D_VISIT_DATE"))->setWriteAtOnce(true);
        FieldBinding::bind(cbDBProfessional, m_diseases, QStringLiteral("F_IS_PROFESSIONAL"));
        FieldBinding::bind(cbDBRevealPMO, m_diseases, QStringLiteral("F_IS_REVEAL_PMO"));
        FieldBinding::bind(cbDBStage, m_diseases, QStringLiteral("STAGE"));
        FieldBinding::bind(cbONKO, m_diseases, QStringLiteral("F_IS_ONKO"));
    }

    // toggled also fires when code changes a box, so ticking boxes in LoadDiagnosisRow runs these
    // rules too. Each lambda captures its own copy of the box pointer, as the loop variable is
    // gone by the time it runs.
    for (QCheckBox *box : {cxPlus, cxMinus, cxFirst})
        connect(box, &QCheckBox::toggled, this, [this, box] { CharacterRule(box); });
    for (QCheckBox *box : {cxOnDisp, cxDispBegin, cxDispEnd, rbDopkons, rbLechen, rbReabil, rbVmp})
        connect(box, &QCheckBox::toggled, this, [this, box] { CheckDisp(box); });
    // clicked fires only for the user's own click, so the code check can clear this mark without
    // calling cbONKOClick.
    connect(cbONKO, &QCheckBox::clicked, this, &TfmEditDis::cbONKOClick);
    connect(cbDBRevealPMO, &QCheckBox::toggled, this, &TfmEditDis::UpdateActions);
}

// ---- The code box ----------------------------------------------------------------

void TfmEditDis::SetupCodeBox()
{
    // The kit's ICD-10 field: the mask, Latin letters from Russian keys, the
    // Latin layout while the field is being typed in, the picker on F3 and a
    // double click, the check on Enter and on leaving.
    auto *field = new kit::IcdField(edDBKodMKBMain);
    // The field gets its behaviour through three functions: the picker, the check whose false
    // keeps the focus, and the control that comes next.
    field->Pick = [this] { SelectMKB(); };
    field->Check = [this] { return edDBKodMKBMainExit(); };
    field->Next = [this]() -> QWidget * { return cxPlus; };
}

// The code with its mask applied. With nothing entered it can be a lone point, which is why
// CloseQuery compares with "." and other callers strip a trailing point first.
QString TfmEditDis::CodeText() const
{
    return rules::maskedCode(edDBKodMKBMain->text());
}

void TfmEditDis::SetCodeText(const QString &code)
{
    edDBKodMKBMain->setText(code.trimmed());
}

// ---- Context --------------------------------------------------------------------

QDate TfmEditDis::VisitDate() const
{
    // This and the next two getters read the visit editor's controls, not the visit row, so they
    // see what is on screen even before it is saved. Without an editor they give an invalid date,
    // 0 and an empty text.
    return m_visits && m_visits->dteDBVisitDate ? m_visits->dteDBVisitDate->value().toDate() : QDate();
}

int TfmEditDis::Speciality() const
{
    return m_visits && m_visits->laDoctorFamily ? m_visits->laDoctorFamily->property("Tag").toInt() : 0;
}

QString TfmEditDis::Purpose() const
{
    return m_visits && m_visits->edDBVisitPurpose ? m_visits->edDBVisitPurpose->text() : QString();
}

int TfmEditDis::PatientId() const
{
    return currentPatient().Key();
}

// A missing, closed or empty diseases set all count as a visit without a diagnosis.
bool TfmEditDis::VisitHasNoDiagnosis() const
{
    return !m_diseases || !m_diseases->Active() || m_diseases->IsEmpty();
}

void TfmEditDis::FocusIfEnabled(QWidget *w)
{
    if (w && w->isEnabled())
        w->setFocus();
}

// Gives the save button as a focus target only while saving is allowed; the caller must be ready
// for null.
QWidget *TfmEditDis::SaveIfEnabled() const
{
    return acSave->isEnabled() ? bSave : nullptr;
}

// ---- Showing, activation, closing -------------------------------------------------------

void TfmEditDis::Showing()
{
    // The window opens once: shown again, it keeps what it holds.
    if (m_activated)
        return;
    // Set before FormShow, so Activated, which does nothing until this flag is up, starts to work
    // from the first showing on.
    m_activated = true;
    FormShow();
    FormActivate();
}

// Coming back to the window repeats only FormActivate. Running FormShow again would load the row
// over what the user has entered.
void TfmEditDis::Activated()
{
    if (m_activated)
        FormActivate();
}

// Fills the window once, and the order matters. The visibility of pnMO is settled first because
// LoadDiagnosisRow fills the care lists only when the panel is visible, and the code is put into
// its box before LoadDiagnosisRow searches the dispensary rows by it. UpdateActions comes last,
// when the boxes hold their values.
void TfmEditDis::FormShow()
{
    ClientDataSet *visit = Datamod ? Datamod->cdsVisit : nullptr;
    // Without an open visit row the purpose counts as 0, which leaves the care panel hidden.
    const int purpose = visit && visit->Active() && !visit->IsEmpty()
                            ? visit->FieldByName(QStringLiteral("F_PURPOSE")).AsInteger()
                            : 0;
    pnMO->setVisible(purpose == 18 || purpose == 13 || purpose == 14);
    OpenedFromVisitEditor = VisitsFM != nullptr;
    // The code dictionary is shared, and a range left on it would hide codes from the lookup in
    // edDBKodMKBMainExit.
    if (ClientDataSet *indices = moduleSet("cdsIndices")) {
        if (indices->Active())
            indices->CancelRange();
        else
            indices->Open();
    }
    if (m_diseases && m_diseases->Active() && !m_diseases->IsEmpty())
        SetCodeText(m_diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
    // ChangeMode means an existing diagnosis is being changed and needs a diseases set with a
    // current row, as LoadDiagnosisRow uses it without a test.
    if (ChangeMode)
        LoadDiagnosisRow();
    else if (m_diseases && editing(*m_diseases)) {
        // The opener's proposed character.
        const QVariant proposed = m_diseases->FieldValue(QStringLiteral("F_CASE_KOD"));
        // isValid has to be asked first: a missing value converts to 0 and would otherwise tick
        // "Острое заболевание" with nothing proposed.
        if (proposed.isValid() && proposed.toInt() == 0)
            cxPlus->setChecked(true);
        else if (proposed.isValid() && proposed.toInt() == 1)
            cxMinus->setChecked(true);
    }
    edDBKodMKBMain->setFocus();
    acViewHistExecute();
    UpdateActions();
}

// Runs at each activation. The two flags cleared here are the ones TVisitsFM::ValidateVisit passes
// to its rules, so they cannot stay up from a previous diagnosis.
void TfmEditDis::FormActivate()
{
    if (m_visits) {
        m_visits->AgDiagnosisJustSaved = false;
        m_visits->PregDiagnosisJustSaved = false;
    }
    PlaceWindow();
    for (QWidget *w : {static_cast<QWidget *>(cbDBRevealPMO), static_cast<QWidget *>(cbDBProfessional),
                       static_cast<QWidget *>(cbDBStage), static_cast<QWidget *>(cbONKO)})
        w->setVisible(true);
}

// Places the window at a fixed offset from the main window: with that at 100, 50 this one goes to
// 280, 120. Without a visit editor that has a parent, the window stays where it is.
void TfmEditDis::PlaceWindow()
{
    QWidget *main = m_visits && m_visits->parentWidget() ? m_visits->parentWidget()->window() : nullptr;
    if (main)
        move(main->x() + 180, main->y() + 70);
}

// Fills the boxes from the current row and keeps two records of it: m_written from the fields' old
// values, m_stored from their present ones. The two can differ when the row was already changed
// before the window opened.
void TfmEditDis::LoadDiagnosisRow()
{
    ClientDataSet &d = *m_diseases;
    const auto value = [&d](const char *f) { return d.FieldValue(QString::fromLatin1(f)); };
    // The row as read, before the boxes below propose values for it.
    const auto read = [&d](const char *f) { return d.FieldByName(QString::fromLatin1(f)).OldValue(); };
    m_written.mkb = read("F_MKB_KOD").toString();
    m_written.caseCode = read("F_CASE_KOD").toInt();
    // The values are told apart only by position. The order is the same as in the ints table
    // below, so a change to one has to be made in both.
    m_written.values = {read("F_VVMP").toInt(),    read("F_VREABIL").toInt(), read("F_VLECHEN").toInt(),
                        read("F_VDOPKONS").toInt(), read("F_VMP").toInt(),     read("F_REABIL").toInt(),
                        read("F_LECHEN").toInt(),  read("F_DOPKONS").toInt(), read("F_DISP_END_REASON").toInt(),
                        read("F_DISP_TYPE").toInt()};
    m_written.nextDate = read("F_NEXT_D_VISIT_DATE");
    m_written.isOnko = read("F_IS_ONKO").toInt();
    m_written.grdn = read("F_GRDN").toInt();
    m_written.stage = read("STAGE").toInt();
    m_written.revealPmo = read("F_IS_REVEAL_PMO").toInt();
    m_written.professional = read("F_IS_PROFESSIONAL").toInt();
    stbNameDIs->setPanelText(1, d.FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
    // A missing character becomes -1 and ticks nothing; read straight as a number it would be 0
    // and tick "Острое заболевание". Of the stored values, 0 is acute, 3 chronic found for the
    // first time, and 1 chronic known earlier.
    const int caseKod = value("F_CASE_KOD").isValid() ? value("F_CASE_KOD").toInt() : -1;
    if (caseKod == 0)
        cxPlus->setChecked(true);
    else if (caseKod == 3)
        cxFirst->setChecked(true);
    else if (caseKod == 1)
        cxMinus->setChecked(true);
    // A missing type is read as 3, which matches none of the boxes and leaves all of them clear.
    const int dispType = value("F_DISP_TYPE").isValid() ? value("F_DISP_TYPE").toInt() : 3;
    if (dispType == 0)
        cxOnDisp->setChecked(true);
    else if (dispType == 1)
        cxDispBegin->setChecked(true);
    else if (dispType == 2)
        cxDispEnd->setChecked(true);
    DispTypeAtOpening = value("F_DISP_TYPE").toInt();
    // The code the row had at opening is kept together with its two classifications, so they stay
    // available after the code box has been changed.
    CodeAtOpening = d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
    HypertensionAtOpening = IsHypertensionCode(CodeAtOpening);
    CerebrovascularAtOpening = IsCerebrovascularCode(CodeAtOpening);

    m_stored.caseKod = value("F_CASE_KOD").toInt();
    m_stored.mkb = CodeAtOpening;
    const std::pair<int *, const char *> ints[] = {
        {&m_stored.vvmp, "F_VVMP"},       {&m_stored.vreabil, "F_VREABIL"}, {&m_stored.vlechen, "F_VLECHEN"},
        {&m_stored.vdopkons, "F_VDOPKONS"}, {&m_stored.vmp, "F_VMP"},         {&m_stored.reabil, "F_REABIL"},
        {&m_stored.lechen, "F_LECHEN"},   {&m_stored.dopkons, "F_DOPKONS"}, {&m_stored.dispEndReason, "F_DISP_END_REASON"},
        {&m_stored.dispType, "F_DISP_TYPE"}};
    // Here a missing value becomes 0.
    for (const auto &[target, field] : ints)
        *target = value(field).toInt();
    // These are kept as QVariant, so a column with no value stays distinct from one that holds 0.
    m_stored.nextDate = value("F_NEXT_D_VISIT_DATE");
    m_stored.isOnko = value("F_IS_ONKO");
    m_stored.grdn = value("F_GRDN");
    m_stored.stage = value("STAGE");
    m_stored.revealPmo = value("F_IS_REVEAL_PMO");
    m_stored.professional = value("F_IS_PROFESSIONAL");

    // The privilege code is stored in the dispensary row, not in the diagnosis. LocateOpenRow
    // leaves cdsDispensary on the found row, so W1 is read from it, and its success also proves
    // that the set exists.
    if (cxDispBegin->isChecked() && LocateOpenRow(rules::withoutTrailingPoint(CodeText())))
        ledKodLgota->setText(moduleSet("cdsDispensary")->FieldByName(QStringLiteral("W1")).AsString());
    // The end reason makes sense only for a patient taken off the register, so its list is shown
    // and filled just in that state.
    if (cxDispEnd->isChecked()) {
        cbDispEndReason->show();
        laDispEndReason->show();
        selectItem(cbDispEndReason, value("F_DISP_END_REASON"));
    }
    selectItem(cbGrdn, value("F_GRDN"));
    if (pnMO->isVisible()) {
        selectItem(cbDopkons, value("F_DOPKONS"));
        selectItem(cbLechen, value("F_LECHEN"));
        selectItem(cbReabil, value("F_REABIL"));
        selectItem(cbVMP, value("F_VMP"));
        const std::pair<QCheckBox *, const char *> done[] = {
            {rbDopkons, "F_VDOPKONS"}, {rbLechen, "F_VLECHEN"}, {rbReabil, "F_VREABIL"}, {rbVmp, "F_VVMP"}};
        // Only a stored 1 ticks a box; other values leave it as it was built.
        for (const auto &[box, field] : done)
            if (value(field).toInt() == 1)
                box->setChecked(true);
    }
}

// Never holds the window open. A row still in edit is cancelled if no code was entered or if
// saving is still on offer, so an abandoned diagnosis does not stay pending in the shared set.
bool TfmEditDis::CloseQuery()
{
    if (m_diseases && editing(*m_diseases) && (CodeText() == QLatin1String(".") || acSave->isEnabled()))
        m_diseases->Cancel();
    const QString code = CodeText();
    // The mark needs both the tick and a code of the oncology class; a tick left beside another
    // code does not count.
    DiagnosisOncologyMark = cbONKO->isChecked() && rules::isOncologyCode(code);
    return true;
}

// Gives cdsEarlier back without what this window put on it, because the set belongs to the data
// module and outlives the window. The index is deselected before it is deleted, and the
// calculation handler is removed after the set is closed, when no row can ask for it.
void TfmEditDis::Closed()
{
    if (ClientDataSet *earlier = moduleSet("cdsEarlier")) {
        if (earlier->Active() && earlier->IndexExists(kEarlierIndex)) {
            earlier->SetIndexName(QString());
            earlier->DeleteIndex(kEarlierIndex);
        }
        earlier->OnFilterRecord = nullptr;
        earlier->SetFiltered(false);
        earlier->Close();
        earlier->OnCalcFields = nullptr;
        if (ClientDataSet *source = moduleSet("sdsEarlier"))
            source->Close();
    }
}

void TfmEditDis::bnCancelClick()
{
    if (m_diseases && editing(*m_diseases))
        m_diseases->Cancel();
    done(QDialog::Rejected);
}

// With a row in edit, Esc does the same as the cancel button. With nothing pending there is
// nothing to drop, and the window closes as accepted.
void TfmEditDis::EscPressed()
{
    if (m_diseases && editing(*m_diseases))
        bnCancelClick();
    else
        done(QDialog::Accepted);
}

// ---- The code field --------------------------------------------------------------

// The code's check on leaving the field (and on Enter); false keeps the
// focus there. The field gives the keyboard layout back only to an
// accepted code.
bool TfmEditDis::edDBKodMKBMainExit()
{
    // Without a row in edit the code is not checked, since an accepted one writes the diagnosis
    // name into that row.
    if (!m_diseases || !editing(*m_diseases))
        return true;
    QString code = CodeText();
    // A code with no subdivision ends in the mask's point: "I10." is looked up as "I10", and
    // finish puts the short form back into the box. "I10.1" is left as it is. Each way out from
    // here on calls finish, so the box holds the same text that was checked.
    const bool shortened = code.endsWith(QLatin1Char('.'));
    if (shortened)
        code.chop(1);
    const auto finish = [&] {
        if (shortened)
            SetCodeText(code);
    };
    // Ends the check with a message, returns the caret to the code and gives false, so the focus
    // does not move on.
    const auto refuse = [&](const QString &text) {
        platform::ui::messages().show({QStringLiteral("Ошибка"), text, platform::ui::MessageIcon::Error});
        edDBKodMKBMain->setFocus();
        finish();
        return false;
    };

    // A Z code clears the acute and the chronic-known-earlier ticks whatever the purpose is. For
    // purposes 1, 2, 4 and 5 it is then refused; for others the ordinary checks below go on.
    if (code.startsWith(QLatin1Char('Z'))) {
        cxPlus->setChecked(false);
        cxMinus->setChecked(false);
        const QString purpose = Purpose();
        if (purpose == QLatin1String("1") || purpose == QLatin1String("2") || purpose == QLatin1String("4")
            || purpose == QLatin1String("5")) {
            platform::ui::messages().show(
                {QString(), QStringLiteral("Для целей 1,2,4,5 код МКБ из класса Z не ставится!")});
            edDBKodMKBMain->setFocus();
            finish();
            return false;
        }
    }
    // Done before the dictionary is asked, so a code outside the oncology class drops the
    // suspicion even if it is refused afterwards.
    if (!rules::isOncologyCode(code)) {
        cbONKO->setChecked(false);
        DiagnosisOncologyMark = false;
    }
    // Leaving the field empty is allowed; only the shown name is wiped.
    if (code.isEmpty()) {
        stbNameDIs->setPanelText(1, QString());
        finish();
        return true;
    }
    ClientDataSet *indices = moduleSet("cdsIndices");
    // Besides testing the code, Locate leaves the dictionary on its entry, and the name is read
    // from there further down.
    if (!indices || !indices->Locate(QStringLiteral("KOD_ALT"), code))
        return refuse(QStringLiteral("Такой код отсутствует в справочнике"));
    // The suspicion can be ticked only beside an oncology code.
    if (rules::isOncologyCode(code)) {
        cbONKO->setEnabled(true);
    } else {
        cbONKO->setChecked(false);
        cbONKO->setEnabled(false);
    }
    const QString gender = currentPatient().RowOf(Datamod).FieldByName(QStringLiteral("GENDER")).AsString().trimmed();
    // An empty text means the code suits the patient's sex; any other text is the refusal to show.
    const QString sex = rules::sexRefusal(code, gender);
    if (!sex.isEmpty())
        return refuse(sex);
    const QString name = indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    stbNameDIs->setPanelText(1, name);
    // Only the name goes into the row here; the code itself remains in its box.
    m_diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).SetAsString(name);
    finish();
    ShowDispensaryStateForCode();
    UpdateActions();
    return true;
}

void TfmEditDis::SelectMKB()
{
    // Decided before the picker opens. A visit of kind 1 that has no diagnosis yet gets the
    // narrower hypertension picker, and the same answer is needed again after the choice.
    const bool hypertensionOnly = VisitKind == 1 && VisitHasNoDiagnosis();
    const QString picker = hypertensionOnly ? QStringLiteral("MKB_KOD_AG") : QStringLiteral("MKB_KOD");
    const std::optional<PickedRow> picked = registry().Pick(picker, this);
    if (!picked)
        return;
    SetCodeText(picked->code);
    if (m_diseases && editing(*m_diseases))
        m_diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).SetAsString(picked->name);
    stbNameDIs->setPanelText(1, picked->name);
    ShowDispensaryStateForCode();
    // Has to follow ShowDispensaryStateForCode, which unticks "Взят" when the code has no open
    // dispensary row and would undo this.
    if (IsHypertensionCode(picked->code) && hypertensionOnly)
        cxDispBegin->setChecked(true);
    cxPlus->setFocus();
}

// An open row is one without an end date: the empty QVariant is matched against DATE_END. On
// success the set stands on that row, and the callers read their columns from it.
bool TfmEditDis::LocateOpenRow(const QString &code)
{
    ClientDataSet *disp = moduleSet("cdsDispensary");
    if (!disp || !disp->Active())
        return false;
    return disp->Locate(QStringLiteral("IDP;MKB;DATE_END"), QVariantList{PatientId(), code, QVariant()});
}

// Brings the dispensary boxes into line with the code in the box. An open row ticks "Состоит" and
// supplies the next date; without one, "Состоит" and "Взят" are cleared together with the date,
// while "Снят" is left alone.
void TfmEditDis::ShowDispensaryStateForCode()
{
    const QString code = rules::withoutTrailingPoint(CodeText());
    if (LocateOpenRow(code)) {
        const QVariant next = moduleSet("cdsDispensary")->FieldValue(QStringLiteral("DATE_NEXT"));
        {
            // The signal is held back and CheckDisp called by hand, so the rule runs exactly once.
            // Left to toggled, it would not run at all if the box was already ticked.
            const QSignalBlocker quiet(cxOnDisp);
            cxOnDisp->setChecked(true);
        }
        CheckDisp(cxOnDisp);
        const QDate today = QDate::currentDate();
        QVariant date;
        // A next date that has passed is replaced by one 28 days from today: on 10 March a stored
        // 1 March becomes 7 April. Today's date or a later one is kept, and without a stored date
        // the edit and the field are emptied.
        if (next.isValid() && !next.isNull())
            date = next.toDate() < today ? QVariant(today.addDays(28)) : next;
        dteDBNextDView->setValue(date);
        if (m_diseases && editing(*m_diseases))
            m_diseases->FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).SetValue(date);
        return;
    }
    // The date is cleared only when one of these boxes was ticked, so a date entered without them
    // is not lost.
    for (QCheckBox *box : {cxOnDisp, cxDispBegin}) {
        if (!box->isChecked())
            continue;
        {
            const QSignalBlocker quiet(box);
            box->setChecked(false);
        }
        CheckDisp(box);
        dteDBNextDView->setValue(QVariant());
        if (m_diseases && editing(*m_diseases))
            m_diseases->FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).Clear();
    }
}

// ---- Privilege ---------------------------------------------------------------------

bool TfmEditDis::ledKodLgotaExit()
{
    const QString text = ledKodLgota->text().trimmed();
    ledKodLgota->setText(text);
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok) {
        platform::ui::error(QStringLiteral("Код должен быть числом"));
        ledKodLgota->setFocus();
        return false;
    }
    // Zero means no privilege, so "0" or "000" empties the field and the name.
    if (code == 0) {
        ledKodLgota->clear();
        PrivilegeName.clear();
        return true;
    }
    ClientDataSet *lgota = moduleSet("cdsLgota");
    // The reference is opened at its first use and stays open for later checks.
    if (lgota && !lgota->Active())
        lgota->Open();
    if (!lgota || !lgota->Locate(QStringLiteral("F_KOD"), code)) {
        platform::ui::error(QStringLiteral("Код льготы не найден в справочнике"));
        ledKodLgota->setFocus();
        return false;
    }
    PrivilegeName = lgota->FieldByName(QStringLiteral("F_NAME")).AsString();
    return true;
}

// Takes the code and the name together from the reference window; closing it without a choice
// keeps both. In either case the focus then goes to the save button if saving is allowed.
void TfmEditDis::ledKodLgotaDblClick()
{
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Категории льгот");
    call.editMode = 0;
    if (const std::optional<PickedRow> picked = open(this, call)) {
        ledKodLgota->setText(picked->code);
        PrivilegeName = picked->name;
    }
    if (QWidget *save = SaveIfEnabled())
        save->setFocus();
}

// ---- Earlier diagnoses ------------------------------------------------------------

void TfmEditDis::acViewHistExecute()
{
    ClientDataSet *earlier = moduleSet("cdsEarlier");
    if (!earlier)
        return;
    QDate from = kFirstEarlierDate;
    if (ClientDataSet *initial = moduleSet("cdsInitialValues"); initial && initial->Active() && !initial->IsEmpty()) {
        // The chosen date is stored as text: "15.03.2021" starts the list on that day, while an
        // empty or malformed text keeps the default start.
        const QDate chosen = QDate::fromString(
            initial->FieldByName(QStringLiteral("VISITS_SEL_DATE")).AsString().trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (chosen.isValid())
            from = chosen;
    }
    ReopenEarlier(from, std::nullopt);
    PlaceWindow();
    // The index is added after reopening, because ReopenEarlier removes it. It is descending, so
    // the latest visit comes first.
    if (!earlier->IndexExists(kEarlierIndex))
        earlier->AddIndex(kEarlierIndex, QStringLiteral("DATE_VISIT"), platform::db::IxDescending);
    earlier->SetIndexName(kEarlierIndex);
    // The columns are set up only when the grid is not yet on this set, so a repeated call leaves
    // them alone.
    if (!dbgRecepts->gridModel() || dbgRecepts->gridModel()->dataSet() != earlier) {
        dbgRecepts->setDataSet(earlier);
        dbgRecepts->gridModel()->setColumns({{QStringLiteral("DATE_VISIT"), QStringLiteral("Дата"), 70},
                                             {QStringLiteral("MKB_KOD"), QStringLiteral("МКБ"), 50},
                                             {QStringLiteral("XAR"), QStringLiteral("Хар"), 30},
                                             {QStringLiteral("DISPLAY_NAME"), QStringLiteral("Название"), 250},
                                             {QStringLiteral("DISPNAME"), QStringLiteral("Дисп. учет"), 70}});
    }
    if (!earlier->IsEmpty()) {
        pnGrid->show();
        laEarlierDiseases->setText(QStringLiteral("Ранее зарегистрированы:"));
    } else {
        // Hiding the grid also gives back its room: a window 700 high with a grid of 200 shrinks
        // to 500, though never below its minimum. The visibility test keeps a second call from
        // shrinking it again.
        if (pnGrid->isVisible()) {
            pnGrid->hide();
            resize(width(), qMax(minimumHeight(), height() - pnGrid->height()));
        }
        laEarlierDiseases->setText(QStringLiteral("Заболеваний ранее не было"));
    }
}

// Loads the rows of the patient from a given date, limited to a range of codes if one is given.
// The parameters go by position, the patient first and the date second, so their order in the
// statement must stay so. The caller makes sure that cdsEarlier exists.
void TfmEditDis::ReopenEarlier(const QDate &from, const std::optional<rules::CodeRange> &range)
{
    ClientDataSet *earlier = moduleSet("cdsEarlier");
    earlier->Close();
    earlier->Params()[0].SetAsInteger(PatientId());
    earlier->Params()[1].SetAsDate(from);
    if (earlier->IndexExists(kEarlierIndex)) {
        earlier->SetIndexName(QString());
        earlier->DeleteIndex(kEarlierIndex);
    }
    // The handler captures nothing, so it does not depend on this window. In XAR only 0 and 1 get
    // a letter, and another character such as 3 stays blank; a dispensary type outside 0 to 3
    // gives an empty text instead of reading past the names.
    earlier->OnCalcFields = [](ClientDataSet &ds) {
        const QVariant kind = ds.FieldValue(QStringLiteral("CASE_KOD"));
        ds.FieldByName(QStringLiteral("XAR"))
            .SetAsString(!kind.isValid() ? QString()
                         : kind.toInt() == 0 ? QStringLiteral("O")
                         : kind.toInt() == 1 ? QStringLiteral("X")
                                             : QString());
        static const QString names[] = {QStringLiteral("Состоит"), QStringLiteral("Взят"), QStringLiteral("Снят"),
                                        QStringLiteral(" ")};
        const QVariant disp = ds.FieldValue(QStringLiteral("DISP_TYPE"));
        const int i = disp.isValid() ? disp.toInt() : -1;
        ds.FieldByName(QStringLiteral("DISPNAME")).SetAsString(i >= 0 && i < 4 ? names[i] : QString());
    };
    earlier->Open();
    if (range) {
        // Copied into local strings because the filter runs long after this call has returned.
        const QString from = range->from, to = range->to;
        earlier->OnFilterRecord = [from, to](ClientDataSet &ds, bool &accept) {
            const QString code = ds.FieldByName(QStringLiteral("MKB_KOD")).AsString();
            // Codes are compared as text with both ends included. In a range from "I10" to "I15",
            // "I11.9" passes but "I15.1" does not, since the longer text sorts after "I15"; the
            // upper end has to be written to cover its subdivisions.
            accept = code >= from && code <= to;
        };
        earlier->SetFiltered(true);
        earlier->First();
    } else {
        // Removes a filter left by an earlier call with a range, which would otherwise go on
        // hiding rows.
        DropEarlierFilter();
    }
}

void TfmEditDis::DropEarlierFilter()
{
    if (ClientDataSet *earlier = moduleSet("cdsEarlier")) {
        // Filtering is switched off before its handler is taken away, so the set is never filtered
        // without one.
        earlier->SetFiltered(false);
        earlier->OnFilterRecord = nullptr;
    }
}

// Copies the code and the name of the current earlier diagnosis into the window; the diagnosis row
// is not written here. With no row to take from, both stay as they are.
void TfmEditDis::TakeEarlierCode()
{
    ClientDataSet *earlier = moduleSet("cdsEarlier");
    if (!earlier || !earlier->Active() || earlier->IsEmpty())
        return;
    SetCodeText(earlier->FieldByName(QStringLiteral("MKB_KOD")).AsString());
    stbNameDIs->setPanelText(1, earlier->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
}

// After the code is taken, the caret moves on to the next thing to fill in: the
// occupational-disease box if it is visible, otherwise the first character box.
void TfmEditDis::dbgReceptsDblClick()
{
    TakeEarlierCode();
    if (cbDBProfessional->isVisible())
        cbDBProfessional->setFocus();
    else
        cxPlus->setFocus();
}
