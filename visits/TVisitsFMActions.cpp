// The visit editor's one action update and the hooks of its visit commands.
// The update runs on every change of what it reads (the visit and diagnosis
// rows, their states, the page, the purpose, result, date and doctor
// fields) and sets a property only when it differs.
#include "visits/TVisitsFM.h"

#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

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
    for (const auto &[name, kind] : {std::pair<const char *, int>{"acPrint", 3}, {"acPrintN", 6}, {"acHist", 9}})
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, kind] { PrintVisitDocument(kind); });
    // The windows of other libraries, opened through the registry with the
    // editor as their parent.
    for (const auto &[name, command] : {std::pair<const char *, const char *>{"acIzve", "TfmIzve"},
                                        {"acHospList", "THospitalListFM"}})
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this,
                    [this, command] { registry().Run(QString::fromLatin1(command), this); });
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

    if (!m_dm)
        return;
    // The update's inputs.
    const auto update = [this] { UpdateActions(); };
    for (ClientDataSet *ds : {m_dm->cdsVisit, m_dm->cdsDiseases}) {
        connect(ds, &ClientDataSet::scrolled, this, update);
        connect(ds, &ClientDataSet::dataSetChanged, this, update);
        connect(ds, &ClientDataSet::stateChanged, this, update);
        connect(ds, &ClientDataSet::recordChanged, this, update);
    }
    connect(pgcFullVisit, &QTabWidget::currentChanged, this, update);
    for (QLineEdit *e : {edKodDoctor, edDBVisitPurpose, edDBResult})
        connect(e, &QLineEdit::textChanged, this, update);
    connect(dteDBVisitDate, &NullableDateEdit::valueChanged, this, update);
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
    const int page = pgcFullVisit->currentIndex();
    const bool restricted = ForcedRightsLpu;
    const QVariant resultValue = empty ? QVariant() : visit->FieldByName(QStringLiteral("F_RESULT_KOD")).Value();
    const int result = resultValue.toInt();
    const int purpose = empty ? 0 : visit->FieldByName(QStringLiteral("F_PURPOSE")).AsInteger();

    enableIfDiffers(action(QStringLiteral("acSetDiseaseMain")), CanEdit && hasDiagnosis && page == 1);

    // The visit's documents and cards.
    const bool ddResult = result == 30 || result == 31 || result == 33;
    const bool ddPurpose = purpose == 7 || purpose == 11 || purpose == 13 || purpose == 14 || purpose == 15
                           || purpose == 16 || purpose == 17 || purpose == 18;
    const bool ddVisit = !isEditing && ddResult && ddPurpose;
    enableIfDiffers(action(QStringLiteral("acIsDD")),
               ddVisit && (registered("TfmDD") || registered("TfmKartaMO") || registered("TfmIssl")));
    enableIfDiffers(action(QStringLiteral("acUdd")), ddVisit && registered("TfmDD18"));
    showIfDiffers(action(QStringLiteral("tbDorz")), purpose == 171);
    enableIfDiffers(action(QStringLiteral("tbDorz")), registered("TfmDDrz"));
    enableIfDiffers(action(QStringLiteral("acIzve")), !restricted && CurrentUser.IZVE_VIEW && registered("TfmIzve"));
    enableIfDiffers(action(QStringLiteral("acHospList")), !restricted && !isEditing && registered("THospitalListFM"));
    enableIfDiffers(action(QStringLiteral("acDH")),
               !restricted && !empty && ExistingMode == 1 && CanEdit && registry().HasLink(links::ProtocolEditor));
    // The patient documents: always, once the main window prints them.
    const bool documents = registry().HasLink(links::PrintPatientDocument);
    for (const char *name : {"acPrint", "acPrintN", "acHist"})
        enableIfDiffers(action(QString::fromLatin1(name)), documents);
    enableIfDiffers(action(QStringLiteral("acPrintSt")),
                    !restricted && !empty && !dteDBVisitDate->isNull() && !edKodDoctor->text().trimmed().isEmpty()
                        && registry().HasLink(QStringLiteral("PrintReportDocument")));
    showIfDiffers(bUslDN, this, !isEditing && !resultValue.isNull() && purpose == 33);
    if (bOnko)
        enableIfDiffers(bOnko, registered(bOnko->text() == QStringLiteral("Лечение Covid") ? "TfmAmbCov" : "TStacServFM"));
    UpdateEntryActions();
    UpdateAgListActions();
}
