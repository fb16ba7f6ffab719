// The dispanserisation card's own behaviour on the frame: its pages by the
// visit's purpose and the card's kind, the eligibility of the adults'
// dispanserisation, the values it takes from the visit and the patient. The
// pages are built in TfmDDPages.cpp, the checks live in TfmDDChecks.cpp.
#include "dispensary/TfmDD.h"

#include "dispensary/DDCardPrint.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

// Where Enter goes from a field instead of the next one.
using EnterTargets = QHash<QWidget *, QWidget *>;

// Enter in `w` moves on to the next field, as Tab does.
void enterMovesOn(QWidget *w, const std::shared_ptr<const EnterTargets> &next)
{
    platform::ui::kit::onEnter(w, [w, next] {
        if (QWidget *to = next->value(w); to && to->isVisible() && to->isEnabled()) {
            to->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Along the window's focus chain, as Tab moves.
        QWidget *window = w->window();
        for (QWidget *to = w->nextInFocusChain(); to && to != w; to = to->nextInFocusChain())
            if (to->window() == window && to->isVisible() && to->isEnabled() && (to->focusPolicy() & Qt::TabFocus)) {
                to->setFocus(Qt::TabFocusReason);
                break;
            }
        return true;
    });
}

bool adultKind(int kind) { return kind == 3 || kind == 4; }

} // namespace

TfmDD::TfmDD(TDatamod &dm, DispCardRoutines &routines, QWidget *parent)
    : TfmDDExam(dm, routines, 0, parent)
{
    setObjectName(QStringLiteral("fmDD"));
    setWindowTitle(QStringLiteral("Карта учета диспансеризации"));
    BuildWindow();
    WireEditors();
    auto next = std::make_shared<EnterTargets>();
    for (QWidget *w : std::as_const(m_editors))
        enterMovesOn(w, next);
    // The children's examination dates follow their own order: from the
    // start date (and height, weight, vaccinations) the neurologist, then
    // each next specialist up to the endocrinologist.
    const char *chain[] = {"NEVR", "OFT", "GINEC", "HIRURG", "HIR_UR", "HIR_PR", "TER2", "ANKETA", "ANTROP",
                           "DAVLEN", "HOLEST"};
    for (const char *from : {"DAT_B_DD", "HEIGHT", "WEIGHT", "PRIVIT"})
        next->insert(Control(QString::fromLatin1(from), true), Control(QString::fromLatin1(chain[0]), true));
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        next->insert(Control(QString::fromLatin1(chain[i]), true), Control(QString::fromLatin1(chain[i + 1]), true));
    // Purpose 11 shows every page until a card is chosen.
    m_allPages = Purpose() == 11;
    Watch(&m_routines.Card());
}

TfmDD::~TfmDD() = default;

QLabel *TfmDD::DoctorLabel() const
{
    return adultKind(FieldValue(QStringLiteral("DD_TYPE")).toInt()) ? laDoctor : laDoctorChild;
}

int TfmDD::PrintKind() const
{
    return int(ddprint::CardPrintKind::Adult);
}

// ---- Pages -----------------------------------------------------------------------

void TfmDD::ShowOnly(std::initializer_list<QWidget *> pages, QWidget *active)
{
    for (int i = 0; i < pcDD->count(); ++i) {
        QWidget *page = pcDD->widget(i);
        pcDD->setTabVisible(i, std::find(pages.begin(), pages.end(), page) != pages.end());
    }
    if (active)
        pcDD->setCurrentWidget(active);
}

void TfmDD::ShowPagesOfKind(int kind)
{
    if (kind == 3)
        ShowOnly({tsEtap1, tsEtap2, tsResult}, tsEtap1);
    else if (kind == 4)
        ShowOnly({tsEtap1, tsResult}, tsEtap1);
    else
        ShowOnly({tsChild}, tsChild);
}

void TfmDD::ApplyPreventiveMarks(bool preventive)
{
    for (QWidget *w : std::as_const(m_editors)) {
        const auto mark = m_preventive.constFind(w);
        w->setVisible(!preventive || mark == m_preventive.constEnd() || *mark);
    }
    // The adult card shows two diagnoses only.
    Diagnosis(3)->hide();
    DiagnosisName(3)->hide();
    DispensaryBox(3)->hide();
}

void TfmDD::ShowPages(bool agePurpose)
{
    const int purpose = Purpose();
    // The preventive examination.
    if (agePurpose) {
        ShowOnly({tsEtap1, tsResult}, tsEtap1);
        ApplyPreventiveMarks(true);
    } else {
        ApplyPreventiveMarks(false);
        if (purpose == 11 && m_allPages)
            ShowOnly({tsEtap1, tsEtap2, tsResult, tsChild}, nullptr);
        else if (purpose == 11)
            ShowOnly({tsEtap1, tsResult, tsChild}, nullptr);
    }
    // The men's or the women's rows (after the marks, which show or hide
    // the editors of the preventive examination).
    const bool man = IsMan();
    for (const Row &row : std::as_const(m_adultRows)) {
        if (row.exam->sex == dispcard::Sex::Any)
            continue;
        const bool shown = (row.exam->sex == dispcard::Sex::Men) == man;
        row.caption->setVisible(shown);
        for (QWidget *w : std::initializer_list<QWidget *>{row.date, row.who, row.lpu, row.flag})
            if (w)
                w->setVisible(shown && (!agePurpose || m_preventive.value(w, true)));
    }
    // The adults' dispanserisation.
    if (purpose == 17)
        ShowOnly({tsEtap1, tsEtap2, tsResult}, tsEtap1);
    // The children's card alone, without its tab.
    if (purpose == 13 || purpose == 14) {
        ShowOnly({tsChild}, tsChild);
        pcDD->setTabText(pcDD->indexOf(tsChild), QString());
        pcDD->tabBar()->hide();
    }
}

