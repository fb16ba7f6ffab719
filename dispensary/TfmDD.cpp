// The dispanserisation card's behaviour: activation, making, editing,
// listing, deleting and saving a card, re-attaching it to the current visit.
// The pages are built in TfmDDPages.cpp, the checks and the pickers live in
// TfmDDChecks.cpp.
#include "dispensary/TfmDD.h"

#include "core/Registry.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "dispensary/DDCardPrint.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;

std::function<QDate()> TfmDD::Today = [] { return QDate::currentDate(); };

namespace {

// Enter moves on to the next field, as Tab does.
class EnterMovesOn : public QObject
{
public:
    explicit EnterMovesOn(QWidget *window) : QObject(window), m_window(window) {}
    // Where Enter goes from a field instead of the next one.
    QHash<QWidget *, QWidget *> Next;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window || qobject_cast<QPushButton *>(w))
            return false;
        if (QWidget *next = Next.value(w); next && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Along the window's focus chain, as Tab moves.
        for (QWidget *next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain())
            if (next->window() == m_window && next->isVisible() && next->isEnabled()
                && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        return true;
    }

private:
    QWidget *m_window;
};

} // namespace

TfmDD::TfmDD(TDatamod &dm, DispCardRoutines &routines, QWidget *parent)
    : platform::ui::kit::Window(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dm(dm)
    , m_routines(routines)
{
    setObjectName(QStringLiteral("fmDD"));
    setWindowTitle(QStringLiteral("Карта учета диспансеризации"));
    setModal(true);
    m_shown = TDatamod::PatientDataShown(dm, {dm.FcdsDD});
    BuildWindow();
    WireEditors();
    auto *enter = new EnterMovesOn(this);
    for (QWidget *w : m_editors)
        w->installEventFilter(enter);
    // The children's examination dates follow their own order: from the
    // start date (and height, weight, vaccinations) the neurologist, then
    // each next specialist up to the endocrinologist.
    const char *chain[] = {"NEVR", "OFT", "GINEC", "HIRURG", "HIR_UR", "HIR_PR", "TER2", "ANKETA", "ANTROP",
                           "DAVLEN", "HOLEST"};
    for (const char *from : {"DAT_B_DD", "HEIGHT", "WEIGHT", "PRIVIT"})
        enter->Next.insert(Control(QString::fromLatin1(from), true), Control(QString::fromLatin1(chain[0]), true));
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        enter->Next.insert(Control(QString::fromLatin1(chain[i]), true),
                           Control(QString::fromLatin1(chain[i + 1]), true));
    dbgList->setDataSet(&m_routines.Card());
    dbgList->gridModel()->setColumns({{QStringLiteral("DAT_E_DD"), QStringLiteral("Дата"), 90},
                                      {QStringLiteral("DD_TYPE"), QStringLiteral("Тип"), 40}});
    // Purpose 11 shows every page until a card is chosen.
    m_allPages = Purpose() == 11;
    Watch(&m_routines.Card());
}

TfmDD::~TfmDD() = default;

QWidget *TfmDD::Control(const QString &column, bool children) const
{
    return (children ? m_child : m_adult).value(column);
}

QLineEdit *TfmDD::Diagnosis(int n, bool children) const
{
    return n >= 1 && n <= 3 ? m_diag[children ? 1 : 0][n - 1] : nullptr;
}

QLabel *TfmDD::DiagnosisName(int n, bool children) const
{
    return n >= 1 && n <= 3 ? m_diagName[children ? 1 : 0][n - 1] : nullptr;
}

// ---- What the card reads of the visit and the patient ----------------------

QString TfmDD::EditorText(const QString &control) const
{
    const auto link = registry().Link(links::VisitEditorText);
    return link ? link(control, false) : QString();
}

int TfmDD::Purpose() const
{
    return EditorText(QStringLiteral("edDBVisitPurpose")).trimmed().toInt();
}

QDate TfmDD::VisitDate() const
{
    return QDate::fromString(EditorText(QStringLiteral("dteDBVisitDate")), QStringLiteral("dd.MM.yyyy"));
}

int TfmDD::BirthYear() const
{
    ClientDataSet *p = m_dm.cdsPatient;
    return p && p->Active() ? p->FieldByName(QStringLiteral("BIRTHDAY")).AsDate().year() : 0;
}

bool TfmDD::IsMan() const
{
    ClientDataSet *p = m_dm.cdsPatient;
    return p && p->Active() && p->FieldByName(QStringLiteral("GENDER")).AsString() == QStringLiteral("Мужской");
}

int TfmDD::CurrentVisitId() const
{
    ClientDataSet *v = m_dm.cdsVisit;
    return v && v->Active() && !v->IsEmpty() ? v->FieldByName(QStringLiteral("F_ID")).AsInteger() : 0;
}

bool TfmDD::CanEdit() const
{
    return CurrentUser.VISITS_EDIT;
}

bool TfmDD::Editing() const
{
    const ClientDataSet &c = m_routines.Card();
    return c.Active() && (c.State() == DataSetState::Edit || c.State() == DataSetState::Insert);
}

void TfmDD::SetField(const QString &column, const QVariant &value)
{
    m_routines.Card().FieldByName(column).SetValue(value);
}

QVariant TfmDD::FieldValue(const QString &column) const
{
    const ClientDataSet &c = m_routines.Card();
    if (!c.Active())
        return {};
    const platform::db::Field *f = c.FindField(column);
    return f ? f->Value() : QVariant();
}

QDate TfmDD::FieldDate(const QString &column) const
{
    const QVariant v = FieldValue(column);
    return v.isNull() || !v.isValid() ? QDate() : v.toDate();
}

// ---- Activation -----------------------------------------------------------------

void TfmDD::Showing()
{
    FormActivate();
}

void TfmDD::SetEditorsEnabled(bool enabled)
{
    for (QWidget *w : m_editors)
        w->setEnabled(enabled);
    bSave->setEnabled(enabled);
}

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
    for (QWidget *w : m_editors) {
        const auto mark = m_preventive.constFind(w);
        w->setVisible(!preventive || mark == m_preventive.constEnd() || *mark);
    }
    // The adult card shows two diagnoses only.
    m_diag[0][2]->hide();
    m_diagName[0][2]->hide();
    m_du[0][2]->hide();
}

