// The notice window's fields: the pickers of the coded fields, the checks
// on leaving or changing a field, and the order in which Enter moves on.
#include "visits/TfmIzve.h"

#include "core/InitialFieldChecks.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

namespace {

// Used by the checks whose unknown code has no wording of its own; the other checks pass their own
// text.
const QString kCodeMissing = QStringLiteral("Такой код отсутствует в справочнике");

// Shows the error caption with the error icon; plainError below uses the same caption and leaves
// the icon at its default.
void errorBox(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text, ui::MessageIcon::Error});
}

void plainError(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text});
}

// A plain box under the application's title.
void plainMessage(const QString &text)
{
    ui::messages().show(ui::Message{kit::applicationTitle(), text});
}

// The picker of each coded field: the registry's picker and the column it fills.
struct FieldPicker
{
    const char *picker;
    const char *column;
};

} // namespace

// Binds the member functions to this window, so the field can call them without knowing the class.
// A null next leaves Next unset for the caller to fill, as ConnectFields does.
kit::CodedField *TfmIzve::Coded(QLineEdit *box, bool (TfmIzve::*check)(), QWidget *(TfmIzve::*next)())
{
    auto *field = new kit::CodedField(box);
    field->Pick = [this, box] { Pick(box); };
    field->Check = [this, check] { return (this->*check)(); };
    if (next)
        field->Next = [this, next] { return (this->*next)(); };
    return field;
}

