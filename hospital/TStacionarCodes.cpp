// The stay card's coded fields: name labels, pickers, the checks on Enter and
// on leaving, the date exits with the bed days, and the value limits.
#include "hospital/TStacionarFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/CurrentPatient.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using hospital::HospitalStayRoutines;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

const QString kNotFound = QStringLiteral("Такой код отсутствует в справочнике");

// Looks a reference book up in the shared data module. With `open` left true a closed book is
// opened on demand; with false it is used only if something else has opened it. A missing module,
// an unknown name or a book that is still closed all give nullptr, so a caller has to test the
// result before Locate.
ClientDataSet *book(const char *name, bool open = true)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
    if (ds && open && !ds->Active())
        ds->Open();
    return ds && ds->Active() ? ds : nullptr;
}

void notFound()
{
    platform::ui::messages().show({platform::ui::kErrorCaption, kNotFound, platform::ui::MessageIcon::Error});
}

void plainError(const QString &text)
{
    platform::ui::messages().show({platform::ui::kErrorCaption, text, platform::ui::MessageIcon::None});
}

// Both ends are included. The comparison is plain text order, which agrees with the order of the
// codes because the bounds and `c3` have the same shape, a letter and two digits: "N85" lies
// between "N80" and "N98".
bool inRange(const QString &c3, const char *from, const char *to)
{
    return c3 >= QLatin1String(from) && c3 <= QLatin1String(to);
}

// Oncology main diagnoses carry a drug therapy scheme.
bool takesScheme(const QString &code)
{
    // The first test takes the whole of C, the second D00 to D09, the third D45 to D47. The upper
    // bound is strict, so D47.1 (c3 "D47") takes a scheme and D48.0 (c3 "D48") does not.
    const QString c3 = code.left(3);
    return code.startsWith(QLatin1Char('C')) || code.startsWith(QLatin1String("D0"))
           || (c3 >= QLatin1String("D45") && c3 < QLatin1String("D48"));
}

// Gives an empty string in three cases: the diagnosis book is not open, the code is empty, or the
// code is not in KOD_ALT. Callers cannot tell these apart. The book is never opened from here, and
// a successful lookup moves its current row.
QString icdName(const QString &code)
{
    ClientDataSet *ds = book("cdsIndices", false);
    if (!ds || code.isEmpty() || !ds->Locate(QStringLiteral("KOD_ALT"), code))
        return {};
    return ds->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
}

// The control Tab would reach from `from`, skipping `from`'s own parts.
QWidget *nextInTabOrder(QWidget *from)
{
    // Qt's focus chain is a ring, so the walk ends when it comes back to `from`.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        // Inner parts of a composite control would keep the focus inside it, and a widget with a
        // focus proxy only hands the focus on to another one, so neither counts as the next stop.
        if (from->isAncestorOf(w) || w->focusProxy())
            continue;
        // isVisibleTo the window leaves out controls on a tab page that is not the current one.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(from->window()))
            return w;
    }
    return nullptr;
}

} // namespace

// Call it after the text is set, because it measures the text the label holds now. A text wider
// than the label on one line will wrap and is aligned to the top so that its beginning stays in
// view; a text that fits is centred vertically. For a 200 pixel label, 260 pixels of text go to
// the top and 150 to the centre.
void TStacionarFM::FitNameLabel(QLabel *label)
{
    const bool wide = QFontMetrics(label->font()).horizontalAdvance(label->text()) > label->width();
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | (wide ? Qt::AlignTop : Qt::AlignVCenter));
}

// Puts the row into edit mode and sets the card's own state in the same step, so the two don't
// drift apart. It does nothing when the stays are closed or already being edited, so handlers call
// it before a write without testing first.
void TStacionarFM::beginEditing()
{
    ClientDataSet &s = stays();
    if (s.Active() && !stayEditing()) {
        s.Edit();
        EditState = hospital::StayEditing;
    }
}

