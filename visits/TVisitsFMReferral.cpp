// The visit page's fields with reactions of their own: the referral to or
// from another clinic with its automatic number, the profile, the oncology
// service and the federal organisation looked up, the price from the
// tariff, the policy copied from the patient, the appeal kind, the
// emergency mark, the external cause of an injury and the save date.
#include "visits/TVisitsFM.h"

#include "visits/VisitCommandRules.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// Wires the visit page's fields to their lookups, pickers and keys, and carries the results into
// the current visit row. Code checks share one path: open the reference book if needed, locate the
// code, then show its name in a label or tooltip, or report that it is missing. Pickers set the
// text from code, which does not emit textEdited, so they write the row's column themselves.
// Without a data module the handlers change no data, and those that write a column also need an
// open, non-empty visit set.
void errorBox(const QString &text, const QString &caption = QStringLiteral("Ошибка"))
{
    platform::ui::Message m;
    m.caption = caption;
    m.text = text;
    m.icon = platform::ui::MessageIcon::Error;
    platform::ui::messages().show(m);
}

// After the focus change in progress.
void focusLater(QWidget *w)
{
    // The widget is also the timer's context, so the call is dropped if the widget is destroyed
    // before it runs.
    QTimer::singleShot(0, w, [w] { w->setFocus(); });
}

// Opens the book on first use and leaves it open for later lookups. A null set is passed on, so
// callers test the result.
ClientDataSet *openBook(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

} // namespace

// Call once per editor: a second call would connect the same signals again and run their handlers
// twice.
void TVisitsFM::ConnectReferralFields()
{
    // textEdited reports typing only, so a clinic code loaded with a visit does not draw a
    // referral number.
    connect(edDBAnotherLPU, &QLineEdit::textEdited, this, &TVisitsFM::edDBAnotherLPUChange);

    auto *otdel = new kit::CodedField(edOtdel);
    otdel->Check = [this] { return edOtdelExit(); };
    otdel->Next = [this]() -> QWidget * { return edDBBPHigh; };

    auto *napr = new kit::CodedField(edNapr);
    // Enter has its own handler, edNaprKeyDown, connected below.
    napr->CheckOnEnter = false;
    napr->Check = [this] { return edNaprExit(); };
    auto *zno = new kit::CodedField(edZNOusl);
    zno->CheckOnEnter = false;
    zno->PickOnF3 = false;
    zno->Pick = [this] { edZNOuslDblClick(); };
    // Leaving this field checks the referral number, not the service code. The answer is true even
    // when the number is missing, because the focus is sent to edNapr instead of being kept here.
    zno->Check = [this] {
        if (!edNaprExit())
            focusLater(edNapr);
        return true;
    };
    for (QLineEdit *e : {edNapr, edZNOusl})
        kit::onEnter(e, [this] { return edNaprKeyDown(Qt::Key_Return); });

    auto *fed = new kit::CodedField(edLPUfed);
    fed->CheckOnEnter = false;
    fed->Check = [this] { return edLPUfedExit(); };
    fed->Pick = [this] { edLPUfedDblClick(); };
    connect(edLPUfed, &QLineEdit::textEdited, this, &TVisitsFM::edLPUfedChange);

    kit::onDoubleClick(edCost, [this] {
        edCostDblClick();
        return true;
    });
    kit::onDoubleClick(edDBPoliceNumber, [this] {
        edDBPoliceNumberDblClick();
        return true;
    });
    connect(cbObr, qOverload<int>(&QComboBox::activated), this, &TVisitsFM::cbObrChange);
    kit::onKey(cbObr, Qt::Key_Delete, [this] { return cbObrKeyDown(Qt::Key_Delete); });
    connect(rgExtr, qOverload<int>(&QComboBox::activated), this, &TVisitsFM::rgExtrClick);

    // The external cause: Latin letters and layout while typed, looked up
    // when left, checked on Enter.
    auto *cause = new kit::IcdField(edMKB, laPrich, false);
    cause->CheckOnEnter = false;
    cause->Check = [this] { return edMKBExit(); };
    cause->Pick = [this] { edMKBDblClick(); };
    kit::onEnter(edMKB, [this] { return edMKBKeyDown(Qt::Key_Return); });

    for (platform::ui::NullableDateEdit *d : {dteSave, dteDatPol}) {
        kit::caretToStartOnFocus(d);
        kit::onFocusIn(d, [this] { dteSaveEnter(); });
    }
}

