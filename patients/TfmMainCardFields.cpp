// The card's coded fields: the code box with its name label, the picker on
// F3 and a double click, the Enter order by the controls' tags, and the
// checks on leaving a control; the look-up labels of the current patient.
#include "patients/TfmMain.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/PatientCardChecks.h"
#include "patients/PatientCardRoutines.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

// Shared by the look-up checks here: a refused coded box, clinic or ICD-10 code gives the same
// wording.
const QString kMissingCode = QStringLiteral("Такой код отсутствует в справочнике");

// Null until the data module exists, so callers test the pointer, and Active() too, before they
// touch a column.
ClientDataSet *patients() { return Datamod ? Datamod->cdsPatient : nullptr; }

// Opens the book on first use and leaves it open for the next look-up. Null when there is no data
// module or it has no dataset of that name; callers must test for it.
ClientDataSet *book(const QString &name)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(name) : nullptr;
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

// Locates the code in the book (its cursor stays there) and gives the name;
// empty when either is missing.
QString lookUp(const char *bookName, const QVariant &code, const char *keyField = "F_KOD",
               const char *nameField = "F_NAME")
{
    // The column names are parameters because the work place and study place books are keyed by
    // KOD and named by NAME, not by F_KOD and F_NAME.
    ClientDataSet *ds = book(QString::fromLatin1(bookName));
    if (!ds || !ds->Locate(QString::fromLatin1(keyField), code))
        return {};
    return ds->FieldByName(QString::fromLatin1(nameField)).AsString();
}

// Shows the message and nothing more. What holds the focus back is the false that the calling
// check returns afterwards.
void refuse(const QString &text)
{
    platform::ui::error(text);
}

} // namespace

// ---- Building ---------------------------------------------------------------

void TfmMain::SetCardBox(QLineEdit *edit, const QString &text)
{
    // Comes before the text is changed, since the binding then stores into a column of the
    // patient's row, which has to be open for editing by that time.
    EditPatientRow();
    edit->setText(text);
    // The bound box writes its column now, so a later post keeps it.
    if (auto *binding = edit->findChild<FieldBinding *>())
        binding->writeValue();
}

// Runs the check when the focus moves from the control to another one of this window, and brings
// the focus back if the check returns false. It serves the boxes and dates that have no
// CodedField; the coded boxes get their leave check through CodedField::Check.
void TfmMain::LeaveCheck(QWidget *control, const std::function<bool()> &check)
{
    const auto run = [this, control, check] {
        // A check may show a message box, which takes the focus and so raises focus-out again.
        // While this flag is up, other leave checks of the window stay silent, and the user
        // doesn't get one message on top of another.
        m_leaveCheckRunning = true;
        bool passed = true;
        try {
            passed = check();
        } catch (const std::exception &e) {
            // After an exception passed is still true: the error is shown and the user may go on.
            // The check wrapper in BuildCardFields does the opposite and returns false.
            platform::ui::error(kit::messageText(e));
        }
        // Cleared after the catch, so an exception can't leave the flag up and switch off the
        // later checks.
        m_leaveCheckRunning = false;
        // Put off to the next turn of the event loop, because the focus change is still under way
        // here. The control is also the timer's context, so the call is dropped if the control is
        // destroyed first.
        if (!passed)
            QTimer::singleShot(0, control, [control] { control->setFocus(); });
    };
    kit::onFocusOut(control, [this, control, run] {
        if (m_leaveCheckRunning || kit::CodedField::Busy())
            return;
        // Only a move to another control of this window is leaving.
        QWidget *now = QApplication::focusWidget();
        // No focus widget means the application itself lost the focus; another window is a dialog
        // or picker; a child of the control is its own inner part. None of these is checked, and
        // neither is a window already hidden.
        if (!now || now->window() != this || !isVisible() || now == control || control->isAncestorOf(now))
            return;
        // "Отменить" drops the entry whatever the field holds: checked only
        // should the focus go on from it to another field.
        if (kit::waitAtWindowCancel(control, now, [this, run] {
                // The callback may come later than the focus-out that set it up, so both
                // conditions are tested again at that moment.
                if (!m_leaveCheckRunning && !kit::CodedField::Busy())
                    run();
            }))
            return;
        // Reached when waitAtWindowCancel() did not take the case over, so the check runs at once.
        run();
    });
}

