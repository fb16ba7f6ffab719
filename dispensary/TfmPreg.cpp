// The pregnancy card's behaviour: activation, names, the coded fields and
// their pickers, the running score, the keys, save and the close check. The
// pages are built in TfmPregPages.cpp.
#include "dispensary/TfmPreg.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "dispensary/BoundControls.h"
#include "dispensary/PregnancyScore.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/LookOnly.h"
#include "platform/ui/kit/TabPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace kit = platform::ui::kit;
using dispensary::BoundField;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;

namespace {

enum Page { SocialPage, ObstetricPage, EndPage, BornPage1, NiiPage = BornPage1 + 3 };

const QString kIcdPicker = QStringLiteral("MKB_KOD");
const QString kDoctorPicker = QStringLiteral("DOCTOR");
// Serves both as the card's column and as the name its picker is registered under.
const QString kOutcome = QStringLiteral("RESULTP");

// "I10." and " I10 " are looked up as "I10"; a lone point is no code.
QString normalCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    // The second trim removes a blank left before the point: "I10 ." becomes "I10 " and then
    // "I10". Only one point is taken off, so "I10.." becomes "I10.".
    return code.trimmed();
}

} // namespace

// Keeps exceptions from escaping a handler into Qt's event loop. The work stops where it threw, so
// its remaining steps are skipped, while code after the Guarded call still runs.
template <class Work>
void TfmPreg::Guarded(Work &&work)
{
    try {
        work();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
    }
}

// Datamod must exist before the window does, since m_routines is bound to it here. The user's edit
// right is copied once and decides every later check of m_canEdit.
TfmPreg::TfmPreg(QWidget *parent)
    : kit::Window(parent)
    , m_routines(*Datamod)
    , m_canEdit(CurrentUser.VISITS_PREG_EDIT)
{
    // The Wire steps look up controls, name labels and page orders, so the window has to be built
    // before them.
    BuildWindow();
    WireFields();
    WireCodedFields();
    WireKeys();
    // Saving stays off until FormActivate has prepared the card.
    bSave->setEnabled(false);
    connect(bSave, &QPushButton::clicked, this, [this] { Guarded([this] { bSaveClick(); }); });
    connect(bClose, &QPushButton::clicked, this, [this] { Guarded([this] { bCloseClick(); }); });
    // A user who may only look changes nothing: no typing, ticking or
    // choosing, so the card is never put into editing.
    if (!m_canEdit)
        for (QWidget *control : std::as_const(m_controls))
            kit::lookOnly(control);
    // Makes this window known as the open pregnancy card; the destructor withdraws it.
    Datamod->PregnancyCard = this;
}

TfmPreg::~TfmPreg()
{
    // Another card window may have registered itself since, and its entry must not be wiped.
    if (Datamod && Datamod->PregnancyCard == this)
        Datamod->PregnancyCard = nullptr;
    // The fields' hooks reach this window's members: no focus may move
    // between them while the controls go.
    hide();
}

// FormActivate enables the save button as its last step, so an error during the first showing
// brings a message and leaves saving off.
void TfmPreg::Showing()
{
    Guarded([this] { FormActivate(); });
}

// ---- Activation and names ----------------------------------------------------

void TfmPreg::FormActivate()
{
    // Runs on showing and again after each picker closes, before the choice is stored, so its
    // steps have to work on a card that is already being edited.
    ClientDataSet &card = m_routines.Card();
    if (card.Active() && !card.IsEmpty())
        ShowRefNames();
    if (m_canEdit && card.Active()) {
        const QDate today = QDate::currentDate();
        const ShownPatientRow patient = currentPatient().RowOf(Datamod);
        const bool hasPatient = patient.Has();
        const int idp = currentPatient().Key();
        // An open but empty card set means the patient has no card yet, so one is created before
        // editing starts. Without a patient row the birth date passed is a null date.
        if (card.IsEmpty())
            m_routines.CreateCard(idp, hasPatient ? patient.FieldByName(QStringLiteral("BIRTHDAY")).AsDate() : QDate(),
                                  today);
        m_routines.EditCard(today);
        if (m_routines.ConstParams().Active())
            m_routines.EditConstParams(idp);
    }
    // The page count is read from the box, so this follows the loading or creation of the card.
    ShowBornPages();
    bSave->setEnabled(m_canEdit);
}