// Wires the card once: each coded box gets a picker, a check and a next control, then come the
// Enter order, the keys and the focus exits. The handlers hold the widgets by pointer and run
// later, so whatever depends on the state of the card has to be tested inside them and not here.
void TStacionarFM::setupCodedFields()
{
    const auto to = [](QWidget *w) { return [w]() -> QWidget * { return w; }; };
    // Tests the target when the focus is about to move, because controls are enabled, disabled and
    // hidden while the card is in use. nullptr means there is nowhere to go.
    const auto whenAble = [](QWidget *w) {
        return [w]() -> QWidget * { return w->isEnabled() && w->isVisible() ? w : nullptr; };
    };
    struct Icd
    {
        QLineEdit *edit;
        QLabel *label;
        std::function<QWidget *()> next;
    };
    const QList<Icd> icds = {
        {edMKB_Direct0, laMKBDirect0Name, to(edDoctor)},
        {edMKB_Main1, laMKBMain1Name, to(dteDateDiag)},
        {edMKB_Dif2, laMKBDif2Name, to(edMKB_Accompany3)},
        {edMKB_Accompany3, laMKBAccompany3Name, to(edMKB_Accompany4)},
        {edMKB_Accompany4, laMKBAccompany4Name, to(edMKB_Accompany5)},
        {edMKB_Accompany5, laMKBAccompany5Name, to(cbBloodGroup)},
        {edMKBEnter, laMKBEnterName,
         [this]() -> QWidget * {
             // The referring hospital comes first; if that box is disabled or hidden, the doctor
             // is tried, and after that nothing.
             if (edLPUDirect->isEnabled() && edLPUDirect->isVisible())
                 return edLPUDirect;
             return edDoctor->isEnabled() && edDoctor->isVisible() ? edDoctor : nullptr;
         }},
        {edMKBpat, lbMKBpat, to(cbBloodGroup)},
    };
    for (const Icd &icd : icds) {
        QLineEdit *edit = icd.edit;
        QLabel *label = icd.label;
        auto *f = new kit::IcdField(edit, label);
        QWidget *next = icd.next ? icd.next() : nullptr;
        f->Pick = [this, edit, label, next] { pickIcd(edit, label, next); };
        // The main diagnosis has its own check, which starts with the common one and adds the
        // patient's sex and the scheme panel. The other diagnoses need only the lookup.
        f->Check = edit == edMKB_Main1 ? std::function<bool()>([this] { return checkMainDiagnosis(); })
                                       : std::function<bool()>([this, edit, label] { return checkIcd(edit, label); });
        f->Next = icd.next;
    }

    // Hospitals show their names in the box's hint.
    const auto hospital = [this](QLineEdit *edit, const char *picker, bool clearWhenBlank, QWidget *next) {
        auto *f = new kit::CodedField(edit);
        f->Pick = [this, edit, picker] {
            if (const auto row = registry().Pick(QString::fromLatin1(picker), this)) {
                // Editing starts only once a row has been chosen, so a cancelled picker leaves the
                // stay unopened.
                beginEditing();
                edit->setText(row->code);
                // QLineEdit::setText does not emit textEdited, which Qt keeps for typing. Emitting
                // it by hand lets whoever listens for typed changes see the picked code too. The
                // same pair of calls has to stay together wherever this code writes into a box.
                emit edit->textEdited(edit->text());
                edit->setToolTip(row->name);
                // After a pick both hospital boxes go to this date; the `next` argument serves
                // only the Next function below.
                kit::EnterOrder::moveTo(dteDateDirect);
            }
        };
        // The blank flag differs between the two boxes: emptying edLPUDirect also empties its
        // hint, while edDrStac keeps the last one.
        f->Check = [this, edit, clearWhenBlank] { return checkHint(edit, "cdsHospital", clearWhenBlank); };
        f->CheckOnEnter = false;
        f->Next = [next] { return next; };
    };
    hospital(edLPUDirect, "LPU_DIRECT", true, edLPUFrom);
    hospital(edDrStac, "LPU_STAC", false, edIDpac);
    auto *mof = new kit::CodedField(edLPUFrom);
    mof->PickOnF3 = false;
    mof->Pick = [this] {
        if (const auto row = registry().Pick(QStringLiteral("MOFED"), this)) {
            beginEditing();
            edLPUFrom->setText(row->code);
            emit edLPUFrom->textEdited(edLPUFrom->text());
            edLPUFrom->setToolTip(row->name);
        }
    };
    mof->Check = [this] { return checkFederalOrganisation(); };
    mof->CheckOnEnter = false;
    mof->Next = to(dteDateDirect);
    auto *insurer = new kit::CodedField(edDBInsurCompany);
    insurer->Pick = [this] {
        const auto row = registry().Pick(QStringLiteral("COMPANY_KOD"), this);
        // The insurers' window leaves its filter behind.
        if (ClientDataSet *insur = book("cdsInsur", false)) {
            insur->SetFiltered(false);
            insur->SetFilter(QString());
        }
        // The filter is dropped before the result is looked at, so a cancelled pick clears it as
        // well. checkInsurer searches the same book and must not be limited to the rows of an
        // earlier filter.
        if (row) {
            beginEditing();
            edDBInsurCompany->setText(row->code);
            emit edDBInsurCompany->textEdited(edDBInsurCompany->text());
            edDBInsurCompany->setToolTip(row->name);
        }
    };
    insurer->PickOnF3 = false;
    insurer->Check = [this] { return checkInsurer(); };
    insurer->CheckOnEnter = false;

    auto *otdel = new kit::CodedField(edOtdel, laOtdelName);
    otdel->Pick = [this] { pickInto("STAC_OTDEL", edOtdel, laOtdelName, edPalata); };
    otdel->Check = [this] { return checkCode(edOtdel, laOtdelName, "cdsOtdel", "KOD", "NAME"); };
    otdel->Next = whenAble(edPalata);
    auto *otdFrom = new kit::CodedField(edOtdFrom, laOtdFrom);
    otdFrom->Pick = [this] { pickInto("STAC_OTDEL", edOtdFrom, laOtdFrom, nullptr); };
    otdFrom->Check = [this] { return checkCode(edOtdFrom, laOtdFrom, "cdsOtdel", "KOD", "NAME"); };
    auto *bed = new kit::CodedField(edBedType, laBedTypeName);
    bed->Pick = [this] { pickInto("STAC_PROFILK", edBedType, laBedTypeName, edMKBEnter); };
    bed->Check = [this] { return checkCode(edBedType, laBedTypeName, "cdsProfilk", "F_KOD", "F_NAME"); };
    bed->Next = whenAble(edMKBEnter);
    auto *pay = new kit::CodedField(edPaymentKind, laPaymentKindName);
    pay->Pick = [this] { pickInto("VIDFIN", edPaymentKind, laPaymentKindName, edResult); };
    pay->Check = [this] { return checkCode(edPaymentKind, laPaymentKindName, "cdsPaymentKind", "F_KOD", "F_NAME"); };
    pay->Next = to(edResult);
    auto *result = new kit::CodedField(edResult, laResultName);
    result->Pick = [this] { pickInto("RESULT", edResult, laResultName, edLPUin); };
    result->Check = [this] { return checkCode(edResult, laResultName, "cdsResult", "F_KOD", "F_NAME"); };
    result->Next = to(edLPUin);
    auto *trauma = new kit::CodedField(edTrauma, laTraumaName);
    trauma->Pick = [this] {
        // No next control is passed, so that the label is fitted before the focus leaves. The move
        // below is made after a cancelled pick too, provided the target is enabled.
        pickInto("TRAUMA_KOD", edTrauma, laTraumaName, nullptr);
        FitNameLabel(laTraumaName);
        if (edMKB_Dif2->isEnabled())
            kit::EnterOrder::moveTo(edMKB_Dif2);
    };
    trauma->Check = [this] { return checkCode(edTrauma, laTraumaName, "cdsTrauma", "F_KOD", "F_NAME"); };
    trauma->Next = whenAble(edMKB_Dif2);
    auto *doctor = new kit::CodedField(edDoctor, laDoctorName);
    doctor->Pick = [this] {
        if (const auto row = registry().Pick(QStringLiteral("DOCTOR"), this)) {
            beginEditing();
            edDoctor->setText(row->code);
            emit edDoctor->textEdited(edDoctor->text());
            // GetDoctorDisplayName is given no code, only a place for the name, so the doctor's
            // row has to be made current by Locate first.
            if (ClientDataSet *d = book("cdsDoctor"); d && d->Locate(QStringLiteral("F_KOD"), row->code.toInt())) {
                QString name;
                ReferenceRoutines(*Datamod).GetDoctorDisplayName(name);
                laDoctorName->setText(name);
            }
        }
        // Stands outside the condition: the focus goes to the main diagnosis whether or not a
        // doctor was chosen.
        kit::EnterOrder::moveTo(edMKB_Main1);
    };
    doctor->Check = [this] { return checkDoctor(); };
    doctor->CheckOnEnter = false;
    doctor->Next = to(edMKB_Main1);
    auto *transfer = new kit::CodedField(edLPUin, laLPUTransferName);
    transfer->Pick = [this] {
        // With result 19 the transfer code is a department of the STAC_OTDEL book, otherwise a
        // hospital. checkTransfer and ShowRefNames split on the same value, so a change here has
        // to be made in all three.
        if (stays().FieldByName(QStringLiteral("RESULT")).AsInteger() == 19) {
            pickInto("STAC_OTDEL", edLPUin, laLPUTransferName, nullptr);
        } else {
            pickInto("LPU_DIRECT", edLPUin, laLPUTransferName, cbWork);
            FitNameLabel(laLPUTransferName);
        }
    };
    transfer->Check = [this] { return checkTransfer(); };
    transfer->CheckOnEnter = false;
    transfer->Next = to(cbWork);
    auto *scheme = new kit::CodedField(edSCHM, laSCHM);
    scheme->Pick = [this] {
        // pickFromViewer does not open the row for editing itself, so the guard is needed here.
        // Outside editing the picker does not appear at all.
        if (stayEditing())
            pickFromViewer(edSCHM, QStringLiteral("KSGSCHM"), laSCHM);
    };
    scheme->Check = [this] { return checkScheme(); };
    scheme->CheckOnEnter = false;

    for (auto [edit, table] : {std::pair{edV018, QStringLiteral("V018")}, std::pair{edV019, QStringLiteral("V019")},
                               std::pair{edV022, QStringLiteral("V022")}}) {
        auto *f = new kit::CodedField(edit);
        f->PickOnF3 = false;
        // These three boxes have no Check function, so both moments of checking are switched off.
        f->CheckOnEnter = false;
        f->CheckOnLeave = false;
        // The init captures copy the widget pointer and the table name into the handler, which
        // runs long after the loop's own variables are gone.
        f->Pick = [this, edit = edit, table = table] {
            if (stayEditing())
                pickFromViewer(edit, table, nullptr);
        };
    }
    for (auto [edit, limit, tooBig] : {std::tuple{edIzmkt, 4, QStringLiteral("Значение до 4!")},
                                       std::tuple{edSatur, 100, QStringLiteral("Значение не более 100!")}}) {
        auto *f = new kit::CodedField(edit);
        f->Check = [this, edit = edit, limit = limit, tooBig = tooBig] { return checkLimit(edit, limit, tooBig); };
        f->CheckOnEnter = false;
    }

    // The two boxes exclude each other. click() is used instead of setChecked() because it emits
    // clicked, so other listeners learn of the change. It arrives at the other handler with `on`
    // false, which stops the two from calling each other in turn. Filling the boxes with
    // setChecked() does not start this.
    connect(cbExtr, &QCheckBox::clicked, this, [this](bool on) {
        if (on && cbNeotl->isChecked())
            cbNeotl->click();
    });
    connect(cbNeotl, &QCheckBox::clicked, this, [this](bool on) {
        if (on && cbExtr->isChecked())
            cbExtr->click();
    });
    // Enter moves through the card; Delete leaves a combo without a choice.
    auto *order = new kit::EnterOrder(this);
    const auto ableTo = [](QWidget *w) { return w->isEnabled() && w->isVisible(); };
    // The target depends on the open tab: the first stop of that page, or nothing on the pages not
    // named here.
    const auto byPage = [this]() -> QWidget * {
        QWidget *page = pgcStac->currentWidget();
        if (page == tsRegData)
            return cbExtr;
        if (page == tsWork)
            return cbOut;
        if (page == tsLeaveOut)
            return edPaymentKind;
        return nullptr;
    };
    order->step(dteDateBegin, dteTimeBegin)
        .step(dteTimeBegin, dteDateEnd)
        .step(dteDateEnd, dteTimeEnd)
        .step(dteTimeEnd, edHospDays)
        .step(edHospDays, byPage)
        .step(edTotal, byPage)
        .step(edHospNumber, DateOP)
        .step(DateOP, TimeOP)
        .step(dteDateFirst, TimeOP)
        .step(TimeOP, dteDateBegin)
        .step(dteDateDirect, edNumN)
        .step(edNumN, edMKB_Direct0)
        .step(cbTimeAfterBegin, cbFirst)
        .step(cbFirst, cbSMP)
        .step(cbKoikamam, cbSMP)
        .step(cbIndPost, cbSMP)
        .step(cbSMP, whenAble(cbObsl))
        .step(cbObsl, cbAlco)
        .step(cbAlco, cbHelpKind)
        .step(cbHelpKind, whenAble(edOtdel))
        .step(edPalata, edBedType)
        .step(cbBloodGroup, cbBloodRhezus)
        .step(cbBloodRhezus, cbRW)
        .step(cbRW, cbSPID)
        .step(edTemp, edADS)
        .step(edADS, edADD)
        .step(dteDateDiag, edMKB_Dif2)
        .step(cbOut, cbLack)
        .step(cbLack, cbWrong)
        .step(cbWrong, cbUnlike)
        .step(cbUnlike, [this, ableTo]() -> QWidget * {
            // The page is switched before the test, since a control on a tab that is not shown
            // reports itself as not visible and the step would lead nowhere.
            pgcStac->setCurrentWidget(tsLeaveOut);
            return ableTo(edPaymentKind) ? edPaymentKind : nullptr;
        })
        .step(edRean, edCost)
        .step(cbWork, cbIVL);
    const auto toSave = [this]() -> QWidget * { return bSave; };
    for (QWidget *w : {static_cast<QWidget *>(edCost), static_cast<QWidget *>(edKCK), static_cast<QWidget *>(edKUS),
                       static_cast<QWidget *>(edPeriod_R)})
        order->step(w, toSave);
    // These boxes have no fixed successor, so the next stop is worked out from the tab order at
    // the moment of the move.
    for (QWidget *w : {static_cast<QWidget *>(dteVMP), static_cast<QWidget *>(edVMPn), static_cast<QWidget *>(edV018),
                       static_cast<QWidget *>(edV019), static_cast<QWidget *>(edV022)})
        order->step(w, [w] { return nextInTabOrder(w); });
    for (QWidget *box : {static_cast<QWidget *>(cbExtr), static_cast<QWidget *>(cbNeotl)})
        order->step(box, [this, ableTo]() -> QWidget * {
            // Both boxes lead to the same place: the time since onset if it can be used, otherwise
            // cbFirst, otherwise nothing.
            if (ableTo(cbTimeAfterBegin))
                return cbTimeAfterBegin;
            return ableTo(cbFirst) ? cbFirst : nullptr;
        });
    for (QComboBox *combo : {cbTimeAfterBegin, cbAlco, cbHelpKind, cbBloodGroup, cbBloodRhezus, cbRW, cbSPID, cbWork, cbIVL})
        kit::onKey(combo, Qt::Key_Delete, [combo] {
            combo->setCurrentIndex(-1);
            // Changing the index from code does not emit activated, which Qt reserves for a choice
            // by the user, so it is emitted by hand for the listeners of that signal.
            emit combo->activated(-1);
            return true;
        });
    // Entering the kind of care or the intoxication without a choice takes the first item.
    for (QComboBox *combo : {cbHelpKind, cbAlco})
        kit::onFocusIn(combo, [this, combo] {
            // The default is set only while the stay is being edited. Merely moving through a card
            // opened for viewing must not put a value into it. An empty list is left alone because
            // it has no item 0.
            if (combo->currentIndex() < 0 && combo->count() > 0 && stayEditing()) {
                combo->setCurrentIndex(0);
                emit combo->activated(0);
            }
        });
    for (QLineEdit *edit : {edCost, edKCK, edKUS})
        kit::onFocusOut(edit, [this] {
            // Leaving any of the three boxes tests the cost alone: once it is empty, the line
            // showing how it was calculated no longer applies.
            if (edCost->text().trimmed().isEmpty())
                laCalc->clear();
        });
    // Delete in the high-tech care code empties it, opening the row for editing.
    kit::onKey(edVMP, Qt::Key_Delete, [this] {
        // The row goes into edit mode before the change is announced, so that a listener writing
        // to the stay finds it ready.
        beginEditing();
        edVMP->clear();
        emit edVMP->textEdited(QString());
        return true;
    });
    // The high-tech care kind (F3 in its three boxes, a double click on the
    // code): the kinds' picker leaves the chosen kind current in the shared
    // FcdsTarifusl, whose code, id and group the stay takes.
    const auto pickHighTechKind = [this] {
        if (!registry().Pick(QStringLiteral("CODVMP"), this))
            return true;
        ClientDataSet *kinds = book("FcdsTarifusl", false);
        ClientDataSet &s = stays();
        // An empty set of stays is accepted only while editing is under way; without that there is
        // no row to write to. An empty book of kinds has no current row to copy from.
        if (!kinds || kinds->IsEmpty() || !s.Active() || (s.IsEmpty() && !stayEditing()))
            return true;
        // The three fields are copied together from the same row, so the code, the id and the
        // group always belong to one kind.
        beginEditing();
        s.FieldByName(QStringLiteral("CODVMP")).SetAsString(kinds->FieldByName(QStringLiteral("COD_VMP")).AsString());
        s.FieldByName(QStringLiteral("IDVMP")).SetValue(kinds->FieldByName(QStringLiteral("ID_VMP")).Value());
        s.FieldByName(QStringLiteral("VMP_GR")).SetAsInteger(kinds->FieldByName(QStringLiteral("VMP_GR")).AsInteger());
        return true;
    };
    for (QLineEdit *edit : {edVMP, edIDVMP, edGR})
        kit::onKey(edit, Qt::Key_F3, pickHighTechKind);
    kit::onDoubleClick(edVMP, pickHighTechKind);
    // A double click on the policy number copies the patient's policy.
    kit::onDoubleClick(edDBPoliceNumber, [this] {
        ClientDataSet &s = stays();
        if (!s.Active() || s.IsEmpty())
            return true;
        beginEditing();
        // The hint names the insurer of the old code, which is about to be replaced.
        edDBInsurCompany->setToolTip(QString());
        const ShownPatientRow patient = currentPatient().RowOf(Datamod);
        s.FieldByName(QStringLiteral("POLSER")).SetValue(patient.FieldByName(QStringLiteral("POLICY_SERIA")).Value());
        s.FieldByName(QStringLiteral("POLNUM")).SetValue(patient.FieldByName(QStringLiteral("POLICY_NUM")).Value());
        s.FieldByName(QStringLiteral("SMO")).SetValue(patient.FieldByName(QStringLiteral("COMPANY_KOD")).Value());
        // The policy kind as the main window's card shows it.
        const int kind = cbVPolis->findText(currentPatient().CardShown().policyKind);
        // findText gives -1 when the shown text is not in the list; the field is then set to null
        // instead of keeping the kind of the former policy.
        s.FieldByName(QStringLiteral("CARESEX")).SetValue(kind < 0 ? QVariant() : cbVPolis->itemData(kind));
        // The patient row may lack this field. The policy date is then left as it was, unlike the
        // series and number above, which are overwritten.
        if (const PatientValue f = patient.FindField(QStringLiteral("POLICE_DATE_BEGIN")))
            s.FieldByName(QStringLiteral("DATE_POL")).SetValue(f->Value());
        return true;
    });
    // currentIndexChanged also fires when code changes the index, for instance for the default
    // choice above. The handler therefore tests for itself whether the stay is being edited.
    connect(cbHelpKind, &QComboBox::currentIndexChanged, this, [this] { cbHelpKindChange(); });
    // Any of these dates can change the length of the stay. The two exits share the recount; the
    // first adds the age and the entry time, the second the settlement period and the leaving
    // time.
    kit::onFocusOut(dteDateBegin, [this] { dteDateBeginExit(); });
    kit::onFocusOut(dteDateFirst, [this] { dteDateBeginExit(); });
    kit::onFocusOut(DateOP, [this] { dteDateBeginExit(); });
    kit::onFocusOut(dteDateEnd, [this] { dteDateEndExit(); });
    kit::onFocusOut(dteVMP, [this] { dteDateEndExit(); });
}