// Gives the card's controls their pickers, leave checks and Enter targets. Call it once, when the
// controls exist: a second call would add another set of CodedField objects and connections to the
// same boxes.
void TfmMain::BuildCardFields()
{
    // The coded fields' books and name labels: "dataset;label".
    const std::pair<QLineEdit *, const char *> hints[] = {
        {edDBRegion, "cdsRegions;laRegion"},         {edDBNPunkt, "cdsNPunkt;laNPunkt"},
        {edDBStreetKod, "cdsStreets;laStreet"},      {edDBDistrict, "cdsDistricts;laDistrict"},
        {edDBInsurCompany, "cdsInsur;laInsuarance"}, {edDBSocialStatus, "cdsSocial;laSocialStatus"},
        {edDBLgota, "cdsLgota;laLgota"},             {edDBInvalid, "cdsInvalid;laInvalid"},
        {edDBGroupRisk, "cdsGroupsRisk;laGroupRisk"}, {edDBWorkKind, "cdsWorkKind;laWorkKindName"},
    };
    // ExitReferencesFields reads this property back. With "cdsRegions;laRegion" it looks the typed
    // code up in cdsRegions and writes the name to laRegion. A box without the property, such as
    // edDBHouse, skips the look-up.
    for (const auto &[edit, hint] : hints)
        edit->setProperty("Hint", QString::fromLatin1(hint));

    // Wraps a check so that an exception is shown and counts as not passed.
    const auto check = [this](QWidget *control, std::function<bool()> work) {
        return [this, control, work = std::move(work)] {
            Q_UNUSED(control);
            try {
                return work();
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
                return false;
            }
        };
    };
    // The coded boxes share one method, which tells them apart by the control's pointer.
    const auto exitCheck = [this, check](QWidget *control) {
        return check(control, [this, control] { return ExitReferencesFields(control); });
    };
    // Wraps a fixed target as a function, because Next is asked at the moment of Enter and some
    // fields choose their target only then.
    const auto to = [](QWidget *target) { return [target] { return target; }; };
    // A field of the card: picker, leave check, Enter target.
    const auto field = [&](QLineEdit *edit, std::function<void()> pick, std::function<bool()> leave,
                           std::function<QWidget *()> next, kit::CodedField *made = nullptr) {
        // A field that needs a special kind of CodedField passes its own object, as the ICD-10 box
        // does with IcdField; the others get a plain one.
        auto *f = made ? made : new kit::CodedField(edit);
        // Nothing may escape through Qt's event delivery.
        if (pick)
            f->Pick = [pick = std::move(pick)] {
                try {
                    pick();
                } catch (const std::exception &e) {
                    platform::ui::error(kit::messageText(e));
                }
            };
        f->Check = std::move(leave);
        // Both flags follow from whether a check was given. The patient code, with an empty one,
        // is checked neither on Enter nor on leaving.
        f->CheckOnEnter = bool(f->Check);
        f->CheckOnLeave = bool(f->Check);
        f->Next = std::move(next);
        return f;
    };
    // Defers the choice of picker to OpenPickerByTag. The number must have a case there, or the
    // field's picker does nothing.
    const auto byTag = [this](int tag) { return [this, tag] { OpenPickerByTag(tag); }; };

    // Person and documents.
    field(edDBLastName, {}, exitCheck(edDBLastName), to(edDBFirstName));
    field(edDBFirstName, {}, exitCheck(edDBFirstName), to(edDBMiddleName));
    field(edDBMiddleName, {}, exitCheck(edDBMiddleName), to(cbDBGender));
    field(edDBPatientKod, {}, {}, to(edDBMedCard));
    field(edDBMedCard, {}, {}, to(edDBKodSNILS));
    field(edDBKodSNILS, {}, {}, to(cbDBGender));
    field(edSNILSBAD, {}, {}, to(cbDBGender));
    field(edDBDocSeria, {}, exitCheck(edDBDocSeria), to(edDBDocNumber));
    // The number's Enter is the document chain's (built with the card).
    auto *number = field(edDBDocNumber, {}, exitCheck(edDBDocNumber), {});
    // Set after field() has turned it on, so the number is still checked on leaving but not on
    // Enter.
    number->CheckOnEnter = false;

    // Address.
    const auto streetOrWork = [this](QLineEdit *street) {
        // Worked out at the moment of Enter, because the territory decides which address panel is
        // shown. With the usual panel hidden the street box isn't visible, and the focus goes to
        // the work place; null if that box is disabled.
        return [this, street]() -> QWidget * {
            if (street->isVisibleTo(this))
                return street;
            return edDBWork->isEnabled() ? edDBWork : nullptr;
        };
    };
    // Without an Enter target of its own. The picker moves the focus itself, since the next box
    // depends on the panel that the chosen territory brings up.
    field(edDBRegion, [this] { acSelRegionExecute(PickOrigin::Card); }, exitCheck(edDBRegion), {});
    field(edDBNPunkt, byTag(110), exitCheck(edDBNPunkt), streetOrWork(edDBStreetKod));
    field(edDBStreetKod, byTag(140), exitCheck(edDBStreetKod), to(edDBHouse));
    field(edDBHouse, {}, exitCheck(edDBHouse), to(edDBKorpus));
    field(edDBKorpus, {}, exitCheck(edDBKorpus), to(edDBFlat));
    field(edDBFlat, {}, exitCheck(edDBFlat), to(cbDBLocality));

    // Social data and health.
    field(edDBDistrict, byTag(120), exitCheck(edDBDistrict), to(edDBInsurCompany));
    field(edDBWorkKind, byTag(183), exitCheck(edDBWorkKind), to(edDBDistrict));
    field(edDBInsurCompany, byTag(190), exitCheck(edDBInsurCompany), to(edDBPoliceSeria));
    field(edDBPoliceSeria, {}, exitCheck(edDBPoliceSeria), to(edDBPoliceNumber));
    field(edDBPoliceNumber, {}, {}, to(edENP));
    field(edENP, [this] { acENPExecute(); }, {}, to(dtePoliceBegin));
    field(edDBSocialStatus, byTag(230), exitCheck(edDBSocialStatus), to(edDBLgota));
    field(edDBLgota, byTag(240), exitCheck(edDBLgota), to(edDBInvalid));
    // Shared by the present and the previous invalidity, but it is the present one that decides.
    // The ICD-10 box is made visible before it is returned, because a hidden widget can't take the
    // focus.
    const auto afterInvalidity = [this]() -> QWidget * {
        if (edDBInvalid->text().trimmed().isEmpty())
            return dteLastFluo;
        medInvalMKBKod->setVisible(true);
        laMKB->setVisible(true);
        return medInvalMKBKod;
    };
    field(edDBInvalid, byTag(250), exitCheck(edDBInvalid), afterInvalidity);
    // This box has no Hint, so its check doesn't look the code up; the name arrives in the tooltip
    // from the picker or from ShowCodedNames.
    field(edInvOld, [this] { edInvOldDblClick(); }, exitCheck(edInvOld), afterInvalidity);
    field(edDBGroupRisk, byTag(270), exitCheck(edDBGroupRisk), to(dteInvalidSetDate));

    // The attachment clinics: the clinics book by the box's tag.
    const auto pickClinic = [this](QLineEdit *edit) {
        // Both clinic boxes use one command that takes no argument. The box's tag is therefore
        // copied to the action before each run; without that the command would still carry the tag
        // of the box used last.
        return [this, edit] {
            if (acHospitalSelect)
                acHospitalSelect->setProperty("Tag", edit->property("Tag"));
            acHospitalSelectExecute();
        };
    };
    field(edDBPatientHosp, pickClinic(edDBPatientHosp), check(edDBPatientHosp, [this] { return edDBPatientHospExit(); }),
          to(bSavePatient));
    field(edDBPatientGIN, pickClinic(edDBPatientGIN), check(edDBPatientGIN, [this] { return edDBPatientGINExit(); }),
          [this]() -> QWidget * {
              // Enter goes to the military code only while the card can be saved. The box is
              // searched by name at that moment, and null is returned when there is none.
              if (!acSave || !acSave->isEnabled())
                  return nullptr;
              return findChild<QWidget *>(QStringLiteral("edDBMilitaryKod"));
          });
    // The menu command opens the same picker as the second clinic box, with that box's tag.
    if (QAction *gin = actionNamed(QStringLiteral("acHospital"))) {
        connect(gin, &QAction::triggered, this, pickClinic(edDBPatientGIN));
        MarkOwnCommand(gin);
    }

    // The invalidity ICD-10 box: typed in Latin, checked in the classifier.
    field(medInvalMKBKod, [this] { medInvalMKBKodDblClick(); },
          check(medInvalMKBKod, [this] { return CheckInvalMKBKod(medInvalMKBKod->text().trimmed()); }),
          [this]() -> QWidget * {
              // Passed the check: stored without a trailing point.
              QString code = medInvalMKBKod->text().trimmed();
              // "F20." is stored as "F20", the same form that CheckInvalMKBKod looked up.
              if (code.endsWith(QLatin1Char('.')))
                  code.chop(1);
              // This column is written by hand here, so the row must be put into editing first.
              EditPatientRow();
              if (ClientDataSet *p = patients(); p && p->Active())
                  p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).SetAsString(code);
              return dteLastFluo;
          },
          new kit::IcdField(medInvalMKBKod));
    // textEdited comes from the user's typing and not from setText(), so showing another patient's
    // code doesn't put the row into editing.
    connect(medInvalMKBKod, &QLineEdit::textEdited, this, [this] { EditPatientRow(); });

    // Boxes and dates: Enter by the tag table, the checks on leaving.
    (new kit::EnterOrder(this))
        ->step(cbDBGender, dteBirthDay)
        .step(dteBirthDay, cbDBDocument)
        .step(cbDBDocument, edDBDocSeria)
        .step(cbDBLocality, edDBWork)
        .step(cbHealthGroup, edDBDistrict)
        .step(dtePoliceBegin, dtePoliceEndDate)
        .step(dtePoliceEndDate, cbVPolis)
        .step(dteLastFluo, edDBGroupRisk)
        .step(dteInvalidSetDate, edDBPatientHosp);
    // The locality type and the health group have an Enter step above but no leave check, so they
    // are absent here.
    for (QWidget *control : std::initializer_list<QWidget *>{cbDBDocument, cbDBGender, dteBirthDay, dtePoliceBegin,
                                                             dtePoliceEndDate, dteLastFluo, dteInvalidSetDate})
        LeaveCheck(control, [this, control] { return ExitReferencesFields(control); });

    // Esc in a viewed card, Delete in the health group.
    const QList<QWidget *> escapes = {edDBLastName, edDBFirstName, edDBMiddleName, edDBPatientKod, edDBMedCard,
                                      edDBKodSNILS, edSNILSBAD, cbDBGender, dteBirthDay, cbDBDocument,
                                      edDBDocSeria, edDBNPunkt, edDBNPunktKLADR, edDBStreetKod, edDBStreetKodKLADR,
                                      edDBHouse, edDBKorpus, edDBFlat, cbDBLocality, edDBDistrict, edDBFakult,
                                      edDBWorkKind, cbHealthGroup, edDBInsurCompany, edDBPoliceSeria,
                                      edDBPoliceNumber, dtePoliceBegin, dtePoliceEndDate, edDBSocialStatus,
                                      edDBLgota, edDBInvalid, edInvOld, dteLastFluo, edDBGroupRisk,
                                      dteInvalidSetDate, edDBPatientHosp, edDBPatientGIN, medInvalMKBKod};
    // The handler gets the control along with the key, because Delete, unlike Esc, depends on
    // which control has the focus.
    for (QWidget *control : escapes)
        kit::onKey(control, Qt::Key_Escape, [this, control] { return EnterDealingForDBEdits(control, Qt::Key_Escape); });
    kit::onKey(cbHealthGroup, Qt::Key_Delete, [this] { return EnterDealingForDBEdits(cbHealthGroup, Qt::Key_Delete); });

    ConnectReferenceMenus();
}