// Rebuilds the names beside the coded fields from the codes stored in the card. The card's row
// must exist; a closed or empty set changes nothing.
void TfmPreg::ShowRefNames()
{
    const ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty())
        return;
    const auto text = [&card](const QString &column) {
        return card.FieldByName(column).AsString().trimmed();
    };
    // These five are emptied first, so a diagnosis without a known code does not keep an earlier
    // name.
    for (int i = 1; i <= 5; ++i)
        m_names.value(QStringLiteral("MKB%1").arg(i))->clear();
    // An empty outcome looks for 0.
    QString name;
    if (LocateCode("cdsSpPreg", QString::number(card.FieldByName(kOutcome).AsInteger()), &name))
        m_names.value(kOutcome)->setText(name);
    for (const char *column : {"LPU1", "LPU2", "LPU3", "LPUROD"}) {
        const QString code = text(QString::fromLatin1(column));
        if (!code.isEmpty() && LocateCode("cdsHospital", code, &name))
            m_names.value(QString::fromLatin1(column))->setText(name);
    }
    // Stored codes are normalised for the lookup too, so a stored "I10." finds the entry "I10".
    for (const QString &column : std::as_const(m_icdColumns))
        if (NameOfIcd(normalCode(text(column)), &name))
            m_names.value(column)->setText(name);
    // LocateDoctor writes the label itself as well as answering. A known doctor sends the focus to
    // the save button; an empty or unknown one leaves it where it is.
    if (!text(QStringLiteral("KODVR")).isEmpty() && LocateDoctor(text(QStringLiteral("KODVR"))))
        kit::EnterOrder::moveTo(bSave);
}

// A request to enable saving has no effect for a user without the edit right.
void TfmPreg::SetSaveEnabled(bool enabled)
{
    bSave->setEnabled(enabled && m_canEdit);
}

// The newborn is counted from 0, and ShowBornPages handles 0 to 2; there is no range check here.
bool TfmPreg::IsBornPageShown(int newborn) const
{
    return pcPreg->isTabVisible(pcPreg->indexOf(tsBorn[newborn]));
}

// Goes by the text in the count box. A count of 2 shows the first two pages, 5 shows all three,
// and empty or non-numeric text reads as 0 and hides them all. Hiding a page does not clear its
// fields.
void TfmPreg::ShowBornPages()
{
    const int count = ControlAs<QLineEdit>(QStringLiteral("KOLVO"))->text().trimmed().toInt();
    for (int i = 0; i < 3; ++i)
        pcPreg->setTabVisible(pcPreg->indexOf(tsBorn[i]), count > i);
}

// Opens the book on first use and leaves it standing on the found row. The name is written only on
// success, so callers may use it only after true. Text that is no whole number is simply not
// found.
bool TfmPreg::LocateCode(const char *dataSet, const QString &code, QString *name)
{
    ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(dataSet));
    bool number = false;
    const int kod = code.trimmed().toInt(&number);
    if (!ds || !number)
        return false;
    if (!ds->Active())
        ds->Open();
    if (!ds->Locate(QStringLiteral("F_KOD"), kod))
        return false;
    *name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    return true;
}

// Works like LocateCode, but the key is text, so letters are allowed. The code must already have
// gone through normalCode, as the lookup takes it literally.
bool TfmPreg::NameOfIcd(const QString &code, QString *name)
{
    if (code.isEmpty())
        return false;
    ClientDataSet *indices = Datamod->dataSet(QStringLiteral("cdsIndices"));
    if (!indices)
        return false;
    if (!indices->Active())
        indices->Open();
    if (!indices->Locate(QStringLiteral("KOD_ALT"), code))
        return false;
    *name = indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    return true;
}