// Works only on a stay already being edited, where pickInto would start the editing itself. The
// name comes from the picked row, so no lookup is made, and a cancelled pick changes nothing.
void TStacionarFM::pickIcd(QLineEdit *edit, QLabel *label, QWidget *next)
{
    if (!stayEditing())
        return;
    const auto row = registry().Pick(QStringLiteral("MKB_KOD"), this);
    if (!row)
        return;
    edit->setText(row->code);
    emit edit->textEdited(edit->text());
    label->setText(row->name);
    FitNameLabel(label);
    if (next)
        kit::EnterOrder::moveTo(next);
}

// A cancelled pick returns before editing starts, so opening a picker just to look leaves the stay
// untouched. The focus stays where it is if `next` is null or disabled.
void TStacionarFM::pickInto(const char *bookName, QLineEdit *edit, QLabel *label, QWidget *next)
{
    const auto row = registry().Pick(QString::fromLatin1(bookName), this);
    if (!row)
        return;
    beginEditing();
    edit->setText(row->code);
    emit edit->textEdited(edit->text());
    label->setText(row->name);
    if (next && next->isEnabled())
        kit::EnterOrder::moveTo(next);
}

// What the viewer returns is written also when it was cancelled: a cancel
// empties the field.
void TStacionarFM::pickFromViewer(QLineEdit *edit, const QString &table, QLabel *label)
{
    // Without a registered viewer nothing is written, which differs from a cancelled one.
    const auto viewer = registry().Link(links::ReferenceViewer);
    if (!viewer)
        return;
    const PickedRow row = viewer(this, table).value_or(PickedRow{});
    edit->setText(row.code);
    // The code is announced like typed text, and the name goes to the label if there is one,
    // otherwise into the box's hint.
    emit edit->textEdited(edit->text());
    if (label)
        label->setText(row.name);
    else
        edit->setToolTip(row.name);
}

