// The card's residence, address texts, work place and study place: the
// territory's Enter, the KLADR pickers and their checks, the address
// search, the address composed from the card (F4), and the work place,
// institution, faculty and year-of-admission boxes.
#include "patients/TfmMain.h"

#include "core/Registry.h"
#include "classifiers/api/ClassifierLinks.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/PatientCardRoutines.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QValidator>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// Connects the address, work and study boxes of the patient card to their pickers, checks and
// Enter order, and carries out that work. BuildAddressFields hangs the member functions on the
// boxes and menu actions as callbacks. A picker copies the chosen code into the card, while an
// Exit function looks a typed code up in its book and sets the caption beside the box. The books
// and the patient row are datasets of the global Datamod, so a lookup here also moves the current
// row for other readers. In the work and study boxes a name must become a code (the EnterKey
// functions) before the Exit check runs.
const QString kMissingCode = QStringLiteral("Такой код отсутствует в справочнике");

// Null when there is no data module; callers pair it with hasRow, which accepts null and also
// rejects a closed or empty dataset.
ClientDataSet *patients() { return Datamod ? Datamod->cdsPatient : nullptr; }

bool hasRow(const ClientDataSet *ds) { return ds && ds->Active() && !ds->IsEmpty(); }

// Opens the book on first use and leaves it open, so some callers invoke it just for that effect.
// The result is null when the data module or the named dataset is missing.
ClientDataSet *book(const char *name)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

// A parameter of a data module dataset: its own, else its provider's source's.
void setParam(ClientDataSet *ds, const char *name, const QString &value)
{
    // When neither the dataset nor its provider's source knows the parameter, the value is dropped
    // without an error, so a misspelt name shows up only as wrong rows. Set parameters while the
    // dataset is closed, as the callers here do, so that the next Open uses them.
    const QString param = QString::fromLatin1(name);
    if (ds->Params().FindParam(param))
        ds->Params().ParamByName(param).SetAsString(value);
    else if (DataSetProvider *provider = Datamod->ProviderOf(ds);
             provider && provider->DataSet() && provider->DataSet()->Params().FindParam(param))
        provider->DataSet()->Params().ParamByName(param).SetAsString(value);
}

// "ул.Ленина": a KLADR row's kind and name.
QString kladrCaption(const ClientDataSet &ds)
{
    return ds.FieldByName(QStringLiteral("SOCR")).AsString() + QLatin1Char('.')
           + ds.FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
}

void refuse(const QString &text)
{
    platform::ui::error(text);
}

// The standard error of a text that is no integer, in the program's box.
bool integerOrSay(const QString &text, int &value)
{
    // Blanks around the number are accepted, but an empty text or one beyond the int range, such
    // as 3000000000, fails. The value is then 0, so callers must test the result and not the
    // number.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    if (!ok)
        platform::ui::error(QStringLiteral("'%1' is not a valid integer value").arg(text), kit::applicationTitle());
    return ok;
}

// Locates in the shared districts book and so moves its current row. An unknown district gives an
// empty string, which empties the caption instead of leaving the previous patient's or district's
// name.
QString districtName(int district)
{
    ClientDataSet *districts = book("cdsDistricts");
    if (!districts || !districts->Locate(QStringLiteral("F_KOD"), district))
        return {};
    return districts->FieldByName(QStringLiteral("F_NAME")).AsString();
}

// Every typed character in upper case.
class UpperCase : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts whatever was typed: this changes letter case and
    // rejects nothing. Whether the faculty code exists is decided later by edDBFakultExit.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// Meant to run after the boxes and actions exist, since it attaches callbacks straight to them.
