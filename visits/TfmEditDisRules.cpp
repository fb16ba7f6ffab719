// The diagnosis editor's box rules, action updates, field checks and keys.
#include "visits/TfmEditDis.h"

#include "visits/DiagnosisRules.h"
#include "visits/TVisitsFM.h"

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;
namespace kit = platform::ui::kit;
namespace rules = visits::diagnosis;

namespace {

// The day itself is accepted: dtpDateZamExit refuses a next visit date of 31.12.1889 but takes
// 01.01.1890.
const QDate kEarliestDate(1890, 1, 1);

} // namespace

// ---- Character boxes -------------------------------------------------------------

void TfmEditDis::CharacterRule(QCheckBox *sender)
{
    // CharacterKey sets all three boxes itself and turns this rule off meanwhile; otherwise the
    // rule run by one box's change could undo the tick the key has just made.
    if (m_characterRulesOff)
        return;
    // A rule run by a setChecked below sees a depth of 2 or more, at which UpdateActions returns
    // at once. The previous depth comes back on return.
    QScopedValueRollback depth(m_ruleDepth, m_ruleDepth + 1);
    // Each untick runs that box's rule in turn, so a tick by mouse while
    // another box is ticked leaves none ticked.
    if (rules::characterNotApplicable(CodeText(), Speciality())) {
        // The sender is in this list too, so where the character does not apply the box just
        // ticked goes off again.
        for (QCheckBox *box : {cxPlus, cxMinus, cxFirst})
            box->setChecked(false);
    } else {
        for (QCheckBox *box : {cxPlus, cxMinus, cxFirst})
            if (box != sender)
                box->setChecked(false);
    }
    UpdateActions();
}

// Returns true only when the key was acted on. Pad plus and minus work from either cxPlus or
// cxMinus and toggle their own box: with cxMinus ticked, pad plus leaves only cxPlus ticked, and a
// second pad plus leaves all three empty.
bool TfmEditDis::CharacterKey(QCheckBox *box, int key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const bool plusMinusBox = box == cxPlus || box == cxMinus;
    const bool zCode = CodeText().startsWith(QLatin1Char('Z'));
    // Holds until whichever return is taken, so the box changes below run without CharacterRule.
    QScopedValueRollback off(m_characterRulesOff, true);
    if (keypad && key == Qt::Key_Plus && plusMinusBox && !zCode) {
        cxPlus->setChecked(!cxPlus->isChecked());
        cxMinus->setChecked(false);
        cxFirst->setChecked(false);
        return true;
    }
    if (keypad && key == Qt::Key_Minus && plusMinusBox && !zCode) {
        cxMinus->setChecked(!cxMinus->isChecked());
        cxPlus->setChecked(false);
        cxFirst->setChecked(false);
        return true;
    }
    // Delete looks at neither the code nor the modifier, so it also clears the boxes for a Z code.
    if (key == Qt::Key_Delete) {
        for (QCheckBox *b : {cxPlus, cxMinus, cxFirst})
            b->setChecked(false);
        return true;
    }
    return false;
}

// ---- Dispensary boxes -------------------------------------------------------------