// The lookup uses the code that IcdCode makes of the typed text; the box itself is not rewritten.
// A blank code passes and empties the label. A code without a name empties the label, shows the
// message and fails the check.
bool TStacionarFM::checkIcd(QLineEdit *edit, QLabel *label)
{
    const QString code = HospitalStayRoutines::IcdCode(edit->text());
    if (code.isEmpty()) {
        label->clear();
        return true;
    }
    const QString name = icdName(code);
    if (name.isEmpty()) {
        label->clear();
        notFound();
        return false;
    }
    label->setText(name);
    FitNameLabel(label);
    return true;
}

// Runs the common lookup first, then compares the code with the patient's sex, and only for an
// accepted code sets the scheme panel. A blank, unknown or refused code returns early and leaves
// the panel as it was.
bool TStacionarFM::checkMainDiagnosis()
{
    if (!checkIcd(edMKB_Main1, laMKBMain1Name))
        return false;
    const QString code = HospitalStayRoutines::IcdCode(edMKB_Main1->text());
    if (code.isEmpty())
        return true;
    // The ranges are given by three-character category, so the part after it plays no role: N81.2
    // is tested as N81.
    const QString c3 = code.left(3);
    const QString gender = currentPatient().RowOf(Datamod).FieldByName(QStringLiteral("GENDER")).AsString();
    // The sex is compared as the full word held in the patient's row. Any other value, an empty
    // one included, matches neither block and the code is accepted. For a man N81 falls into N80
    // to N98 and is refused; N78 lies between two ranges and passes.
    if (gender == QStringLiteral("Мужской")
        && (inRange(c3, "O00", "O99") || inRange(c3, "N70", "N77") || inRange(c3, "N80", "N98")
            || inRange(c3, "Q50", "Q52") || inRange(c3, "C51", "C58") || inRange(c3, "D25", "D28")
            || c3 == QLatin1String("E28"))) {
        platform::ui::messages().show({platform::ui::kErrorCaption, QStringLiteral("Этот диагноз для мужиков не годится"),
                                       platform::ui::MessageIcon::Error});
        return false;
    }
    // The opposite set: for a woman C61 falls into C60 to C63 and is refused.
    if (gender == QStringLiteral("Женский")
        && (inRange(c3, "C60", "C63") || inRange(c3, "N40", "N51") || c3 == QLatin1String("D29")
            || c3 == QLatin1String("D40") || c3 == QLatin1String("Q55") || c3 == QLatin1String("R86"))) {
        platform::ui::messages().show({platform::ui::kErrorCaption, QStringLiteral("Этот диагноз для женщин не годится"),
                                       platform::ui::MessageIcon::Error});
        return false;
    }
    if (takesScheme(code)) {
        pnSchema->setVisible(true);
    } else {
        pnSchema->setVisible(false);
        // A scheme left in a hidden box would stay with a diagnosis that takes none, so it is
        // emptied, and the change is announced as if typed.
        if (!edSCHM->text().isEmpty()) {
            edSCHM->clear();
            emit edSCHM->textEdited(QString());
        }
    }
    return true;
}