// The callbacks capture this and stay connected, so a second call would connect the actions and
// text signals twice.
void TfmMain::BuildAddressFields()
{
    // (The coded field has no meta-object of its own: found by its type.)
    const auto coded = [](QLineEdit *edit) -> kit::CodedField * {
        for (QObject *child : edit->children())
            if (auto *f = dynamic_cast<kit::CodedField *>(child))
                return f;
        return nullptr;
    };
    // Reuses a coded field already attached to the box, so that one box does not end up with two
    // handlers for the same keys.
    const auto field = [&coded](QLineEdit *edit) {
        kit::CodedField *f = coded(edit);
        return f ? f : new kit::CodedField(edit);
    };
    // Nothing may escape through Qt's event delivery.
    const auto guarded = [](std::function<bool()> work) {
        return [work = std::move(work)] {
            try {
                return work();
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
                // An exception during a check counts as a failed check, not as a passed one.
                return false;
            }
        };
    };
    const auto guardedPick = [](std::function<void()> work) {
        return [work = std::move(work)] {
            try {
                work();
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
            }
        };
    };
    const auto guardedNext = [](std::function<QWidget *()> work) {
        return [work = std::move(work)]() -> QWidget * {
            try {
                return work();
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
                // Null names no next box, so after an error no destination is handed back.
                return nullptr;
            }
        };
    };

    // The territory's Enter shows the panel of its kind (its check first).
    if (kit::CodedField *region = coded(edDBRegion))
        region->Next = guardedNext([this]() -> QWidget * {
            edDBRegionKeyDown(Qt::Key_Return);
            return nullptr;
        });

    // The KLADR locality and street.
    kit::CodedField *locality = field(edDBNPunktKLADR);
    locality->Pick = guardedPick([this] { acSelNPunktKLADRExecute(PickOrigin::Card); });
    locality->Check = guarded([this] { return edDBNPunktKLADRExit(); });
    locality->Next = [this]() -> QWidget * {
        // The street box counts as a target only while its panel is shown. Otherwise Enter goes to
        // the work place, or nowhere when that box is disabled.
        if (edDBStreetKodKLADR->isVisibleTo(this))
            return edDBStreetKodKLADR;
        return edDBWork->isEnabled() ? edDBWork : nullptr;
    };
    kit::CodedField *street = field(edDBStreetKodKLADR);
    street->Pick = guardedPick([this] { acSelStreetKLADRExecute(PickOrigin::Card); });
    street->Check = guarded([this] { return edDBStreetKodKLADRExit(); });
    street->Next = [this] { return static_cast<QWidget *>(edDBHouse); };

    // The address texts: an empty one entered takes the other's text.
    for (QLineEdit *address : {edFullAdr, edFaktAdr}) {
        QLineEdit *other = address == edFullAdr ? edFaktAdr : edFullAdr;
        kit::onFocusIn(address, [this, address, other] {
            SwitchKeyboardLayout(419);
            // The copy is made only into an empty box with a patient row present, so entering a
            // filled address never overwrites it. It works both ways: whichever of the two texts
            // is filled seeds the other.
            if (address->text().isEmpty() && !other->text().isEmpty() && hasRow(patients()))
                SetCardBox(address, other->text());
        });
        // Return, Enter and Escape all leave the address for the locality type box; returning true
        // reports the key as handled.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)})
            kit::onKey(address, key, [this] {
                kit::EnterOrder::moveTo(cbDBLocality);
                return true;
            });
    }

    // Work place and institution: a code, or a name to search for.
    const auto typed = [this] {
        EditPatientRow();
        SetHospitalPanel(3, QStringLiteral(" изменение"));
        LockForEditing();
    };
    for (QLineEdit *edit : {edDBWork, edVUZt}) {
        kit::onFocusIn(edit, [] { SwitchKeyboardLayout(419); });
        // Qt emits textEdited for the user's typing but not for setText, so codes filled in by the
        // pickers do not run this handler. Those paths call EditPatientRow themselves.
        connect(edit, &QLineEdit::textEdited, this, typed);
    }
    kit::CodedField *work = field(edDBWork);
    work->Pick = guardedPick([this] { edDBWorkDblClick(PickOrigin::Card); });
    work->Check = guarded([this] { return edDBWorkExit(); });
    work->CheckOnEnter = false;
    work->Next = guardedNext([this]() -> QWidget * {
        // The order matters. The EnterKey step turns a typed name into a code, and edDBWorkExit
        // accepts only codes: run first, it would refuse the name and empty the box before the
        // search could use it.
        edDBWorkEnterKey();
        if (!edDBWorkExit())
            return nullptr;
        if (PanelMVB->isVisibleTo(this) && edVUZt->isVisibleTo(this))
            return edVUZt;
        return edDBInsurCompany;
    });
    kit::CodedField *study = field(edVUZt);
    study->Pick = guardedPick([this] { edVUZtDblClick(); });
    study->Check = guarded([this] { return edVUZtExit(); });
    study->CheckOnEnter = false;
    study->Next = guardedNext([this]() -> QWidget * {
        // As with the work place, the name search comes before the check. A failed check returns
        // null, so Enter does not go on to the faculty.
        edVUZtEnterKey();
        return edVUZtExit() ? edDBFakult : nullptr;
    });

    // Faculty, group and year of admission.
    edDBFakult->setValidator(new UpperCase(edDBFakult));
    kit::CodedField *faculty = field(edDBFakult);
    faculty->Pick = guardedPick([this] { acSelFakultExecute(); });
    faculty->Check = guarded([this] { return edDBFakultExit(); });
    faculty->Next = [this] { return static_cast<QWidget *>(edDBGroup); };
    (new kit::EnterOrder(this))
        ->step(edDBGroup, [this]() -> QWidget * { return edGP->isVisibleTo(this) ? edGP : edDolgn; })
        .step(edGP, [this]() -> QWidget * { return ShowWorkKind ? edDBWorkKind : edDBDistrict; });
    LeaveCheck(edGP, [this] { return edGPExit(); });

    // The address commands and the KLADR books of "Справочники".
    const auto own = [this](const char *name, std::function<void()> run, const char *link = nullptr) {
        // A command missing from the form is skipped, so the remaining ones are still connected.
        QAction *a = actionNamed(QString::fromLatin1(name));
        if (!a)
            return;
        connect(a, &QAction::triggered, this, [run = std::move(run)] {
            try {
                run();
            } catch (const std::exception &e) {
                platform::ui::error(kit::messageText(e));
            }
        });
        MarkOwnCommand(a);
        // Records the link the command depends on as a dynamic property of the action, under the
        // name needsLink.
        if (link)
            a->setProperty("needsLink", QString::fromLatin1(link));
    };
    own("acFullAdr", [this] { acFullAdrExecute(); });
    own("acGetFullAddr", [this] { acGetFullAddrExecute(0); }, links::AddressSearch.name);
    own("GetFullAddrFakt", [this] { acGetFullAddrExecute(1); }, links::AddressSearch.name);
    own("milNPunktKLADR", [this] { acSelNPunktKLADRExecute(PickOrigin::Menu); }, links::KladrLocalityPicker.name);
    own("miStreetKLADR", [this] { acSelStreetKLADRExecute(PickOrigin::Menu); }, links::KladrStreetPicker.name);
    // The institutions item picks into the card, as its box does.
    own("mVUZ", [this] { edVUZtDblClick(); }, "VUZ");
}