void TfmDD::EditStarted()
{
    m_allPages = false;
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    if (adultKind(kind)) {
        ShowPagesOfKind(kind);
    } else {
        if (Purpose() != 13 && Purpose() != 14)
            pcDD->setTabVisible(pcDD->indexOf(tsChild), true);
        pcDD->setCurrentWidget(tsChild);
        Control(QStringLiteral("DAT_B_DD"), true)->setFocus();
    }
}

void TfmDD::ListPages()
{
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    m_allPages = false;
    if (adultKind(kind))
        ShowPagesOfKind(kind);
}

// ---- Making and re-attaching a card ----------------------------------------------

bool TfmDD::StartNewCard(int purpose)
{
    // The adults' dispanserisation: by year of birth.
    if (purpose == 17) {
        ShowOnly({tsEtap1, tsEtap2, tsResult}, tsEtap1);
        const int workYear = dispcard::WorkYear(Today());
        const int idpf = currentPatient().RowOf(m_dm).FieldByName(QStringLiteral("IDPF")).AsInteger();
        if (!dispcard::IsEligible(BirthYear(), idpf, workYear)) {
            platform::ui::messages().show(platform::ui::Message{platform::ui::kit::applicationTitle(),
                                                                dispcard::EligibilityRefusal(workYear)});
            CloseWith(QDialog::Rejected);
            return false;
        }
    }
    // The preventive examination has stage 1 only.
    if (purpose == 7 || purpose == 11) {
        m_allPages = false;
        ShowOnly({tsEtap1, tsResult}, tsEtap1);
        if (purpose == 11)
            pcDD->setTabVisible(pcDD->indexOf(tsChild), true);
    }
    return true;
}

int TfmDD::NewCardType() const
{
    return dispcard::CardKindOfPurpose(Purpose());
}

void TfmDD::TakeFluorography()
{
    const QVariant fluo = currentPatient().RowOf(m_dm).FieldByName(QStringLiteral("DATE_FLUO")).Value();
    if (!fluo.isNull() && fluo.isValid())
        SetField(QStringLiteral("FLUOR"), fluo);
}

// The blood pressure as typed in the visit editor.
void TfmDD::TakeBloodPressure()
{
    for (const auto &[column, control] :
         {std::pair<const char *, const char *>{"SAD", "edDBBPHigh"}, {"DAD", "edDBBPLow"}}) {
        bool ok = false;
        const int value = EditorText(QString::fromLatin1(control)).trimmed().toInt(&ok);
        SetField(QString::fromLatin1(column), ok ? QVariant(value) : QVariant());
    }
}

void TfmDD::NewCardDates(const QDate &visitDate)
{
    TakeFluorography();
    TakeBloodPressure();
    // The therapist's or the paediatrician's date; the end date is the same.
    SetField(QStringLiteral("TER"), visitDate.isValid() ? QVariant(visitDate) : QVariant());
}

void TfmDD::NewCardMade()
{
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    QWidget *start = pcDD->isTabVisible(pcDD->indexOf(tsChild)) && !adultKind(kind)
                         ? Control(QStringLiteral("DAT_B_DD"), true)
                         : Control(QStringLiteral("DAT_B_DD"));
    if (!adultKind(kind))
        pcDD->setCurrentWidget(tsChild);
    start->setEnabled(true);
    start->setFocus();
}

void TfmDD::ReattachDates(int stage)
{
    TakeFluorography();
    if (stage == 3) {
        SetField(QStringLiteral("TER2"), FieldValue(QStringLiteral("DAT_E_DD")));
    } else {
        SetField(QStringLiteral("TER"), FieldValue(QStringLiteral("DAT_E_DD")));
        TakeBloodPressure();
    }
}

// The adults' dispanserisation takes the visit's diagnoses of its case
// kinds only (all of them when none is left).
QString TfmDD::DiagnosisFilter(bool reattach) const
{
    if (FieldValue(QStringLiteral("DD_TYPE")).toInt() != 3)
        return {};
    return reattach ? QStringLiteral("F_CASE_KOD = 0") : QStringLiteral("F_CASE_KOD = 0 OR F_CASE_KOD = 3");
}

// ---- Saving ------------------------------------------------------------------------

void TfmDD::WriteDiagnoses(bool children)
{
    for (int n = 1; n <= 3; ++n) {
        const QString code = dispcard::StoredCode(Diagnosis(n, children)->text());
        SetField(QStringLiteral("MKB%1").arg(n), code.isEmpty() ? QVariant() : QVariant(code));
    }
}
