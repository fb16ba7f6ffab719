/*
 * Shows how the current patient is attached to the clinic and writes a new attachment or a
 * detachment straight into the patient row. Showing the window fills the boxes from the row
 * through FormShow; the attach and detach handlers then edit the row through ShownPatientEdit,
 * post it, announce the change and close. When the opener makes pnKill visible, OK instead checks
 * the date and the ICD code and returns Accepted without posting anything. FormShow, bnOKClick and
 * the choice of default button all test which controls are visible, so an opener has to set the
 * mode before showing the window.
 */
#include "classifiers/TfmPrik.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/ErrorText.h"
#include "core/RightBoxes.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QPushButton>

namespace kit = platform::ui::kit;
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Field;

namespace {

const QString kWomanGender = QStringLiteral("Женский");

QString F(const char *name) { return QString::fromLatin1(name); }

// ShowMessage: a plain box with the program's title.
void showMessage(const QString &text)
{
    platform::ui::messages().show(platform::ui::Message{kit::applicationTitle(), text});
}

// Guards the row edits: each handler builds a ShownPatientEdit only after this has returned true.
bool hasPatient() { return currentPatient().RowOf(Datamod).Has(); }

// Without a data module the result is an invalid date, which bnPrikClick handles the same way as a
// base that has no update date yet.
QDate lastUpdateDate() { return Datamod ? PatientRoutines(*Datamod).LastUpdateDate() : QDate(); }

} // namespace