// The menu items of "Справочники" that open the card's books to browse.
void TfmMain::ConnectReferenceMenus()
{
    // These are the same methods that serve the card's boxes. PickOrigin::Menu makes them browse
    // the book: no right to change the patient is asked for, no row comes back and the card's
    // focus isn't moved.
    const std::pair<const char *, void (TfmMain::*)(PickOrigin)> items[] = {
        {"pmSter", &TfmMain::acSelRegionExecute},       {"pmSnp", &TfmMain::acSelNPunktExecute},
        {"miStreets", &TfmMain::acStreetSelectExecute}, {"miDistrcits", &TfmMain::acDistrictSelectExecute},
        {"pmStatus", &TfmMain::acSelSocialStatusExecute}, {"pmLgota", &TfmMain::acSelLgotaExecute},
        {"pmInvalid", &TfmMain::acSelInvalidExecute},   {"miGroupsRisk", &TfmMain::acGroupRiskSelectExecute},
    };
    for (const auto &[item, handler] : items) {
        QAction *a = actionNamed(QString::fromLatin1(item));
        // A menu without this item is allowed; the others are still connected.
        if (!a)
            continue;
        connect(a, &QAction::triggered, this, [this, handler = handler] {
            // Declared outside the try, so the focus returns to the patient search after the book
            // closes and also after an error message has been shown.
            auto refocus = qScopeGuard([this] { FocusPatientSearch(); });
            try {
                (this->*handler)(PickOrigin::Menu);
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
            }
        });
        MarkOwnCommand(a);
        // Names the same link that OpenCardBook asks the registry for; without that link the item
        // would have nothing to open.
        a->setProperty("needsLink", QString::fromLatin1(links::ReferenceBookWindow.name));
    }
}