// Must run after the controls are created: the tables below copy the box pointers at once, and a
// box made later would stay null in them.
void TfmIzve::ConnectFields()
{
    // Where Enter goes from each coded field once its code passed.
    struct Step
    {
        QLineEdit *box;
        bool (TfmIzve::*check)();
        QWidget *(*next)(TfmIzve *);
    };
    // Each target is a function and not a stored pointer, so it is worked out when Enter is
    // pressed. From ledObst, for example, the focus goes to cbCont if ledObstExit has just shown
    // it, else straight to ePpodl.
    const Step steps[] = {
        {ledLPU, &TfmIzve::ledLPUExit, [](TfmIzve *w) -> QWidget * { return w->cbAIDS; }},
        {ledPreg, &TfmIzve::ledPregExit, [](TfmIzve *w) -> QWidget * { return w->ledPregEnd; }},
        {ledPregEnd, &TfmIzve::ledPregEndExit, [](TfmIzve *w) -> QWidget * { return w->ledLab; }},
        {ledLab, &TfmIzve::ledLabExit, [](TfmIzve *w) -> QWidget * { return w->ledPlace; }},
        {ledPlace, &TfmIzve::ledPlaceExit, [](TfmIzve *w) -> QWidget * { return w->cbKAOL; }},
        {ledProfile, &TfmIzve::ledProfileExit, [](TfmIzve *w) -> QWidget * { return w->ledObst; }},
        {ledObst, &TfmIzve::ledObstExit,
         [](TfmIzve *w) -> QWidget * { return w->cbCont->isVisibleTo(w) ? static_cast<QWidget *>(w->cbCont) : w->ePpodl; }},
        {ledSpec2, &TfmIzve::ledSpec2Exit, [](TfmIzve *w) -> QWidget * { return w->ledKodvr; }},
        {ledKodvr, &TfmIzve::ledKodvrExit, [](TfmIzve *w) -> QWidget * { return w->SaveIfEnabled(); }},
    };
    for (const Step &s : steps) {
        auto *field = Coded(s.box, s.check, nullptr);
        // The function pointer is copied into the lambda because s refers to an array that is gone
        // once ConnectFields returns.
        field->Next = [this, next = s.next] { return next(this); };
    }

    // The ICD-10 code: Latin letters; Enter on an empty code moves on, the
    // leaving check refuses it.
    auto *icd = new kit::IcdField(medKodMKB, nullptr, false);
    icd->Pick = [this] { Pick(medKodMKB); };
    icd->Check = [this] { return medKodMKBExit(); };
    icd->CheckOnEnter = false;
    // Does the same lookup as medKodMKBExit but lets an empty code through to cbReinf. An unknown
    // code shows the error and leaves the focus where it is.
    kit::onEnter(medKodMKB, [this] {
        const QString code = kit::IcdField::StoredCode(medKodMKB->text());
        if (code.isEmpty()) {
            kit::EnterOrder::moveTo(cbReinf);
            return true;
        }
        const QVariant name = MkbName(code);
        if (name.isNull()) {
            errorBox(QStringLiteral("Такой код отсутствует в справочнике"));
            return true;
        }
        edViewMKB->setText(name.toString());
        kit::EnterOrder::moveTo(cbReinf);
        return true;
    });
    // textEdited fires for typing only, not for setText, so a code put in by Pick has to call
    // EditRow itself.
    connect(medKodMKB, &QLineEdit::textEdited, this, [this] { EditRow(); });

    connect(ledLPU, &QLineEdit::textEdited, this, &TfmIzve::ledLPUChange);
    connect(ledPregEnd, &QLineEdit::textEdited, this, &TfmIzve::ledPregEndChange);
    // The check box belongs to the first way in the list only. currentIndexChanged also fires for
    // changes made by the program, so the box follows the combo then too; index -1 hides it.
    connect(BoxWay, &QComboBox::currentIndexChanged, this, [this](int i) { cbNas->setVisible(i == 0); });
    // activated fires only on the user's own choice, so setting the combo from code writes
    // nothing. CASE_OUT stores the position in the list: the third item is stored as 2.
    connect(cbOut, &QComboBox::activated, this, [this](int i) { SetField("CASE_OUT", i); });

    // Leaving the dates (a box or a picker coming up is no leaving).
    // Checked once the focus change is over: a calendar or a list popping
    // up, or the focus coming back inside, is no leaving.
    const auto leaving = [this](QWidget *w, std::function<bool()> check) {
        kit::onFocusOut(w, [this, w, check] {
            // The zero timer runs after Qt has settled the new focus; asked right away,
            // focusWidget would not yet show where it went. With w as the context, the call is
            // dropped if the control is destroyed first.
            QTimer::singleShot(0, w, [this, w, check] {
                // With a message or picker open the active modal widget is no longer this window,
                // so a check that shows a box does not set off a second check behind it.
                if (kit::CodedField::Busy() || QApplication::activeModalWidget() != this
                    || QApplication::activePopupWidget() || !isActiveWindow() || !w->isEnabled())
                    return;
                // A date control may hold inner widgets; focus on one of its descendants still
                // counts as being in the control.
                if (QWidget *now = QApplication::focusWidget(); now && (now == w || w->isAncestorOf(now)))
                    return;
                if (!check())
                    w->setFocus();
            });
        });
    };
    leaving(dteDateN, [this] { return dteDateNExit(); });
    leaving(dteDateSave, [this] { return dteDateNExit(); });
    leaving(dteOut, [this] { return dteOutExit(); });
    leaving(BoxWay, [this] { return BoxWayExit(); });

    // "Отменить" takes no focus: pressing it runs no field's leaving check.
    bCancel->setFocusPolicy(Qt::NoFocus);

    // The Enter order of the other controls.
    const auto enter = [](QWidget *from, std::function<QWidget *()> to) {
        // The target is asked for at the key press, so a rule such as "ledLPU if enabled, else
        // cbAIDS" sees the state of that moment.
        kit::onEnter(from, [to] {
            kit::EnterOrder::moveTo(to());
            return true;
        });
    };
    enter(dteDateN, [this]() -> QWidget * { return ledLPU->isEnabled() ? static_cast<QWidget *>(ledLPU) : cbAIDS; });
    enter(cbAIDS, [this] { return medKodMKB; });
    enter(cbReinf, [this] { return BoxWay; });
    enter(BoxWay, [this]() -> QWidget * { return cbNas->isVisibleTo(this) ? static_cast<QWidget *>(cbNas) : ledPreg; });
    enter(cbNas, [this] { return ledPreg; });
    // Whether ledProfile is visible was settled by the place of detection (ledPlaceExit or Pick),
    // which comes earlier in the Enter order.
    enter(cbKAOL, [this]() -> QWidget * {
        return ledProfile->isVisibleTo(this) ? ledProfile : ledObst;
    });
    enter(cbCont, [this] { return ePpodl; });
    // Each box leads to the one after it. The loop stops one short of the end: eleven entries give
    // ten links, and ledSpec2 is only a target here, since its own Enter comes from the table of
    // coded fields.
    QLineEdit *contacts[] = {ePpodl, ePobsl, ePvi, ePpre, ePpri, eBpodl, eBobsl, eBvi, eBpre, eBpri, ledSpec2};
    for (int i = 0; i + 1 < int(std::size(contacts)); ++i)
        enter(contacts[i], [next = contacts[i + 1]] { return next; });
    enter(dteDateSave, [this] { return SaveIfEnabled(); });
    for (QWidget *date : {static_cast<QWidget *>(dteDateN), static_cast<QWidget *>(dteOut),
                          static_cast<QWidget *>(dteDateSave)})
        kit::caretToStartOnFocus(date);
}

// ---- Pickers ---------------------------------------------------------------------------------