void TfmDD::FormActivate()
{
    // 1. A card is read-only until "Редактировать" or "Новая карта ДД".
    if (!Editing())
        SetEditorsEnabled(false);
    // 3. The working year and the age.
    m_workYear = dispcard::WorkYear(Today());
    m_cardAge = VisitDate().year() - BirthYear();
    laAge->setText(QString::number(m_cardAge));
    const int purpose = Purpose();
    // 4. The preventive examination.
    if (purpose == 7) {
        if (m_cardAge < 18)
            platform::ui::messages().show(
                platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Пациенту меньше 18 лет!")});
        ShowOnly({tsEtap1, tsResult}, tsEtap1);
        ApplyPreventiveMarks(true);
    } else {
        ApplyPreventiveMarks(false);
        if (purpose == 11 && m_allPages)
            ShowOnly({tsEtap1, tsEtap2, tsResult, tsChild}, nullptr);
        else if (purpose == 11)
            ShowOnly({tsEtap1, tsResult, tsChild}, nullptr);
    }
    // 2. The men's or the women's rows (after the marks, which show or
    // hide the editors of the preventive examination).
    const bool man = IsMan();
    for (const Row &row : m_adultRows) {
        if (row.exam->sex == dispcard::Sex::Any)
            continue;
        const bool shown = (row.exam->sex == dispcard::Sex::Men) == man;
        row.caption->setVisible(shown);
        for (QWidget *w : std::initializer_list<QWidget *>{row.date, row.who, row.lpu, row.flag})
            if (w)
                w->setVisible(shown && (purpose != 7 || m_preventive.value(w, true)));
    }
    // 5. and 6. The names of the codes.
    ShowDiagnosisNames(false);
    ShowDoctorName();
    // 7. The adults' dispanserisation.
    if (purpose == 17)
        ShowOnly({tsEtap1, tsEtap2, tsResult}, tsEtap1);
    // 8. The children's card alone, without its tab.
    if (purpose == 13 || purpose == 14) {
        ShowOnly({tsChild}, tsChild);
        pcDD->setTabText(pcDD->indexOf(tsChild), QString());
        pcDD->tabBar()->hide();
    }
    RefreshDiagnosisEditors();
    m_activated = true;
    UpdateActions();
}

void TfmDD::UpdateActions()
{
    if (!m_activated || !acAdd)
        return;
    const ClientDataSet &c = m_routines.Card();
    const bool editing = Editing();
    const bool browsing = c.Active() && c.State() == DataSetState::Browse && !c.IsEmpty();
    // Making a card needs the right that editing it needs.
    acAdd->setEnabled(!editing && CanEdit());
    acEdit->setEnabled(browsing);
    acDel->setEnabled(browsing);
    acList->setEnabled(browsing);
    // The print shows the stored card.
    acPrint->setEnabled(browsing);
    bSave->setEnabled(editing);
}

// ---- Names ------------------------------------------------------------------------

void TfmDD::ShowDiagnosisNames(bool clearMissing)
{
    ClientDataSet *indices = m_dm.dataSet(QStringLiteral("cdsIndices"));
    if (indices && !indices->Active())
        indices->Open();
    for (int n = 1; n <= 3; ++n) {
        const QString code = FieldValue(QStringLiteral("MKB%1").arg(n)).toString().trimmed();
        QString name;
        const bool found = code.isEmpty() || LocateIcd(code, &name);
        for (int side = 0; side < 2; ++side)
            if (found || clearMissing)
                m_diagName[side][n - 1]->setText(code.isEmpty() ? QString() : name);
    }
}

void TfmDD::ShowDoctorName()
{
    const int code = FieldValue(QStringLiteral("DOCTOR")).toInt();
    QString display;
    if (code > 0 && LocateDoctor(code, &display)) {
        laDoctor->setText(display);
        laDoctorChild->setText(display);
    }
}

void TfmDD::RefreshDiagnosisEditors()
{
    for (int n = 1; n <= 3; ++n) {
        const QString code = FieldValue(QStringLiteral("MKB%1").arg(n)).toString();
        for (int side = 0; side < 2; ++side)
            m_diag[side][n - 1]->setText(code);
    }
}

void TfmDD::AgeFromYear(int year)
{
    laAge->setText(QString::number(year - BirthYear()));
}

// ---- Making a card --------------------------------------------------------------

void TfmDD::TakeInsurance()
{
    ClientDataSet *v = m_dm.cdsVisit;
    if (!v || !v->Active() || v->IsEmpty())
        return;
    const std::pair<const char *, const char *> columns[] = {{"IDV", "F_ID"},
                                                             {"SMO", "F_INSUR_COMPANY_KOD"},
                                                             {"POLSER", "F_POLUS_SERIA"},
                                                             {"POLNUM", "F_POLUS_NUMBER"},
                                                             {"VPOLIS", "F_CARE_GENDER"},
                                                             {"DATE_POL", "DATE_POL"}};
    for (const auto &[card, visit] : columns)
        SetField(QString::fromLatin1(card), v->FieldByName(QString::fromLatin1(visit)).Value());
}

void TfmDD::TakeDiagnoses(const QString &filter)
{
    ClientDataSet *d = m_dm.cdsDiseases;
    if (!d || !d->Active())
        return;
    const QString keep = d->Filter();
    const bool wasFiltered = d->Filtered();
    // The editor's diagnosis list stays on its row.
    const QVariant current = d->IsEmpty() ? QVariant() : d->FieldByName(QStringLiteral("F_ID")).Value();
    d->SetFilter(filter);
    d->SetFiltered(FieldValue(QStringLiteral("DD_TYPE")).toInt() == 3);
    if (d->IsEmpty())
        d->SetFiltered(false);
    d->First();
    for (int n = 1; n <= 3 && !d->Eof(); ++n, d->Next()) {
        SetField(QStringLiteral("MKB%1").arg(n), d->FieldByName(QStringLiteral("F_MKB_KOD")).Value());
        if (d->FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() == 1)
            SetField(QStringLiteral("DU%1").arg(n), 1);
    }
    d->SetFiltered(false);
    d->SetFilter(keep);
    d->SetFiltered(wasFiltered);
    if (current.isNull() || !d->Locate(QStringLiteral("F_ID"), current))
        d->First();
    ShowDiagnosisNames(true);
    RefreshDiagnosisEditors();
}

void TfmDD::acAddExecute()
{
    if (!CanEdit() || Editing())
        return;
    const int purpose = Purpose();
    ClientDataSet &card = m_routines.Card();
    try {
        // 1. The adults' dispanserisation: by year of birth.
        if (purpose == 17) {
            ShowOnly({tsEtap1, tsEtap2, tsResult}, tsEtap1);
            m_workYear = dispcard::WorkYear(Today());
            const int idpf = m_dm.cdsPatient->FieldByName(QStringLiteral("IDPF")).AsInteger();
            if (!dispcard::IsEligible(BirthYear(), idpf, m_workYear)) {
                platform::ui::messages().show(platform::ui::Message{platform::ui::kit::applicationTitle(),
                                                                    dispcard::EligibilityRefusal(m_workYear)});
                m_closing = true;
                done(QDialog::Rejected);
                return;
            }
        }
        // 2. The preventive examination has stage 1 only.
        if (purpose == 7 || purpose == 11) {
            m_allPages = false;
            ShowOnly({tsEtap1, tsResult}, tsEtap1);
            if (purpose == 11)
                pcDD->setTabVisible(pcDD->indexOf(tsChild), true);
        }
        // 3. and 4.
        const int id = m_routines.NewId();
        card.Append();
        SetEditorsEnabled(true);
        // 5.
        SetField(QStringLiteral("ID"), id);
        SetField(QStringLiteral("IDP"), m_dm.cdsPatient->FieldByName(QStringLiteral("IDP")).Value());
        TakeInsurance();
        SetField(QStringLiteral("DATE_INPUT"), Today());
        SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
        // 6. to 8.
        const int kind = dispcard::CardKindOfPurpose(purpose);
        SetField(QStringLiteral("DD_TYPE"), kind);
        if (EditorText(QStringLiteral("edDBPlaceService")).trimmed() == QLatin1String("9"))
            SetField(QStringLiteral("MBR"), 1);
        m_workYear = dispcard::WorkYear(Today());
        SetField(QStringLiteral("YEAR_D"), m_workYear);
        // 9. and 10.
        const QVariant fluo = m_dm.cdsPatient->FieldByName(QStringLiteral("DATE_FLUO")).Value();
        if (!fluo.isNull() && fluo.isValid())
            SetField(QStringLiteral("FLUOR"), fluo);
        const QString doctor = EditorText(QStringLiteral("edKodDoctor")).trimmed();
        SetField(QStringLiteral("DOCTOR"), doctor.isEmpty() ? QVariant() : QVariant(doctor.toInt()));
        for (const auto &[column, control] : {std::pair<const char *, const char *>{"SAD", "edDBBPHigh"},
                                              {"DAD", "edDBBPLow"}}) {
            bool ok = false;
            const int value = EditorText(QString::fromLatin1(control)).trimmed().toInt(&ok);
            SetField(QString::fromLatin1(column), ok ? QVariant(value) : QVariant());
        }
        // 11. and 13.
        const QDate visitDate = VisitDate();
        SetField(QStringLiteral("TER"), visitDate.isValid() ? QVariant(visitDate) : QVariant());
        SetField(QStringLiteral("DAT_E_DD"), FieldValue(QStringLiteral("TER")));
        const QString doctorName = EditorText(QStringLiteral("laDoctorFamily"));
        (kind == 3 || kind == 4 ? laDoctor : laDoctorChild)->setText(doctorName);
        // 12.
        for (const QString &column : dispcard::ZeroOnNewCard())
            SetField(column, 0);
        // 14.
        SetField(QStringLiteral("PERIOD_R"),
                 dispcard::SettlementPeriod(FieldDate(QStringLiteral("DAT_E_DD")), QString::number(m_workYear)));
        // 15. and 16.
        TakeDiagnoses(QStringLiteral("F_CASE_KOD = 0 OR F_CASE_KOD = 3"));
        SetField(QStringLiteral("DD_STAGE"), 1);
        // 17.
        QWidget *start = pcDD->isTabVisible(pcDD->indexOf(tsChild)) && !(kind == 3 || kind == 4)
                             ? Control(QStringLiteral("DAT_B_DD"), true)
                             : Control(QStringLiteral("DAT_B_DD"));
        if (kind != 3 && kind != 4)
            pcDD->setCurrentWidget(tsChild);
        start->setEnabled(true);
        start->setFocus();
    } catch (const std::exception &e) {
        if (card.State() == DataSetState::Insert)
            card.Cancel();
        platform::ui::kit::showError(QStringLiteral("Ошибка при создании карты ДД"), e);
    }
    UpdateActions();
}

// ---- Editing, list, delete ------------------------------------------------------

void TfmDD::acEditExecute()
{
    ClientDataSet &card = m_routines.Card();
    if (!CanEdit() || !card.Active() || card.IsEmpty() || Editing())
        return;
    card.Edit();
    SetEditorsEnabled(true);
    m_allPages = false;
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    if (kind == 3 || kind == 4) {
        ShowPagesOfKind(kind);
    } else {
        if (Purpose() != 13 && Purpose() != 14)
            pcDD->setTabVisible(pcDD->indexOf(tsChild), true);
        pcDD->setCurrentWidget(tsChild);
        Control(QStringLiteral("DAT_B_DD"), true)->setFocus();
    }
    UpdateActions();
}

void TfmDD::acListExecute()
{
    ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty()) {
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("У пациента нет осмотров!")});
        return;
    }
    pnlList->setVisible(!pnlList->isVisible());
    if (pnlList->isVisible())
        dbgList->setFocus();
}