// ---- Pickers ------------------------------------------------------------------

std::optional<PickedRow> TfmMain::OpenCardBook(const QString &bookName, PickOrigin origin, const QString &caption,
                                               const QString &fundFilter)
{
    // The books window is reached through the registry. When nobody provides it the result is
    // empty, which callers treat just like a closed window with no choice made.
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return std::nullopt;
    ReferenceBookCall call;
    call.book = bookName;
    // From the menu the book opens in mode 1, from a card's box in mode 0.
    call.editMode = origin == PickOrigin::Menu ? 1 : 0;
    call.caption = caption;
    call.fundFilter = fundFilter;
    std::optional<PickedRow> picked = open(this, call);
    // Whatever row the window gives back is dropped here, so the shared picker methods can't
    // change the card while the user browses from the menu.
    if (origin == PickOrigin::Menu)
        return std::nullopt;
    return picked;
}

namespace {

// A card picker opens only for a user who may change the patient.
bool mayOpen(TfmMain::PickOrigin origin)
{
    // Browsing from the menu is open to users without PAT_EDIT, as it leaves the card alone.
    return origin == TfmMain::PickOrigin::Menu || CurrentUser.PAT_EDIT;
}

} // namespace

// Exactly one of the two address panels is shown. Other code relies on this: the Enter order and
// the territory picker look at what is visible to choose the next box.
void TfmMain::ShowKladrPanel(bool kladr)
{
    pnlKLADR->setVisible(kladr);
    pnlUsualNP->setVisible(!kladr);
}

void TfmMain::acSelRegionExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    // Set after the right is checked, so a refused user keeps the focus where it was. It runs on
    // leaving the method, after the panel may have been switched, and also when nothing was
    // picked; the target is therefore read inside it.
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(pnlUsualNP->isVisibleTo(this) ? edDBNPunkt : edDBNPunktKLADR);
    });
    const std::optional<PickedRow> row = OpenCardBook(QStringLiteral("Территории"), origin);
    if (!row)
        return;
    laRegion->setText(row->name);
    SetCardBox(edDBRegion, row->code);
    // The territory decides how the address is coded: a code up to 100 by
    // KLADR, a larger one by the clinic's own localities and streets.
    if (row->code.toInt() <= 100) {
        // Territory 45 clears the local names and sets both local codes to 0; territory 101
        // empties the KLADR boxes instead. Only the address kind on show keeps its codes.
        // ShowCodedNames reads them the same way: a local code counts from 1 up, a KLADR code when
        // it isn't blank.
        laNPunkt->clear();
        laStreet->clear();
        SetCardBox(edDBNPunkt, QStringLiteral("0"));
        SetCardBox(edDBStreetKod, QStringLiteral("0"));
        ShowKladrPanel(true);
    } else {
        laNPunktKLADR->clear();
        laStreetKLADR->clear();
        SetCardBox(edDBNPunktKLADR, QString());
        SetCardBox(edDBStreetKodKLADR, QString());
        ShowKladrPanel(false);
    }
}

void TfmMain::acSelNPunktExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    // The pickers below repeat this pattern: the guard moves the focus on even if the book was
    // closed without a choice, but not when the call came from the menu.
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(edDBStreetKod);
    });
    // The fund import of settlements takes the territory typed on the card.
    if (const auto row = OpenCardBook(QStringLiteral("Населенные пункты"), origin, {}, edDBRegion->text())) {
        // The name comes with the picked row, so the label needs no look-up of its own.
        laNPunkt->setText(row->name);
        SetCardBox(edDBNPunkt, row->code);
    }
}

void TfmMain::acStreetSelectExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(edDBHouse);
    });
    // The fund import of streets takes the locality typed on the card.
    if (const auto row = OpenCardBook(QStringLiteral("Улицы"), origin, {}, edDBNPunkt->text())) {
        laStreet->setText(row->name);
        SetCardBox(edDBStreetKod, row->code);
    }
}

void TfmMain::acDistrictSelectExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(edDBInsurCompany);
    });
    // The window's caption is taken from the card's own district label, so the two read alike.
    if (const auto row = OpenCardBook(QStringLiteral("Участки"), origin, lbDistr->text())) {
        laDistrict->setText(row->name);
        SetCardBox(edDBDistrict, row->code);
    }
}

void TfmMain::acSelSocialStatusExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(edDBLgota);
    });
    if (const auto row = OpenCardBook(QStringLiteral("Социальный статус"), origin)) {
        laSocialStatus->setText(row->name);
        SetCardBox(edDBSocialStatus, row->code);
    }
}

void TfmMain::acSelLgotaExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(edDBInvalid);
    });
    if (const auto row = OpenCardBook(QStringLiteral("Категории льгот"), origin)) {
        laLgota->setText(row->name);
        SetCardBox(edDBLgota, row->code);
    }
}