// Unlike the other lookups it writes the label itself. On failure the label keeps its text, and
// the caller has to clear it.
bool TfmPreg::LocateDoctor(const QString &code)
{
    ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    bool number = false;
    const int kod = code.trimmed().toInt(&number);
    if (!doctors || !number)
        return false;
    if (!doctors->Active())
        doctors->Open();
    if (!doctors->Locate(QStringLiteral("F_KOD"), kod))
        return false;
    const auto f = [doctors](const char *column) {
        return doctors->FieldByName(QString::fromLatin1(column)).AsString();
    };
    laDoctor->setText(PregnancyScore::DoctorLabel(f("F_NAME_PROFESSION"), f("F_LAST_NAME"), f("F_FIRST_NAME"),
                                                  f("F_MIDDLE_NAME")));
    return true;
}

// ---- The running score -----------------------------------------------------

void TfmPreg::AdjustScore(int delta)
{
    // The argument is a difference, not a new total. Each caller must therefore move its
    // remembered value on after a change, or the same points would be counted twice.
    if (m_canEdit && delta != 0)
        m_routines.AdjustScore(delta);
}

// Connects the fields that carry points to the running score. Height, extragenital points, marital
// status and the father's birth date share the one EntryValue: entering a field loads it, and a
// write turns old and new into a difference. This relies on one field having the focus at a time.
void TfmPreg::WireFields()
{
    ClientDataSet *card = &m_routines.Card();
    ClientDataSet *params = &m_routines.ConstParams();

    // A scored box adds its points when ticked and takes them back when
    // unticked, by the user only (a click or Space) and only on a card
    // being edited.
    for (const PregnancyScore::Factor &f : PregnancyScore::ScoredFactors()) {
        auto *box = ControlAs<QCheckBox>(QString::fromLatin1(f.column));
        const int points = f.points;
        // clicked, unlike toggled, is not emitted by setChecked, so filling the boxes from a
        // stored card leaves the score alone.
        connect(box, &QCheckBox::clicked, this, [this, card, points](bool ticked) {
            Guarded([&] {
                if (editing(*card))
                    AdjustScore(PregnancyScore::BoxDelta(points, ticked));
            });
        });
    }

    // The other terms compare what the field held on entry (EntryValue)
    // with what it writes.
    const auto number = [](const QVariant &v) -> std::optional<int> {
        // Keeps an empty field apart from a 0 for the score's functions; only EntryValue turns
        // empty into 0.
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toInt();
    };
    auto *height = ControlAs<QLineEdit>(QStringLiteral("HEIGHT"));
    kit::onFieldEntered(height, [this, height] { EntryValue = height->text().trimmed().toInt(); });
    m_fields.value(QStringLiteral("HEIGHT"))->Written = [this, params, number](const QVariant &) {
        const std::optional<int> now = number(params->FieldByName(QStringLiteral("HEIGHT")).Value());
        AdjustScore(PregnancyScore::HeightDelta(EntryValue, now));
        // A second write without leaving the field then counts only the further change: entered at
        // 150 and written as 148, then as 149, it compares 150 with 148 and next 148 with 149.
        EntryValue = now.value_or(0);
    };

    auto *extra = ControlAs<QLineEdit>(QStringLiteral("EXTRABAL"));
    kit::onFieldEntered(extra, [this, extra] { EntryValue = extra->text().trimmed().toInt(); });
    m_fields.value(QStringLiteral("EXTRABAL"))->Written = [this, card, number](const QVariant &) {
        // This field belongs to the card itself, so a write outside editing must not move the
        // score.
        if (!editing(*card))
            return;
        const std::optional<int> now = number(card->FieldByName(QStringLiteral("EXTRABAL")).Value());
        AdjustScore(PregnancyScore::ExtragenitalDelta(EntryValue, now));
        EntryValue = now.value_or(0);
    };

    auto *married = ControlAs<QComboBox>(QStringLiteral("MARRIED"));
    auto *fatherBirth = ControlAs<NullableDateEdit>(QStringLiteral("DATEB_H"));
    // What is remembered is the value MaritalEntryValue derives from the stored status, not the
    // status itself. With the patient's constant data closed it is 0.
    kit::onFieldEntered(married, [this, params, number] {
        EntryValue = params->Active() ? PregnancyScore::MaritalEntryValue(
                                            number(params->FieldByName(QStringLiteral("MARRIED")).Value()))
                                      : 0;
    });
    m_choices.value(QStringLiteral("MARRIED"))->Chosen = [this](const QVariant &, const QVariant &after) {
        // The old side comes from EntryValue, not from the value before the choice that the hook
        // also receives, so the next line must refresh it for a second choice.
        AdjustScore(PregnancyScore::MaritalDelta(EntryValue, after.toInt()));
        EntryValue = PregnancyScore::MaritalEntryValue(after.toInt());
    };
    // Choosing moves on to the father's birth date.
    connect(married, &QComboBox::activated, this, [fatherBirth] { kit::EnterOrder::moveTo(fatherBirth); });

    kit::onFieldEntered(fatherBirth, [this, params] {
        EntryValue = params->Active() ? PregnancyScore::FatherEntryValue(
                                            params->FieldByName(QStringLiteral("DATEB_H")).AsDate(), QDate::currentDate())
                                      : 0;
    });
    m_fields.value(QStringLiteral("DATEB_H"))->Written = [this, params](const QVariant &) {
        // The day is read once, so the difference and the new remembered value rest on the same
        // date even around midnight.
        const QDate today = QDate::currentDate();
        const QDate now = params->FieldByName(QStringLiteral("DATEB_H")).AsDate();
        AdjustScore(PregnancyScore::FatherDelta(EntryValue, now, today));
        EntryValue = PregnancyScore::FatherEntryValue(now, today);
    };

    // The newborn pages follow the count (and, as always, the findings' text).
    for (const char *column : {"KOLVO", "NII_RESULT_PATAN"})
        m_fields.value(QString::fromLatin1(column))->Written = [this](const QVariant &) { ShowBornPages(); };
}