// ---- Referral ----------------------------------------------------------------------

void TVisitsFM::edDBAnotherLPUChange()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    // Columns are written only when the row is already in edit; otherwise just the controls
    // change.
    const bool rowEditing = visit->Active() && !visit->IsEmpty() && editing(*visit);
    const QList<QWidget *> referral{edOtdel, laOtdel, edNapr, rgNapr, laNapr, dtePlandat, laPlandat};
    const QString text = edDBAnotherLPU->text().trimmed();
    if (text.isEmpty()) {
        const QSignalBlocker block(edOtdel);
        edOtdel->clear();
        edNapr->clear();
        if (rowEditing) {
            visit->FieldByName(QStringLiteral("OTDEL")).Clear();
            visit->FieldByName(QStringLiteral("NAPR_NUM")).Clear();
        }
        for (QWidget *w : referral)
            w->setVisible(false);
        return;
    }
    // Only the success of the conversion matters here; the number itself is not used.
    bool ok = false;
    text.toInt(&ok);
    if (!ok) {
        errorBox(QStringLiteral("Не цифра!"));
        focusLater(edDBAnotherLPU);
        return;
    }
    for (QWidget *w : referral)
        w->setVisible(true);
    // A stored visit keeps the referral number it has; one is proposed only while a new visit is
    // pending.
    if (!NewVisitPending)
        return;
    // The number the save would draw in the visit's own year; a failed read
    // proposes 1, and the save draws the number all the same.
    const QDate visitDate = rowEditing ? visit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate() : QDate();
    try {
        ReferralNumber = int(
            VisitRoutines::StoredReferralNumberAfter(m_dm->SQLConnection1, VisitRoutines::ReferralYear(visitDate)));
    } catch (const platform::db::Error &) {
        ReferralNumber = 1;
    }
    // ReferralNumber stays behind for the save, which compares it with NAPR_NUM. If 57 was
    // proposed and still stands, a new number is drawn at the write; if the user changed it to 60,
    // 60 is passed on as typed.
    const QString number = QString::number(ReferralNumber);
    if (rowEditing)
        visit->FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(number);
    edNapr->setText(number);
}

// An empty profile is accepted. Otherwise the text must be a whole number found in F_KOD, and the
// name goes into the tooltip, from which the printed documents take it.
bool TVisitsFM::edOtdelExit()
{
    const QString text = edOtdel->text().trimmed();
    if (text.isEmpty() || !m_dm)
        return true;
    ClientDataSet *profiles = openBook(*m_dm, "cdsProfilk");
    bool ok = false;
    const int code = text.toInt(&ok);
    if (profiles && ok && profiles->Locate(QStringLiteral("F_KOD"), code)) {
        edOtdel->setToolTip(profiles->FieldByName(QStringLiteral("F_NAME")).AsString());
        focusLater(edDBBPHigh);
        return true;
    }
    // The old name goes too, or the tooltip would describe a different code from the one in the
    // field.
    edOtdel->setToolTip(QString());
    errorBox(QStringLiteral("Такой код отсутствует в справочнике"));
    return false;
}

// Only emptiness is refused; the form of the number is not checked.
bool TVisitsFM::edNaprExit()
{
    if (!edNapr->text().trimmed().isEmpty())
        return true;
    errorBox(QStringLiteral("Не задан номер направления"));
    return false;
}

// Serves Enter in both the referral number and the service field. With ExistingMode 0 and no
// diagnosis yet it starts adding one, if that command is enabled; otherwise the focus goes to the
// diagnosis list.
bool TVisitsFM::edNaprKeyDown(int key)
{
    if (!kit::isEnterKey(key) || !m_dm)
        return false;
    // A closed diagnosis set counts as having no diagnoses.
    const bool noDiagnosis = !m_dm->cdsDiseases->Active() || m_dm->cdsDiseases->IsEmpty();
    QAction *add = action(QStringLiteral("acAddDisease"));
    if (ExistingMode == 0 && noDiagnosis && add && add->isEnabled())
        add->trigger();
    else
        dbgVisitDiseases->setFocus();
    return true;
}