void TfmEditDis::CheckDisp(QCheckBox *sender)
{
    // Unticking the other boxes below can bring this handler in again; the depth keeps
    // UpdateActions for the outermost call, when the boxes agree with each other.
    QScopedValueRollback depth(m_ruleDepth, m_ruleDepth + 1);
    // The tag picks the branch: 1, 2 or 3. A call for a box that is now unticked passes all three
    // and only refreshes the reason field and the actions.
    const int tag = sender->property("Tag").toInt();
    const QString code = CodeText();
    if (sender == cxOnDisp && tag == 1 && cxOnDisp->isChecked()) {
        // The label has to be shown before UpdateActions runs: acSaveUpdate takes a hidden label
        // with a ticked box as a fresh opening of the field and would clear the date set here.
        laNextDView->show();
        dteDBNextDView->show();
        // Proposes a week from today, so on 10 March the field gets 17 March.
        dteDBNextDView->setValue(QDate::currentDate().addDays(7));
        laKodLgota->hide();
        ledKodLgota->hide();
        cxDispBegin->setChecked(false);
        cxDispEnd->setChecked(false);
    }
    if (tag == 2 && cxDispBegin->isChecked()) {
        // Start from the first entry, so a group left from an earlier code does not stay when this
        // code has none of its own.
        cbGrdn->setCurrentIndex(0);
        // For an external cause code the tick is taken back, and the other two boxes are left as
        // they were.
        if (rules::isExternalCause(code)) {
            cxDispBegin->setChecked(false);
        } else {
            laNextDView->show();
            dteDBNextDView->show();
            laKodLgota->show();
            ledKodLgota->show();
            cxOnDisp->setChecked(false);
            cxDispEnd->setChecked(false);
            // The group number serves directly as the list index; 0 means no group for this code
            // and leaves the first entry chosen.
            if (const int group = rules::dispensaryGroupFor(code))
                cbGrdn->setCurrentIndex(group);
        }
    }
    // The date field is not hidden here: with both other boxes off, acSaveUpdate hides and empties
    // it.
    if (tag == 3 && cxDispEnd->isChecked()) {
        laKodLgota->hide();
        ledKodLgota->hide();
        cxOnDisp->setChecked(false);
        cxDispBegin->setChecked(false);
    }
    // Done for each sender, since the branches above may have just unticked cxDispEnd.
    laDispEndReason->setVisible(cxDispEnd->isChecked());
    cbDispEndReason->setVisible(cxDispEnd->isChecked());
    // Each call that ends with cxDispEnd ticked puts the reason back to the first entry, so a
    // stored reason must be set after this handler has run.
    if (cxDispEnd->isChecked())
        cbDispEndReason->setCurrentIndex(0);
    UpdateActions();
}

void TfmEditDis::cbONKOClick()
{
    if (!cbONKO->isChecked()) {
        DiagnosisOncologyMark = false;
        return;
    }
    // The code is read at the moment of the click. With a code outside the oncology range the box
    // stays ticked but the mark is false.
    if (rules::isOncologyCode(CodeText())) {
        for (QCheckBox *box : {cxPlus, cxMinus, cxFirst, cbDBProfessional})
            box->setChecked(false);
        DiagnosisOncologyMark = true;
    } else {
        DiagnosisOncologyMark = false;
    }
}

// ---- Action updates ------------------------------------------------------------------

void TfmEditDis::UpdateActions()
{
    // Only the outermost rule updates, once the boxes have settled.
    if (m_ruleDepth > 1 || !isVisible() || !editing(m_diseases))
        return;
    // Reached at depth 0, when called from outside the rules, and at depth 1, from the outermost
    // rule.
    acSaveUpdate();
    actDiseaseUpdate();
}

void TfmEditDis::acSaveUpdate()
{
    // An empty code box reads as ".", the dot of its mask, and that alone counts as no code here.
    acSave->setEnabled(CurrentUser.PAT_EDIT && CodeText() != QLatin1String("."));
    bSave->setEnabled(acSave->isEnabled());
    // The date is emptied as well as hidden, so no unseen date stays in the field. The null test
    // spares setting an empty field again on each pass.
    if (!cxOnDisp->isChecked() && !cxDispBegin->isChecked()) {
        laNextDView->hide();
        dteDBNextDView->hide();
        if (!dteDBNextDView->isNull())
            dteDBNextDView->setValue(QVariant());
    } else if (laNextDView->isHidden()) {
        // Runs only on the change from hidden to shown, and the field then opens empty.
        laNextDView->show();
        dteDBNextDView->show();
        if (!dteDBNextDView->isNull())
            dteDBNextDView->setValue(QVariant());
    }
}

void TfmEditDis::actDiseaseUpdate()
{
    bool hypertensive = false;
    // Without a visit editor, or with an ExistingMode other than 0 and 1, the box stays hidden and
    // unticked. Continued observation (cxOnDisp) counts only in mode 1.
    if (m_visits && IsHypertensionCode(CodeText())) {
        if (m_visits->ExistingMode == 1)
            hypertensive = cxDispBegin->isChecked() || cxOnDisp->isChecked();
        else if (m_visits->ExistingMode == 0)
            hypertensive = cxDispBegin->isChecked();
    }
    cbVisitIsAG->setVisible(hypertensive);
    // The tick is set again on each update, so it follows the dispensary boxes and a change made
    // by hand does not last.
    cbVisitIsAG->setChecked(hypertensive);
    cbDBStage->setEnabled(cbDBRevealPMO->isChecked());
}

