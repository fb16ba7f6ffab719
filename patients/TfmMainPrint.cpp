// The main window's patient documents: the print routine the window's print
// actions and other windows (through links::PrintPatientDocument) run, and
// the consent to the processing of personal data.
#include "patients/TfmMain.h"

#include "classifiers/api/ClassifierLinks.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "patients/PatientDocumentPrint.h"
#include "platform/ui/kit/Forms.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "reports/api/ReportLinks.h"
#include "core/RightBoxes.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

bool hasPatient(const ClientDataSet *p) { return p && p->Active() && !p->IsEmpty(); }

// A write to the patient row the database refused (PostPatient has said
// why) is given up: the card is not left editing a change nobody typed.
void giveUpPatientWrite(ClientDataSet &p)
{
    if (p.State() == DataSetState::Edit || p.State() == DataSetState::Insert)
        p.Cancel();
    p.CancelUpdates();
}

// The print date on the patient (CHAR3X3), stored at once. A row being
// edited is left alone: its values have not passed the card's checks.
void stampPatient(TDatamod &dm)
{
    ClientDataSet &p = *dm.cdsPatient;
    if (p.State() != DataSetState::Browse)
        return;
    p.Edit();
    p.FieldByName(QStringLiteral("CHAR3X3")).SetAsString(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (!routines::ShowWriteError(PatientRoutines(dm).PostPatient()))
        giveUpPatientWrite(p);
}

} // namespace

QString TfmMain::CardControlText(const QString &control, bool hint) const
{
    return platform::ui::kit::controlText(this, control, hint);
}

bool TfmMain::PrintPatientDocument(const links::PatientDocument &document, QWidget *owner)
{
    TDatamod *dm = Datamod;
    if (!dm)
        return false;
    if (!hasPatient(dm->cdsPatient)) {
        platform::ui::information(QStringLiteral("Нет пациента для печати: список пациентов пуст"));
        return false;
    }
    const QString code = patients::DocumentTemplateCode(document.kind);
    const auto print = registry().Link(links::PrintReportDocumentWith);
    if (code.isEmpty() || !print)
        return false;
    PrintDocumentKind = document.kind;
    bool reached = false;
    // Once the template was opened: the window's shared query freed and the
    // quick search emptied, whichever way the print ends.
    auto cleanUp = qScopeGuard([this, &reached] {
        if (!reached)
            return;
        SharedQuery.reset();
        if (PatientListMode && edFindText) {
            edFindText->clear();
            if (edFindText->isEnabled())
                edFindText->setFocus();
        }
    });
    const auto card = [this](const QString &control, bool hint) { return CardControlText(control, hint); };
    links::ReportDocumentOptions options;
    options.selectFirstBodyCell = true;
    options.alwaysShow = document.kind == 9;
    try {
        return print(owner ? owner : this, code,
                     [&](platform::sheet::Workbook &book) {
                         reached = true;
                         // The stamp stays whatever the print does afterwards.
                         stampPatient(*dm);
                         if (const auto box = patients::FillPatientDocument(*dm, book, document, card))
                             platform::ui::showBox(*box);
                         if (document.kind == 9 && document.rows)
                             document.rows(book);
                     },
                     options);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при печати документа пациента:"), e);
        return false;
    }
}

void TfmMain::acVellorExecute()
{
    links::PatientDocument document;
    document.kind = 1;
    PrintPatientDocument(document);
}

void TfmMain::acSvedExecute()
{
    links::PatientDocument document;
    document.kind = 2;
    PrintPatientDocument(document);
}

void TfmMain::acSved2Execute()
{
    links::PatientDocument document;
    document.kind = 8;
    PrintPatientDocument(document);
}

void TfmMain::acSoglasExecute()
{
    ClientDataSet *p = Datamod ? Datamod->cdsPatient : nullptr;
    if (!hasPatient(p))
        return;
    // The consent is stored with the row: never over a card being edited
    // (its values have not passed the card check), never without the right.
    if (!CurrentUser.PAT_EDIT || PatientCardState != CardViewing || p->State() != DataSetState::Browse)
        return;
    const auto dialog = registry().Link(links::ConsentDialog);
    if (!dialog)
        return;
    const QDate stored = p->FieldByName(QStringLiteral("SOGLASEN")).AsDate();
    EditPatientRow();
    const std::optional<ConsentAnswer> answer = dialog(this, stored.isValid() ? stored : QDate::currentDate());
    if (!answer) {
        if (p->State() == DataSetState::Edit || p->State() == DataSetState::Insert)
            p->Cancel();
        return;
    }
    if (answer->date.isValid())
        p->FieldByName(QStringLiteral("SOGLASEN")).SetAsDate(answer->date);
    else
        p->FieldByName(QStringLiteral("SOGLASEN")).Clear();
    if (!routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient())) {
        // No form for a consent that was not stored.
        giveUpPatientWrite(*p);
        return;
    }
    if (answer->date.isValid() && answer->print) {
        links::PatientDocument document;
        document.kind = 8;
        PrintPatientDocument(document);
    }
}