// Builds the controls for every use of the dialog at once. Those of the special uses start hidden,
// and making them visible is what switches the mode.
TfmPrik::TfmPrik(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPrik"));
    setWindowTitle(QStringLiteral("Прикрепление пациента"));

    Label1 = new QLabel(QStringLiteral("Дата прикрепления"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    dtePrik = new platform::ui::NullableDateEdit(this);
    dtePrik->setObjectName(QStringLiteral("dtePrik"));
    Label1->setBuddy(dtePrik);

    const auto box = [this](const char *name, const QString &text) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cbPolka = box("cbPolka", QStringLiteral("Прикрепление к поликлинике"));
    cbStom = box("cbStom", QStringLiteral("Прикрепление к стоматологии"));
    cbGinec = box("cbGinec", QStringLiteral("Прикрепление к женск. консультации"));
    cbZajav = box("cbZajav", QStringLiteral("Прикрепление по заявлению"));
    // Though hidden, the box still takes part: FormShow ticks it from STOM_HOSP_KOD, and its
    // toggled signal sets VisitCostPreset.
    cbStom->setVisible(false);
    cbSoglas = box("cbSoglas", QStringLiteral("Печатать форму согласия"));
    cbSoglas->setVisible(false);

    pnKill = new QWidget(this);
    pnKill->setObjectName(QStringLiteral("pnKill"));
    auto *laMKB = new QLabel(QStringLiteral("МКБ"), pnKill);
    laMKB->setObjectName(QStringLiteral("laMKB"));
    edMKBKill = new QLineEdit(pnKill);
    edMKBKill->setObjectName(QStringLiteral("edMKBKill"));
    edMKBKill->setToolTip(QStringLiteral("Код МКБ инвалидности"));
    // Only the double click picks; the code is checked at OK, and Enter is
    // the dialog's.
    auto *mkb = new kit::IcdField(edMKBKill);
    mkb->Pick = [this] { edMKBKillDblClick(); };
    mkb->PickOnF3 = false;
    mkb->CheckOnEnter = false;
    laMKB->setBuddy(edMKBKill);
    auto *mkbRow = new QHBoxLayout(pnKill);
    mkbRow->setContentsMargins(0, 0, 0, 0);
    mkbRow->addWidget(laMKB);
    mkbRow->addWidget(edMKBKill, 1);
    pnKill->setVisible(false);

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default unless told otherwise, so a focused one would take
        // Enter. Turning that off leaves chooseDefaultButton in sole charge of what Enter presses.
        b->setAutoDefault(false);
        return b;
    };
    bnPrik = button("bnPrik", QStringLiteral("Прикрепить"));
    bnOtkr = button("bnOtkr", QStringLiteral("Открепить"));
    bnOK = button("bnOK", QStringLiteral("OK"));
    bnCanct = button("bnCanct", QStringLiteral("Отмена"));
    kit::markWindowCancel(bnCanct);

    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(Label1);
    dateRow->addWidget(dtePrik, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {bnPrik, bnOtkr, bnOK, bnCanct})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(dateRow);
    for (QCheckBox *b : {cbPolka, cbStom, cbGinec, cbZajav, cbSoglas})
        layout->addWidget(b);
    layout->addWidget(pnKill);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(bnPrik, &QPushButton::clicked, this, &TfmPrik::bnPrikClick);
    connect(bnOtkr, &QPushButton::clicked, this, &TfmPrik::bnOtkrClick);
    connect(bnOK, &QPushButton::clicked, this, &TfmPrik::bnOKClick);
    connect(bnCanct, &QPushButton::clicked, this, &QDialog::reject);
    // Any change of the box, also while showing, not only the user's click.
    connect(cbStom, &QCheckBox::toggled, this, &TfmPrik::cbStomClick);
}

void TfmPrik::showEvent(QShowEvent *event)
{
    // The title bar shows the whole caption (in bold, beside its icon and
    // buttons), whichever of the three captions the dialog carries.
    QFont title = font();
    title.setBold(true);
    // The 160 pixels are room for the icon and the window buttons. With a size hint of 300 and a
    // caption 350 wide, the minimum becomes max(300, 350 + 160) = 510.
    setMinimumWidth(std::max(minimumSizeHint().width(), QFontMetrics(title).horizontalAdvance(windowTitle()) + 160));
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window. Reloading then would throw away what the user has already ticked.
    if (!event->spontaneous())
        FormShow();
}

// Loads the boxes from the patient row and enables exactly one of attach and detach. Without a
// patient the boxes are just cleared and both buttons keep their state.
void TfmPrik::FormShow()
{
    // Cleared first because only an attached patient's branch sets them again. The date is left
    // alone, so a value put there by the opener survives.
    for (QCheckBox *b : {cbPolka, cbStom, cbGinec, cbZajav})
        b->setChecked(false);
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    bool attached = false;
    if (p.Has()) {
        const QDate updateDate = p.FieldByName(F("UPDATE_DATE")).AsDate();
        const QDate lastUpdate = lastUpdateDate();
        // Attached as of the last update of the attached population.
        attached = IsAttachedPatient(updateDate, lastUpdate);
        if (attached) {
            const QDate datePrik = p.FieldByName(F("DATEPRIK")).AsDate();
            // As the death mark the date is the death's: it starts empty;
            // as the consent it is the one its caller put there.
            if (datePrik.isValid() && !pnKill->isVisibleTo(this) && !cbSoglas->isVisibleTo(this))
                dtePrik->setValue(datePrik);
            // Ticked only for this clinic's own code, while the women's consultation box accepts
            // any code from 1 up. With CurrentLpuCode 12 and 7 in both columns, cbPolka stays
            // clear and cbGinec is ticked.
            cbPolka->setChecked(p.FieldByName(F("MY_HOSPITAL_KOD")).AsInteger() == CurrentLpuCode);
            cbStom->setChecked(p.FieldByName(F("STOM_HOSP_KOD")).AsInteger() == CurrentLpuCode);
            cbGinec->setChecked(p.FieldByName(F("GIN_HOSP_KOD")).AsInteger() >= 1);
            // bnPrikClick writes the same date to DATE_PRIK and DATEPRIK when the attachment is by
            // application, so equal dates are read back as that mark.
            cbZajav->setChecked(p.FieldByName(F("DATE_PRIK")).AsDate() == datePrik);
        }
        bnPrik->setEnabled(!attached);
        bnOtkr->setEnabled(attached);
    }
    chooseDefaultButton();
}

// Enter presses OK in the death dialog and "Прикрепить" while it is offered;
// detaching always takes a deliberate click.
void TfmPrik::chooseDefaultButton()
{
    // All four are reset because this runs at each showing and may pick none: for an attached
    // patient outside the death mode, Enter has no default button to press.
    for (QPushButton *b : {bnPrik, bnOtkr, bnOK, bnCanct})
        b->setDefault(false);
    if (bnOK->isVisibleTo(this))
        bnOK->setDefault(true);
    else if (bnPrik->isVisibleTo(this) && bnPrik->isEnabled())
        bnPrik->setDefault(true);
}

// Checks the input before touching the row, so a refused click leaves the patient unchanged and
// the dialog open with the focus on the control to correct.
void TfmPrik::bnPrikClick()
{
    if (dtePrik->isNull()) {
        showMessage(QStringLiteral("Не задана дата прикрепления"));
        dtePrik->setFocus();
        return;
    }
    // Only these two boxes name a place; the application mark alone isn't enough to attach.
    if (!cbPolka->isChecked() && !cbGinec->isChecked()) {
        showMessage(QStringLiteral("Не задано место прикрепления"));
        cbPolka->setFocus();
        return;
    }
    if (!hasPatient())
        return;
    ShownPatientEdit p(*Datamod);
    const QDate date = dtePrik->date();
    // Before the first insured refresh there is no date to belong to: the
    // attachment counts from today, and the user is told so.
    QDate state = lastUpdateDate();
    if (!state.isValid()) {
        state = QDate::currentDate();
        showMessage(QStringLiteral("Дата актуализации БД застрахованных не задана: прикрепление отмечено "
                                   "сегодняшней датой ")
                    + state.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('.'));
    }
    // This is the date FormShow hands to IsAttachedPatient with the last update date, so writing
    // the current state date is what makes the patient count as attached.
    p.FieldByName(F("UPDATE_DATE")).SetAsDate(state);
    p.FieldByName(F("DATEPRIK")).SetAsDate(date);
    // An invalid date is stored when the box is clear, removing the mark of an earlier
    // application.
    p.FieldByName(F("DATE_PRIK")).SetAsDate(cbZajav->isChecked() ? date : QDate());
    p.FieldByName(F("MY_HOSPITAL_KOD")).SetAsInteger(cbPolka->isChecked() ? CurrentLpuCode : 0);
    p.FieldByName(F("STOM_HOSP_KOD")).SetAsInteger(0);
    const bool woman = p.FieldByName(F("GENDER")).AsString() == kWomanGender;
    // The consultation code is stored only for a woman; for anyone else the column becomes 0 even
    // if the box is ticked.
    p.FieldByName(F("GIN_HOSP_KOD")).SetAsInteger(cbGinec->isChecked() && woman ? CurrentLpuCode : 0);
    const PatientEditValue notes = p.FieldByName(F("ANY_TEXT"));
    // The new line goes in front, so the notes read newest first and the older text is kept below.
    // The date text is read back from DATEPRIK, so this has to come after that field is set.
    notes.SetAsString(QStringLiteral("Прикреплен ") + p.FieldByName(F("DATEPRIK")).AsString()
                      + QStringLiteral("\r\n") + notes.AsString());
    // A failed store has shown its message and dropped the changes.
    routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient());
    // The main window shows the attachment line anew.
    currentPatient().NotifyDataChanged();
    // Closing a QDialog this way ends it as Rejected, so an opener can't take the result code as a
    // sign that an attachment was made.
    close();
}