void TVisitsFM::edZNOuslDblClick()
{
    // The medical-services picker of the reference books.
    if (const auto picked = registry().Pick(QStringLiteral("KOD_SERV"), this)) {
        edZNOusl->setText(picked->code);
        edZNOusl->setToolTip(picked->name);
        // Without a visit row the picked service is shown but stored nowhere.
        ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
        if (visit && visit->Active() && !visit->IsEmpty()) {
            if (!editing(*visit))
                visit->Edit();
            visit->FieldByName(QStringLiteral("ZNOUSL")).SetAsString(picked->code);
        }
    }
}

// ---- Federal organisation ------------------------------------------------------------

void TVisitsFM::edLPUfedChange()
{
    // Typing only puts the row into edit; no column is written here.
    ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
    if (visit && visit->Active() && !visit->IsEmpty() && !editing(*visit))
        visit->Edit();
}

bool TVisitsFM::edLPUfedExit()
{
    const QString text = edLPUfed->text().trimmed();
    if (text.isEmpty() || !m_dm)
        return true;
    ClientDataSet *mof = openBook(*m_dm, "cdsMOF");
    // The code is searched as text, not converted to a number as in edOtdelExit.
    if (mof && mof->Locate(QStringLiteral("KOD"), text)) {
        edLPUfed->setToolTip(mof->FieldByName(QStringLiteral("NAMEK")).AsString());
        return true;
    }
    errorBox(QStringLiteral("Код MO не найден в справочнике"), QStringLiteral("Сообщение"));
    return false;
}

// ---- Price, policy, appeal, emergency -------------------------------------------------

void TVisitsFM::edCostDblClick()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    if (!visit->Active() || visit->IsEmpty())
        return;
    // Stays 0 if the doctor is not found, and the tariff is then asked for speciality 0.
    int speciality = 0;
    // The doctor is located by the id kept in the field's Tag property, not by the code shown in
    // it.
    if (ClientDataSet *doctors = openBook(*m_dm, "cdsDoctor");
        doctors && doctors->Locate(QStringLiteral("F_ID"), edKodDoctor->property("Tag").toInt()))
        speciality = doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
    // Priced for the date of the visit, not for today.
    SharedAmount = VisitRoutines(*m_dm).VisitTariff(speciality, dteDBVisitDate->value().toDate());
    if (!editing(*visit))
        visit->Edit();
    visit->FieldByName(QStringLiteral("COST")).SetAsFloat(SharedAmount);
}

void TVisitsFM::edDBPoliceNumberDblClick()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    const ShownPatientRow patient = currentPatient().RowOf(*m_dm);
    if (!visit->Active() || visit->IsEmpty() || !patient.Has())
        return;
    if (!editing(*visit))
        visit->Edit();
    // The tooltip belonged to the company being replaced.
    edDBInsurCompany->setToolTip(QString());
    const auto copy = [&](const char *to, const char *from) {
        visit->FieldByName(QString::fromLatin1(to)).SetValue(patient.FieldByName(QString::fromLatin1(from)).Value());
    };
    copy("F_INSUR_COMPANY_KOD", "COMPANY_KOD");
    copy("F_POLUS_SERIA", "POLICY_SERIA");
    copy("F_POLUS_NUMBER", "POLICY_NUM");
    copy("F_CARE_GENDER", "VPOLICY");
    copy("DATE_POL", "POLICE_DATE_BEGIN");
    // The save writes DATE_POL from this control, so leaving the old date in it would undo the
    // copy above.
    dteDatPol->setValue(patient.FieldByName(QStringLiteral("POLICE_DATE_BEGIN")).Value());
}