// The common check for numeric codes: `key` names the column searched and `name` the one shown. A
// blank box passes with an empty label, a found code shows its name, and anything else empties the
// label and fails. Text that is not a whole number, such as "12a", is reported the same way as an
// unknown code.
bool TStacionarFM::checkCode(QLineEdit *edit, QLabel *label, const char *bookName, const char *key,
                             const char *name, bool trimmed)
{
    const QString text = trimmed ? edit->text().trimmed() : edit->text();
    if (text.trimmed().isEmpty()) {
        label->clear();
        return true;
    }
    // Opens the book if it is still closed, so the check does not depend on another screen having
    // used it.
    ClientDataSet *ds = book(bookName);
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    if (ds && ok && ds->Locate(QString::fromLatin1(key), code)) {
        label->setText(ds->FieldByName(QString::fromLatin1(name)).AsString());
        FitNameLabel(label);
        return true;
    }
    label->clear();
    notFound();
    return false;
}

// Warns but never holds the user: the result is true on each path. The label is emptied first, so
// an unknown code leaves no old name beside it.
bool TStacionarFM::checkDoctor()
{
    const QString text = edDoctor->text().trimmed();
    laDoctorName->clear();
    if (text.isEmpty())
        return true;
    ClientDataSet *d = book("cdsDoctor");
    bool ok = false;
    const int code = text.toInt(&ok);
    if (d && ok && d->Locate(QStringLiteral("F_KOD"), code)) {
        QString name = d->FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
        const int profession = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
        // The profession is added as "last name - profession". With a code of 0, or one absent
        // from its book, the last name stands alone.
        if (ClientDataSet *p = book("cdsProfession"); profession > 0 && p && p->Locate(QStringLiteral("F_KOD"), profession))
            name += QStringLiteral(" - ") + p->FieldByName(QStringLiteral("F_NAME")).AsString();
        laDoctorName->setText(name);
        return true;
    }
    plainError(QStringLiteral("Код доктора отсутствует в справочнике"));
    // The focus moves on all the same.
    return true;
}

