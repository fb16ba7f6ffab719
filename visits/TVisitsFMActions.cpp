// The visit editor's one action update and the hooks of its visit commands.
// The update runs on every change of what it reads (the visit, diagnosis,
// patient and list rows, their states, the page, the coded fields, the
// list panels) and once more when the event loop is next free, and sets a
// property only when it differs.
#include "visits/TVisitsFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "dispensary/api/DispensaryLink.h"
#include "outpatient/api/OutpatientLinks.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/AreaHooks.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <utility>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

void enableIfDiffers(QAction *a, bool on)
{
    if (a && a->isEnabled() != on)
        a->setEnabled(on);
}

void enableIfDiffers(QWidget *w, bool on)
{
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

void showIfDiffers(QAction *a, bool on)
{
    if (a && a->isVisible() != on)
        a->setVisible(on);
}

void showIfDiffers(QWidget *w, QWidget *window, bool on)
{
    if (w && w->isVisibleTo(window) != on)
        w->setVisible(on);
}

// A window another library opens through the registry; its command stays
// off until that library registers it.
bool registered(const char *command)
{
    return registry().IsRegistered(QString::fromLatin1(command));
}

// Sets the background and text colours of a control, only when either differs.
void paintIfDiffers(QWidget *w, QPalette::ColorRole background, QPalette::ColorRole text)
{
    const QPalette &app = QApplication::palette();
    QPalette palette = w->palette();
    if (palette.color(QPalette::Base) == app.color(background) && palette.color(QPalette::Text) == app.color(text))
        return;
    palette.setColor(QPalette::Base, app.color(background));
    palette.setColor(QPalette::Text, app.color(text));
    w->setPalette(palette);
}

// The commands a restricted clinic never has, whatever their own rule says.
bool offInRestrictedClinic(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("acFilterAGVisits"), QStringLiteral("acPrepareAGVisit"), QStringLiteral("acShowRecepts"),
        QStringLiteral("acService"),        QStringLiteral("acActionsPat"),     QStringLiteral("acIzve"),
        QStringLiteral("acDH"),             QStringLiteral("acHospList"),       QStringLiteral("acPrintSt")};
    return names.contains(name);
}

} // namespace

