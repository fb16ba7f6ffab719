/*
 * Opens the visit editor modally after the checks that the chosen way in needs. OpenVisitEditor
 * turns away a missing patient, a missing right or a failed policy check, then filters the shared
 * cdsVisit list, creates the editor and offers a first visit when the list is empty. Two scope
 * guards tidy up, so the order of the declarations matters: the patient is reread when exec
 * returns, then the editor is destroyed, and the list's filter is put back last.
 */
#include "visits/VisitOpeners.h"

#include "visits/PolicyCheck.h"
#include "visits/TVisitsFM.h"
#include "visits/VisitEditorRules.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

#include <QScopeGuard>

#include <memory>

using platform::db::ClientDataSet;

namespace visits {

namespace {

// How one way in sets up the editor: existingMode is 1 to show stored visits and 0 to start a new
// one; visitKind is 0 for ordinary, 1 for hypertension and 2 for pregnancy visits. The patient's
// name is appended to the caption.
struct OpenerKind
{
    int existingMode;
    int visitKind;
    const char *caption;
};

OpenerKind kindOf(VisitOpener opener)
{
    switch (opener) {
    case VisitOpener::ViewVisits:
        return {1, 0, "Регистрация посещений - "};
    case VisitOpener::NewVisit:
        return {0, 0, "Регистрация посещений - "};
    case VisitOpener::AddAGVisit:
        return {0, 1, "Регистрация гипертонических посещений - "};
    case VisitOpener::ViewAGVisits:
        return {1, 1, "Регистрация диспансерных АГ-посещений - "};
    case VisitOpener::PregnancyVisits:
        return {1, 2, "Посещение беременной - "};
    }
    // Reached only by a value outside the enumeration, since the switch handles each enumerator
    // and has no default.
    return {1, 0, ""};
}

QString patientName(const ShownPatientRow &patient)
{
    const auto f = [&patient](const char *name) { return patient.FieldByName(QString::fromLatin1(name)).AsString(); };
    return CaptionName(f("LAST_NAME"), f("FIRST_NAME"), f("MIDDLE_NAME"));
}

} // namespace

bool OpenVisitEditor(QWidget *mainWindow, VisitOpener opener)
{
    TDatamod *dm = Datamod;
    if (!dm || !currentPatient().RowOf(*dm).Has())
        return false;
    // Opening a new hypertension visit writes the patient's card rows
    // before the editor's own right takes effect: it needs that right.
    if (opener == VisitOpener::AddAGVisit && !CurrentUser.VISITS_AG_EDIT)
        return false;
    if (opener == VisitOpener::NewVisit) {
        const PolicyCheckResult policy = RunPolicyCheck(*dm, platform::ui::showBox);
        if (policy.box)
            platform::ui::showBox(*policy.box);
        if (!OpensEditor(policy.outcome))
            return false;
    }

    const OpenerKind kind = kindOf(opener);
    ClientDataSet *list = dm->cdsVisit;
    const QString oldFilter = list->Filter();
    // The list goes back as it was on every way out.
    auto restore = qScopeGuard([&] {
        // Filtering goes off for each way in, but the filter text is put back only for pregnancy
        // visits, the one case that replaces it.
        list->SetFiltered(false);
        if (opener == VisitOpener::PregnancyVisits)
            list->SetFilter(oldFilter);
    });
    if (opener == VisitOpener::PregnancyVisits)
        list->SetFilter(QStringLiteral("VISIT_IS_PREG = 1"));
    // Kind 1 switches on the filter text the list already holds, kind 2 the one just set; kind 0
    // leaves filtering as it was.
    if (kind.visitKind != 0)
        list->SetFiltered(true);

    auto editor = std::make_unique<TVisitsFM>(mainWindow);
    editor->ExistingMode = kind.existingMode;
    editor->VisitKind = kind.visitKind;
    if (opener == VisitOpener::ViewVisits)
        editor->NewVisitPending = false;

    if (kind.existingMode == 1 && (!list->Active() || list->IsEmpty())) {
        // An empty list offers the first visit to a user who may add one.
        const auto noVisits = [] {
            platform::ui::information(QStringLiteral("Посещений нет"), QStringLiteral("Сообщение"));
            return false;
        };
        bool add = false;
        if (opener == VisitOpener::ViewVisits)
            add = CurrentUser.VISITS_EDIT ? platform::ui::confirm(QStringLiteral("Посещений пока нет. Добавить новое посещение?"))
                                          : noVisits();
        else if (opener == VisitOpener::ViewAGVisits)
            add = CurrentUser.VISITS_AG_EDIT ? platform::ui::confirm(QStringLiteral("Диспанерных АГ-посещений нет. Добавить ?"))
                                             : noVisits();
        else
            add = platform::ui::confirm(QStringLiteral("Диспанерных посещений беременной нет. Добавить ?"));
        if (!add)
            return false;
        // A view that found nothing turns into the entry of a new visit, so the editor must leave
        // its existing-visits mode.
        editor->ExistingMode = 0;
    }
    editor->setWindowTitle(QString::fromUtf8(kind.caption) + patientName(currentPatient().RowOf(*dm)));
    {
        // The pregnancy editor's register marks: the patient read afresh.
        auto reread = qScopeGuard([&] {
            if (opener != VisitOpener::PregnancyVisits)
                return;
            ShowPatientAfresh(*dm);
        });
        editor->exec();
    }
    return true;
}

} // namespace visits