void TfmMain::acSelInvalidExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    // Picked or not, on to the ICD-10 box while the book stands on a kind.
    auto focus = qScopeGuard([this, origin] {
        if (origin != PickOrigin::Card)
            return;
        ClientDataSet *kinds = Datamod ? Datamod->dataSet(QStringLiteral("cdsInvalid")) : nullptr;
        // The test reads the book's current row and not the box, so the focus can go to the ICD-10
        // box even when nothing was picked. An empty book, or a row with a blank code, sends it to
        // the fluorography date.
        if (kinds && kinds->Active() && !kinds->IsEmpty()
            && !kinds->FieldByName(QStringLiteral("F_KOD")).AsString().trimmed().isEmpty()) {
            // Shown first, since moving the focus to a hidden box would have no effect.
            medInvalMKBKod->setVisible(true);
            laMKB->setVisible(true);
            kit::EnterOrder::moveTo(medInvalMKBKod);
        } else {
            kit::EnterOrder::moveTo(dteLastFluo);
        }
    });
    if (const auto row = OpenCardBook(QStringLiteral("Инвалидность"), origin)) {
        laInvalid->setText(row->name);
        SetCardBox(edDBInvalid, row->code);
    }
}

void TfmMain::acGroupRiskSelectExecute(PickOrigin origin)
{
    if (!mayOpen(origin))
        return;
    auto focus = qScopeGuard([this, origin] {
        if (origin == PickOrigin::Card)
            kit::EnterOrder::moveTo(dteInvalidSetDate);
    });
    if (const auto row = OpenCardBook(QStringLiteral("Группы риска"), origin)) {
        laGroupRisk->setText(row->name);
        SetCardBox(edDBGroupRisk, row->code);
    }
}

// Uses the same book as the present invalidity but fills only the previous one. The box has no
// name label, so the name goes to its tooltip.
void TfmMain::edInvOldDblClick()
{
    if (!CurrentUser.PAT_EDIT)
        return;
    if (const auto row = OpenCardBook(QStringLiteral("Инвалидность"), PickOrigin::Card)) {
        SetCardBox(edInvOld, row->code);
        edInvOld->setToolTip(row->name);
    }
}

// The insurer is chosen through a registered picker and not through OpenCardBook, so it has no
// menu origin. With no such picker registered the command does nothing and the focus stays.
void TfmMain::acSelInsuaranceExecute()
{
    if (!CurrentUser.PAT_EDIT || !registry().HasPicker(QStringLiteral("COMPANY_KOD")))
        return;
    // The series box can be disabled, as ShowCodedNames does for insurer 6. Then the policy is
    // passed over: to the social status if the work place is empty, otherwise to the privilege.
    auto focus = qScopeGuard([this] {
        if (edDBPoliceSeria->isEnabled())
            kit::EnterOrder::moveTo(edDBPoliceSeria);
        else
            kit::EnterOrder::moveTo(edDBWork->text().isEmpty() ? edDBSocialStatus : edDBLgota);
    });
    // The picker turns the book's filter off itself.
    if (const auto row = registry().Pick(QStringLiteral("COMPANY_KOD"), this)) {
        SetCardBox(edDBInsurCompany, row->code);
        laInsuarance->setText(row->name);
    }
}

void TfmMain::acSelWordKindExecute()
{
    if (!CurrentUser.PAT_EDIT || !registry().HasPicker(QStringLiteral("WORK_KIND")))
        return;
    // Unlike the other pickers, this one moves the focus only after a choice; closing it leaves
    // the user in the box.
    if (const auto row = registry().Pick(QStringLiteral("WORK_KIND"), this)) {
        SetCardBox(edDBWorkKind, row->code);
        laWorkKindName->setText(row->name);
        kit::EnterOrder::moveTo(edDBDistrict);
    }
}

// Turns a field's tag into its picker, with the card as origin where the picker takes one. An
// unknown tag is ignored.
void TfmMain::OpenPickerByTag(int tag)
{
    switch (tag) {
    case 100: return acSelRegionExecute(PickOrigin::Card);
    case 110: return acSelNPunktExecute(PickOrigin::Card);
    case 111: return acSelNPunktKLADRExecute(PickOrigin::Card);
    case 120: return acDistrictSelectExecute(PickOrigin::Card);
    case 140: return acStreetSelectExecute(PickOrigin::Card);
    case 141: return acSelStreetKLADRExecute(PickOrigin::Card);
    case 181: return acSelFakultExecute();
    case 183: return acSelWordKindExecute();
    case 190: return acSelInsuaranceExecute();
    case 230: return acSelSocialStatusExecute(PickOrigin::Card);
    case 240: return acSelLgotaExecute(PickOrigin::Card);
    case 250: return acSelInvalidExecute(PickOrigin::Card);
    case 270: return acGroupRiskSelectExecute(PickOrigin::Card);
    default: return;
    }
}

// ---- Keys ---------------------------------------------------------------------

bool TfmMain::EnterDealingForDBEdits(QWidget *control, int key)
{
    // The result tells whether the key was dealt with. Esc counts as handled even when it closes
    // nothing, for instance in a card being edited.
    if (key == Qt::Key_Escape) {
        // Esc in a card being viewed is "Выход" while the planning panel is hidden.
        if (PatientCardState == CardViewing && !PlanningPanelShown() && acExit && acExit->isEnabled())
            acExit->trigger();
        return true;
    }
    if (key == Qt::Key_Delete && control == cbHealthGroup) {
        ClientDataSet *p = patients();
        if (!p || !p->Active())
            return true;
        // Editing starts before the column is cleared. The combo box and the column are emptied
        // separately, so that the screen and the row agree.
        EditPatientRow();
        cbHealthGroup->setCurrentIndex(-1);
        p->FieldByName(QStringLiteral("HEALTH_GROUP_KOD")).Clear();
        return true;
    }
    return false;
}

// ---- Leaving a control ----------------------------------------------------------

void TfmMain::DisabledChildRule(const QString &invalidity)
{
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return;
    // Code "7" opens the disabled child's window; any other code, and an emptied box, resets that
    // child's parameters for this patient. ExitReferencesFields therefore calls this method both
    // for an empty box and for a code it found.
    if (invalidity == QLatin1String("7")) {
        // The disabled child's window is another library's: run when built.
        if (QAction *detinv = actionNamed(QStringLiteral("acDetinv")); detinv && IsCommandAvailable(detinv))
            registry().Run(QStringLiteral("acDetinv"), this);
        return;
    }
    // Works by the patient's IDP and shows the error if the reset reports one.
    platform::ui::kit::showApplyError(
        PatientCardRoutines(*Datamod).ResetDisabledChildParams(p->FieldByName(QStringLiteral("IDP")).AsInteger()));
}