void TVisitsFM::ConnectVisitCommands()
{
    bOnko = findChild<QPushButton *>(QStringLiteral("bOnko"));
    bUslDN = findChild<QPushButton *>(QStringLiteral("bUslDN"));
    const auto on = [this](const char *name, void (TVisitsFM::*slot)()) {
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, slot);
    };
    on("acSetDiseaseMain", &TVisitsFM::acSetDiseaseMainExecute);
    on("acIsDD", &TVisitsFM::acIsDDExecute);
    on("acUdd", &TVisitsFM::acUddExecute);
    on("tbDorz", &TVisitsFM::tbDorzExecute);
    on("acPrintSt", &TVisitsFM::acPrintStExecute);
    on("acDH", &TVisitsFM::acDHExecute);
    on("acDispensary", &TVisitsFM::acDispensaryExecute);
    on("acShowRecepts", &TVisitsFM::acShowReceptsExecute);
    on("acService", &TVisitsFM::acServiceExecute);
    on("acActionsPat", &TVisitsFM::acActionsPatExecute);
    for (const auto &[name, kind] : {std::pair<const char *, int>{"acPrint", 3}, {"acPrintN", 6}, {"acHist", 9}})
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, kind = kind] { PrintVisitDocument(kind); });
    // The windows of other libraries, opened through the registry with the
    // editor as their parent.
    for (const auto &[name, command] : {std::pair<const char *, const char *>{"acIzve", "TfmIzve"},
                                        {"acHospList", "THospitalListFM"}})
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this,
                    [this, command = command] { registry().Run(QString::fromLatin1(command), this); });
    QAction *user = makeAction("acUser", QStringLiteral("Пользователь"));
    addAction(user);
    user->setEnabled(true);
    connect(user, &QAction::triggered, this, &TVisitsFM::acUserExecute);
    const std::pair<const char *, QKeySequence> keys[] = {
        {"acIzve", QKeySequence(Qt::CTRL | Qt::Key_K)}, {"acIsDD", QKeySequence(Qt::Key_F10)},
        {"acPrint", QKeySequence(Qt::CTRL | Qt::Key_P)}, {"acPrintN", QKeySequence(Qt::ALT | Qt::Key_P)},
        {"acHist", QKeySequence(Qt::Key_F11)},           {"acHospList", QKeySequence(Qt::ALT | Qt::Key_L)},
        {"acDH", QKeySequence(Qt::Key_F12)},             {"acUser", QKeySequence(Qt::Key_F9)}};
    for (const auto &[name, key] : keys)
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setShortcut(key);
    if (bOnko)
        connect(bOnko, &QPushButton::clicked, this, &TVisitsFM::bOnkoClick);
    ConnectReferralFields();
    if (bUslDN) {
        if (QLayout *page = tsReallyVisit->layout())
            page->addWidget(bUslDN);
        connect(bUslDN, &QPushButton::clicked, this, &TVisitsFM::bUslDNClick);
    }
    connect(edMainMKB, &QLineEdit::textChanged, this, &TVisitsFM::edMainMKBChange);
    connect(medKodMKB, &QLineEdit::textEdited, this, &TVisitsFM::medKodMKBChange);

    // The trauma picker's command: F3 and a double click on the trauma kind
    // reach the picker only while it is enabled.
    connect(makeAction("acTraumaSelect", QStringLiteral("Вид травмы")), &QAction::triggered, this,
            &TVisitsFM::acTraumaSelectExecute);

    if (!m_dm)
        return;
    // The update's inputs. The handlers set the editor's own flags (the
    // injury and register marks, the oncology suspicion) after the rows
    // changed: the second run, once the event loop is free, takes them.
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, &TVisitsFM::UpdateActions);
    const auto update = [this] { RequestUpdate(); };
    for (ClientDataSet *ds : {m_dm->cdsVisit, m_dm->cdsDiseases}) {
        connect(ds, &ClientDataSet::scrolled, this, update);
        connect(ds, &ClientDataSet::dataSetChanged, this, update);
        connect(ds, &ClientDataSet::stateChanged, this, update);
        connect(ds, &ClientDataSet::recordChanged, this, update);
    }
    WatchPatientRow(*m_dm, this, update);
    connect(pgcFullVisit, &QTabWidget::currentChanged, this, update);
    for (QLineEdit *e : {edKodDoctor, edDBVisitPurpose, edDBResult})
        connect(e, &QLineEdit::textChanged, this, update);
    for (NullableDateEdit *d : {dteDBVisitDate, dteSave})
        connect(d, &NullableDateEdit::valueChanged, this, update);
}

void TVisitsFM::RequestUpdate()
{
    // A closed editor is not shown again: its commands stay as they are.
    if (m_closed)
        return;
    if (m_updatesHeld > 0) {
        m_updateMissed = true;
        return;
    }
    UpdateActions();
    if (m_updateTimer)
        m_updateTimer->start();
}

void TVisitsFM::WatchAgListPage(QWidget *page, const AgListPage &list)
{
    m_agLists.insert(page, list);
    const auto update = [this] { RequestUpdate(); };
    if (list.rows) {
        connect(list.rows, &ClientDataSet::dataSetChanged, this, update);
        connect(list.rows, &ClientDataSet::stateChanged, this, update);
        connect(list.rows, &ClientDataSet::scrolled, this, update);
    }
    if (list.dataPanel)
        kit::onShownOrHidden(list.dataPanel, update);
    for (QLineEdit *e : {list.code, list.days})
        if (e)
            connect(e, &QLineEdit::textChanged, this, update);
    if (list.date)
        connect(list.date, &NullableDateEdit::valueChanged, this, update);
    if (list.group)
        connect(list.group, &QComboBox::currentIndexChanged, this, update);
    RequestUpdate();
}