// ---- Coded fields ----------------------------------------------------------

void TfmPreg::MissingCode()
{
    // Shows the message only; the false returned by the calling check is what refuses the code.
    platform::ui::messages().show(
        platform::ui::Message{platform::ui::kErrorCaption, kCodeMissing, platform::ui::MessageIcon::Error});
}

// The target is also the timer's context, so the move is dropped if the widget is destroyed first.
void TfmPreg::Later(QWidget *target)
{
    // After the focus change under way.
    QTimer::singleShot(0, target, [target] { kit::EnterOrder::moveTo(target); });
}

// An unchanged code returns early and does not put the card into editing. Otherwise editing is
// started first, because a data set takes new values only in an edit state.
void TfmPreg::SetCode(const QString &column, const QString &code)
{
    ClientDataSet &card = m_routines.Card();
    if (!m_canEdit || !card.Active())
        return;
    platform::db::Field &field = card.FieldByName(column);
    if (field.AsString() == code)
        return;
    if (!editing(card))
        card.Edit();
    field.SetAsString(code);
}

// The usual successor is the next column in m_icdColumns; the cases above that rule are the places
// where the path leaves the list. After a pick BMKB21 keeps the focus, while Enter moves on. The
// last column, or one not in the list, gives no successor.
QWidget *TfmPreg::IcdSuccessor(const QString &column, bool afterPick) const
{
    if (column == QLatin1String("MKB5"))
        return Control(QStringLiteral("EXTRABAL"));
    if (column == QLatin1String("BMKB5") || column == QLatin1String("BMKB25"))
        return bSave;
    if (column == QLatin1String("BMKB35"))
        return Control(QStringLiteral("LPU3"));
    if (column == QLatin1String("BMKB21") && afterPick)
        return Control(column);
    const int at = m_icdColumns.indexOf(column);
    return at >= 0 && at + 1 < m_icdColumns.size() ? Control(m_icdColumns.at(at + 1)) : nullptr;
}