// Common leave check of the card's boxes, combos and dates; true lets the focus go. It isn't a
// pure test: it also fills name labels, clears dependent fields and may set the district.
bool TfmMain::ExitReferencesFields(QWidget *control)
{
    ClientDataSet *p = patients();
    // A card that is only being viewed has nothing to check, and must not be changed by walking
    // through its fields.
    if (!editing(p))
        return true;
    bool empty = false;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        const QString text = edit->text().trimmed();
        const QString hint = edit->property("Hint").toString();
        // The second part of the Hint, cut to 20 characters, so a longer label name would not be
        // found. Without a Hint it is empty and there is no label.
        const QString labelName = hint.section(QLatin1Char(';'), 1).left(20);
        // A label part naming no label only skips the caption.
        QLabel *label = labelName.isEmpty() ? nullptr : findChild<QLabel *>(labelName);
        if (text.isEmpty()) {
            empty = true;
            if (label)
                label->clear();
            if (edit == edDBRegion) {
                // No territory: no KLADR address either; the local codes stay.
                SetCardBox(edDBNPunktKLADR, QString());
                SetCardBox(edDBStreetKodKLADR, QString());
                laStreetKLADR->clear();
                laNPunktKLADR->clear();
            } else if (edit == edDBInvalid) {
                // Without an invalidity its ICD-10 code has no meaning: the column and the box are
                // emptied and the box is hidden, so that no old code stays with the patient
                // unseen.
                EditPatientRow();
                p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).SetAsString(QString());
                medInvalMKBKod->clear();
                medInvalMKBKod->setVisible(false);
                laMKB->setVisible(false);
                DisabledChildRule(text);
            }
        } else if (!IsBlank(hint)) {
            if (ClientDataSet *ds = book(hint.section(QLatin1Char(';'), 0, 0).trimmed())) {
                // Locate also puts the book on the found row, from which the name is read below.
                if (!ds->Locate(QStringLiteral("F_KOD"), text)) {
                    refuse(kMissingCode);
                    // The wrong code is removed as well as refused. The user comes back to an
                    // empty box, which passes on the next leave.
                    SetCardBox(edit, QString());
                    return false;
                }
                if (label)
                    label->setText(ds->FieldByName(QStringLiteral("F_NAME")).AsString());
                // Compared as text, and only when a series is filled in; otherwise the policy
                // boxes are left as they are.
                if (edit == edDBInsurCompany && text == QLatin1String("0")
                    && !edDBPoliceSeria->text().trimmed().isEmpty()) {
                    // Insurer 0 has no policy.
                    SetCardBox(edDBPoliceSeria, QString());
                    SetCardBox(edDBPoliceNumber, QString());
                    dtePoliceBegin->setNull();
                    dtePoliceEndDate->setNull();
                } else if (edit == edDBInvalid) {
                    // The rule runs before the box is shown; for code 7 this means that the
                    // disabled child's window, where available, comes first.
                    DisabledChildRule(text);
                    medInvalMKBKod->setVisible(true);
                    laMKB->setVisible(true);
                }
            }
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Index -1 means that nothing is chosen, which is also what Delete sets in the health
        // group.
        empty = combo->currentIndex() < 0;
    } else if (auto *date = qobject_cast<NullableDateEdit *>(control)) {
        // What is still being typed is taken first (it says itself when not).
        if (date->isTyping() && !date->commitText())
            return false;
        if (date->isNull()) {
            empty = true;
        } else {
            const QDate value = date->date();
            // 01.01.1890 itself passes; 31.12.1889 is refused and the date emptied, so a mandatory
            // birth date will then be asked for again.
            if (value < QDate(1890, 1, 1)) {
                refuse(QStringLiteral("Некорректное значение даты\n") + value.toString(QStringLiteral("dd.MM.yyyy")));
                date->setNull();
                return false;
            }
            if (date == dteLastFluo) {
                const QDate today = QDate::currentDate();
                // Here the date stays in the box for the user to correct, unlike a date that is
                // too early. Today's date is accepted.
                if (value > today) {
                    refuse(QStringLiteral("Будущее пока недоступно!"));
                    return false;
                }
                // A date 360 days back passes without a question, one 361 days back asks. Unless
                // the user confirms, the focus returns with the date kept.
                if (value.daysTo(today) > 360
                    && !platform::ui::confirm(QStringLiteral("Дата более годовой давности.\nЭто правильно?"),
                                              platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
                    return false;
            }
        }
    } else {
        empty = true;
    }

    // The mandatory fields.
    if (empty
        && (control == edDBLastName || control == cbDBGender || control == edDBFirstName || control == dteBirthDay)) {
        // The HelpKeyword property supplies the field's name for the message. Last name, first
        // name, gender and birth date are mandatory; the middle name is not.
        refuse(QStringLiteral("Не заполнено обязательное поле \"") + control->property("HelpKeyword").toString()
               + QLatin1Char('"'));
        return false;
    }

    // The district of the house, once its flat is given.
    if (control == edDBFlat) {
        // toInt() gives 0 for a blank or for text that isn't wholly a number, so the house is
        // searched for only when both values are real positive numbers.
        const int street = edDBStreetKod->text().trimmed().toInt();
        const int house = edDBHouse->text().trimmed().toInt();
        if (street > 0 && house > 0) {
            if (ClientDataSet *houses = book(QStringLiteral("cdsHouses"))) {
                const auto match = PatientCardChecks::FindHouse(*houses, street, house, edDBKorpus->text());
                // The district is replaced only when the house has one and it differs from the
                // box; otherwise the patient's row isn't touched.
                if (match.found && match.district > 0 && match.district != edDBDistrict->text().trimmed().toInt()) {
                    const QString name = lookUp("cdsDistricts", match.district);
                    ClientDataSet *districts = book(QStringLiteral("cdsDistricts"));
                    // The district is set only if the districts book has it, so the box never gets
                    // from here a code that its own leave check would refuse.
                    if (districts && districts->Locate(QStringLiteral("F_KOD"), match.district)) {
                        SetCardBox(edDBDistrict, districts->FieldByName(QStringLiteral("F_KOD")).AsString());
                        laDistrict->setText(name);
                    }
                }
            }
        }
    }
    return true;
}

// Leave check of the attachment clinic. An empty box is allowed and clears the name. A code that
// can't be found, or a clinics book that can't be had, is refused and the box emptied.
bool TfmMain::edDBPatientHospExit()
{
    if (!editing(patients()))
        return true;
    const QString text = edDBPatientHosp->text().trimmed();
    if (text.isEmpty()) {
        SetPatientHospName(QString());
        return true;
    }
    ClientDataSet *clinics = book(QStringLiteral("cdsHospital"));
    if (clinics && clinics->Locate(QStringLiteral("F_KOD"), text)) {
        SetPatientHospName(clinics->FieldByName(QStringLiteral("F_NAME")).AsString());
        return true;
    }
    refuse(kMissingCode);
    SetCardBox(edDBPatientHosp, QString());
    SetPatientHospName(QString());
    return false;
}

bool TfmMain::edDBPatientGINExit()
{
    if (!editing(patients()))
        return true;
    const QString text = edDBPatientGIN->text().trimmed();
    bool isNumber = false;
    const int code = text.toInt(&isNumber);
    // "0" and negative numbers mean no clinic and pass like an empty box. Text that isn't a number
    // gives false in isNumber, so it goes on to the look-up and isn't taken for 0.
    if (text.isEmpty() || (isNumber && code <= 0)) {
        edDBPatientGIN->setToolTip(QString());
        return true;
    }
    ClientDataSet *clinics = book(QStringLiteral("cdsHospital"));
    if (clinics && clinics->Locate(QStringLiteral("F_KOD"), text)) {
        // This box has no name label, so the clinic's name becomes its tooltip.
        edDBPatientGIN->setToolTip(clinics->FieldByName(QStringLiteral("F_NAME")).AsString());
        return true;
    }
    refuse(kMissingCode);
    SetCardBox(edDBPatientGIN, QString());
    edDBPatientGIN->setToolTip(QString());
    return false;
}

// ---- The invalidity ICD-10 box --------------------------------------------------

bool TfmMain::CheckInvalMKBKod(const QString &text)
{
    QString code = text;
    const bool dropped = code.endsWith(QLatin1Char('.'));
    // One trailing point is dropped before the look-up: "F20." is searched for as "F20".
    if (dropped)
        code.chop(1);
    // Set back to the general text first, so that the name of an earlier code can't stay on an
    // empty or unknown one.
    medInvalMKBKod->setToolTip(QStringLiteral("Код МКБ инвалидности"));
    bool known = true;
    // A lone "." becomes empty above and passes as no code; ".." becomes "." and passes too.
    if (!code.isEmpty() && code != QLatin1String(".")) {
        ClientDataSet *indices = book(QStringLiteral("cdsIndices"));
        if (indices && indices->Locate(QStringLiteral("KOD_ALT"), code)) {
            medInvalMKBKod->setToolTip(indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        } else {
            // The unknown code stays in the box for correction, where the other coded boxes are
            // emptied.
            refuse(kMissingCode);
            known = false;
        }
    }
    if (dropped) {
        // The shortened text is a matter of form and not an entry, so the box's signals are held
        // back while it is set.
        const QSignalBlocker quiet(medInvalMKBKod);
        medInvalMKBKod->setText(code);
    }
    return known;
}

void TfmMain::medInvalMKBKodDblClick()
{
    // The focus goes on to the fluorography date whether a code was picked or not.
    auto focus = qScopeGuard([this] { kit::EnterOrder::moveTo(dteLastFluo); });
    if (const auto row = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        medInvalMKBKod->setText(row->code);
        medInvalMKBKod->setToolTip(row->name);
        // setText() doesn't raise textEdited, so the handler that starts editing on typing doesn't
        // run here. Editing and storing the column are therefore done by hand.
        EditPatientRow();
        if (ClientDataSet *p = patients(); p && p->Active())
            p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).SetAsString(row->code);
    }
}

// ---- The look-up labels -----------------------------------------------------------

void TfmMain::ShowCodedNames()
{
    // Fills the labels from the patient's columns, not from what is typed in the boxes; the
    // faculty look-up alone also reads a box. A non-null dataset proves that Datamod exists, which
    // is why the code below uses it without a test.
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return;
    const auto value = [p](const char *column) { return p->FieldByName(QString::fromLatin1(column)).Value(); };
    const auto integer = [p](const char *column) { return p->FieldByName(QString::fromLatin1(column)).AsInteger(); };
    // Each label emptied first; a code its book lacks leaves it empty.
    const auto show = [&](QLabel *label, const char *column, const char *bookName) {
        label->clear();
        // A code of 0 or less means nothing chosen and isn't looked up.
        if (integer(column) > 0)
            label->setText(lookUp(bookName, value(column)));
    };
    // One KLADR locality or street by its code.
    const auto kladrName = [](const char *dataSet, const char *param, const QString &code) -> QString {
        ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(dataSet));
        if (!ds)
            return {};
        // The dataset holds the result for the code asked last. It must be closed before the
        // parameter changes, so that Open() fetches again.
        ds->Close();
        const QString name = QString::fromLatin1(param);
        // The parameter may belong to the dataset itself or to the one behind its provider; the
        // first place that has it is used. If neither does, the name stays empty and the dataset
        // closed.
        if (ds->Params().FindParam(name))
            ds->Params().ParamByName(name).SetAsString(code);
        else if (DataSetProvider *provider = Datamod->ProviderOf(ds);
                 provider && provider->DataSet() && provider->DataSet()->Params().FindParam(name))
            provider->DataSet()->Params().ParamByName(name).SetAsString(code);
        else
            return {};
        ds->Open();
        return ds->IsEmpty() ? QString() : ds->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    };

    // Territory, locality and street: the panel of the address's kind.
    const int region = integer("REGION_KOD");
    // Territory 45 gives the KLADR panel; 101 gives the local one, and so does 0, when no
    // territory is set. The limit of 100 must match the one in acSelRegionExecute.
    const bool kladrRegion = region >= 1 && region <= 100;
    laRegion->clear();
    // A first choice that the codes below may overrule, the last one winning. Territory 45 with
    // local locality 12 and no KLADR code ends on the local panel; with a KLADR locality code as
    // well, it goes back to KLADR.
    ShowKladrPanel(kladrRegion);
    if (region > 0)
        laRegion->setText(lookUp("cdsRegions", region));
    laNPunkt->clear();
    laNPunktKLADR->clear();
    if (integer("NAS_PUNKT_KOD") > 0) {
        ShowKladrPanel(false);
        laNPunkt->setText(lookUp("cdsNPunkt", value("NAS_PUNKT_KOD")));
    }
    // Outside territories 1 to 100 a KLADR code left in the row is ignored, and its label stays
    // empty.
    if (const QString code = p->FieldByName(QStringLiteral("KLADR")).AsString().trimmed(); !code.isEmpty() && kladrRegion) {
        ShowKladrPanel(true);
        laNPunktKLADR->setText(kladrName("FcdsNPunktKLADROne", "P_NPUNKT_CODE", code));
    }
    laStreet->clear();
    laStreetKLADR->clear();
    // The street can switch the panel again after the locality, so the street's codes have the
    // last word.
    if (integer("STREET_KOD") > 0) {
        ShowKladrPanel(false);
        laStreet->setText(lookUp("cdsStreets", value("STREET_KOD")));
    }
    if (const QString code = p->FieldByName(QStringLiteral("KLADRS")).AsString().trimmed(); !code.isEmpty() && kladrRegion) {
        ShowKladrPanel(true);
        laStreetKLADR->setText(kladrName("FcdsStreetKLADROne", "P_STREET_CODE", code));
    }

    // Work kind, only where it is in use.
    laWorkKindName->clear();
    if (ShowWorkKind && integer("WORK_KIND") > 0)
        laWorkKindName->setText(lookUp("cdsWorkKind", value("WORK_KIND")));

    // Insurer: its name, and the policy boxes it allows; an insurer the
    // book lacks leaves them as they were.
    laInsuarance->clear();
    if (const int insurer = integer("COMPANY_KOD"); insurer > 0) {
        ClientDataSet *insurers = book(QStringLiteral("cdsInsur"));
        if (insurers && insurers->Locate(QStringLiteral("F_KOD"), insurer)) {
            laInsuarance->setText(insurers->FieldByName(QStringLiteral("F_NAME")).AsString());
            // Insurer 6 leaves the series disabled while the number and the dates stay open.
            // Enabling is set each time, since the boxes may still be as the previous patient left
            // them.
            edDBPoliceSeria->setEnabled(insurer != 6);
            for (QWidget *w : std::initializer_list<QWidget *>{edDBPoliceNumber, dtePoliceBegin, dtePoliceEndDate})
                w->setEnabled(true);
        }
    }
    show(laSocialStatus, "SOCIAL_STATUS_KOD", "cdsSocial");
    show(laLgota, "PRIVILEGE_KOD", "cdsLgota");

    // Work place.
    laWPlace->clear();
    if (const int place = integer("WORKING_PLACE_KOD"); place > 0)
        laWPlace->setText(lookUp("cdsWPlaces", place, "KOD", "NAME"));

    // Study place and faculty, only where they are in use.
    lbVUZ->clear();
    lbFakult->clear();
    if (!IsBlank(StudyPlaceCaption)) {
        // The place's name needs only its own code; the faculty below needs the place as well.
        if (const int study = integer("VUZ"); study > 0)
            lbVUZ->setText(lookUp("FcdsVUZ", study, "KOD", "NAME"));
        // A faculty is found by two columns together, the study place and the faculty code, so
        // both must be filled in. The place comes from the edVUZt box, which must already show
        // this patient.
        const QString faculty = p->FieldByName(QStringLiteral("FAKULT")).AsString().trimmed();
        if (ClientDataSet *faculties = book(QStringLiteral("cdsFak"));
            faculties && !edVUZt->text().trimmed().isEmpty() && !faculty.isEmpty()
            && faculties->Locate(QStringLiteral("F_VUZ;F_KOD"), QVariantList{edVUZt->text().trimmed().toInt(), faculty}))
            lbFakult->setText(faculties->FieldByName(QStringLiteral("F_NAME")).AsString());
    }

    // The previous invalidity's name is its box's hint.
    edInvOld->setToolTip(QString());
    if (integer("INVALID_OLD") > 0)
        edInvOld->setToolTip(lookUp("cdsInvalid", value("INVALID_OLD")));
    // Shows the name only; whether the ICD-10 box is visible is not decided here.
    show(laInvalid, "INVALID_KOD", "cdsInvalid");
    show(laDistrict, "DISTRICT_KOD", "cdsDistricts");
    show(laGroupRisk, "GROUP_RISK_KOD", "cdsGroupsRisk");

    // A combined register's database shows the registered address.
    if (Datamod->IsCombinedAgDb || Datamod->IsCombinedPregDb || Datamod->IsCombinedMiDb)
        laStreetName->setText(p->FieldByName(QStringLiteral("FULL_ADDRESS")).AsString());
}