void TVisitsFM::UpdateActions()
{
    if (!m_dm || !m_shown || m_closed)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    const bool empty = !visit->Active() || visit->IsEmpty();
    const bool isEditing = visit->Active()
                           && (visit->State() == DataSetState::Edit || visit->State() == DataSetState::Insert);
    const bool hasDiagnosis = diseases->Active() && !diseases->IsEmpty();
    const bool onCoupon = pgcFullVisit->currentIndex() == 1;
    const bool restricted = ForcedRightsLpu;
    const auto visitValue = [&](const char *field) {
        return empty ? QVariant() : visit->FieldByName(QString::fromLatin1(field)).Value();
    };
    const QVariant resultValue = visitValue("F_RESULT_KOD");
    const int result = resultValue.toInt();
    const int purpose = visitValue("F_PURPOSE").toInt();
    // Each command is set once, the restricted clinic's refusals taken in.
    const auto want = [&](const QString &name, bool on) {
        enableIfDiffers(action(name), on && !(restricted && offInRestrictedClinic(name)));
    };

    // A closed case keeps its number.
    enableIfDiffers(edDBHandleID, result == 0);
    paintIfDiffers(edDBHandleID, result == 0 ? QPalette::Base : QPalette::Dark,
                   result == 0 ? QPalette::Text : QPalette::Base);
    enableIfDiffers(pnlMainInfo, !empty);
    enableIfDiffers(edMKB, edDBTrauma->isEnabled());
    want(QStringLiteral("acDH"),
         !restricted && !empty && ExistingMode == 1 && CanEdit && registry().HasLink(links::ProtocolEditor));
    want(QStringLiteral("acAddVisit"), ExistingMode == 1 && CanEdit);
    want(QStringLiteral("acDelVisit"), !empty && !isEditing && CanEdit);
    want(QStringLiteral("acPasteToPattern"), CanEdit && VisitKind == 0 && !empty && !isEditing && result > 0);
    want(QStringLiteral("acDispensary"),
         !restricted && !isEditing && CurrentUser.DISP_VIEW && registry().HasLink(links::DispensaryRecords));

    // The diagnoses: the main one goes only while another is left.
    want(QStringLiteral("acAddDisease"), onCoupon && !empty && CanEdit);
    want(QStringLiteral("acChangeDisease"), onCoupon && hasDiagnosis && CanEdit);
    const bool onMain = hasDiagnosis && diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1;
    want(QStringLiteral("acDelDisease"), onCoupon && hasDiagnosis && CanEdit && (!onMain || diseases->RecordCount() > 1));
    want(QStringLiteral("acFilterAGVisits"), !restricted && ExistingMode == 1 && VisitKind == 0);
    want(QStringLiteral("acPrintSt"), !restricted && !empty && !dteDBVisitDate->isNull()
                                          && !edKodDoctor->text().trimmed().isEmpty()
                                          && registry().HasLink(QStringLiteral("PrintReportDocument")));
    want(QStringLiteral("acHospList"), !restricted && !isEditing && registered("THospitalListFM"));
    want(QStringLiteral("acExit"), ExistingMode == 1);
    showIfDiffers(pnZNO, this, DiagnosisOncologyMark || visitValue("ZNONAPR").toInt() > 0);

    // Save: a visit that took a register diagnosis waits for its result.
    const bool registerPending = AgRegisterNewPatient || AgRegisterVisitPending || PregRegisterNewPatient
                                 || PregRegisterVisitPending || MiRegisterNewPatient || MiRegisterVisitPending;
    const bool canSave = isEditing
                         && (VisitKind != 0 ? result != 0 : (!registerPending || result >= 1));
    want(QStringLiteral("acSave"), canSave);
    want(QStringLiteral("acCancel"), isEditing);
    want(QStringLiteral("acTraumaSelect"), CanEdit && hasDiagnosis && HasInjuryDiagnosis);

    // The dispanserisation cards of a saved visit.
    const bool ddResult = result == 30 || result == 31 || result == 33;
    const bool ddPurpose = purpose == 7 || purpose == 11 || (purpose >= 13 && purpose <= 18);
    const bool ddVisit = !canSave && ddResult && ddPurpose;
    want(QStringLiteral("acIsDD"), ddVisit && (registered("TfmDD") || registered("TfmKartaMO") || registered("TfmIssl")));
    want(QStringLiteral("acUdd"), ddVisit && registered("TfmDD18"));
    showIfDiffers(bUslDN, this, !isEditing && !resultValue.isNull() && purpose == 33);
    showIfDiffers(action(QStringLiteral("tbDorz")), purpose == 171);
    want(QStringLiteral("tbDorz"), registered("TfmDDrz"));

    const ShownPatientRow patient = currentPatient().RowOf(*m_dm);
    const bool patientAg = patient.Has() && patient.FieldByName(QStringLiteral("IS_AG")).AsInteger() == 1;
    want(QStringLiteral("acPrepareAGVisit"), !restricted && HasAgDispensaryDiagnosis && VisitKind == 0 && CanEdit
                                                 && result >= 1 && patientAg && visitValue("VISIT_IS_AG").toInt() == 0);
    want(QStringLiteral("acSetDiseaseMain"), CanEdit && hasDiagnosis && onCoupon);
    want(QStringLiteral("acShowRecepts"),
         !restricted && CurrentUser.RECEPTS_LG_VIEW && registry().HasLink(links::PreferentialRecepts));
    want(QStringLiteral("acService"), !restricted && CurrentUser.SERV_VIEW);
    want(QStringLiteral("acActionsPat"), !restricted && CurrentUser.ACTIONS_VIEW);
    want(QStringLiteral("acIzve"), !restricted && CurrentUser.IZVE_VIEW && registered("TfmIzve"));

    // No rule of their own: on once the main window prints the documents,
    // the treatment window once its library is there.
    const bool documents = registry().HasLink(links::PrintPatientDocument);
    for (const char *name : {"acPrint", "acPrintN", "acHist"})
        want(QString::fromLatin1(name), documents);
    if (bOnko)
        enableIfDiffers(bOnko, registered(bOnko->text() == QStringLiteral("Лечение Covid") ? "TfmAmbCov" : "TStacServFM"));

    UpdateAgListPage(empty, isEditing);
    PaintVisitRow();
}

