// The visit's patient documents and the windows of other libraries that the
// editor opens with what it shows: the coupon, the referral and the visit
// history through the main window's patient documents, the federal
// organisations' picker of "ЛПУ (фед)", and the examination protocol.
#include "visits/TVisitsFM.h"

#include "visits/VisitEditorText.h"
#include "visits/VisitEntryHelpers.h"

#include "core/Registry.h"
#include "core/qelCommon.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/Forms.h"
#include "reports/api/ReportLinks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using platform::db::ClientDataSet;

// Hands what the editor shows to windows reached through registry links. Printed documents get
// either a set of field texts copied at the call or, for the history, a callback that writes the
// rows; the protocol editor gets a function that returns a control's text by name. When a link is
// not available, the command ends without a message.
links::VisitDocumentValues TVisitsFM::VisitDocumentTexts() const
{
    links::VisitDocumentValues v;
    const QVariant date = dteDBVisitDate->value();
    v.dteDBVisitDate = date.isValid() ? date.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    v.edDBPaymentKind = edDBPaymentKind->text();
    v.laPaymentKind = laPaymentKind->text();
    v.edDBVisitPurpose = edDBVisitPurpose->text();
    v.laVisitPurpose = laVisitPurpose->text();
    v.edDBResult = edDBResult->text();
    v.laResult = laResult->text();
    // The item's data is passed, not its caption; with nothing chosen the text is empty.
    v.rgExtr = rgExtr->currentIndex() < 0 ? QString() : rgExtr->currentData().toString();
    v.edKodDoctor = edKodDoctor->text();
    v.edDBPlaceService = edDBPlaceService->text();
    v.laPlaceService = laPlaceService->text();
    v.laNameAnotherLPU = laNameAnotherLPU->text();
    // The tooltip holds the profile's name, put there by edOtdelExit, while the field itself holds
    // only the code.
    v.edOtdelHint = edOtdel->toolTip();
    v.edNapr = edNapr->text();
    v.edMKB = edMKB->text();
    v.laPrich = laPrich->text();
    v.edDBTrauma = edDBTrauma->text();
    v.laTrauma = laTrauma->text();
    return v;
}

bool TVisitsFM::PrintVisitDocument(int kind)
{
    const auto print = registry().Link(links::PrintPatientDocument);
    if (!print)
        return false;
    links::PatientDocument document;
    document.kind = kind;
    // The history callback captures this editor, so the editor must still exist when the callback
    // is run.
    if (kind == 9)
        document.rows = [this](platform::sheet::Workbook &book) { WriteVisitHistory(book); };
    else
        document.visit = VisitDocumentTexts();
    return print(this, document);
}

void TVisitsFM::edLPUfedDblClick()
{
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("MOFED"), this);
    if (!picked || !m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    // Setting the text below does not emit textEdited, so edLPUfedChange will not run and the row
    // is put into edit here. A row already being edited or inserted keeps its state.
    if (visit->Active() && !visit->IsEmpty() && visit->State() == platform::db::DataSetState::Browse)
        visit->Edit();
    edLPUfed->setToolTip(picked->name);
    edLPUfed->setText(picked->code);
}

void TVisitsFM::acDHExecute()
{
    if (!m_dm)
        return;
    const auto open = registry().Link(links::ProtocolEditor);
    if (!open)
        return;
    // A test read of the protocols' table: its failure is reported and the
    // editor still opens.
    try {
        m_dm->SQLConnection1.query(QStringLiteral("select count(*) from VISIT_EH"));
    } catch (const platform::db::Error &e) {
        platform::ui::messages().show(platform::ui::Message{
            QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка при открытии таблицы историй болезней\r\r") + e.kindName() + QStringLiteral("\r")
                + e.message(),
            platform::ui::MessageIcon::Error});
    }
    ProtocolMode = 0;
    links::ProtocolEditorCall call;
    call.mode = 0;
    call.speciality = visits::entry::tagOf(laDoctorFamily);
    // A name ending in ":hint" asks for the tooltip: "edOtdel:hint" loses its last five characters
    // and becomes a request for the hint of edOtdel.
    call.visitText = [](const QString &control) {
        return control.endsWith(QLatin1String(":hint")) ? visits::VisitEditorText(control.chopped(5), true)
                                                        : visits::VisitEditorText(control, false);
    };
    open(this, call);
}

// Reads the global VisitsFM, which is why the callback above needs no captured editor.
QString visits::VisitEditorText(const QString &control, bool hint)
{
    return platform::ui::kit::controlText(VisitsFM, control, hint);
}