// ---- Territory ----------------------------------------------------------------

bool TfmMain::edDBRegionKeyDown(int key)
{
    // The result tells whether the key was handled. A territory that is no number still returns
    // true: the error has been shown, and neither the panel nor the focus changes.
    if (key == Qt::Key_F3) {
        acSelRegionExecute(PickOrigin::Card);
        return true;
    }
    if (!kit::isEnterKey(key))
        return false;
    int territory = 0;
    if (!integerOrSay(edDBRegion->text(), territory))
        return true;
    // Codes up to and including 100 use the KLADR panel and larger ones the plain locality boxes:
    // 45 leads to edDBNPunktKLADR, 250 to edDBNPunkt.
    const bool kladr = territory <= 100;
    ShowKladrPanel(kladr);
    kit::EnterOrder::moveTo(kladr ? edDBNPunktKLADR : edDBNPunkt);
    return true;
}

// ---- KLADR pickers and checks ----------------------------------------------------

void TfmMain::acSelNPunktKLADRExecute(PickOrigin origin)
{
    const auto pick = registry().Link(links::KladrLocalityPicker);
    ClientDataSet *localities = Datamod ? Datamod->dataSet(QStringLiteral("FcdsNPunktKLADR")) : nullptr;
    if (!pick || !localities)
        return;
    // Closed first, because the range parameters below must be in place before the Open that
    // fetches the rows.
    if (localities->Active())
        localities->Close();
    const bool picking = origin == PickOrigin::Card;
    // The default range runs from thirteen zeros to thirteen nines, the whole span of locality
    // codes, and serves the menu, where no territory applies. A pick for the card narrows it to
    // the territory's own localities.
    PatientCardRoutines::CodeRange range{QString(13, QLatin1Char('0')), QString(13, QLatin1Char('9'))};
    if (picking) {
        if (edDBRegion->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("Не введен регион"));
            SetCardBox(edDBNPunktKLADR, QString());
            kit::EnterOrder::moveTo(edDBRegion);
            return;
        }
        range = PatientCardRoutines(*Datamod).TerritoryLocalityRange(edDBRegion->text().trimmed().toInt());
    }
    setParam(localities, "P_REGION_FIRST", range.first);
    setParam(localities, "P_REGION_LAST", range.last);
    // Created only after the region check, so a refusal leaves the focus on the region box. From
    // here on the focus goes to the street and the dataset is closed whether the user picks,
    // cancels or an exception is thrown.
    auto done = qScopeGuard([this, localities, picking] {
        if (picking)
            kit::EnterOrder::moveTo(edDBStreetKodKLADR);
        localities->Close();
    });
    {
        kit::WaitCursor busy;
        localities->Open();
    }
    // The picker leaves its choice as the dataset's current row, so code and caption must be read
    // before the guard closes it. From the menu the picker runs for browsing and the card stays as
    // it was.
    if (pick(this, picking ? 0 : 1) && picking && hasRow(localities)) {
        SetCardBox(edDBNPunktKLADR, localities->FieldByName(QStringLiteral("CODE")).AsString());
        laNPunktKLADR->setText(kladrCaption(*localities));
    }
}

