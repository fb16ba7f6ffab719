/*
 * Edits the current patient's representative, policy and newborn figures as one row of a data set
 * fetched from the data module by name. Showing opens that row through FormActivate, bSaveClick
 * checks and writes it, and Closed cancels an edit still pending, so the row must be in Edit or
 * Insert state between the two. The controls are bound to its columns except the status list,
 * which showDegree fills from the row and the save writes back. Since the data set is shared
 * through the data module, its state does not end with the window.
 */
#include "outpatient/TfmParent.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// The position is the key stored in KIN_DEGREE: "3" means "Опекун (ФЛ)". Reordering the entries
// would change the meaning of stored rows, and the loop in buildWindow counts seven of them.
const QString kDegrees[] = {QStringLiteral("Отсутствует"), QStringLiteral("Родитель"),
                            QStringLiteral("Усыновитель"), QStringLiteral("Опекун (ФЛ)"),
                            QStringLiteral("Опекун (СУ)"), QStringLiteral("Попечитель"),
                            QStringLiteral("Иной родств.")};

// Stored as written; the last one is twelve characters, a blank at its end.
const QStringList kPolicyKinds = {QStringLiteral("Старый"), QStringLiteral("Временный"),
                                  QStringLiteral("Новый ОМС"), QStringLiteral("Электронн"),
                                  QStringLiteral("В сост. УЭК ")};

// Blanks alone count as empty, so a name of two spaces is treated as not given.
bool filled(const QLineEdit *edit)
{
    return !edit->text().trimmed().isEmpty();
}

} // namespace

// Customised hints without a close button hint leave a title bar with no close box. Construction
// just builds and binds the controls; the patient's row is read later, in Showing.
TfmParent::TfmParent(TDatamod &dm, QWidget *mainWindow)
    : Window(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_dm(dm)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("fmParent"));
    setWindowTitle(QStringLiteral("Представитель пациента"));
    buildWindow();
}

ClientDataSet &TfmParent::Params() const
{
    // The pointer is dereferenced at once, so the data module must already hold this set when the
    // window is constructed: buildWindow binds the controls to it.
    return *m_dm.dataSet(QStringLiteral("cdsPatientConstParams"));
}