void TfmPreg::PickIcd(const QString &column)
{
    if (!m_canEdit)
        return;
    const std::optional<PickedRow> pick = registry().Pick(kIcdPicker, this);
    // Runs even when the pick was cancelled. It must come before the choice is stored: it prepares
    // the card for editing and rewrites the names from the old codes, which would otherwise
    // replace the new name.
    FormActivate();
    if (!pick)
        return;
    SetCode(column, pick->code);
    m_names.value(column)->setText(pick->name);
    if (column == QLatin1String("BMKB1"))
        Control(column)->setToolTip(pick->name);
    kit::EnterOrder::moveTo(IcdSuccessor(column, true));
}

// Only tests the code. Storing it and showing its name are left to CheckIcdOnLeave, which runs
// once the focus moves on. An empty field passes.
bool TfmPreg::CheckIcdOnEnter(const QString &column)
{
    const QString code = normalCode(ControlAs<QLineEdit>(column)->text());
    if (code.isEmpty())
        return true;
    QString name;
    if (NameOfIcd(code, &name))
        return true;
    MissingCode();
    return false;
}

bool TfmPreg::CheckIcdOnLeave(const QString &column)
{
    // Committing first lets the normalised code have the last word: "I10." is written as typed,
    // then replaced by "I10" if the book knows that code.
    m_fields.value(column)->Commit();
    const QString code = normalCode(ControlAs<QLineEdit>(column)->text());
    QLabel *label = m_names.value(column);
    if (code.isEmpty()) {
        label->clear();
        return true;
    }
    QString name;
    if (!NameOfIcd(code, &name)) {
        MissingCode();
        return false;
    }
    SetCode(column, code);
    label->setText(name);
    return true;
}

void TfmPreg::PickDoctor()
{
    if (!m_canEdit)
        return;
    const std::optional<PickedRow> pick = registry().Pick(kDoctorPicker, this);
    FormActivate();
    if (!pick)
        return;
    SetCode(QStringLiteral("KODVR"), pick->code);
    // Fills the doctor's label from the book, so the name in the picked row is not needed here.
    LocateDoctor(pick->code);
}

bool TfmPreg::CheckDoctorOnLeave()
{
    m_fields.value(QStringLiteral("KODVR"))->Commit();
    const QString code = edKodVr->text().trimmed();
    if (code.isEmpty())
        return true;
    if (LocateDoctor(code)) {
        // The check runs while the focus is already changing, so the move to the save button has
        // to wait for that to end.
        Later(bSave);
        return true;
    }
    laDoctor->clear();
    MissingCode();
    return false;
}

void TfmPreg::PickOutcome()
{
    if (!m_canEdit)
        return;
    const std::optional<PickedRow> pick = registry().Pick(kOutcome, this);
    FormActivate();
    if (!pick)
        return;
    SetCode(kOutcome, pick->code);
    m_names.value(kOutcome)->setText(pick->name);
    kit::EnterOrder::moveTo(Control(QStringLiteral("KOLVO")));
}

// A known outcome sends the focus to the newborn count, whichever field the user was heading for.
// An empty one clears the name and lets the focus go where it was going.
bool TfmPreg::CheckOutcomeOnLeave()
{
    m_fields.value(kOutcome)->Commit();
    const QString code = Control(kOutcome) ? ControlAs<QLineEdit>(kOutcome)->text().trimmed() : QString();
    QLabel *label = m_names.value(kOutcome);
    if (code.isEmpty()) {
        label->clear();
        return true;
    }
    QString name;
    if (LocateCode("cdsSpPreg", code, &name)) {
        label->setText(name);
        Later(Control(QStringLiteral("KOLVO")));
        return true;
    }
    label->clear();
    MissingCode();
    return false;
}

void TfmPreg::PickHospital(const QString &column)
{
    if (!m_canEdit)
        return;
    // The column's own name is the picker's name, so another hospital column needs a picker
    // registered under that name.
    const std::optional<PickedRow> pick = registry().Pick(column, this);
    FormActivate();
    if (!pick)
        return;
    SetCode(column, pick->code);
    m_names.value(column)->setText(pick->name);
    kit::EnterOrder::moveTo(bSave);
}