void TfmIzve::Pick(QLineEdit *box)
{
    // Finds the picker and column of the box, writes the picked code to the row, shows its name
    // and moves the focus on. The rules the leaving checks apply to typed codes (profile, contacts
    // box) are repeated here for picked ones.
    if (!CurrentUser.IZVE_EDIT)
        return;
    const QHash<QLineEdit *, FieldPicker> pickers = {
        {ledLPU, {"NOTICE_LPU", "LPU"}},         {medKodMKB, {"MKB_KOD", "MKB"}},
        {ledPreg, {"NOTICE_IS_PREG", "IS_PREG"}}, {ledPregEnd, {"NOTICE_PREG_END", "PREG_END"}},
        {ledLab, {"NOTICE_LABCONF", "LABCONF"}},  {ledPlace, {"NOTICE_PLACE", "PLACE"}},
        {ledProfile, {"NOTICE_PROFILK", "PROFILK"}}, {ledObst, {"NOTICE_CIRCS", "CIRCS"}},
        {ledSpec2, {"PROFESSION", "SPEC2"}},     {ledKodvr, {"DOCTOR", "KODVR"}}};
    const auto found = pickers.constFind(box);
    if (found == pickers.constEnd())
        return;
    const std::optional<PickedRow> picked = registry().Pick(QString::fromLatin1(found->picker), this);
    if (!picked) {
        // A cancelled clinic or speciality picker still moves on.
        if (box == ledLPU)
            Focus(SaveIfEnabled());
        else if (box == ledSpec2)
            Focus(ledKodvr);
        return;
    }
    // The ICD code is text and must be handled before the conversion below: "A51".toInt() would
    // give 0. It goes into the box itself, so the row is put into editing first.
    if (box == medKodMKB) {
        const QString code = kit::IcdField::StoredCode(picked->code);
        EditRow();
        medKodMKB->setText(code);
        edViewMKB->setText(picked->name);
        Focus(cbReinf);
        return;
    }
    // The other codes are numbers: a picked " 12 " is stored as 12.
    const int code = picked->code.trimmed().toInt();
    SetField(found->column, code);
    // One pick fills three columns: the code, the speciality from the doctor's row and the short
    // name. Locate leaves the doctor list on the found row, and the reads after it depend on that.
    if (box == ledKodvr) {
        ClientDataSet *doctors = Reference("cdsDoctor");
        if (doctors && doctors->Locate(QStringLiteral("F_KOD"), code)) {
            const auto d = [doctors](const char *f) { return doctors->FieldByName(QString::fromLatin1(f)).AsString(); };
            const QString name = DoctorShortName(d("F_LAST_NAME"), d("F_FIRST_NAME"), d("F_MIDDLE_NAME"));
            SetField("SPECVR", doctors->FieldValue(QStringLiteral("F_KOD_PROFESSION")));
            SetField("NAMEVR", name);
            laSpecvr->setText(name);
        }
        return;
    }
    // ledLPU has no label, so value() returns null for it and its name goes to the tooltip below.
    const QHash<QLineEdit *, QLabel *> labels = {{ledPreg, laPreg},       {ledPregEnd, laPregE}, {ledLab, laLab},
                                                 {ledPlace, laPlace},     {ledProfile, laProfile},
                                                 {ledObst, laObst},       {ledSpec2, laSpec2}};
    if (QLabel *label = labels.value(box))
        label->setText(picked->name);
    if (box == ledLPU) {
        ledLPU->setToolTip(picked->name);
        Focus(SaveIfEnabled());
    } else if (box == ledPreg) {
        Focus(ledPregEnd);
    } else if (box == ledPregEnd) {
        Focus(ledLab);
    } else if (box == ledLab) {
        Focus(ledPlace);
    } else if (box == ledPlace) {
        // A bed profile goes with an inpatient place only. For any other place the stored profile
        // and its label are cleared before the field is hidden, so no unseen value stays in the
        // row.
        const bool inpatient = PlaceIsInpatient(picked->name);
        if (!inpatient) {
            SetField("PROFILK", QVariant());
            laProfile->clear();
        }
        ShowProfile(inpatient);
        Focus(cbKAOL);
    } else if (box == ledProfile) {
        Focus(ledObst);
    } else if (box == ledObst) {
        // The contacts box is offered only when the name of the circumstance contains "САМО" in
        // any letter case: "Самообращение" shows it.
        const bool self = picked->name.toUpper().contains(QStringLiteral("САМО"));
        cbCont->setVisible(self);
        Focus(self ? static_cast<QWidget *>(cbCont) : ePpodl);
    } else if (box == ledSpec2) {
        Focus(ledKodvr);
    }
}

