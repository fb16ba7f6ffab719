// The deceased mark of the patient card: marking a patient dead through the
// attachment dialog in its death form, or bringing him back.
#include "patients/TfmMain.h"

#include "core/Registry.h"
#include "classifiers/api/ClassifierLinks.h"
#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "core/RightBoxes.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

// Ends every open dispensary record of the patient on the date of death
// with reason 2, each written at once.
void closeOpenDispensary(int idp, const QDate &deathDate)
{
    ClientDataSet *disp = Datamod->dataSet(QStringLiteral("cdsDispensary"));
    disp->Close();
    if (disp->Params().Count() > 0)
        disp->Params()[0].Value = idp;
    else if (DataSetProvider *p = Datamod->ProviderOf(disp); p && p->DataSet())
        p->DataSet()->Params()[0].Value = idp;
    disp->Open();
    for (disp->First(); !disp->Eof(); disp->Next()) {
        if (!disp->FieldByName(QStringLiteral("DATE_END")).IsNull())
            continue;
        disp->Edit();
        disp->FieldByName(QStringLiteral("DATE_END")).SetAsDate(deathDate);
        disp->FieldByName(QStringLiteral("REASON_END")).SetAsInteger(2);
        disp->Post();
        disp->ApplyUpdates(-1);
    }
    disp->Close();
}

} // namespace

void TfmMain::acKillExecute()
{
    ClientDataSet *p = Datamod ? Datamod->cdsPatient : nullptr;
    if (!p || !p->Active() || p->IsEmpty())
        return;
    // The mark is posted with the row: never over a card being edited (its
    // values have not passed the card check), never without the right.
    if (!CurrentUser.PAT_EDIT || PatientCardState != CardViewing || p->State() != DataSetState::Browse)
        return;
    try {
        EditPatientRow();
        if (p->FieldByName(QStringLiteral("IS_DEAD")).AsInteger() != 0) {
            const QString question =
                QStringLiteral("Уверены? Оживляем пациента? Следующие данные будут удалены:\n"
                               "   - отметка смерти пациента\n   - дата смерти = ")
                + p->FieldByName(QStringLiteral("DATE_DELETE")).AsString() + QStringLiteral("\n")
                + QStringLiteral("   - диагноз = ") + p->FieldByName(QStringLiteral("WORK_CONDITION5")).AsString();
            if (platform::ui::confirm(question, platform::ui::kConfirmCaption, platform::ui::MessageButton::No)) {
                p->FieldByName(QStringLiteral("IS_DEAD")).SetAsInteger(0);
                p->FieldByName(QStringLiteral("DATE_DELETE")).Clear();
                p->FieldByName(QStringLiteral("WORK_CONDITION5")).Clear();
            }
        } else {
            // The attachment dialog relabelled (the classifiers' window).
            const auto dialog = registry().Link(links::DeathMarkDialog);
            if (const std::optional<DeathMark> mark = dialog ? dialog(this) : std::nullopt) {
                const QDate deathDate = mark->date;
                p->FieldByName(QStringLiteral("DATE_DELETE")).SetAsDate(deathDate);
                QString cause = mark->cause.trimmed();
                if (cause.endsWith(QLatin1Char('.')))
                    cause.chop(1);
                p->FieldByName(QStringLiteral("WORK_CONDITION5")).SetAsString(cause);
                p->FieldByName(QStringLiteral("IS_DEAD")).SetAsInteger(1);
                closeOpenDispensary(p->FieldByName(QStringLiteral("IDP")).AsInteger(), deathDate);
            }
        }
    } catch (const platform::db::Error &e) {
        platform::ui::error(
            platform::ui::kit::errorText(QStringLiteral("Ошибка при отметке умершего"), e, platform::db::ErrorSeparators{}));
    }
    // The row is posted in every case, an unchanged one is just left.
    routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient());
}