// An empty and a known code both end at the save button; only an unknown one is refused.
bool TfmPreg::CheckHospitalOnLeave(const QString &column)
{
    m_fields.value(column)->Commit();
    const QString code = ControlAs<QLineEdit>(column)->text().trimmed();
    QLabel *label = m_names.value(column);
    if (code.isEmpty()) {
        label->clear();
        Later(bSave);
        return true;
    }
    QString name;
    if (!LocateCode("cdsHospital", code, &name)) {
        MissingCode();
        return false;
    }
    label->setText(name);
    Later(bSave);
    return true;
}

void TfmPreg::WireCodedFields()
{
    const auto guardedCheck = [this](std::function<bool()> check) {
        return [this, check = std::move(check)] {
            // Starts as true, so a lookup that throws shows its error and lets the focus go. With
            // false, a book that cannot be read would hold the user in the field.
            bool ok = true;
            Guarded([&] { ok = check(); });
            return ok;
        };
    };
    const auto coded = [this](const QString &column) {
        auto *field = new kit::CodedField(ControlAs<QLineEdit>(column), m_names.value(column));
        // The check belongs to leaving the field; where Enter leads is set up separately in
        // WireKeys.
        field->CheckOnEnter = false;
        return field;
    };

    for (const QString &column : std::as_const(m_icdColumns)) {
        auto *edit = ControlAs<QLineEdit>(column);
        auto *field = new kit::IcdField(edit, m_names.value(column));
        field->CheckOnEnter = false;
        // The column is copied into the stored handler, because the loop's reference is gone when
        // it runs. The inner lambda may capture by reference, as Guarded calls it at once.
        field->Pick = [this, column] { Guarded([&] { PickIcd(column); }); };
        field->Check = guardedCheck([this, column] { return CheckIcdOnLeave(column); });
        kit::onEnter(edit, [this, column] {
            // Here an error counts as a failed check, so Enter does not move on.
            bool pass = false;
            Guarded([&] { pass = CheckIcdOnEnter(column); });
            if (pass)
                kit::EnterOrder::moveTo(IcdSuccessor(column, false));
            return true;
        });
    }

    kit::CodedField *doctor = coded(QStringLiteral("KODVR"));
    doctor->PickOnF3 = false;
    doctor->Pick = [this] { Guarded([this] { PickDoctor(); }); };
    doctor->Check = guardedCheck([this] { return CheckDoctorOnLeave(); });

    kit::CodedField *outcome = coded(kOutcome);
    outcome->Pick = [this] { Guarded([this] { PickOutcome(); }); };
    outcome->Check = guardedCheck([this] { return CheckOutcomeOnLeave(); });

    for (const QString &column : std::as_const(m_hospitalColumns)) {
        kit::CodedField *hospital = coded(column);
        hospital->Pick = [this, column] { Guarded([&] { PickHospital(column); }); };
        hospital->Check = guardedCheck([this, column] { return CheckHospitalOnLeave(column); });
    }
}

// ---- Keys ------------------------------------------------------------------