void TfmMain::acSelStreetKLADRExecute(PickOrigin origin)
{
    const auto pick = registry().Link(links::KladrStreetPicker);
    ClientDataSet *streets = Datamod ? Datamod->dataSet(QStringLiteral("FcdsStreetKLADR")) : nullptr;
    if (!pick || !streets)
        return;
    if (streets->Active())
        streets->Close();
    const bool picking = origin == PickOrigin::Card;
    // Street codes have 17 digits against 13 for a locality, hence the longer bounds. As with
    // localities, the menu spans them all, and a pick for the card needs the locality filled in
    // first.
    PatientCardRoutines::CodeRange range{QString(17, QLatin1Char('0')), QString(17, QLatin1Char('9'))};
    QString prefix;
    if (picking) {
        const QString localityCode = edDBNPunktKLADR->text().trimmed();
        if (localityCode.isEmpty()) {
            refuse(QStringLiteral("Для иногороднего пациента не введен населенный пункт"));
            SetCardBox(edDBStreetKodKLADR, QString());
            kit::EnterOrder::moveTo(edDBNPunktKLADR);
            return;
        }
        range = PatientCardRoutines::StreetRange(localityCode);
        // The first 11 digits identify the locality itself; the last two of its 13 are a status
        // mark that street codes do not carry in that place. For 7700000000000 the prefix is
        // 77000000000.
        prefix = localityCode.left(11);
    }
    setParam(streets, "P_NPUNKT_FIRST", range.first);
    setParam(streets, "P_NPUNKT_LAST", range.last);
    auto done = qScopeGuard([this, streets, picking] {
        if (picking)
            kit::EnterOrder::moveTo(edDBHouse);
        streets->Close();
    });
    {
        kit::WaitCursor busy;
        streets->Open();
    }
    if (pick(this, picking ? 0 : 1, prefix) && picking && hasRow(streets)) {
        SetCardBox(edDBStreetKodKLADR, streets->FieldByName(QStringLiteral("CODE")).AsString());
        laStreetKLADR->setText(kladrCaption(*streets));
    }
}