void TfmParent::buildWindow()
{
    ClientDataSet *ds = &Params();
    // The length limit is set on the control itself, so a longer text cannot be typed and never
    // reaches the column.
    const auto text = [this, ds](const char *name, const char *column, int maxLength) {
        QLineEdit *e = kit::lineEdit(this, name, maxLength);
        FieldBinding::bind(e, ds, QString::fromLatin1(column));
        return e;
    };
    edKinLastName = text("edKinLastName", "KIN_LAST_NAME", 30);
    edKinFirstName = text("edKinFirstName", "KIN_FIRST_NAME", 30);
    edKinMiddleName = text("edKinMiddleName", "KIN_MIDDLE_NAME", 30);
    dteDBirthday = new NullableDateEdit(this);
    dteDBirthday->setObjectName(QStringLiteral("dteDBirthday"));
    FieldBinding::bind(dteDBirthday, ds, QStringLiteral("KIN_BIRTHDAY"));
    cbPol = new QComboBox(this);
    cbPol->setObjectName(QStringLiteral("cbPol"));
    cbPol->addItems({QStringLiteral("М"), QStringLiteral("Ж")});
    FieldBinding::bind(cbPol, ds, QStringLiteral("KIN_POLP"));
    edMR = text("edMR", "KIN_MR", 150);
    // The status is stored as its key, written with the row.
    edKinDegree = new QComboBox(this);
    edKinDegree->setObjectName(QStringLiteral("edKinDegree"));
    // The key goes in as text because showDegree looks it up with findData as text; an integer
    // there would need another comparison.
    for (int key = 0; key < 7; ++key)
        edKinDegree->addItem(kDegrees[key], QString::number(key));
    // A combo box selects its first item when it is filled, which would show "Отсутствует" for a
    // status nobody chose.
    edKinDegree->setCurrentIndex(-1);
    edDBPoliceSeria = text("edDBPoliceSeria", "KIN_SERP", 10);
    edDBPoliceNumber = text("edDBPoliceNumber", "KIN_NUMP", 16);
    edDBInsurCompany = text("edDBInsurCompany", "KIN_COMP", 9);
    edDBInsurCompany->setValidator(new QIntValidator(0, 999999999, edDBInsurCompany));
    cbVPolis = new QComboBox(this);
    cbVPolis->setObjectName(QStringLiteral("cbVPolis"));
    cbVPolis->addItems(kPolicyKinds);
    FieldBinding::bind(cbVPolis, ds, QStringLiteral("KIN_VPOLIS"));
    edNum = text("edNum", "DLIT", 9);
    edNum->setValidator(new QIntValidator(0, 999999999, edNum));
    DBEdit1 = text("DBEdit1", "WEIGHT", 14);
    // Up to eleven digits, then optionally a point and up to two more: 11 + 1 + 2 is the field's
    // limit of 14. "3450.5" passes, "3450.555" and a decimal comma do not.
    DBEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,11}(\\.\\d{0,2})?")),
                                                          DBEdit1));
    DBEdit2 = text("DBEdit2", "HEIGHT", 9);
    DBEdit2->setValidator(new QIntValidator(0, 999999999, DBEdit2));

    auto *root = new QVBoxLayout(this);
    auto *person = new QFormLayout;
    person->addRow(QStringLiteral("Фамилия"), edKinLastName);
    person->addRow(QStringLiteral("Имя"), edKinFirstName);
    person->addRow(QStringLiteral("Отчество"), edKinMiddleName);
    person->addRow(QStringLiteral("Дата рожд."), dteDBirthday);
    person->addRow(QStringLiteral("Пол"), cbPol);
    person->addRow(QStringLiteral("Место рожд."), edMR);
    person->addRow(QStringLiteral("Статус"), edKinDegree);
    root->addLayout(person);
    auto *policy = new QGroupBox(QStringLiteral(" Страховой полис "), this);
    policy->setObjectName(QStringLiteral("gbPolicy"));
    auto *policyForm = new QFormLayout(policy);
    policyForm->addRow(QStringLiteral("Cерия"), edDBPoliceSeria);
    policyForm->addRow(QStringLiteral("Номер"), edDBPoliceNumber);
    policyForm->addRow(QStringLiteral("СМО"), edDBInsurCompany);
    policyForm->addRow(QStringLiteral("Вид"), cbVPolis);
    root->addWidget(policy);
    root->addWidget(kit::label(this, "laNewborn", QStringLiteral("Для новорожденного:")));
    auto *newborn = new QFormLayout;
    newborn->addRow(QStringLiteral("Номер:"), edNum);
    newborn->addRow(QStringLiteral("Вес (гр)"), DBEdit1);
    newborn->addRow(QStringLiteral("Рост (см)"), DBEdit2);
    root->addLayout(newborn);
    bSave = kit::button(this, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(this, "bCancel", QStringLiteral("Отмена"));
    kit::markWindowCancel(bCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    connect(bSave, &QPushButton::clicked, this, &TfmParent::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &TfmParent::bCancelClick);

    // Enter does not follow the layout: the first name and the three newborn fields all lead to
    // the middle name, then come the status, the policy series, its number and the insurer. The
    // birthplace and the sex join the same path further on.
    auto *order = new kit::EnterOrder(this);
    order->step(edKinLastName, edKinFirstName);
    for (QWidget *w : {static_cast<QWidget *>(edKinFirstName), static_cast<QWidget *>(edNum),
                       static_cast<QWidget *>(DBEdit1), static_cast<QWidget *>(DBEdit2)})
        order->step(w, edKinMiddleName);
    order->step(edKinMiddleName, edKinDegree);
    order->step(edMR, edKinDegree);
    order->step(edKinDegree, edDBPoliceSeria);
    order->step(cbPol, edDBPoliceSeria);
    order->step(edDBPoliceSeria, edDBPoliceNumber);
    order->step(edDBPoliceNumber, edDBInsurCompany);

    // Enter checks the code and keeps the focus; leaving does not check.
    auto *insurer = new kit::CodedField(edDBInsurCompany);
    insurer->CheckOnLeave = false;
    insurer->Check = [this] { return CheckInsurer(); };
    insurer->Next = [this]() -> QWidget * { return edDBInsurCompany; };
    insurer->Pick = [this] { edDBInsurCompanyDblClick(); };

    kit::onKey(cbVPolis, Qt::Key_Delete, [this] {
        cbVPolis->hidePopup();
        cbVPolis->setCurrentIndex(-1);
        return true;
    });
    // While the list is dropped down its view has the keyboard, so Delete needs a second handler
    // there. An emptied kind has index -1, which bSaveClick refuses.
    kit::onKey(cbVPolis->view(), Qt::Key_Delete, [this] {
        cbVPolis->hidePopup();
        cbVPolis->setCurrentIndex(-1);
        return true;
    });
}

void TfmParent::Showing()
{
    // Once: closing the picker or a box over the window does not run it again.
    if (m_activated)
        return;
    m_activated = true;
    if (m_mainWindow) {
        // The layout's size has to be applied before the position is worked out, as the corner is
        // reached by subtracting this window's size.
        adjustSize();
        // Outer sizes on both sides; this window's frame is not known before
        // it shows, the main window's border stands for it.
        const QRect main = m_mainWindow->frameGeometry();
        // With a main window of 1000 by 700 outside and 984 by 661 inside, the border is 16 by 39.
        // A dialog of 400 by 500 then counts as 416 by 539 and, for a main window at 0, 0, lands
        // at 579, 136.
        const QSize outer = size() + (main.size() - m_mainWindow->size());
        move(main.left() + main.width() - outer.width() - 5, main.top() + main.height() - outer.height() - 25);
    }
    // Queued, so the rejection runs from the event loop after the show in progress has returned.
    if (!FormActivate())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    edKinLastName->setFocus();
}

// Without a current patient it returns false silently; a failure while reading is shown first.
// Either way Showing then rejects the window.
bool TfmParent::FormActivate()
{
    if (!currentPatient().RowOf(m_dm).Has())
        return false;
    ClientDataSet &p = Params();
    const int idp = currentPatient().Key();
    try {
        // The set may still hold the rows of an earlier patient; the parameter takes effect with
        // the next Open, so the order is close, set, open.
        p.Close();
        p.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
        p.Open();
        if (p.IsEmpty()) {
            // The appended row carries just the patient's key at this point and stays in the
            // client set until the save.
            p.Append();
            p.FieldByName(QStringLiteral("IDP")).SetAsInteger(idp);
        } else {
            p.Edit();
        }
        const QDate birthday = currentPatient().RowOf(m_dm).FieldByName(QStringLiteral("BIRTHDAY")).AsDate();
        // A birthday 27 days ago still gives the newborn number 1, one 28 days ago does not. The
        // test reads the bound control, so a number already stored is kept.
        if (edNum->text().trimmed().isEmpty() && birthday.isValid() && birthday.daysTo(QDate::currentDate()) < 28)
            p.FieldByName(QStringLiteral("DLIT")).SetAsInteger(1);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при открытии данных представителя"), e);
        return false;
    }
    showDegree();
    return true;
}

// An empty or unknown key leaves the list without a selection. The trim matters because findData
// wants the whole text to match: "3" is found, "3 " is not.
void TfmParent::showDegree()
{
    const QString key = Params().FieldByName(QStringLiteral("KIN_DEGREE")).AsString().trimmed();
    edKinDegree->setCurrentIndex(key.isEmpty() ? -1 : edKinDegree->findData(key));
}

// Returns false in every case, so that a check can show its message, move the focus and leave the
// save in one statement.
bool TfmParent::refuse(const QString &text, QWidget *focus)
{
    ui::messages().show(ui::Message{QString(), text});
    focus->setFocus();
    return false;
}

bool TfmParent::bSaveClick()
{
    ClientDataSet &p = Params();
    if (!p.Active() || (p.State() != DataSetState::Edit && p.State() != DataSetState::Insert))
        return false;
    // A date still being typed is not in the row yet; it is committed first, and a text that
    // cannot be committed stops the save.
    if (dteDBirthday->isTyping() && !dteDBirthday->commitText())
        return false;
    // The name may be left out entirely, but any part of it demands both surname and first name.
    // With just a middle name typed, the surname is asked for first.
    const bool last = filled(edKinLastName), first = filled(edKinFirstName), middle = filled(edKinMiddleName);
    if (!last && (first || middle))
        return refuse(QStringLiteral("Не задана фамилия"), edKinLastName);
    if (!first && (last || middle))
        return refuse(QStringLiteral("Не задано имя"), edKinFirstName);
    // The middle name need not be tested here: after the two checks above it cannot stand without
    // the others.
    const QString degree = edKinDegree->currentData().toString();
    if (degree == QLatin1String("0") && (first || last))
        return refuse(QStringLiteral("Не задан статус представителя"), edKinDegree);
    // Asked for even when no representative is named, so a row with nothing but newborn figures
    // needs a policy kind too.
    if (cbVPolis->currentIndex() < 0)
        return refuse(QStringLiteral("Не задан вид полиса"), cbVPolis);
    // A refused row (another workstation changed it meanwhile) stays as typed.
    const bool stored = kit::applyKeepingTyped(p, QStringLiteral("Ошибка при сохранении данных представителя"), [&] {
        // The one column without a bound control is written inside the callback, as part of the
        // save; no selection is stored as null.
        p.FieldByName(QStringLiteral("KIN_DEGREE")).SetValue(degree.isEmpty() ? QVariant() : QVariant(degree));
    });
    if (!stored) {
        // No binding refreshes this list, so after a failed write it is set again from what the
        // row now holds.
        showDegree();
        return false;
    }
    accept();
    return true;
}

void TfmParent::bCancelClick()
{
    reject();
}

void TfmParent::Closed()
{
    // Whatever was not saved goes: an appended row leaves nothing behind.
    ClientDataSet &p = Params();
    if (p.Active() && (p.State() == DataSetState::Edit || p.State() == DataSetState::Insert))
        p.Cancel();
}

// An empty code passes. Otherwise it must be a number found in the insurers' book, which is opened
// on first use; the search moves the current row of that shared set. A read error shows its own
// message and counts as a failed check.
bool TfmParent::CheckInsurer()
{
    const QString code = edDBInsurCompany->text().trimmed();
    if (code.isEmpty())
        return true;
    ClientDataSet *insurers = m_dm.cdsInsur;
    bool known = false;
    try {
        if (insurers && !insurers->Active())
            insurers->Open();
        bool number = false;
        const int kod = code.toInt(&number);
        known = insurers && number && insurers->Locate(QStringLiteral("F_KOD"), kod);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при чтении справочника страховых компаний"), e);
        return false;
    }
    if (!known)
        ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Такой код отсутствует в справочнике"),
                                        ui::MessageIcon::Error});
    return known;
}

void TfmParent::edDBInsurCompanyDblClick()
{
    const auto picked = registry().Pick(QStringLiteral("COMPANY_KOD"), this);
    // Done before looking at the choice, so that a cancelled pick also leaves the shared book
    // unfiltered.
    if (ClientDataSet *insurers = m_dm.cdsInsur) {
        insurers->SetFiltered(false);
        insurers->SetFilter(QString());
    }
    if (!picked)
        return;
    ClientDataSet &p = Params();
    if (p.Active() && p.State() == DataSetState::Browse && !p.IsEmpty())
        p.Edit();
    // The row gets the code directly as well as the control, so its value does not depend on the
    // binding noticing a text set by code.
    edDBInsurCompany->setText(picked->code);
    if (p.Active() && (p.State() == DataSetState::Edit || p.State() == DataSetState::Insert))
        p.FieldByName(QStringLiteral("KIN_COMP")).SetAsString(picked->code);
}