void TfmPreg::WireKeys()
{
    auto *order = new kit::EnterOrder(this);
    // Each page's fields in turn, the last to "Сохранить"; the codes go
    // their own ways.
    for (const QList<QWidget *> &page : m_pageOrder) {
        for (qsizetype i = 0; i < page.size(); ++i) {
            QWidget *from = page.at(i);
            // Dropping the two-letter prefix gives the column, so a control named edLPU1 is
            // matched as LPU1. Diagnosis fields are skipped because WireCodedFields already
            // handles their Enter.
            if (m_icdColumns.contains(from->objectName().mid(2)))
                continue;
            // For a page of A, B and C the steps are A to B, B to C and C to the save button.
            // Hospitals and the outcome then replace this target with the one their leave checks
            // also use.
            QWidget *to = i + 1 < page.size() ? page.at(i + 1) : bSave;
            if (m_hospitalColumns.contains(from->objectName().mid(2)))
                to = bSave;
            else if (from == Control(kOutcome))
                to = Control(QStringLiteral("KOLVO"));
            order->step(from, to);
        }
    }
    order->step(edKodVr, edSumBal);
    order->step(edSumBal, bSave);

    // Delete while the genetics page is in front clears both screening
    // choices, whatever has the focus.
    QList<QWidget *> keyed = tsNii->findChildren<QWidget *>();
    keyed << edKodVr << edSumBal << bSave << bClose << pcPreg;
    for (QWidget *w : std::as_const(keyed)) {
        // A widget that takes no focus gets no key presses, so labels and frames need no handler.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        kit::onKey(w, Qt::Key_Delete, [this] {
            // False leaves Delete to the control, so it still erases text on the other pages.
            if (pcPreg->currentWidget() != tsNii)
                return false;
            // For a look-only user the key is taken without changing anything.
            if (!m_canEdit)
                return true;
            Guarded([this] {
                ClientDataSet &card = m_routines.Card();
                if (!card.Active())
                    return;
                if (!editing(card))
                    card.Edit();
                card.FieldByName(QStringLiteral("NII_EXP")).SetAsInteger(-1);
                card.FieldByName(QStringLiteral("NII_VPR")).SetAsInteger(-1);
            });
            kit::EnterOrder::moveTo(bSave);
            return true;
        });
    }

    kit::focusToTabBarOnPageChange(pcPreg);

    // The focus tabbed into the obstetric page from elsewhere in the window
    // starts at "Которые роды (4-7)".
    kit::tabbingInStartsAt(tsObstetric, Control(QStringLiteral("N_LYING")));
}

// ---- Save and close --------------------------------------------------------

void TfmPreg::CommitFocusedField()
{
    // Text still being typed may not have reached the data set when a save starts. The ancestor
    // test covers composite editors, where an inner child holds the focus.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    for (BoundField *field : std::as_const(m_fields))
        if (field->widget() == focused || field->widget()->isAncestorOf(focused))
            field->Commit();
}

void TfmPreg::bSaveClick()
{
    CommitFocusedField();
    // A failed save shows its error and keeps the window open with the entries, so the user can
    // correct them and try again.
    if (const platform::db::ApplyResult saved = m_routines.Save(QDate::currentDate()); !saved) {
        platform::ui::error(saved.error);
        return;
    }
    done(QDialog::Accepted);
}

// Drops unsaved changes in both data sets before closing. Cancel is called only on a set that is
// open and being edited, so an untouched one is left alone.
void TfmPreg::bCloseClick()
{
    for (ClientDataSet *ds : {&m_routines.Card(), &m_routines.ConstParams()})
        if (ds->Active() && editing(*ds))
            ds->Cancel();
    done(QDialog::Rejected);
}

// Holds the window when the first diagnosis has a code and the extragenital points are empty. Only
// emptiness counts, so an entered "0" lets it close. A lone point is no code, as in normalCode.
bool TfmPreg::CloseCheck()
{
    // A user who may only look cannot enter a score: nothing holds him.
    if (!m_canEdit)
        return true;
    const QString code = ControlAs<QLineEdit>(QStringLiteral("MKB1"))->text().trimmed();
    auto *points = ControlAs<QLineEdit>(QStringLiteral("EXTRABAL"));
    if (code.isEmpty() || code == QLatin1String(".") || !points->text().isEmpty())
        return true;
    platform::ui::messages().show(platform::ui::Message{kit::applicationTitle(), kNoScore});
    // The page comes to the front first, because a field on a hidden page cannot take the focus.
    pcPreg->setCurrentWidget(tsObstetric);
    points->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfmPreg::CloseQuery()
{
    // Starts as false, so an error during the check keeps the window open, the opposite of the
    // field checks.
    bool close = false;
    Guarded([&] { close = CloseCheck(); });
    return close;
}