namespace {

// A KLADR code typed into the card, checked in the classifier; the code
// stays when it is refused.
bool checkKladrCode(QLineEdit *edit, QLabel *label, const char *dataSet, const char *param)
{
    const QString code = edit->text().trimmed();
    // An empty box is valid and loses its caption, so the name of an earlier code cannot remain
    // beside it.
    if (code.isEmpty()) {
        label->clear();
        return true;
    }
    ClientDataSet *one = Datamod ? Datamod->dataSet(QString::fromLatin1(dataSet)) : nullptr;
    if (!one)
        return true;
    {
        kit::WaitCursor busy;
        // Reopened for each check, because the code is a parameter of the query: rows fetched for
        // the previous code say nothing about this one. An empty result means the classifier lacks
        // the code.
        one->Close();
        setParam(one, param, code);
        one->Open();
    }
    if (one->IsEmpty()) {
        refuse(kMissingCode);
        return false;
    }
    label->setText(kladrCaption(*one));
    return true;
}

} // namespace

bool TfmMain::edDBNPunktKLADRExit()
{
    return checkKladrCode(edDBNPunktKLADR, laNPunktKLADR, "FcdsNPunktKLADROne", "P_NPUNKT_CODE");
}

bool TfmMain::edDBStreetKodKLADRExit()
{
    return checkKladrCode(edDBStreetKodKLADR, laStreetKLADR, "FcdsStreetKLADROne", "P_STREET_CODE");
}

// ---- Address texts ------------------------------------------------------------------

void TfmMain::acGetFullAddrExecute(int tag)
{
    const auto search = registry().Link(links::AddressSearch);
    ClientDataSet *p = patients();
    if (!search || !hasRow(p))
        return;
    // Called for its effect of opening the regions book before the search runs; the territory
    // lookup further down asks for the book again.
    book("cdsRegions");
    const std::optional<AddressChoice> choice =
        search(this, tag == 0 ? QStringLiteral("Адрес регистрации") : QStringLiteral("Адрес фактический"));
    if (!choice)
        return;
    // Placed after the cancel test, so closing the search without a choice does not put the row
    // into editing. From here on the boxes and the row are changed.
    EditPatientRow();
    const PatientCardRoutines::FoundAddress found = PatientCardRoutines::ComposeFoundAddress(*choice);
    // Tag 0 is the registration address and any other value the actual one. The actual address
    // takes only the composed text; the coded boxes below describe the registration address and
    // stay untouched.
    if (tag != 0) {
        SetCardBox(edFaktAdr, found.text);
        kit::EnterOrder::moveTo(cbDBLocality);
        return;
    }

    // The registration address is coded by KLADR from now on.
    edDBRegion->clear();
    laRegion->clear();
    laNPunkt->clear();
    laStreet->clear();
    ShowKladrPanel(true);
    SetCardBox(edDBHouse, choice->house);
    SetCardBox(edDBKorpus, choice->building);
    SetCardBox(edDBFlat, choice->flat);
    SetCardBox(edFullAdr, found.text);
    ClientDataSet *regions = book("cdsRegions");
    // The book keys a region by its number plus 100, while the card stores F_KOD. Region 77 is
    // looked up as F_ID 177, and the F_KOD found there goes into the box. When there is no such
    // row the box is left empty.
    const QVariant territory =
        regions ? regions->Lookup(QStringLiteral("F_ID"), choice->regionNumber + 100, QStringLiteral("F_KOD")) : QVariant();
    SetCardBox(edDBRegion, territory.isValid() && !territory.isNull() ? territory.toString() : QString());
    // The captions come straight from the search result, so no classifier lookup is needed to show
    // them.
    laRegion->setText(choice->region);
    laNPunktKLADR->setText(choice->locality);
    laStreetKLADR->setText(choice->street);
    SetCardBox(edDBNPunktKLADR, found.kladr);
    SetCardBox(edDBStreetKodKLADR, found.kladrs);
    // findText gives -1 for a name not in the list, which leaves the combo box without a
    // selection. The field is therefore written separately below and keeps the name either way.
    cbDBLocality->setCurrentIndex(cbDBLocality->findText(found.localityName));
    p->FieldByName(QStringLiteral("LOCALITY_NAME")).SetAsString(found.localityName);
    kit::EnterOrder::moveTo(edFaktAdr);
}