void TVisitsFM::cbObrChange()
{
    ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
    if (!visit || !visit->Active() || visit->IsEmpty())
        return;
    if (!editing(*visit))
        visit->Edit();
    // The list index itself is stored, so the order of the items is part of the data; after Delete
    // the value is -1.
    visit->FieldByName(QStringLiteral("F_LIST_VN_ID")).SetAsInteger(cbObr->currentIndex());
}

bool TVisitsFM::cbObrKeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return false;
    cbObr->setCurrentIndex(-1);
    // Called by hand because setCurrentIndex does not emit activated.
    cbObrChange();
    return true;
}

// Index 1 is the emergency mark. With purpose "1" the mark is taken back to index 0; with another
// purpose except "4", say "2", the user is told and sent to the purpose field, but the mark stays.
void TVisitsFM::rgExtrClick()
{
    const QString purpose = edDBVisitPurpose->text();
    // Reads the list anew at each call, so after the reset below the second test fails and only
    // one message appears.
    const auto emergency = [this] { return rgExtr->currentIndex() == 1; };
    if (emergency() && purpose == QLatin1String("1")) {
        platform::ui::information(
            QStringLiteral("Для цели в \"неотложной форме\" отметка экстренной помощи не ставится!"));
        rgExtr->setCurrentIndex(0);
        ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
        // A row not in edit is left as it is, since only the list's display has to be put back.
        if (visit && visit->Active() && !visit->IsEmpty() && editing(*visit))
            visit->FieldByName(QStringLiteral("EXTR_HELP")).SetAsInteger(0);
        edDBVisitPurpose->setFocus();
    }
    if (emergency() && purpose != QLatin1String("4")) {
        platform::ui::information(QStringLiteral("Экстренная помощь ставится только для цели \"4\"!"));
        edDBVisitPurpose->setFocus();
    }
}

// ---- External cause ---------------------------------------------------------------------

bool TVisitsFM::edMKBExit()
{
    // An empty code is accepted and clears the name.
    const QString code = visits::ExternalCauseCode(edMKB->text());
    if (code.isEmpty() || !m_dm) {
        laPrich->clear();
        return true;
    }
    ClientDataSet *indices = openBook(*m_dm, "cdsIndices");
    if (indices && indices->Locate(QStringLiteral("KOD_ALT"), code)) {
        laPrich->setText(indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        // Tested after the name is shown, so a code that exists but is not allowed here is refused
        // with its name still visible.
        if (!visits::ExternalCauseInRange(code)) {
            platform::ui::information(QStringLiteral("Недопустимый код МКБ"));
            return false;
        }
        return true;
    }
    errorBox(QStringLiteral("Такой код отсутствует в справочнике"));
    laPrich->clear();
    // Unlike a code out of range, an unknown one is reported but not refused.
    return true;
}

void TVisitsFM::edMKBDblClick()
{
    if (const auto picked = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        edMKB->setText(picked->code);
        laPrich->setText(picked->name);
        ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
        if (visit && visit->Active() && !visit->IsEmpty()) {
            if (!editing(*visit))
                visit->Edit();
            // Stored as picked; the save later passes MKB_TR through CodeWithoutDot.
            visit->FieldByName(QStringLiteral("MKB_TR")).SetAsString(picked->code);
        }
    }
}

// An empty code lets Enter move on, while an unknown one brings a message and leaves the focus
// here. The range is not tested at this point: moving the focus to the save button makes the field
// run edMKBExit.
bool TVisitsFM::edMKBKeyDown(int key)
{
    if (!kit::isEnterKey(key) || !m_dm)
        return false;
    const QString code = visits::ExternalCauseCode(edMKB->text());
    QPushButton *save = bSaveVisitButton();
    if (!code.isEmpty()) {
        ClientDataSet *indices = openBook(*m_dm, "cdsIndices");
        if (!indices || !indices->Locate(QStringLiteral("KOD_ALT"), code)) {
            errorBox(QStringLiteral("Такой код отсутствует в справочнике"));
            return true;
        }
    }
    if (save && save->isEnabled())
        save->setFocus();
    return true;
}

// Runs on entering either of the two dates, and takes the value of dteSave in both cases.
void TVisitsFM::dteSaveEnter()
{
    SaveDateOnEntry = dteSave->value();
}