// Needs neither a date nor a place: the boxes are ignored, and only the two columns below change.
void TfmPrik::bnOtkrClick()
{
    if (!hasPatient())
        return;
    ShownPatientEdit p(*Datamod);
    // One day before the last update: no longer attached as of it; the
    // clinic codes stay.
    p.FieldByName(F("UPDATE_DATE")).SetAsDate(lastUpdateDate().addDays(-1));
    // Only the by-application mark is emptied; DATEPRIK keeps the date of the former attachment.
    p.FieldByName(F("DATE_PRIK")).Clear();
    routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient());
    currentPatient().NotifyDataChanged();
    close();
}

// The checks apply only while pnKill is visible; in any other use OK accepts at once.
void TfmPrik::bnOKClick()
{
    if (pnKill->isVisibleTo(this)) {
        if (dtePrik->isNull()) {
            showMessage(QStringLiteral("Не задана дата смерти"));
            dtePrik->setFocus();
            return;
        }
        const QString code = edMKBKill->text().trimmed();
        // A lone dot counts as no code, just like an empty box.
        if (code.isEmpty() || code == QStringLiteral(".")) {
            showMessage(QStringLiteral("Не указан код МКБ"));
            edMKBKill->setFocus();
            return;
        }
    }
    accept();
}

void TfmPrik::edMKBKillDblClick()
{
    // The ICD-10 book's picker (KOD_ALT and DISPLAY_NAME of the row).
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("MKB_KOD"), this);
    if (!picked)
        return;
    const QString code = picked->code;
    edMKBKill->setText(code);
    edMKBKill->setToolTip(picked->name);
    if (!hasPatient())
        return;
    // A picked code is set on the patient here, before OK and without a post. A code typed by hand
    // stays in the box for the opener to read.
    ShownPatientEdit(*Datamod).FieldByName(F("WORK_CONDITION5")).SetAsString(code);
}

void TfmPrik::cbStomClick()
{
    // toggled fires only on a real change, so clearing an already clear box in FormShow leaves
    // VisitCostPreset as it was.
    VisitCostPreset = cbStom->isChecked();
}

void TfmPrik::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
    }
}

void TfmPrik::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken out before QDialog sees it; all other keys, Enter for the default button
    // among them, go on to the base class.
    if (event->key() == Qt::Key_Escape)
        FormKeyDown(event);
    else
        QDialog::keyPressEvent(event);
}