void TfmMain::acFullAdrExecute()
{
    ClientDataSet *p = patients();
    // Composes only when the text is blank, so an address already entered is kept. Showing and
    // focusing the box happens in every case, even without a patient row.
    if (hasRow(p) && edFullAdr->text().trimmed().isEmpty()) {
        // The same composition as the save's, from what the boxes hold.
        if (editing(p))
            emit p->updateRecordRequested();
        // Reads the dataset, not the boxes, which is why pending box contents are requested into
        // the row first while it is being edited.
        const QString address = PatientCardRoutines(*Datamod).ComposeFullAddress(*p);
        if (!address.isEmpty())
            SetCardBox(edFullAdr, address);
    }
    edFullAdr->setVisible(true);
    edFullAdr->setFocus();
}

// ---- Work place ------------------------------------------------------------------------

void TfmMain::edDBWorkDblClick(PickOrigin origin)
{
    // The edit right is demanded only for a pick started in the card. The menu path skips this
    // test, yet a row chosen there is written to the card as well.
    if (origin == PickOrigin::Card && !CurrentUser.PAT_EDIT)
        return;
    if (!registry().HasPicker(QStringLiteral("WORKING_PLACE_KOD")))
        return;
    // Declared after the early returns, so the focus moves on only when the picker was really
    // available, and then also after a cancel.
    auto focus = qScopeGuard([this] { kit::EnterOrder::moveTo(ShowWorkKind ? edDBWorkKind : edDBDistrict); });
    book("cdsWPlaces");
    if (const auto row = registry().Pick(QStringLiteral("WORKING_PLACE_KOD"), this)) {
        EditPatientRow();
        edDBWork->setText(row->code);
        // setText alone raises no edit signal, so the code is written to the field explicitly to
        // keep box and row in step.
        patients()->FieldByName(QStringLiteral("WORKING_PLACE_KOD")).SetAsInteger(row->code.toInt());
        laWPlace->setText(row->name);
    }
}

std::optional<QVariantMap> TfmMain::EnterCodeOrName(QLineEdit *edit, QLabel *label, const QString &field,
                                                    const QString &caption, const QString &statement)
{
    // Returns a row only when a name was searched and chosen. A typed code, an empty box, a
    // cancelled list and an absent list all give nullopt, so that result does not mean failure.
    const QString text = edit->text().trimmed();
    ClientDataSet *p = patients();
    if (text.isEmpty() || !hasRow(p))
        return std::nullopt;
    bool isCode = false;
    const int code = text.toInt(&isCode);
    if (isCode) {
        EditPatientRow();
        // A number is stored as it stands, without a lookup or a caption; the Exit function that
        // follows on Enter does both. So "12" goes into the field as 12, while "12а" is searched
        // as a name.
        p->FieldByName(field).SetAsInteger(code);
        return std::nullopt;
    }
    const auto list = registry().Link(links::AnyList);
    if (!list)
        return std::nullopt;
    // The text matches anywhere in the name: "завод" is sent as "%ЗАВОД%" and compared with the
    // upper-cased column. It travels as a parameter and not as part of the statement, so quotes in
    // a name do no harm.
    const auto row = list(this, caption, statement,
                          {{QStringLiteral("P_NAME"), QStringLiteral("%") + text.toUpper() + QStringLiteral("%")}},
                          QStringLiteral("NAME"));
    if (!row) {
        // With the list cancelled the typed name is dropped, because the box may hold only a code.
        // The Exit check that follows then sees an empty text and passes.
        edit->clear();
        label->clear();
        return std::nullopt;
    }
    EditPatientRow();
    edit->setText(row->value(QStringLiteral("KOD")).toString());
    p->FieldByName(field).SetValue(row->value(QStringLiteral("KOD")));
    label->setText(row->value(QStringLiteral("NAME")).toString());
    return row;
}