void TfmDD::ListRowClicked()
{
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    m_allPages = false;
    if (kind == 3 || kind == 4)
        ShowPagesOfKind(kind);
    AgeFromYear(FieldValue(QStringLiteral("YEAR_D")).toInt());
    ShowDiagnosisNames(true);
    laDoctor->clear();
    laDoctorChild->clear();
    ShowDoctorName();
    RefreshDiagnosisEditors();
}

void TfmDD::acPrintExecute()
{
    const ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty() || Editing())
        return;
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    ddprint::CardPrintSource source;
    source.card = &card;
    source.patient = m_dm.cdsPatient;
    source.ownLpu = m_dm.cdsOurHospitals;
    source.doctorLabel = (kind == 3 || kind == 4 ? laDoctor : laDoctorChild)->text();
    source.today = Today();
    ddprint::PrintCard(this, ddprint::CardPrintKind::Adult, source);
}

void TfmDD::acDelExecute()
{
    if (!CanEdit()) {
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Недостаточно прав")});
        return;
    }
    ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty() || Editing())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить карту ДД?"),
                               QStringLiteral("Подтверждение"))
        != platform::ui::MessageButton::Yes)
        return;
    if (!m_routines.Delete())
        return;
    m_closing = true;
    done(QDialog::Accepted);
}