// ---- Checks ----------------------------------------------------------------------------------

bool TfmIzve::dteDateNExit()
{
    // Asked first so that an empty date gets its own message and not the one for a wrong value.
    // Today's date passes; tomorrow's is refused.
    if (dteDateN->isNull()) {
        plainError(QStringLiteral("Не задана дата диагноза!"));
        return false;
    }
    const QDate date = dteDateN->value().toDate();
    if (!date.isValid()) {
        plainError(QStringLiteral("Неверное значение даты!"));
        return false;
    }
    if (date > QDate::currentDate()) {
        plainError(QStringLiteral("Будущее пока недоступно!"));
        return false;
    }
    return true;
}

// Runs on each edit by the user. Empty text is accepted so that a code can be erased; "12a" brings
// the message but stays in the box, and ledLPUExit refuses it on leaving.
void TfmIzve::ledLPUChange()
{
    const QString text = ledLPU->text().trimmed();
    bool ok = false;
    text.toInt(&ok);
    if (!text.isEmpty() && !ok) {
        plainError(QStringLiteral("Должно быть число"));
        ledLPU->setFocus();
    }
}

// The clinic code is required, so an empty one is refused. The name found is shown as the box's
// tooltip.
bool TfmIzve::ledLPUExit()
{
    if (ledLPU->text().trimmed().isEmpty()) {
        ledLPU->setToolTip(QString());
        plainMessage(QStringLiteral("Не задан код ЛПУ"));
        return false;
    }
    const QVariant name = NameOf("cdsHospital", ledLPU->text());
    if (name.isNull()) {
        errorBox(kCodeMissing);
        return false;
    }
    ledLPU->setToolTip(name.toString());
    return true;
}

// Unlike Enter, leaving refuses an empty code, and then clears both boxes so that no old diagnosis
// name stays beside it. An unknown code is left in the box for correction.
bool TfmIzve::medKodMKBExit()
{
    const QString code = kit::IcdField::StoredCode(medKodMKB->text());
    if (code.isEmpty()) {
        ui::messages().show(ui::Message{kit::applicationTitle(), QStringLiteral("Не задан код МКБ!")});
        medKodMKB->clear();
        edViewMKB->clear();
        return false;
    }
    const QVariant name = MkbName(code);
    if (name.isNull()) {
        errorBox(kCodeMissing);
        return false;
    }
    medKodMKB->setToolTip(name.toString());
    edViewMKB->setText(name.toString());
    return true;
}

namespace {

// A code that, given, must be in its list; its name goes to the label.
bool namedCode(const QString &text, const QVariant &name, QLabel *label, const QString &missing)
{
    // Emptiness is tested before the name because NameOf gives null for an empty code as well; the
    // other way round, an optional field left blank would be refused as unknown.
    if (text.trimmed().isEmpty()) {
        label->clear();
        return true;
    }
    if (name.isNull()) {
        label->clear();
        errorBox(missing);
        return false;
    }
    label->setText(name.toString());
    return true;
}

} // namespace

bool TfmIzve::ledPregExit()
{
    return namedCode(ledPreg->text(), NameOf("cdsSpPreg", ledPreg->text()), laPreg, kCodeMissing);
}

// The outcome of a pregnancy makes sense only once ledPreg is filled. Typing here before that is
// undone and the focus goes to ledPreg; erasing the text is let through without a message.
void TfmIzve::ledPregEndChange()
{
    if (ledPregEnd->text().isEmpty() || !ledPreg->text().trimmed().isEmpty())
        return;
    ui::messages().show(ui::Message{kit::applicationTitle(),
                                    QStringLiteral("Не задано значение поля \"Наличие беременности\"!")});
    // clear() does not fire textEdited, so this handler is not entered again; the column is set to
    // null separately, and only while the dataset is open.
    ledPregEnd->clear();
    if (m_notice && m_notice->Active())
        SetField("PREG_END", QVariant());
    laPregE->clear();
    Focus(ledPreg);
}

bool TfmIzve::ledPregEndExit()
{
    // Uses the same list as ledPregExit: both pregnancy fields take their codes from cdsSpPreg.
    return namedCode(ledPregEnd->text(), NameOf("cdsSpPreg", ledPregEnd->text()), laPregE, kCodeMissing);
}

bool TfmIzve::ledLabExit()
{
    return namedCode(ledLab->text(), NameOf("cdsLabC", ledLab->text()), laLab,
                     QStringLiteral("Не задано лабораторное подтверждение"));
}