void TfmMain::edDBWorkEnterKey()
{
    EnterCodeOrName(edDBWork, laWPlace, QStringLiteral("WORKING_PLACE_KOD"), QStringLiteral("Список организаций"),
                    QStringLiteral("select kod,name from WORKING_PLACES where UPPER(name) LIKE :P_NAME"));
}

bool TfmMain::edDBWorkExit()
{
    const QString text = edDBWork->text().trimmed();
    if (text.isEmpty()) {
        laWPlace->clear();
        return true;
    }
    bool isCode = false;
    const int code = text.toInt(&isCode);
    ClientDataSet *places = book("cdsWPlaces");
    // A successful Locate leaves the book on the found row, and the caption is read from there.
    if (isCode && places && places->Locate(QStringLiteral("KOD"), code)) {
        laWPlace->setText(places->FieldByName(QStringLiteral("NAME")).AsString());
        return true;
    }
    refuse(kMissingCode);
    laWPlace->clear();
    // The code the row holds is not emptied for the book's lack of it: the
    // save stores what was stored.
    if (ClientDataSet *p = patients(); isCode && hasRow(p)) {
        // The comparison needs a non-null field, and the code must equal the stored one. In that
        // case the box keeps its code and only the caption goes, although the message has been
        // shown.
        const platform::db::Field &stored = p->FieldByName(QStringLiteral("WORKING_PLACE_KOD"));
        if (!stored.IsNull() && stored.AsInteger() == code)
            return true;
    }
    edDBWork->clear();
    return false;
}

// ---- Study place --------------------------------------------------------------------------

namespace {

// The institution's district, when it has one, becomes the patient's.
void takeInstitutionDistrict(TfmMain &w, const QVariant &district)
{
    // Null, zero and negative values mean the institution has no district, and the patient's own
    // stays as it is.
    if (district.isNull() || district.toInt() <= 0)
        return;
    w.edDBDistrict->setText(QString::number(district.toInt()));
    // setText does not count as the user's typing, so the binding is told explicitly to write the
    // new value. Without a binding only the box and the caption change.
    if (auto *binding = w.edDBDistrict->findChild<platform::ui::FieldBinding *>())
        binding->writeValue();
    w.laDistrict->setText(districtName(district.toInt()));
}

} // namespace

void TfmMain::edVUZtDblClick()
{
    if (!CurrentUser.PAT_EDIT || !registry().HasPicker(QStringLiteral("VUZ")))
        return;
    auto focus = qScopeGuard([this] { kit::EnterOrder::moveTo(edDBFakult); });
    ClientDataSet *institutions = book("FcdsVUZ");
    if (const auto row = registry().Pick(QStringLiteral("VUZ"), this)) {
        EditPatientRow();
        edVUZt->setText(row->code);
        patients()->FieldByName(QStringLiteral("VUZ")).SetAsInteger(row->code.toInt());
        lbVUZ->setText(row->name);
        // The picker's row offers code and name here, so the district is looked up in the book by
        // the chosen code.
        if (institutions)
            takeInstitutionDistrict(*this, institutions->Lookup(QStringLiteral("KOD"), row->code.toInt(),
                                                                QStringLiteral("DIST")));
    }
}

void TfmMain::edVUZtEnterKey()
{
    // The statement also selects dist, so a row chosen by name brings its district along. For a
    // typed code there is no row, and edVUZtExit supplies the district instead.
    if (const auto row = EnterCodeOrName(edVUZt, lbVUZ, QStringLiteral("VUZ"), QStringLiteral("Список учебных заведений"),
                                         QStringLiteral("select kod,name,dist from VUZ where UPPER(name) LIKE :P_NAME")))
        takeInstitutionDistrict(*this, row->value(QStringLiteral("DIST")));
}

