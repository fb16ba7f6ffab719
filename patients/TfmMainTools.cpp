// The register tools of the main window: the medical-examination pattern
// copied into the patient, the fluorography import, one patient's data
// moved to another and the ICD-10 duplicates cleared.
#include "patients/TfmMain.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "patients/FluoImport.h"
#include "patients/PatternVisitCopy.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QScopeGuard>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

// Connects named actions to handlers that act on the data module's tables, each of which returns
// without a message when the data it needs is absent. Copying and assigning a patient are two
// steps of one job, joined by CopiedPatientId and CopiedPatientFio: the first fills them, the
// second uses and clears them, and an id of 0 means nothing is remembered. Exceptions from the
// pattern copy, the import and the ICD-10 cleaning end in an error box.
void TfmMain::WireToolCommands()
{
    const auto own = [this](const char *name, auto handler) {
        QAction *a = actionNamed(QString::fromLatin1(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, handler);
        MarkOwnCommand(a);
    };
    own("acPatternVisits", &TfmMain::acPatternVisitsExecute);
    own("UvdFluo", &TfmMain::UvdFluoClick);
    own("acCopyPatientData", &TfmMain::acCopyPatientDataExecute);
    own("acAssignPatientData", &TfmMain::acAssignPatientDataExecute);
    own("miClearMKB", &TfmMain::miClearMKBClick);
}

void TfmMain::acPatternVisitsExecute()
{
    TDatamod *dm = Datamod;
    if (!dm || !dm->cdsPatient->Active() || dm->cdsPatient->IsEmpty())
        return;
    // Set after the patient test, so both calls run on every later way out, Cancel and a caught
    // error included, but not when no patient was open.
    auto after = qScopeGuard([this] {
        FocusPatientSearch();
        ShowVisitCounts();
    });
    const ui::MessageButton answer = ui::askYesNoCancel(
        QStringLiteral("Добавить сегодняшней датой? \rЕсли \"НЕТ\" дата берется из шаблона."), ui::kConfirmCaption,
        ui::MessageButton::No);
    if (answer == ui::MessageButton::Cancel)
        return;
    try {
        // The range is a member named directly on the temporary result, which keeps that result
        // alive for the whole loop. The boxes appear once the copying is over.
        for (const ui::Message &box : patients::CopyPatternVisits(*dm, answer == ui::MessageButton::Yes).boxes)
            ui::showBox(box);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при добавлении посещений медосмотра"), e);
    }
}

void TfmMain::UvdFluoClick()
{
    TDatamod *dm = Datamod;
    if (!dm)
        return;
    const auto path = ui::openFile(QStringLiteral("Открыть"), ProgramFolder(), QStringLiteral("Файл флюорографий|*.txt"));
    if (!path)
        return;
    if (!SharedQuery)
        SharedQuery = std::make_unique<ClientDataSet>();
    try {
        // Declared inside the try block so that it is destroyed before the catch block opens its
        // error box.
        kit::WaitCursor wait;
        ui::showBox(patients::ImportFluorography(dm->SQLConnection1, *SharedQuery, *path, ui::showBox).box);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при импорте данных флюорографии"), e);
    }
}

void TfmMain::acCopyPatientDataExecute()
{
    const ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (!patients || !patients->Active() || patients->IsEmpty())
        return;
    // Id and name are kept as values, so the user can move to another row before assigning; a
    // second copy replaces the first.
    CopiedPatientId = patients->FieldByName(QStringLiteral("IDP")).AsInteger();
    CopiedPatientFio = patients->FieldByName(QStringLiteral("FIO")).AsString();
}

void TfmMain::acAssignPatientDataExecute()
{
    const ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (CopiedPatientId == 0 || !patients || !patients->Active() || patients->IsEmpty())
        return;
    // Whatever the answer, the remembered patient serves once.
    auto forget = qScopeGuard([this] {
        CopiedPatientId = 0;
        CopiedPatientFio.clear();
    });
    const int target = patients->FieldByName(QStringLiteral("IDP")).AsInteger();
    const QString question = QStringLiteral("Вы действительно хотите перенести данные пациента \r\"") + CopiedPatientFio
                             + QStringLiteral("\" пациенту \"") + patients->FieldByName(QStringLiteral("FIO")).AsString()
                             + QStringLiteral("\" ?");
    if (!ui::confirm(question, ui::kConfirmCaption, ui::MessageButton::No))
        return;
    // True lets the work go on; false ends it here, with neither the refresh nor the success
    // message.
    if (!routines::ShowWriteError(PatientRoutines(*Datamod).MergePatients(CopiedPatientId, target)))
        return;
    acRefreshPatientsExecute();
    ui::information(QStringLiteral("Успешное завершение переноса данных"), kit::applicationTitle());
}

void TfmMain::miClearMKBClick()
{
    ClientDataSet *indices = Datamod ? Datamod->dataSet(QStringLiteral("cdsIndices")) : nullptr;
    if (!indices)
        return;
    try {
        kit::WaitCursor wait;
        if (!indices->Active())
            indices->Open();
        const QString index = QStringLiteral("KODMKB");
        // Sorting by KOD_ALT puts equal codes next to each other, so the loop finds duplicates by
        // comparing a row with the one kept before it.
        if (!indices->IndexExists(index))
            indices->AddIndex(index, QStringLiteral("KOD_ALT"));
        indices->SetIndexName(index);
        // The first row of each code stays; each deletion is written at once.
        QVariant previous;
        // Needed because previous starts as an empty value: a first row without a code could
        // compare equal to it and be deleted.
        bool first = true;
        indices->First();
        while (!indices->Eof()) {
            const QVariant code = indices->FieldValue(QStringLiteral("KOD_ALT"));
            if (!first && code == previous) {
                // No Next here: the loop counts on Delete leaving the following row current. With
                // codes A, A, B the first A is kept, the second deleted, and B is then compared
                // with A.
                indices->Delete();
                platform::db::applyChangesOrThrow(*indices);
            } else {
                previous = code;
                first = false;
                indices->Next();
            }
        }
    } catch (const std::exception &e) {
        indices->Close();
        kit::showError(QStringLiteral("Ошибка при очистке МКБ"), e);
        return;
    }
    ui::information(QStringLiteral("МКБ очищен успешно!"), kit::applicationTitle());
    indices->Close();
}
