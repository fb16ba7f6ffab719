#include "dispensary/RegisterDispensary.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "dispensary/api/AnalysesLink.h"
#include "dispensary/api/DispensaryLink.h"
#include "dispensary/DispensaryRoutines.h"
#include "dispensary/TDispensaryFM.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "dispensary/PregnancyCardRoutines.h"
#include "dispensary/TfmAnalys.h"
#include "dispensary/TfmPreg.h"
#include "dispensary/DispCardRoutines.h"
#include "dispensary/DispCardRules.h"
#include "dispensary/TfmDD.h"
#include "dispensary/TfmDD18.h"
#include "dispensary/TfmDDrz.h"
#include "visits/api/VisitEditorLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include <QScopeGuard>
#include <QStringList>

using platform::db::ClientDataSet;

namespace {

// The card of the current patient: without the right to edit it and without
// a card there is nothing to show; otherwise the window, modally. Both
// datasets are closed afterwards, whatever happened, which discards what was
// not saved.
bool openPregnancyCard(QWidget *parent)
{
    if (!Datamod || !currentPatient().RowOf(*Datamod).Has())
        return false;
    NoticeOpenMode = 3;
    const int idp = currentPatient().Key();
    PregnancyCardRoutines card(*Datamod);
    auto closeBoth = qScopeGuard([&card] { card.CloseAll(); });
    try {
        card.OpenCard(idp);
        if (!CurrentUser.VISITS_PREG_EDIT && card.Card().IsEmpty()) {
            platform::ui::messages().show(
                platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Информации о беременности нет")});
            return true;
        }
        TfmPreg fm(parent);
        card.OpenConstParams(idp);
        fm.exec();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
    return true;
}

// "Исследования ДД" of the visit editor (run with the editor as parent): the
// card dataset opened on every card of the current patient, the card window
// shown modally, and the dataset given back its own statement afterwards,
// whatever happened. Only for a visit of an examination purpose with
// result 30.
bool openDispanserisationCard(QWidget *parent)
{
    if (!Datamod || !Datamod->FcdsDD || !currentPatient().RowOf(*Datamod).Has())
        return false;
    const auto text = registry().Link(links::VisitEditorText);
    if (!text)
        return false;
    const int purpose = text(QStringLiteral("edDBVisitPurpose"), false).trimmed().toInt();
    if (!dispcard::IsCardPurpose(purpose) || text(QStringLiteral("edDBResult"), false).trimmed() != QLatin1String("30"))
        return false;
    const int idp = currentPatient().Key();
    DispCardRoutines cards(*Datamod);
    auto release = qScopeGuard([&cards] { cards.Release(); });
    try {
        cards.OpenCards(idp);
        TfmDD fm(*Datamod, cards, parent);
        fm.exec();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
    return true;
}

// "Углубленная ДД" (purpose 17, 7 or 11) and "ДОРЗ" (any purpose) of the
// visit editor, result 30: the card dataset on the patient's cards of the
// card's own table, the window modally, and the dataset given back its own
// statement afterwards.
template <class Window>
bool openOwnTableCard(QWidget *parent, const QString &sql, bool examPurposeOnly)
{
    if (!Datamod || !Datamod->FcdsDD || !currentPatient().RowOf(*Datamod).Has())
        return false;
    const auto text = registry().Link(links::VisitEditorText);
    if (!text)
        return false;
    const int purpose = text(QStringLiteral("edDBVisitPurpose"), false).trimmed().toInt();
    if (examPurposeOnly && purpose != 17 && purpose != 7 && purpose != 11)
        return false;
    if (text(QStringLiteral("edDBResult"), false).trimmed() != QLatin1String("30"))
        return false;
    const int idp = currentPatient().Key();
    DispCardRoutines cards(*Datamod);
    auto release = qScopeGuard([&cards] { cards.Release(); });
    try {
        cards.OpenCards(idp, sql);
        Window fm(*Datamod, cards, parent);
        fm.exec();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
    return true;
}

// "Диспансерный учет": the patient's rows, read afresh from the main window
// (`reopen`), as they are from the visit editor.
bool openDispensary(QWidget *parent, bool reopen)
{
    TDatamod *dm = Datamod;
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    if (!dm || !patient.Has() || !CurrentUser.DISP_VIEW)
        return false;
    try {
        if (reopen)
            DispensaryRoutines(*dm).OpenRows(currentPatient().Key());
        QString name = patient.FindField(QStringLiteral("FIO")) ? patient.FieldByName(QStringLiteral("FIO")).AsString()
                                                                : QString();
        if (name.trimmed().isEmpty())
            name = QStringList{patient.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
                               patient.FieldByName(QStringLiteral("FIRST_NAME")).AsString(),
                               patient.FieldByName(QStringLiteral("MIDDLE_NAME")).AsString()}
                       .join(QLatin1Char(' '));
        TDispensaryFM fm(*dm, parent);
        fm.setWindowTitle(name.trimmed() + QStringLiteral(" - Диспансерный учет"));
        fm.exec();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
    return true;
}

} // namespace

void RegisterDispensary(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acPreg"), openPregnancyCard);
    // "Лаборатория" (F9): the analyses list, from the menu or the tool bar.
    registry.RegisterCommand(QStringLiteral("acAnalys"), [](QWidget *parent) { return OpenAnalysesList(parent, true); });
    // The dispanserisation card, from the visit editor's "Исследования ДД".
    registry.RegisterCommand(QStringLiteral("TfmDD"), openDispanserisationCard);
    registry.RegisterCommand(QStringLiteral("TfmDD18"), [](QWidget *parent) {
        return openOwnTableCard<TfmDD18>(parent, DispCardRoutines::kDeepCardsSql, true);
    });
    registry.RegisterCommand(QStringLiteral("TfmDDrz"), [](QWidget *parent) {
        return openOwnTableCard<TfmDDrz>(parent, DispCardRoutines::kReproductiveCardsSql, false);
    });
    registry.SetLink(links::AnalysesFromPatientList, OpenAnalysesFromPatientList);
    registry.RegisterCommand(QStringLiteral("acDispensary"), [](QWidget *parent) { return openDispensary(parent, true); });
    registry.SetLink(links::DispensaryRecords, [](QWidget *parent) { openDispensary(parent, false); });
}