bool TfmMain::edVUZtExit()
{
    const QString text = edVUZt->text().trimmed();
    if (text.isEmpty()) {
        lbVUZ->clear();
        return true;
    }
    bool isCode = false;
    const int code = text.toInt(&isCode);
    ClientDataSet *institutions = book("FcdsVUZ");
    // Unlike the work place check, a refused code stays in the box for correction, and a code
    // already stored gets no exception.
    if (!isCode || !institutions || !institutions->Locate(QStringLiteral("KOD"), code)) {
        refuse(kMissingCode);
        lbVUZ->clear();
        return false;
    }
    lbVUZ->setText(institutions->FieldByName(QStringLiteral("NAME")).AsString());
    // Only while the row is being edited: merely passing through the box of an unedited card must
    // not replace the patient's district with the institution's.
    if (editing(patients()))
        takeInstitutionDistrict(*this, institutions->FieldByName(QStringLiteral("DIST")).Value());
    return true;
}

void TfmMain::acSelFakultExecute()
{
    const auto pick = registry().Link(links::FacultyPicker);
    if (!pick || !hasRow(patients()))
        return;
    ClientDataSet *faculties = book("cdsFak");
    // Clears the filter from the shared book on every way out, so that later lookups see all
    // faculties again. It runs at the end of the function, after the chosen row has been read.
    auto filterOff = qScopeGuard([faculties] {
        if (faculties) {
            faculties->SetFiltered(false);
            faculties->SetFilter(QString());
        }
    });
    if (pick(this, 0, edVUZt->text()) && faculties && hasRow(faculties)) {
        SetCardBox(edDBFakult, faculties->FieldByName(QStringLiteral("F_KOD")).AsString());
        lbFakult->setText(faculties->FieldByName(QStringLiteral("F_NAME")).AsString());
        // The faculty's own district, when positive, replaces whatever the institution or the user
        // set before.
        if (const int district = faculties->FieldByName(QStringLiteral("F_UCH")).AsInteger(); district > 0)
            SetCardBox(edDBDistrict, QString::number(district));
    }
}

bool TfmMain::edDBFakultExit()
{
    ClientDataSet *faculties = book("cdsFak");
    const QString faculty = edDBFakult->text().trimmed();
    if (faculty.isEmpty() || !faculties)
        return true;
    const QString institution = edVUZt->text().trimmed();
    if (institution.isEmpty()) {
        refuse(QStringLiteral("Не задан ВУЗ"));
        // The zero timer moves the focus once control is back in the event loop, so the change
        // does not collide with the focus move in progress. With edVUZt as its context object, the
        // call is dropped if the box is destroyed first.
        QTimer::singleShot(0, edVUZt, [this] { edVUZt->setFocus(); });
        return true;
    }
    // Outside editing the code is not looked up, so viewing a card with an outdated faculty raises
    // no message and changes no district.
    if (!editing(patients()))
        return true;
    // A faculty belongs to its institution: the same code elsewhere is not it.
    if (!faculties->Locate(QStringLiteral("F_VUZ;F_KOD"), QVariantList{institution.toInt(), faculty})) {
        refuse(kMissingCode);
        return false;
    }
    lbFakult->setText(faculties->FieldByName(QStringLiteral("F_NAME")).AsString());
    if (const int district = faculties->FieldByName(QStringLiteral("F_UCH")).AsInteger(); district > 0) {
        SetCardBox(edDBDistrict, QString::number(district));
        laDistrict->setText(districtName(district));
    }
    return true;
}

bool TfmMain::edGPExit()
{
    const QString text = edGP->text().trimmed();
    if (text.isEmpty())
        return true;
    int year = 0;
    if (!integerOrSay(text, year))
        return true;
    // Years from 2000 to the current one pass silently. Others are unusual but allowed: 1998 or
    // next year leads to a question, and Yes accepts it.
    if (year >= 2000 && year <= QDate::currentDate().year())
        return true;
    return platform::ui::askYesNo(QStringLiteral("Вы уверены в дате поступления?"), platform::ui::kConfirmCaption,
                                  platform::ui::MessageButton::Yes)
           == platform::ui::MessageButton::Yes;
}
