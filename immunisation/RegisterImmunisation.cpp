/*
 * Opens the immunisation windows and ties them to the main window's commands. Each opener builds
 * its window inside a try and shows an error box when that throws, so a failed build does not
 * reach the caller as an exception. Windows run with exec() belong to a unique_ptr and are freed
 * after it returns, while the card shown beside its owner is left to Qt to free.
 */
#include "immunisation/RegisterImmunisation.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "immunisation/ImunPlan.h"
#include "immunisation/TfrmMain.h"
#include "immunisation/TfrmShem.h"
#include "platform/ui/kit/ErrorText.h"

#include <memory>

namespace {

// A card with its lists for the patient, captioned; nullptr (after the
// error box) when it could not be built.
TfrmMain *cardFor(QWidget *owner, int userKey, int patientKey)
{
    // Owns the card while it is being filled, so that an exception from SetPatient or showCart
    // frees it; release() then hands it to the caller, who must free it.
    std::unique_ptr<TfrmMain> card;
    try {
        card.reset(TfrmMain::CreateCard(owner, userKey));
        card->SetPatient(patientKey);
        card->showCart(patientKey);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QString(), e);
        return nullptr;
    }
    return card.release();
}

} // namespace

bool OpenVaccinationCard(QWidget *mainWindow)
{
    CurrentPatient &patient = currentPatient();
    // A key of 0 or less counts as no current patient, and no card is built.
    if (patient.Key() <= 0)
        return false;
    std::unique_ptr<TfrmMain> card(cardFor(mainWindow, CurrentUser.ID, patient.Key()));
    // The home-call journal opened from the card browses.
    patient.HomeCallCloseMode = 0;
    if (card)
        card->exec();
    return true;
}

void ShowVaccinationCardBeside(QWidget *owner, int patientKey)
{
    TfrmMain *card = cardFor(owner, CurrentUser.ID, patientKey);
    if (!card)
        return;
    // No pointer to this card is kept, so closing has to delete it. The modal card must not get
    // this attribute, since its unique_ptr deletes it already.
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setModal(false);
    card->show();
}

bool OpenVaccinationPlan(QWidget *mainWindow)
{
    std::unique_ptr<TfrmPlan> plan;
    try {
        plan = std::make_unique<TfrmPlan>(mainWindow);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QString(), e);
        return false;
    }
    plan->exec();
    return true;
}

void RegisterImmunisation(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acShema"), [](QWidget *parent) {
        std::unique_ptr<TfrmShem> editor;
        try {
            editor = std::make_unique<TfrmShem>(parent);
        } catch (const std::exception &e) {
            platform::ui::kit::showError(QString(), e);
            return false;
        }
        // The global points to the editor only while it runs and is cleared before the editor is
        // freed, so it is not left dangling.
        frmShem = editor.get();
        editor->exec();
        frmShem = nullptr;
        return true;
    });
    registry.RegisterCommand(QStringLiteral("acKarta"), OpenVaccinationCard);
    registry.RegisterCommand(QStringLiteral("acPlan"), OpenVaccinationPlan);
}