// ---- Saving ------------------------------------------------------------------------

void TfmDD::WriteDiagnoses(bool children)
{
    const int side = children ? 1 : 0;
    for (int n = 1; n <= 3; ++n) {
        const QString code = dispcard::StoredCode(m_diag[side][n - 1]->text());
        SetField(QStringLiteral("MKB%1").arg(n), code.isEmpty() ? QVariant() : QVariant(code));
    }
}

bool TfmDD::Save()
{
    if (!Editing())
        return true;
    if (!SaveChecks())
        return false;
    SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
    // Re-attach to the current visit.
    const int visit = CurrentVisitId();
    if (visit != 0 && FieldValue(QStringLiteral("IDV")).toInt() != visit
        && platform::ui::askYesNo(QStringLiteral("Карта создана из другого посещения!\n"
                                                 "Прикрепить к текущему посещению с переносом данных?"),
                                  QStringLiteral("Подтверждение"))
               == platform::ui::MessageButton::Yes) {
        TakeInsurance();
        SetField(QStringLiteral("DATE_INPUT"), Today());
        SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
        SetField(QStringLiteral("DD_TYPE"), dispcard::CardKindOfPurpose(Purpose()));
        laDoctor->clear();
        laDoctorChild->clear();
        if (FieldValue(QStringLiteral("YEAR_D")).isNull())
            SetField(QStringLiteral("YEAR_D"), m_workYear);
        const QVariant fluo = m_dm.cdsPatient->FieldByName(QStringLiteral("DATE_FLUO")).Value();
        if (!fluo.isNull() && fluo.isValid())
            SetField(QStringLiteral("FLUOR"), fluo);
        const QString doctor = EditorText(QStringLiteral("edKodDoctor")).trimmed();
        SetField(QStringLiteral("DOCTOR"), doctor.isEmpty() ? QVariant() : QVariant(doctor.toInt()));
        const QDate visitDate = VisitDate();
        SetField(QStringLiteral("DAT_E_DD"), visitDate.isValid() ? QVariant(visitDate) : QVariant());
        if (FieldValue(QStringLiteral("DD_STAGE")).toInt() == 3) {
            SetField(QStringLiteral("TER2"), FieldValue(QStringLiteral("DAT_E_DD")));
        } else {
            SetField(QStringLiteral("TER"), FieldValue(QStringLiteral("DAT_E_DD")));
            for (const auto &[column, control] : {std::pair<const char *, const char *>{"SAD", "edDBBPHigh"},
                                                  {"DAD", "edDBBPLow"}}) {
                bool ok = false;
                const int value = EditorText(QString::fromLatin1(control)).trimmed().toInt(&ok);
                SetField(QString::fromLatin1(column), ok ? QVariant(value) : QVariant());
            }
        }
        TakeDiagnoses(QStringLiteral("F_CASE_KOD = 0"));
    }
    return m_routines.Save();
}