bool TStacionarFM::checkTransfer()
{
    const QString text = edLPUin->text().trimmed();
    if (text.isEmpty()) {
        laLPUTransferName->clear();
        return true;
    }
    const bool department = edResult->text().trimmed() == QLatin1String("19");
    // Departments are opened on demand, while hospitals are used only if already open. The key and
    // name columns differ between the two books too, so all three choices must follow the same
    // flag.
    ClientDataSet *ds = department ? book("cdsOtdel") : book("cdsHospital", false);
    bool ok = false;
    const int code = text.toInt(&ok);
    if (ds && ok && ds->Locate(department ? QStringLiteral("KOD") : QStringLiteral("F_KOD"), code)) {
        laLPUTransferName->setText(ds->FieldByName(department ? QStringLiteral("NAME") : QStringLiteral("F_NAME")).AsString());
        if (!department)
            FitNameLabel(laLPUTransferName);
        return true;
    }
    // The label keeps the last name.
    notFound();
    return false;
}

// The name is shown as a hint because these boxes have no label. `clearWhenBlank` decides whether
// emptying the box also removes the old hint; a blank box passes either way.
bool TStacionarFM::checkHint(QLineEdit *edit, const char *bookName, bool clearWhenBlank)
{
    const QString text = edit->text();
    if (text.trimmed().isEmpty()) {
        if (clearWhenBlank)
            edit->setToolTip(QString());
        return true;
    }
    ClientDataSet *ds = book(bookName, false);
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    if (ds && ok && ds->Locate(QStringLiteral("F_KOD"), code)) {
        edit->setToolTip(ds->FieldByName(QStringLiteral("F_NAME")).AsString());
        return true;
    }
    // The hint keeps the last name.
    notFound();
    return false;
}

bool TStacionarFM::checkFederalOrganisation()
{
    const QString text = edLPUFrom->text();
    if (text.trimmed().isEmpty())
        return true;
    ClientDataSet *ds = book("cdsMOF");
    // The code is searched as text, not as a number as in the other books, so leading zeros count.
    if (ds && ds->Locate(QStringLiteral("KOD"), text.trimmed())) {
        edLPUFrom->setToolTip(ds->FieldByName(QStringLiteral("NAMEK")).AsString());
        return true;
    }
    platform::ui::messages().show(
        {QStringLiteral("Сообщение"), QStringLiteral("Код MO не найден в справочнике"), platform::ui::MessageIcon::Error});
    return false;
}

bool TStacionarFM::checkInsurer()
{
    const QString text = edDBInsurCompany->text();
    if (text.trimmed().isEmpty())
        return true;
    ClientDataSet *ds = book("cdsInsur", false);
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    // Only a found code sends the focus to the save button; a blank one passes without moving it,
    // and an unknown one fails.
    if (ds && ok && ds->Locate(QStringLiteral("F_KOD"), code)) {
        edDBInsurCompany->setToolTip(ds->FieldByName(QStringLiteral("F_NAME")).AsString());
        // After the focus change in progress.
        QTimer::singleShot(0, bSave, [this] { kit::EnterOrder::moveTo(bSave); });
        return true;
    }
    notFound();
    return false;
}

// The result tells two cases apart. A null string means there is no such code or no connection; an
// empty but non-null one means the scheme exists without a name. `days` is optional and is written
// only when a row is found, so the caller's string otherwise keeps its value.
QString TStacionarFM::schemeName(const QString &code, QString *days) const
{
    if (!Datamod || !Datamod->IsConnected())
        return {};
    const auto result = Datamod->SQLConnection1.query(QStringLiteral("select NAME,DAYS from KSGSCHM where KOD=?"),
                                                      platform::db::Params{QVariant(code)});
    if (result.rows.isEmpty())
        return {};
    if (days)
        *days = result.value(0, QStringLiteral("DAYS")).toString();
    const QString name = result.value(0, QStringLiteral("NAME")).toString();
    // Turns a null NAME into an empty string, so that isNull() in checkScheme keeps meaning "not
    // found".
    return name.isNull() ? QStringLiteral("") : name;
}