void TVisitsFM::UpdateAgListPage(bool empty, bool isEditing)
{
    const auto list = m_agLists.constFind(pgcFullVisit->currentWidget());
    if (VisitKind != 1 || list == m_agLists.constEnd()) {
        // Outside the lists nothing locks the editor.
        enableIfDiffers(dbgGridDate, !isEditing);
        if (VisitKind == 1)
            for (QWidget *w : {static_cast<QWidget *>(tlbVisits), static_cast<QWidget *>(tvVisitInfo), pnlButtons})
                enableIfDiffers(w, true);
        return;
    }
    const AgListPage &l = *list;
    const bool panelShown = l.dataPanel && !l.dataPanel->isHidden();
    if (panelShown && l.save) {
        // Drugs need their code; the coded lists an ICD-10 code of three
        // characters or more and a date, the hospitalisations their days,
        // the invalidity its group.
        const QString code = l.code ? l.code->text().trimmed() : QString();
        bool ready = l.date ? kit::IcdField::StoredCode(code).size() >= 3 && !l.date->isNull() : !code.isEmpty();
        if (l.days)
            ready = ready && !l.days->text().trimmed().isEmpty();
        if (l.group)
            ready = ready && l.group->currentIndex() >= 0;
        enableIfDiffers(l.save, ready);
    }
    const bool hasRows = l.rows && l.rows->Active() && !l.rows->IsEmpty();
    enableIfDiffers(l.add, !panelShown);
    enableIfDiffers(l.change, !panelShown && hasRows);
    enableIfDiffers(l.remove, !panelShown && hasRows);

    // An entry being added or changed keeps the rest of the editor out.
    enableIfDiffers(tlbVisits, !panelShown);
    enableIfDiffers(pnlButtons, !panelShown);
    enableIfDiffers(l.grid, !panelShown);
    enableIfDiffers(tvVisitInfo, !panelShown && !empty);
    // The visit list also stays off while the visit itself is edited.
    enableIfDiffers(dbgGridDate, !panelShown && !isEditing);
}
