// The patient card's checks before saving and on leaving single fields.
// The decisions are PatientCardChecks'; here the card's boxes are read, the
// messages shown and the focus moved. Boxes are found by name and read
// through their bindings to cdsPatient, because a bound box writes its
// field only when the row is posted.
#include "patients/TfmMain.h"

#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "patients/PatientCardChecks.h"
#include "patients/PatientCardRoutines.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Keys.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;

namespace {

ClientDataSet *patients() { return Datamod ? Datamod->cdsPatient : nullptr; }

bool hasRow(const ClientDataSet *ds) { return ds && ds->Active() && !ds->IsEmpty(); }

template <class T>
T *control(const TfmMain &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

// The box bound to a column of cdsPatient, or null.
QWidget *boundBox(const TfmMain &window, const QString &column)
{
    ClientDataSet *p = patients();
    for (FieldBinding *b : window.findChildren<FieldBinding *>()) {
        if (b->dataSet() == p && b->fieldName().compare(column, Qt::CaseInsensitive) == 0)
            return qobject_cast<QWidget *>(b->parent());
    }
    return nullptr;
}

// What the card shows for a column: the bound box's text, else the row's.
QString cardText(const TfmMain &window, const char *column)
{
    const QString name = QString::fromLatin1(column);
    QWidget *box = boundBox(window, name);
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->currentText();
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return {};
    const platform::db::Field *f = p->FindField(name);
    return f ? f->AsString() : QString();
}

void editRow(ClientDataSet &p)
{
    if (p.State() == DataSetState::Browse)
        p.Edit();
}

// Puts a value into the row and into its bound box.
void setCardText(const TfmMain &window, const char *column, const QString &value)
{
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return;
    const QString name = QString::fromLatin1(column);
    editRow(*p);
    p->FieldByName(name).SetAsString(value);
    QWidget *box = boundBox(window, name);
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->setText(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(box)) {
        combo->setCurrentIndex(combo->findText(value));
        if (combo->isEditable())
            combo->setEditText(value);
    }
}

void focusControl(const TfmMain &window, const QString &name)
{
    if (QWidget *w = window.findChild<QWidget *>(name))
        w->setFocus(Qt::OtherFocusReason);
}

// A message without a caption of its own: the application's title.
void plainMessage(const QString &text)
{
    platform::ui::information(text, QGuiApplication::applicationDisplayName());
}

bool patientAttached(const ClientDataSet &p)
{
    if (ClientDataSet *options = Datamod->dataSet(QStringLiteral("cdsSystemOptions")); options && !options->Active())
        options->Open();
    return IsAttachedPatient(p.FieldByName(QStringLiteral("UPDATE_DATE")).AsDate(),
                             PatientRoutines(*Datamod).LastUpdateDate());
}

// Rule 11: keeps the houses table and the patient's district in step.
void checkHouse(TfmMain &window, PatientCardChecks::Card &card)
{
    if (Datamod->HousesCount <= 0 || CurrentLpuCode == 36 || !card.attached)
        return;
    const int street = cardText(window, "STREET_KOD").trimmed().toInt();
    const int house = cardText(window, "HOUSE_NUMBER").trimmed().toInt();
    if (street <= 0 || house <= 0)
        return;
    const QString building = cardText(window, "KORPUS_NAME");
    ClientDataSet *houses = Datamod->dataSet(QStringLiteral("cdsHouses"));
    if (!houses->Active())
        houses->Open();
    const PatientCardChecks::HouseMatch match = PatientCardChecks::FindHouse(*houses, street, house, building);
    const int district = card.district.trimmed().toInt();
    if (match.found) {
        if (match.district <= 0 || match.district == district)
            return;
        const auto answer = platform::ui::askYesNo(PatientCardChecks::HouseDistrictQuestion(match.district),
                                                   platform::ui::kConfirmCaption, platform::ui::MessageButton::No);
        if (answer == platform::ui::MessageButton::Yes)
            return;
        card.district = QString::number(match.district);
        setCardText(window, "DISTRICT_KOD", card.district);
        if (auto *label = control<QLabel>(window, "laDistrict")) {
            QString name;
            if (ClientDataSet *districts = Datamod->dataSet(QStringLiteral("cdsDistricts"))) {
                if (!districts->Active())
                    districts->Open();
                name = districts->Lookup(QStringLiteral("F_KOD"), match.district, QStringLiteral("F_NAME")).toString();
            }
            label->setText(name);
        }
        return;
    }
    const auto *streetLabel = control<QLabel>(window, "laStreet");
    const QString question =
        PatientCardChecks::MissingHouseQuestion(streetLabel ? streetLabel->text() : QString(), house, building);
    if (platform::ui::askYesNo(question, platform::ui::kConfirmCaption, platform::ui::MessageButton::Yes)
        == platform::ui::MessageButton::Yes)
        platform::ui::kit::showApplyError(
            PatientCardRoutines(*Datamod).AddHouse(*houses, street, house, building, district),
            {platform::db::ErrorSeparators{}, platform::ui::kErrorCaption});
}

// An exit check runs when its box hands the focus to another control of the
// main window: not when another window takes it (a message box, another
// program) nor when the focus goes nowhere (the window closing); a check
// that is showing its message is not started again.
bool exitCheckRunning = false;

void runExitCheck(TfmMain *window, void (TfmMain::*check)())
{
    if (exitCheckRunning)
        return;
    // The new focus widget is already current when the old one hears of it.
    const QWidget *now = QApplication::focusWidget();
    if (!now || now->window() != window || !window->isVisible())
        return;
    exitCheckRunning = true;
    // Nothing may escape through Qt's event delivery.
    try {
        (window->*check)();
    } catch (const std::exception &e) {
        platform::ui::error(QString::fromUtf8(e.what()));
    }
    exitCheckRunning = false;
}

} // namespace

bool TfmMain::CheckPatientCard()
{
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return true;

    PatientCardChecks::Card card;
    card.lastName = cardText(*this, "LAST_NAME");
    card.gender = cardText(*this, "GENDER");
    if (auto *birthday = control<platform::ui::NullableDateEdit>(*this, "dteBirthDay"))
        card.birthdaySet = !birthday->isNull();
    else
        card.birthdaySet = !p->FieldByName(QStringLiteral("BIRTHDAY")).IsNull();
    card.socialStatus = cardText(*this, "SOCIAL_STATUS_KOD");
    card.policyKind = cardText(*this, "VPOLICY");
    card.policySeries = cardText(*this, "POLICY_SERIA");
    card.policyNumber = cardText(*this, "POLICY_NUM");
    card.insurerCode = cardText(*this, "COMPANY_KOD");
    card.issuingBody = cardText(*this, "VORGAN");
    card.regionCode = cardText(*this, "REGION_KOD");
    card.kladr = cardText(*this, "KLADR");
    card.attached = patientAttached(*p);
    card.clinic = cardText(*this, "MY_HOSPITAL_KOD");
    card.district = cardText(*this, "DISTRICT_KOD");

    std::optional<PatientCardChecks::Fault> fault;
    try {
        fault = PatientCardChecks::CheckCard(card, [this](PatientCardChecks::Card &c) { checkHouse(*this, c); });
        // The series "000000" stays, also when a later rule fails.
        if (card.seriesFilled)
            setCardText(*this, "POLICY_SERIA", card.policySeries);
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
        return false;
    }
    if (!fault)
        return true;
    if (fault->caption.isEmpty())
        plainMessage(fault->message);
    else
        platform::ui::error(fault->message, fault->caption);
    focusControl(*this, fault->control);
    return false;
}

void TfmMain::ConnectCardChecks()
{
    const std::pair<const char *, void (TfmMain::*)()> checks[] = {
        {"edDBMedCard", &TfmMain::edDBMedCardExit},
        {"edDBPatientKod", &TfmMain::edDBPatientKodExit},
        {"edDBKodSNILS", &TfmMain::edDBKodSNILSExit},
        {"edSNILSBAD", &TfmMain::edDBKodSNILSExit},
        {"edDBPoliceNumber", &TfmMain::edDBPoliceNumberExit},
    };
    for (const auto &[name, check] : checks) {
        // A second call sets the same hook again.
        if (QLineEdit *edit = control<QLineEdit>(*this, name))
            platform::ui::kit::onFocusOut(edit, [this, check = check] { runExitCheck(this, check); });
    }
}

void TfmMain::edDBMedCardExit()
{
    ClientDataSet *p = patients();
    ClientDataSet *initial = Datamod ? Datamod->dataSet(QStringLiteral("cdsInitialValues")) : nullptr;
    if (!hasRow(p) || !hasRow(initial))
        return;
    if (initial->FieldByName(QStringLiteral("CHECK_MEDCARD")).AsInteger() == 0)
        return;
    const QString number = cardText(*this, "MEDCARD_KOD").trimmed();
    if (number.isEmpty())
        return;
    const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
    bool taken = false;
    try {
        taken = PatientCardRoutines(*Datamod).IsMedCardTaken(number, idp);
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
        return;
    }
    if (!taken)
        return;
    plainMessage(QStringLiteral("Такой код медкарты уже есть!"));
    focusControl(*this, QStringLiteral("edDBMedCard"));
}

void TfmMain::edDBPatientKodExit()
{
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return;
    const QString code = cardText(*this, "KOD_PATIENT").trimmed();
    if (code.isEmpty())
        return;
    // A patient without an id yet compares with 0: a null id would find nobody.
    const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
    bool taken = false;
    try {
        taken = PatientCardRoutines(*Datamod).IsPatientCodeTaken(code, idp);
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
        return;
    }
    if (!taken)
        return;
    plainMessage(QStringLiteral("Пациент с таким кодом уже есть!"));
    focusControl(*this, QStringLiteral("edDBPatientKod"));
}

void TfmMain::edDBKodSNILSExit()
{
    // Either SNILS box leads here; the main one is the one checked.
    const auto *box = control<QLineEdit>(*this, "edDBKodSNILS");
    const QString snils = box ? box->text() : cardText(*this, "SNILS_KOD");
    const QString message = PatientCardChecks::SnilsMessage(PatientCardChecks::CheckSnils(snils));
    if (message.isEmpty())
        return;
    platform::ui::error(message);
    focusControl(*this, QStringLiteral("edDBKodSNILS"));
}

void TfmMain::edDBPoliceNumberExit()
{
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return;
    PatientCardChecks::Policy policy{cardText(*this, "VPOLICY"), cardText(*this, "POLICY_SERIA"),
                                     cardText(*this, "POLICY_NUM")};
    const PatientCardChecks::Policy inferred = PatientCardChecks::InferPolicyKind(policy);
    try {
        if (policy.kind.trimmed().isEmpty())
            editRow(*p);
        if (inferred.kind != policy.kind)
            setCardText(*this, "VPOLICY", inferred.kind);
        if (inferred.series != policy.series)
            setCardText(*this, "POLICY_SERIA", inferred.series);
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
    }
}