// ---- Field checks -------------------------------------------------------------------

bool TfmEditDis::dtpDateZamExit()
{
    // Text still being typed is committed first, so that the checks below judge what the user
    // sees; text that does not commit is dropped and the focus stays.
    if (dteDBNextDView->isTyping() && !dteDBNextDView->commitText()) {
        dteDBNextDView->setValue(QVariant());
        dteDBNextDView->setFocus();
        return false;
    }
    if (dteDBNextDView->isNull())
        return true;
    const QDate date = dteDBNextDView->value().toDate();
    if (date < kEarliestDate) {
        platform::ui::error(QStringLiteral("Некорректное значение даты\r") + date.toString(QStringLiteral("dd.MM.yyyy")));
        dteDBNextDView->setValue(QVariant());
        dteDBNextDView->setFocus();
        return false;
    }
    // Today passes without a question. The question is asked only for an earlier date, and
    // answering No empties the field.
    if (date < QDate::currentDate()
        && platform::ui::askYesNo(QStringLiteral("Дата следующего осмотра - в прошлом\rЭто правильно ?"),
                                  platform::ui::kConfirmCaption, MessageButton::No, MessageIcon::None)
               == MessageButton::No) {
        dteDBNextDView->setValue(QVariant());
        dteDBNextDView->setFocus();
        return false;
    }
    return true;
}

void TfmEditDis::cbDispEndReasonExit()
{
    // An index below 0 means no reason is chosen, which matters only while cxDispEnd is ticked.
    if (!cxDispEnd->isChecked() || cbDispEndReason->currentIndex() >= 0)
        return;
    // Leaving the reason empty is not accepted: the user either goes back to choose one or loses
    // the cxDispEnd tick.
    if (platform::ui::askYesNo(QStringLiteral("Не указана причина снятия с диспансерного учета\r\rБудете исправлять ?"))
        == MessageButton::Yes)
        cbDispEndReason->setFocus();
    else
        cxDispEnd->setChecked(false);
}

// ---- Keys ---------------------------------------------------------------------------

bool TfmEditDis::DateRuleFocus()
{
    // True when a visit of kind 1 without a diagnosis starts observation and has no next date yet;
    // Enter then goes to the date ahead of the usual next control.
    return VisitKind == 1 && VisitHasNoDiagnosis() && cxDispBegin->isChecked() && dteDBNextDView->isNull();
}