bool TfmIzve::ledPlaceExit()
{
    // The place is required, while namedCode lets an empty code pass, so the empty case is refused
    // here first.
    if (ledPlace->text().trimmed().isEmpty()) {
        laPlace->clear();
        errorBox(QStringLiteral("Не задано место выявления"));
        return false;
    }
    const QVariant name = NameOf("cdsPlaceV", ledPlace->text());
    if (!namedCode(ledPlace->text(), name, laPlace, kCodeMissing))
        return false;
    const bool inpatient = PlaceIsInpatient(name.toString());
    // The column is cleared only if the box holds something, so merely passing through the field
    // does not change the row.
    if (!inpatient && !ledProfile->text().isEmpty()) {
        SetField("PROFILK", QVariant());
        laProfile->clear();
    }
    ShowProfile(inpatient);
    return true;
}

bool TfmIzve::ledProfileExit()
{
    return namedCode(ledProfile->text(), NameOf("cdsProfilk", ledProfile->text()), laProfile,
                     QStringLiteral("Не задан профиль койки"));
}

bool TfmIzve::ledObstExit()
{
    const QVariant name = NameOf("cdsCircs", ledObst->text());
    if (!namedCode(ledObst->text(), name, laObst, QStringLiteral("Не задано обстоятельство выявления")))
        return false;
    // An empty code passes and leaves cbCont as it was; only a code found in the list shows or
    // hides it.
    if (!ledObst->text().trimmed().isEmpty())
        cbCont->setVisible(name.toString().toUpper().contains(QStringLiteral("САМО")));
    return true;
}

// namedCode is not used because here an empty code is refused too, and both refusals appear under
// the application's title.
bool TfmIzve::ledSpec2Exit()
{
    if (ledSpec2->text().trimmed().isEmpty()) {
        laSpec2->clear();
        plainMessage(QStringLiteral("Не задан код специальности"));
        return false;
    }
    const QVariant name = NameOf("cdsProfession", ledSpec2->text());
    if (name.isNull()) {
        laSpec2->clear();
        plainMessage(QStringLiteral("Код специальности отсутствует в справочнике специальностей"));
        return false;
    }
    laSpec2->setText(name.toString());
    return true;
}

// The doctor may be left empty. The row is located directly, not through NameOf, because the short
// name needs three columns and the speciality a fourth.
bool TfmIzve::ledKodvrExit()
{
    const QString text = ledKodvr->text().trimmed();
    if (text.isEmpty()) {
        laSpecvr->clear();
        ledKodvr->setToolTip(QString());
        return true;
    }
    bool ok = false;
    const int code = text.toInt(&ok);
    // Text that is not a number leaves doctors null and so ends in the same refusal as a code
    // absent from the list.
    ClientDataSet *doctors = ok ? Reference("cdsDoctor") : nullptr;
    if (!doctors || !doctors->Locate(QStringLiteral("F_KOD"), code)) {
        laSpecvr->clear();
        ledKodvr->setToolTip(QString());
        errorBox(kCodeMissing);
        return false;
    }
    const auto d = [doctors](const char *f) { return doctors->FieldByName(QString::fromLatin1(f)).AsString(); };
    const QString name = DoctorShortName(d("F_LAST_NAME"), d("F_FIRST_NAME"), d("F_MIDDLE_NAME"));
    laSpecvr->setText(name);
    // Name and speciality are written only when the stored name differs, so leaving the field with
    // the same doctor does not put the row into editing.
    if (m_notice && m_notice->Active()
        && m_notice->FieldByName(QStringLiteral("NAMEVR")).AsString() != name) {
        SetField("NAMEVR", name);
        SetField("SPECVR", doctors->FieldValue(QStringLiteral("F_KOD_PROFESSION")));
    }
    return true;
}

bool TfmIzve::BoxWayExit()
{
    // Index -1 means nothing is chosen. The first way is then set, which also shows cbNas through
    // currentIndexChanged, and the focus is kept once so the user sees it; the next leaving
    // passes.
    if (BoxWay->currentIndex() >= 0)
        return true;
    ui::messages().show(ui::Message{kit::applicationTitle(), QStringLiteral("Не задан путь передачи!")});
    BoxWay->setCurrentIndex(0);
    return false;
}

// This date is optional: empty passes. A given one must first be a proper date and then not lie
// after today.
bool TfmIzve::dteOutExit()
{
    if (dteOut->isNull())
        return true;
    if (const std::optional<QString> error = InitialFieldChecks::dateError(dteOut->value())) {
        plainError(*error);
        return false;
    }
    if (dteOut->value().toDate() > QDate::currentDate()) {
        plainError(QStringLiteral("Будущее недоступно!"));
        return false;
    }
    return true;
}