void TfmDD::acSaveExecute()
{
    if (!Editing())
        return;
    if (!Save())
        return;
    m_closing = true;
    done(QDialog::Accepted);
}

void TfmDD::bCancelClick()
{
    if (Editing())
        m_routines.Card().Cancel();
    m_closing = true;
    done(QDialog::Rejected);
}

bool TfmDD::CloseQuery()
{
    if (m_closing || !Editing())
        return true;
    if (platform::ui::askYesNo(QStringLiteral("Сохранить карту ДД?"), QStringLiteral("Подтверждение"))
        == platform::ui::MessageButton::Yes)
        // A refused check or a failed write keeps the window open with
        // what was typed.
        return Save();
    m_routines.Card().Cancel();
    return true;
}

void TfmDD::Closed()
{
    m_closing = false;
}

void TfmDD::Later(QWidget *target)
{
    QPointer<QWidget> t(target);
    QTimer::singleShot(0, this, [t] {
        if (t && t->isVisible())
            t->setFocus(Qt::OtherFocusReason);
    });
}

void TfmDD::Refuse(const QString &text, QWidget *focus, QWidget *page)
{
    if (page)
        pcDD->setCurrentWidget(page);
    platform::ui::messages().show(platform::ui::Message{platform::ui::kit::applicationTitle(), text});
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        Later(focus);
    }
}