void TfmEditDis::buildKeys()
{
    // Esc ends the window from these controls only.
    for (QWidget *w : std::initializer_list<QWidget *>{edDBKodMKBMain, dteDBNextDView, cxPlus, cxMinus, cxFirst,
                                                       cxOnDisp, cxDispBegin, cxDispEnd, rbDopkons, rbLechen,
                                                       rbReabil, rbVmp, cbDispEndReason, cbGrdn})
        kit::onKey(w, Qt::Key_Escape, [this] {
            EscPressed();
            return true;
        });

    // The target is worked out at each Enter, but the otherwise pointer is taken now, so the
    // controls must exist before buildKeys is called.
    const auto dateRuleOr = [this](QWidget *otherwise) -> kit::EnterOrder::Target {
        return [this, otherwise]() -> QWidget * {
            if (DateRuleFocus())
                return dteDBNextDView->isVisible() ? dteDBNextDView : nullptr;
            return otherwise;
        };
    };
    const auto save = [this]() -> QWidget * { return SaveIfEnabled(); };
    auto *order = new kit::EnterOrder(this);
    order->step(cxPlus, dateRuleOr(cxFirst))
        .step(cxFirst, dateRuleOr(cxMinus))
        .step(cxMinus, [this, save]() -> QWidget * {
            if (DateRuleFocus())
                return dteDBNextDView->isVisible() ? dteDBNextDView : nullptr;
            return save();
        })
        .step(cbDBRevealPMO, [this, save]() -> QWidget * { return cbDBRevealPMO->isChecked() ? cbDBStage : save(); })
        .step(cbDBStage, [this, save]() -> QWidget * {
            if (DateRuleFocus())
                return dteDBNextDView->isVisible() ? dteDBNextDView : nullptr;
            return save();
        })
        .step(cbDBProfessional, dateRuleOr(cxPlus))
        .step(cbVisitIsAG, dateRuleOr(cxPlus))
        .step(cxOnDisp, [this]() -> QWidget * { return cxOnDisp->isChecked() ? static_cast<QWidget *>(dteDBNextDView) : cxDispBegin; })
        .step(cxDispBegin, [this]() -> QWidget * { return cxDispBegin->isChecked() ? static_cast<QWidget *>(dteDBNextDView) : cxDispEnd; });
    // cxDispEnd is asked first, so a ticked end leads to its reason before the date is considered.
    for (QWidget *w : std::initializer_list<QWidget *>{cxDispEnd, rbDopkons, rbLechen, rbReabil, rbVmp})
        order->step(w, [this, save]() -> QWidget * {
            if (cxDispEnd->isChecked())
                return cbDispEndReason;
            if (cxOnDisp->isChecked() || cxDispBegin->isChecked())
                return dteDBNextDView;
            return save();
        });
    for (QWidget *w : std::initializer_list<QWidget *>{cbDispEndReason, cbGrdn})
        order->step(w, [this, save]() -> QWidget * {
            if (cbDispEndReason->currentIndex() < 0 && (cxOnDisp->isChecked() || cxDispBegin->isChecked()))
                return dteDBNextDView;
            return save();
        });
    // Enter's own move does not trigger the check bound below for leaving the field, so this step
    // runs it. On refusal the check has already put the focus back, hence no target.
    order->step(dteDBNextDView, [this, save]() -> QWidget * {
        if (!dtpDateZamExit())
            return nullptr;
        if (ledKodLgota->isVisible() && ledKodLgota->isEnabled())
            return ledKodLgota;
        return save();
    });

    // A refused privilege code keeps the focus here, and so does a save button that is not
    // available; the key counts as handled either way.
    kit::onEnter(ledKodLgota, [this] {
        if (ledKodLgotaExit())
            if (QWidget *s = SaveIfEnabled())
                s->setFocus();
        return true;
    });
    kit::onKey(ledKodLgota, Qt::Key_F3, [this] {
        ledKodLgotaDblClick();
        return true;
    });
    kit::onDoubleClick(ledKodLgota, [this] {
        ledKodLgotaDblClick();
        return true;
    });
    kit::onEnter(dbgRecepts, [this] {
        dbgReceptsDblClick();
        cbDBProfessional->setFocus();
        return true;
    });
    connect(dbgRecepts, &QAbstractItemView::doubleClicked, this, [this] { dbgReceptsDblClick(); });
    kit::caretToStartOnFocus(dteDBNextDView);

    // The character boxes' own keys: the number pad's + and - in the
    // acute and chronic boxes, Delete in any of the three.
    for (QCheckBox *box : {cxPlus, cxMinus, cxFirst}) {
        // cxFirst gets these keys too, but CharacterKey declines them there and returns false. The
        // modifier is passed explicitly because CharacterKey acts on plus and minus only with it.
        for (const int key : {Qt::Key_Plus, Qt::Key_Minus})
            kit::onPadKey(box, key, [this, box, key] { return CharacterKey(box, key, Qt::KeypadModifier); });
        kit::onKey(box, Qt::Key_Delete, [this, box] { return CharacterKey(box, Qt::Key_Delete, {}); });
    }
    // Left by the user (not by the Enter order's own move), these fields
    // are checked once the focus has moved.
    const auto checkWhenLeft = [this](QWidget *field, std::function<void()> check) {
        // The check is queued so that its setFocus comes after the focus change in progress and is
        // not overridden by it. With the window as context, a check still waiting is dropped if
        // the window is destroyed.
        kit::onLeftByUser(field, [this, check = std::move(check)] {
            if (isVisible())
                QMetaObject::invokeMethod(this, check, Qt::QueuedConnection);
        });
    };
    // The result is not needed here: a refusing check moves the focus back itself.
    checkWhenLeft(dteDBNextDView, [this] { dtpDateZamExit(); });
    checkWhenLeft(cbDispEndReason, [this] { cbDispEndReasonExit(); });
    checkWhenLeft(ledKodLgota, [this] { ledKodLgotaExit(); });
    // Esc belongs to the controls that end the window; elsewhere it does nothing.
    kit::onKey(this, Qt::Key_Escape, [] { return true; });
}