// Only informs: an unknown scheme or too short a stay brings up a message, and the check still
// passes.
bool TStacionarFM::checkScheme()
{
    const QString code = edSCHM->text();
    if (code.trimmed().isEmpty())
        return true;
    QString days;
    const QString name = schemeName(code, &days);
    if (name.isNull()) {
        platform::ui::messages().show({QString(), QStringLiteral("Такой код отсутствует в справочнике схем")});
        return true;
    }
    laSCHM->setText(name);
    if (days.trimmed() == QStringLiteral("Неприменимо"))
        return true;
    bool ok = false;
    // Takes the number before the slash as the norm. For DAYS "5/10" it is 5, so a stay of 3 bed
    // days brings up the message and one of 5 does not. Text without a leading number sets `ok` to
    // false, and no comparison is made.
    const int norm = days.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    const QVariant bedDays = stays().FieldByName(QStringLiteral("BED_DAYS")).Value();
    if (ok && !bedDays.isNull() && bedDays.toInt() < norm)
        platform::ui::messages().show(
            {QString(), QStringLiteral("Длительность лечения меньше нормативной = ") + QString::number(norm)});
    return true;
}

// The limit itself is allowed: with 4, the value 4 passes and 5 is refused. Only whole numbers
// count, so "3.5" gets the message about a number and not the one about the limit. A blank box
// passes.
bool TStacionarFM::checkLimit(QLineEdit *edit, int limit, const QString &tooBig)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value <= limit)
        return true;
    plainError(ok ? tooBig : QStringLiteral("Должно быть число!"));
    return false;
}

void TStacionarFM::showAge(const QDate &date)
{
    const auto age = HospitalStayRoutines::AgeAtDate(
        currentPatient().RowOf(Datamod).FieldByName(QStringLiteral("BIRTHDAY")).AsDate(), date);
    // When no age can be worked out, both boxes keep what they show. The unit is used directly as
    // an index, so the items of cxAgeED must stay in the order AgeAtDate numbers them.
    if (age) {
        edAge->setText(QString::number(age->number));
        cxAgeED->setCurrentIndex(age->unit);
    }
}

// Recounts the bed days and the total length. The exits from the date boxes call it too, since the
// count depends on the kind of care and the dates together.
void TStacionarFM::cbHelpKindChange()
{
    ClientDataSet &s = stays();
    if (!s.Active() || !stayEditing())
        return;
    const QVariant enter = dteDateBegin->value();
    const QVariant leave = dteDateEnd->value();
    // Without both dates there is no length, and an old count must not stay behind. The return
    // comes before the total, which keeps its value.
    if (enter.isNull() || leave.isNull()) {
        s.FieldByName(QStringLiteral("BED_DAYS")).Clear();
        return;
    }
    const QDate from = enter.toDate(), to = leave.toDate();
    // Entering and leaving on one day counts as 1 for each kind of care. From the 1st to the 5th
    // the difference is 4, which stands for "Стационар", while the other kinds count the last day
    // too and give 5. If the leaving date is the earlier one, the field is not changed.
    if (from == to)
        s.FieldByName(QStringLiteral("BED_DAYS")).SetValue(1);
    else if (from < to)
        s.FieldByName(QStringLiteral("BED_DAYS"))
            .SetValue(int(from.daysTo(to)) + (cbHelpKind->currentText() == QStringLiteral("Стационар") ? 0 : 1));
    const QVariant first = dteDateFirst->value();
    if (!first.isNull()) {
        // The total runs from the first date to leaving without the extra day, whatever the kind
        // of care: the 1st to the 5th gives 4, and the same day gives 1 instead of 0.
        const qint64 total = first.toDate().daysTo(to);
        s.FieldByName(QStringLiteral("TOTAL_DLIT")).SetValue(total == 0 ? 1 : int(total));
    }
}

void TStacionarFM::dteDateBeginExit()
{
    ClientDataSet &s = stays();
    if (!s.Active() || !stayEditing())
        return;
    // Without an entry date, the time and the count that hang on it are cleared, and the age is
    // left as shown.
    if (dteDateBegin->value().isNull()) {
        s.FieldByName(QStringLiteral("TIME_ENTER")).Clear();
        s.FieldByName(QStringLiteral("BED_DAYS")).Clear();
        return;
    }
    showAge(dteDateBegin->value().toDate());
    cbHelpKindChange();
    // Noon is only a default: a time already entered is kept when the date changes.
    if (s.FieldByName(QStringLiteral("TIME_ENTER")).IsNull())
        s.FieldByName(QStringLiteral("TIME_ENTER")).SetValue(QTime(12, 0));
}

void TStacionarFM::dteDateEndExit()
{
    ClientDataSet &s = stays();
    if (!s.Active() || !stayEditing())
        return;
    if (dteDateBegin->value().isNull()) {
        s.FieldByName(QStringLiteral("TIME_LEAVE_OUT")).Clear();
        s.FieldByName(QStringLiteral("BED_DAYS")).Clear();
        return;
    }
    // Recounts before the leaving date is tested, because a leaving date that was removed must
    // clear the bed days as well.
    cbHelpKindChange();
    if (dteDateEnd->value().isNull()) {
        s.FieldByName(QStringLiteral("PERIOD_R")).Clear();
        return;
    }
    // The period is remembered in the card whenever there is a leaving date, but written to the
    // stay only if its box is blank, so a period set by hand survives a change of date.
    SettlementPeriod = HospitalStayRoutines::SettlementPeriodOf(dteDateEnd->value().toDate());
    if (edPeriod_R->text().trimmed().isEmpty())
        s.FieldByName(QStringLiteral("PERIOD_R")).SetValue(SettlementPeriod);
    if (s.FieldByName(QStringLiteral("TIME_LEAVE_OUT")).IsNull())
        s.FieldByName(QStringLiteral("TIME_LEAVE_OUT")).SetValue(QTime(12, 0));
}

// ShowRefNames writes only the names it finds, so these have to be cleared before another stay is
// shown; otherwise names of the former one would remain beside the new codes.
void TStacionarFM::ClearRefNames()
{
    edAge->clear();
    cxAgeED->setCurrentIndex(-1);
    edLPUDirect->setToolTip(QString());
    for (QLabel *label : {laMKBDirect0Name, laMKBMain1Name, laMKBDif2Name, laMKBAccompany3Name, laMKBAccompany4Name,
                          laMKBAccompany5Name, laOtdelName, laOtdFrom, laDoctorName, laMKBEnterName,
                          laPaymentKindName, laResultName, laLPUTransferName, lbMKBpat, laBedTypeName, laTraumaName,
                          laSCHM, laCalc})
        label->clear();
}

// Fills the names from the stay's row, not from the boxes, and stays silent about codes it cannot
// find: showing a stored stay must not bring up the messages the checks give. It returns at once
// if there is no row.
void TStacionarFM::ShowRefNames()
{
    ClientDataSet &s = stays();
    if (!s.Active() || s.IsEmpty())
        return;
    const auto f = [&s](const char *c) -> platform::db::Field & { return s.FieldByName(QString::fromLatin1(c)); };
    // Null reads as 0, and the lookups below take only values above 0, so an unset code costs no
    // search.
    const auto number = [&f](const char *c) { return f(c).IsNull() ? 0 : f(c).AsInteger(); };
    const auto look = [](const char *bookName, const char *key, const QVariant &value, const char *name) {
        ClientDataSet *ds = book(bookName);
        if (!ds || !ds->Locate(QString::fromLatin1(key), value))
            return QString();
        return ds->FieldByName(QString::fromLatin1(name)).AsString();
    };
    const auto setName = [](QLabel *label, const QString &name, bool fit) {
        // An empty name leaves the label as it is.
        if (name.isEmpty())
            return;
        label->setText(name);
        if (fit)
            FitNameLabel(label);
    };
    if (const int lpu = number("LPU_DIRECT"); lpu > 0)
        if (const QString n = look("cdsHospital", "F_KOD", lpu, "F_NAME"); !n.isEmpty())
            edLPUDirect->setToolTip(n);
    setName(laMKBDirect0Name, icdName(f("MKB_DIRECT").AsString().trimmed()), true);
    const QString main = f("MKB_MAIN").AsString().trimmed();
    // Written out instead of using setName because a known main diagnosis also decides whether the
    // scheme panel is shown, by the same rule as in checkMainDiagnosis. The stored scheme is not
    // touched here.
    if (const QString n = icdName(main); !n.isEmpty()) {
        laMKBMain1Name->setText(n);
        pnSchema->setVisible(takesScheme(main));
        FitNameLabel(laMKBMain1Name);
    }
    setName(laMKBDif2Name, icdName(f("MKB_DIF").AsString().trimmed()), true);
    setName(laMKBAccompany3Name, icdName(f("MKB_ACC1").AsString().trimmed()), true);
    setName(laMKBAccompany4Name, icdName(f("MKB_ACC2").AsString().trimmed()), true);
    setName(laMKBAccompany5Name, icdName(f("MKB_ACC3").AsString().trimmed()), true);
    setName(lbMKBpat, icdName(f("STANDART").AsString().trimmed()), true);
    if (const int o = number("OTDEL"); o > 0)
        setName(laOtdelName, look("cdsOtdel", "KOD", o, "NAME"), false);
    if (const int o = number("OTDFROM"); o > 0)
        setName(laOtdFrom, look("cdsOtdel", "KOD", o, "NAME"), false);
    if (const int doc = number("DOCTOR"); doc > 0)
        if (ClientDataSet *d = book("cdsDoctor"); d && d->Locate(QStringLiteral("F_KOD"), doc)) {
            QString name;
            ReferenceRoutines(*Datamod).GetDoctorDisplayName(name);
            setName(laDoctorName, name, false);
        }
    setName(laMKBEnterName, icdName(f("MKB_ENTER").AsString().trimmed()), true);
    if (const int v = number("VIDFIN"); v > 0)
        setName(laPaymentKindName, look("cdsPaymentKind", "F_KOD", v, "F_NAME"), false);
    const int result = number("RESULT");
    if (result > 0)
        setName(laResultName, look("cdsResult", "F_KOD", result, "F_NAME"), false);
    // The code means a department or a hospital depending on the result read above, so that read
    // has to come first.
    if (const int t = number("LPU_TRANSFER"); t > 0)
        setName(laLPUTransferName,
                result == 19 ? look("cdsOtdel", "KOD", t, "NAME") : look("cdsHospital", "F_KOD", t, "F_NAME"), true);
    if (const int b = number("BED_TYPE"); b > 0)
        setName(laBedTypeName, look("cdsProfilk", "F_KOD", b, "F_NAME"), false);
    // For an unknown scheme schemeName gives a null string, which empties the label.
    if (const QString scheme = f("SCHM_LEK").AsString(); !scheme.trimmed().isEmpty())
        laSCHM->setText(schemeName(scheme, nullptr));
    if (const int t = number("TRAUMA_KOD"); t > 0)
        setName(laTraumaName, look("cdsTrauma", "F_KOD", t, "F_NAME"), false);
    laPerevod->setVisible(number("PEREVOD") != 0);
    // The calculation line is shown only for a stay that has a group and a cost above 0. Otherwise
    // the label is left alone, so its earlier text goes only through ClearRefNames or an exit from
    // an empty cost box.
    if (!f("COST").IsNull() && f("COST").AsFloat() > 0 && !f("KSG").AsString().trimmed().isEmpty()) {
        laCalc->setText(QStringLiteral("KSG=") + f("KSG").AsString() + QStringLiteral("  BST=") + f("BST").AsString()
                        + QStringLiteral("  KZ=") + f("KZ").AsString() + QStringLiteral("  KTD=")
                        + f("KTD").AsString() + QStringLiteral("  KUS=") + f("KUS").AsString()
                        + QStringLiteral("  UK=") + f("KUP").AsString() + QStringLiteral("  KCK=")
                        + f("KCK").AsString());
        laCalc->setVisible(true);
    }
}
