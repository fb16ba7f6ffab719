// The services window's fields: the Enter order, the pickers, the checks on
// leaving a field, the prices and totals, and the settlement group.
#include "visits/TfmServ.h"
#include "visits/TfmServBoxes.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

using platform::db::ClientDataSet;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;
namespace box = visits::servbox;

namespace {

// The leaving check of a widget that is no code box (the dates, the
// referral type): a box or a picker coming up is no leaving; a refused
// value keeps the focus.
void checkOnLeaving(QWidget *w, std::function<bool()> check)
{
    // The check itself can open a message box, which moves the focus and would fire the check
    // again. The flag is shared through a pointer because `leaving` is copied into each
    // registration below, and all the copies must see the same value.
    auto running = std::make_shared<bool>(false);
    const auto leaving = [w, running, check = std::move(check)] {
        if (*running || kit::CodedField::Busy())
            return;
        QWidget *window = w->window();
        // When a message box or picker takes over, this window is no longer the active one, so
        // such a focus change is not treated as leaving.
        if (!window->isVisible() || !window->isActiveWindow())
            return;
        // A compound widget hands the focus between itself and its inner parts, and a move inside
        // `w` must not trigger the check.
        if (QWidget *now = QApplication::focusWidget(); now && (now == w || w->isAncestorOf(now)))
            return;
        *running = true;
        const bool ok = check();
        *running = false;
        // The focus is returned from the event loop, once the current focus change has finished.
        // With `w` as the context object, the call is dropped if the widget is destroyed first.
        if (!ok)
            QTimer::singleShot(0, w, [w] { w->setFocus(); });
    };
    kit::onFieldLeft(w, leaving);
    // The focus may sit in an inner widget rather than in `w`, so the direct children report
    // leaving as well. Deeper descendants are not hooked.
    for (QObject *child : w->children())
        if (child->isWidgetType())
            kit::onFieldLeft(static_cast<QWidget *>(child), leaving);
}

// `closed` runs when a date box's calendar closes.
void onCalendarClosed(NullableDateEdit *box, std::function<void()> closed)
{
    if (QWidget *calendar = box->calendarWidget())
        kit::onHidden(calendar, std::move(closed));
}

// Accepts either decimal sign: "12,5" is read as 12.5. An empty text is not a number, so a caller
// that allows an empty field must test for that first.
bool isNumber(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// Yields nothing for an empty text, for "12a", for "1,5" and for a value outside the int range,
// while "007" gives 7. Callers can thus tell a typed 0 from text that is no number.
std::optional<int> whole(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

namespace visits::servbox {

void plain(const QString &text)
{
    ui::messages().show({kit::applicationTitle(), text});
}

void errorOk(const QString &text)
{
    ui::messages().show({ui::kErrorCaption, text});
}

void notFound()
{
    ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
}

} // namespace visits::servbox

// ---- Wiring -----------------------------------------------------------------------------

void TfmServ::ConnectFields()
{
    auto *order = new kit::EnterOrder(this);
    const auto coded = [](QLineEdit *e) { return new kit::CodedField(e); };

    // The service code.
    auto *kod = coded(ledKod);
    kod->Pick = [this] { ledKodPick(); };
    // F3 is taken from the code box because `ledKodF3` first has to decide by the doctor's
    // speciality what to open.
    kod->PickOnF3 = false;
    kit::onKey(ledKod, Qt::Key_F3, [this] {
        ledKodF3();
        return true;
    });
    kod->Check = [this] { return ledKodExit(); };
    // The target is worked out when it is needed, not at wiring time, since `ListEntry` can change
    // while the user types. A list carries its own quantities, so the date and quantity fields are
    // skipped.
    kod->Next = [this]() -> QWidget * { return ListEntry ? SaveIfEnabled() : dteDateN; };
    // `textEdited` fires for typing only, not for `setText`. That lets `ledKodPick` write a code
    // into the field without dropping the set it has just stored, while any typing discards the
    // set.
    connect(ledKod, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (PickedCount > 1) {
            PickedCount = 0;
            PickedServices.clear();
            lbNameUsl->clear();
        }
        // The first hyphen marks the text as a list of code-quantity pairs, such as "12-2,15-1",
        // and the field grows to hold it. This handler only switches the mode on; deleting the
        // hyphen does not switch it off.
        if (!ListEntry && text.contains(QLatin1Char('-'))) {
            ListEntry = true;
            ledKod->setMaxLength(400);
            ledKod->setMinimumWidth(400);
        }
    });
    kit::layoutOnEntering(ledKod, 419);

    order->step(dteDateN, dteDateK).step(dteDateK, ledKolvo);
    checkOnLeaving(dteDateN, [this] { return dteDateNExit(); });
    checkOnLeaving(dteDateK, [this] { return dteDateKExit(); });
    onCalendarClosed(dteDateN, [this] { DateCalendarClosed(dteDateN); });
    onCalendarClosed(dteDateK, [this] { DateCalendarClosed(dteDateK); });

    auto *kolvo = coded(ledKolvo);
    kolvo->Check = [this] { return ledKolvoExit(); };
    kolvo->Next = [this]() -> QWidget * { return ledKodvr; };

    auto *doctor = coded(ledKodvr);
    doctor->Pick = [this] { ledKodvrPick(); };
    // Enter is handled by `ledKodvrEnter`, which does its own lookup of the code. The leaving
    // check is the quantity's, because the doctor's OKATO takes part in choosing the tariff and a
    // new doctor can change the price.
    doctor->CheckOnEnter = false;
    doctor->Check = [this] { return ledKolvoExit(); };
    kit::onEnter(ledKodvr, [this] { return ledKodvrEnter(); });

    auto *dep = coded(ledDep);
    dep->Pick = [this] { ledDepPick(); };
    dep->Check = [this] { return ledDepExit(); };
    dep->Next = [this]() -> QWidget * { return medKodMKB; };

    auto *mkb = new kit::IcdField(medKodMKB, laMKB);
    mkb->Pick = [this] { medKodMKBPick(); };
    mkb->Check = [this] { return medKodMKBExit(); };
    mkb->Next = [this]() -> QWidget * { return SaveIfEnabled(); };

    order->step(dteDateSave, [this]() -> QWidget * { return SaveIfEnabled(); });

    auto *payment = coded(edDBPayment);
    payment->Pick = [this] { edDBPaymentPick(); };
    // Both checks of the code box are off, so a typed payment code is looked up only on Enter, in
    // `edDBPaymentEnter`.
    payment->CheckOnLeave = false;
    payment->CheckOnEnter = false;
    kit::onEnter(edDBPayment, [this] { return edDBPaymentEnter(); });

    // Listening to `textEdited` keeps the totals written by `RecomputeTotals` out of this check,
    // so only the user's own typing is judged.
    for (QLineEdit *e : {ledSumma, ledUET})
        connect(e, &QLineEdit::textEdited, this, [this, e] { ledSummaChange(e); });
    // The certificate follows the sum shown.
    connect(ledSumma, &QLineEdit::textChanged, this, &TfmServ::UpdateActions);
    kit::onDoubleClick(edNum, [this] {
        FillPolicy();
        return true;
    });

    // The settlement group.
    connect(cbDirect, &QComboBox::activated, this, &TfmServ::cbDirectSelect);
    kit::onKey(cbDirect, Qt::Key_Delete, [this] {
        cbDirectDelete();
        return true;
    });
    // This check never refuses: leaving the referral type serves to price the service again, so
    // the focus is always let go.
    checkOnLeaving(cbNapr, [this] {
        cbNaprExit();
        return true;
    });

    auto *lpu = coded(ledLPU);
    lpu->Pick = [this] { LpuPick(ledLPU); };
    // Enter and leaving do different work here: Enter looks the code up among the hospitals, while
    // leaving derives the federal code in `ledFrom`.
    lpu->CheckOnEnter = false;
    lpu->Check = [this] { return ledLPUExit(); };
    kit::onEnter(ledLPU, [this] { return ledLPUEnter(ledLPU, ledNaprNum); });

    auto *plat = coded(ledMOplat);
    plat->Pick = [this] { LpuPick(ledMOplat); };
    plat->PickOnF3 = false;
    plat->CheckOnLeave = false;
    plat->CheckOnEnter = false;
    kit::onEnter(ledMOplat, [this] { return ledLPUEnter(ledMOplat, ledNaprNum); });

    auto *isp = coded(ledMOisp);
    isp->Pick = [this] { LpuPick(ledMOisp); };
    isp->PickOnF3 = false;
    isp->CheckOnEnter = false;
    isp->Check = [this] { return ledMOispExit(); };
    kit::onEnter(ledMOisp, [this] { return ledLPUEnter(ledMOisp, ledMedRab); });

    // Each pair is a federal code box and the field that follows it on Enter. The table is local
    // to this method, so the lambdas below copy the pointers instead of referring to its elements.
    const std::pair<QLineEdit *, QWidget *> federal[] = {{ledFrom, ledTo}, {ledTo, ledNaprNum}, {ledMOfed, ledMedRab}};
    for (const auto &[field, next] : federal) {
        auto *f = coded(field);
        f->Pick = [this, field = field] { MofPick(field); };
        f->PickOnF3 = false;
        f->Check = [this, field = field] { return ledMOfedCheck(field); };
        f->Next = [next = next] { return next; };
    }
    order->step(ledNaprNum, dteDateNapr);
    order->step(dteDateNapr, [this]() -> QWidget * { return SaveIfEnabled(); });

    for (QLineEdit *field : {ledVnapr, ledMedRab}) {
        auto *f = coded(field);
        f->Pick = [this, field] { SpecialityPick(field); };
        f->Check = [this, field] { return ledSpecialityEnter(field); };
        f->Next = [this]() -> QWidget * { return dteDateSave; };
    }
}

// ---- Pricing ------------------------------------------------------------------------------------

visits::TariffContext TfmServ::TariffContextNow() const
{
    visits::TariffContext ctx;
    // The hospital's code takes precedence, and 0 means that none is set, in which case the
    // current clinic's code is used.
    ctx.lpu = HospitalLpuCode != 0 ? HospitalLpuCode : CurrentLpuCode;
    // The OKATO stays unset when the doctor field holds no whole number, the doctor is unknown or
    // the doctors' data set is closed. `ServiceTariff` then finds no region to narrow the
    // diagnostic tariffs by.
    if (const auto kod = whole(ledKodvr->text())) {
        if (ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor")); doctors && doctors->Active()) {
            const QVariant okato = doctors->Lookup(QStringLiteral("F_KOD"), *kod, QStringLiteral("F_OKATO"));
            if (!okato.isNull())
                ctx.okato = okato.toString().trimmed();
        }
    }
    ctx.insurer = PatientValue("COMPANY_KOD").toInt();
    // The list position itself is the referral type, and `ServiceTariff` compares it with 2 and
    // 11, so the order of the combo box entries must not change. With nothing chosen the index is
    // -1, which matches neither.
    ctx.referralType = cbNapr->currentIndex();
    return ctx;
}

// Prices one unit as of the service's end date. A missing diagnostic tariff is only reported: the
// price returned is then the ordinary tariff, or 0 if there is none either.
double TfmServ::UnitPriceOf(const QString &code, double referenceTarif)
{
    const visits::TariffResult r =
        visits::ServiceUnitPrice(m_dm.SQLConnection1, code, dteDateK->value().toDate(), TariffContextNow(),
                                 CurrentLpuCode, edDBPayment->text(), referenceTarif);
    if (r.diagnosticMissing)
        box::plain(QStringLiteral("В тарифах диаг.исследований нет такой услуги"));
    return r.price;
}

// Works from `UnitPrice` and `UnitUet`, so these must be set before the call. With quantity 3 and
// a unit price of 150.5 the sum shows "451,5"; an unreadable quantity counts as 0. Pass false when
// only the price has changed, which leaves the UET field as it stands.
void TfmServ::RecomputeTotals(bool uetToo)
{
    const int qty = ledKolvo->text().trimmed().toInt();
    ledSumma->setText(visits::ServiceTotalText(qty * UnitPrice));
    if (uetToo)
        ledUET->setText(visits::ServiceTotalText(qty * UnitUet));
}

// ---- Exit checks ----------------------------------------------------------------------------------

bool TfmServ::ledKodExit()
{
    if (EditMode > 1)
        return true;
    // List text is not a single code that `Locate` could find. For a picked set, the label is
    // compared with the exact text `ledKodPick` writes, so the two literals must stay the same.
    const QString code = ledKod->text().trimmed();
    // A set picked at once keeps its label.
    if (ListEntry || code.isEmpty() || (PickedCount > 1 && lbNameUsl->text() == QStringLiteral("Список услуг")))
        return true;
    ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
    // A closed services reference is treated like an unknown code: the user gets the message and
    // the check refuses the value.
    if (!ind || !ind->Active() || !ind->Locate(QStringLiteral("KOD_ALT"), code)) {
        box::notFound();
        return false;
    }
    lbNameUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    const double tarif = ind->FieldByName(QStringLiteral("TARIF")).AsFloat();
    UnitUet = ind->FieldByName(QStringLiteral("UET")).AsFloat();
    // Only the payment kind decides here, not the clinic.
    if (edDBPayment->text().trimmed() != QLatin1String("1")) {
        UnitPrice = tarif;
    } else {
        const visits::TariffResult r =
            visits::ServiceTariff(m_dm.SQLConnection1, code, dteDateK->value().toDate(), TariffContextNow());
        if (r.diagnosticMissing)
            box::plain(QStringLiteral("В тарифах диаг.исследований нет такой услуги"));
        UnitPrice = r.price;
    }
    // An empty quantity must be filled before the totals are computed, as it would otherwise count
    // as 0 and give a sum of "0".
    if (ledKolvo->text().trimmed().isEmpty())
        ledKolvo->setText(QStringLiteral("1"));
    RecomputeTotals();
    return true;
}

// Shared by the quantity field, the doctor field and `ledKodPick`, since a change in any of them
// can alter the price or the total. It corrects instead of refusing, so it never holds the focus.
bool TfmServ::ledKolvoExit()
{
    if (EditMode > 1)
        return true;
    // Any text that is no whole number, "1,5" included, is replaced by 1.
    if (!whole(ledKolvo->text()))
        ledKolvo->setText(QStringLiteral("1"));
    const QString code = ledKod->text().trimmed();
    ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
    // The price is looked up afresh only for a single code with a tariff in the reference.
    // Otherwise the last `UnitPrice` stays, and the totals below still follow the new quantity.
    if (!ListEntry && !code.isEmpty() && ind && ind->Active()) {
        const QVariant tarif = ind->Lookup(QStringLiteral("KOD_ALT"), code, QStringLiteral("TARIF"));
        if (!tarif.isNull())
            UnitPrice = UnitPriceOf(code, visits::ServiceNumber(tarif));
    }
    RecomputeTotals();
    return true;
}

bool TfmServ::dteDateNExit()
{
    if (EditMode > 1)
        return true;
    if (dteDateK->isNull())
        return false;
    if (dteDateN->isNull())
        return true;
    const QDate start = dteDateN->value().toDate();
    if (start > QDate::currentDate()) {
        box::errorOk(QStringLiteral("Будущее недоступно"));
        return false;
    }
    // The end date follows the start each time the start field is left. With 3 to 5 March entered,
    // passing through the start field again makes it 3 to 3 March, so a longer service needs its
    // end date set afterwards.
    if (dteDateK->value().toDate() != start)
        dteDateK->setValue(start);
    return true;
}

bool TfmServ::dteDateKExit()
{
    if (EditMode > 1)
        return true;
    // The end date cannot be left empty, because the tariffs are chosen by it.
    if (dteDateK->isNull())
        return false;
    const QString code = ledKod->text().trimmed();
    if (!code.isEmpty() && !ListEntry) {
        // Names a missing diagnostic tariff; the price stays as it is.
        if (visits::ServiceTariff(m_dm.SQLConnection1, code, dteDateK->value().toDate(), TariffContextNow())
                .diagnosticMissing)
            box::plain(QStringLiteral("В тарифах диаг.исследований нет такой услуги"));
    }
    if (dteDateK->value().toDate() > QDate::currentDate()) {
        box::errorOk(QStringLiteral("Будущее недоступно"));
        return false;
    }
    return true;
}

// Keeps the period from running backwards, with the calendar just closed winning. If the period is
// 1 to 5 May and the start is picked as 10 May, the end becomes 10 May too; if the end is picked
// before the start, the start moves back to it.
void TfmServ::DateCalendarClosed(NullableDateEdit *box)
{
    if (dteDateN->isNull() || dteDateK->isNull() || dteDateK->value().toDate() >= dteDateN->value().toDate())
        return;
    if (box == dteDateN)
        dteDateK->setValue(dteDateN->value());
    else
        dteDateN->setValue(dteDateK->value());
}

bool TfmServ::ledDepExit()
{
    if (EditMode > 1)
        return true;
    const QString text = ledDep->text().trimmed();
    if (text.isEmpty())
        return true;
    const auto kod = whole(text);
    // A text that is no whole number and a code missing from the departments end in the same
    // refusal. The first test also guards the dereference of `kod`.
    if (!kod || Find("cdsDepart", "F_KOD", *kod, "F_KOD").isNull()) {
        box::notFound();
        return false;
    }
    return true;
}

bool TfmServ::medKodMKBExit()
{
    if (EditMode > 1)
        return true;
    // The lookup uses the form `StoredCode` returns, not the raw text of the field, and on success
    // that same form is written back.
    const QString code = kit::IcdField::StoredCode(medKodMKB->text());
    if (code.isEmpty())
        return true;
    const QVariant name = Find("cdsIndices", "KOD_ALT", code, "DISPLAY_NAME");
    if (name.isNull()) {
        box::notFound();
        return false;
    }
    medKodMKB->setText(code);
    laMKB->setText(name.toString());
    return true;
}

// Each path returns true, so the outcome shows only in the focus: an unknown code leaves it in the
// field, while an empty or known one moves it to the department.
bool TfmServ::ledKodvrEnter()
{
    const QString code = ledKodvr->text().trimmed();
    if (!code.isEmpty()) {
        const auto kod = whole(code);
        if (!kod || Find("cdsDoctor", "F_KOD", *kod, "F_KOD").isNull()) {
            box::errorOk(QStringLiteral("Код доктора отсутствует в справочнике"));
            return true;
        }
    }
    // Leaving the field prices the service again.
    kit::EnterOrder::moveTo(ledDep);
    return true;
}

bool TfmServ::medKodMKBEnter()
{
    if (!medKodMKBExit())
        return true;
    kit::EnterOrder::moveTo(SaveIfEnabled());
    return true;
}

bool TfmServ::edDBPaymentEnter()
{
    const QString text = edDBPayment->text().trimmed();
    // The payment kind may be left empty. The old name is cleared with it so that the label does
    // not describe a code that is gone.
    if (text.isEmpty()) {
        lbFin->clear();
        kit::EnterOrder::moveTo(SaveIfEnabled());
        return true;
    }
    const auto kod = whole(text);
    const QVariant name = kod ? Find("cdsPaymentKind", "F_KOD", *kod, "F_NAME") : QVariant();
    if (name.isNull()) {
        box::notFound();
        return true;
    }
    lbFin->setText(name.toString());
    kit::EnterOrder::moveTo(SaveIfEnabled());
    return true;
}

// Runs on each edit, so half-typed text is judged as well: a lone "-" brings up the message at
// once. An empty field passes, which lets the user clear it and type anew. The text itself is not
// changed.
bool TfmServ::ledSummaChange(QLineEdit *box)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty() || isNumber(text))
        return true;
    box::errorOk(QStringLiteral("Должно быть число"));
    box->setFocus();
    return false;
}

// ---- Pickers -----------------------------------------------------------------------------------

void TfmServ::ledKodPick()
{
    const auto pick = registry().Link(links::PickServices);
    // Without a registered picker, or without an answer from it, the field and any earlier set
    // stay as they were.
    if (!pick)
        return;
    const std::optional<links::PickedServices> answer = pick(this);
    if (!answer)
        return;
    const QVector<links::PickedService> *picked = &answer->rows;
    // At most the first 20 rows are taken, the same limit `ParseServiceList` sets for a typed
    // list.
    PickedCount = std::min<int>(picked->size(), 20);
    PickedServices.clear();
    if (PickedCount <= 1) {
        // In list mode the code is added to the text with a trailing hyphen, ready for its
        // quantity: "12-2," and a picked 15 give "12-2,15-". The comma between entries is left to
        // the user.
        if (ListEntry)
            ledKod->setText(ledKod->text() + (picked->isEmpty() ? answer->code : picked->front().code)
                            + QLatin1Char('-'));
        else
            ledKod->setText(answer->code);
        lbNameUsl->setText(answer->name);
        if (!picked->isEmpty()) {
            UnitUet = picked->front().uet;
            UnitPrice = UnitPriceOf(picked->front().code, picked->front().tarif);
        }
        // Fills in a missing quantity and shows the totals. It has to follow the assignments
        // above, as it multiplies by the unit values just stored.
        ledKolvoExit();
    } else {
        for (int i = 0; i < PickedCount; ++i) {
            const links::PickedService &s = picked->at(i);
            const double unit = UnitPriceOf(s.code, s.tarif);
            // With a quantity of 1, the unit price and unit UET are also the entry's totals.
            PickedServices.append({s.code, 1, unit, s.uet});
        }
        // The code of the list's current row stands in the field.
        ledKod->setText(answer->code.isEmpty() ? picked->front().code : answer->code);
        // This label doubles as a mark: `ledKodExit` compares it to recognise a picked set and
        // then skips the lookup of a single code.
        lbNameUsl->setText(QStringLiteral("Список услуг"));
    }
    kit::EnterOrder::moveTo(dteDateN);
}

bool TfmServ::IsDentist()
{
    const auto kod = whole(ledKodvr->text());
    if (!kod)
        return false;
    // An unknown doctor gives a null value, which converts to 0 and so does not count as a
    // dentist.
    const int speciality = Find("cdsDoctor", "F_KOD", *kod, "F_KOD_PROFESSION").toInt();
    return speciality == 97 || speciality == 98;
}

void TfmServ::ledKodF3()
{
    // For a dentist F3 only opens the dental reference to look at, and nothing is written into the
    // code field. The field's other ways of picking still lead to `ledKodPick`.
    if (IsDentist()) {
        if (const auto view = registry().Link(links::ReferenceViewer))
            view(this, QStringLiteral("STOMUSL"));
        return;
    }
    ledKodPick();
}

void TfmServ::ledKodvrPick()
{
    if (const auto row = registry().Pick(QStringLiteral("DOCTOR"), this)) {
        ledKodvr->setText(row->code);
        ledKodvr->setToolTip(DoctorHint(row->code));
    }
    // The focus moves on even when nothing was picked. Leaving the doctor field runs
    // `ledKolvoExit`, which prices the service for the doctor now entered.
    kit::EnterOrder::moveTo(ledDep);
}

void TfmServ::ledDepPick()
{
    if (const auto row = registry().Pick(QStringLiteral("OTDEL"), this))
        ledDep->setText(row->code);
    kit::EnterOrder::moveTo(medKodMKB);
}

void TfmServ::medKodMKBPick()
{
    // Unlike the doctor and department pickers, this one keeps the focus where it is when nothing
    // is picked.
    if (const auto row = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        medKodMKB->setText(row->code);
        laMKB->setText(row->name);
        kit::EnterOrder::moveTo(dteDateSave);
    }
}

void TfmServ::edDBPaymentPick()
{
    if (const auto row = registry().Pick(QStringLiteral("PAYMENT"), this)) {
        // Going through a number drops leading zeros, so "01" becomes "1". The pricing compares
        // this field with the text "1" and would not recognise "01".
        edDBPayment->setText(QString::number(row->code.toInt()));
        lbFin->setText(row->name);
    }
    kit::EnterOrder::moveTo(SaveIfEnabled());
}

void TfmServ::LpuPick(QLineEdit *box)
{
    if (const auto row = registry().Pick(QStringLiteral("LPU_S"), this)) {
        box->setText(row->code);
        box->setToolTip(row->name);
    }
    kit::EnterOrder::moveTo(SaveIfEnabled());
}

void TfmServ::MofPick(QLineEdit *box)
{
    if (const auto row = registry().Pick(QStringLiteral("MOFED"), this)) {
        box->setText(row->code);
        box->setToolTip(row->name);
    }
}

void TfmServ::SpecialityPick(QLineEdit *box)
{
    if (const auto row = registry().Pick(QStringLiteral("PROFESSION"), this)) {
        box->setText(row->code);
        box->setToolTip(row->name);
    }
    kit::EnterOrder::moveTo(ledKodvr);
}

// ---- The settlement group ------------------------------------------------------------------------

void TfmServ::cbDirectSelect(int direction)
{
    if (direction == 0 || direction == 1) {
        pnLPUdr->hide();
        // Directions 0 and 1 share one group of fields and direction 2 has another, so each branch
        // hides the other's group before or after showing its own.
        for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                           static_cast<QWidget *>(cb181), pnFed, pnNapr})
            w->show();
        ledLPU->setFocus();
        // Default values and a proposed number are given only for direction 0 with `EditMode` 0.
        // In the other cases of this branch the referral number and date are cleared.
        if (direction == 0 && EditMode == 0) {
            ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
            const QString lpuS = initial && initial->Active() && !initial->IsEmpty()
                                     ? initial->FieldByName(QStringLiteral("LPU_S")).AsString().trimmed()
                                     : QString();
            if (!lpuS.isEmpty()) {
                ledLPU->setText(lpuS);
                ledLPU->setToolTip(HospitalName(lpuS));
            }
            ProposeReferralNumber();
        } else {
            ledNaprNum->clear();
            dteDateNapr->setNull();
        }
        if (direction == 1 && EditMode == 0)
            ledTo->setText(visits::FederalMoCode(HospitalLpuCode != 0 ? HospitalLpuCode : CurrentLpuCode));
        // Must come after the default clinic is filled in above, so that its federal code is
        // derived as well. A local code of 32 gives "700032"; codes from 100 up leave `ledFrom`
        // alone.
        if (const auto lpu = whole(ledLPU->text()); lpu && *lpu < 100)
            ledFrom->setText(visits::FederalMoCode(*lpu));
    } else if (direction == 2) {
        for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                           static_cast<QWidget *>(cb181), pnFed, pnNapr})
            w->hide();
        pnLPUdr->show();
        if (const auto isp = whole(ledMOisp->text()); isp && *isp < 100)
            ledMOfed->setText(visits::FederalMoCode(*isp));
    }
}

void TfmServ::cbDirectDelete()
{
    // Setting the index in code does not emit `activated`, so `cbDirectSelect` does not run and
    // the fields have to be hidden here.
    cbDirect->setCurrentIndex(-1);
    for (QWidget *w : {static_cast<QWidget *>(ledLPU), static_cast<QWidget *>(ledMOplat),
                       static_cast<QWidget *>(cb181), pnFed, pnNapr})
        w->hide();
    ledNaprNum->clear();
    dteDateNapr->setNull();
}

void TfmServ::ProposeReferralNumber()
{
    // The series of the year of the service's own date, as the save draws it.
    NextReferralNo = visits::NextServiceReferralNo(m_dm.SQLConnection1, VisitRoutines::ReferralYear(dteDateN->value().toDate()));
    ledNaprNum->setText(QString::number(NextReferralNo));
}

void TfmServ::cbNaprExit()
{
    const QString code = ledKod->text().trimmed();
    // Only type 11, the diagnostic referral, is priced again on leaving this box, as its price
    // comes from a tariff table of its own.
    if (cbNapr->currentIndex() != 11 || code.isEmpty())
        return;
    const visits::TariffResult r =
        visits::ServiceTariff(m_dm.SQLConnection1, code, dteDateK->value().toDate(), TariffContextNow());
    if (r.diagnosticMissing)
        box::plain(QStringLiteral("В тарифах диаг.исследований нет такой услуги"));
    // The price is taken straight from the tariffs, without the payment kind and clinic tests of
    // `UnitPriceOf`. The UET does not depend on the referral, so only the sum is refreshed.
    UnitPrice = r.price;
    RecomputeTotals(false);
}

// Serves the sending, paying and performing clinic boxes, with `next` as the field that follows.
// Only a known code moves the focus; an empty box just loses its tooltip, and an unknown code
// brings up the message.
bool TfmServ::ledLPUEnter(QLineEdit *box, QWidget *next)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        box->setToolTip(QString());
        return true;
    }
    const QString name = whole(text) ? HospitalName(text) : QString();
    const bool found = whole(text) && !Find("cdsHospital", "F_KOD", text.toInt(), "F_KOD").isNull();
    if (!found) {
        box::notFound();
        return true;
    }
    box->setToolTip(name);
    kit::EnterOrder::moveTo(next);
    return true;
}

bool TfmServ::ledLPUExit()
{
    if (EditMode > 1)
        return true;
    if (edSMO->text().trimmed().isEmpty())
        return true;
    if (edSMO->text().trimmed().toInt() >= 100) {
        ledFrom->clear();
        return true;
    }
    const auto lpu = whole(ledLPU->text());
    ledFrom->setText(lpu ? visits::FederalMoCode(*lpu) : QString());
    return true;
}

bool TfmServ::ledMOispExit()
{
    if (EditMode > 1)
        return true;
    const auto isp = whole(ledMOisp->text());
    if (ledMOisp->text().trimmed().isEmpty())
        return true;
    // Only local codes below 100 are turned into a federal one, for example 7 into "700007". For
    // anything else the old federal code is cleared, so that it does not stay beside a different
    // clinic.
    if (!isp || *isp >= 100)
        ledMOfed->clear();
    else
        ledMOfed->setText(visits::FederalMoCode(*isp));
    return true;
}

bool TfmServ::ledMOfedCheck(QLineEdit *field)
{
    if (EditMode > 1)
        return true;
    const QString code = field->text().trimmed();
    if (code.isEmpty())
        return true;
    // The code is looked up as text, not as a number like the `F_KOD` codes, so it has to be typed
    // exactly as the reference holds it.
    const QVariant name = Find("cdsMOF", "KOD", code, "NAMEK");
    if (name.isNull()) {
        ui::messages().show({QStringLiteral("Сообщение"), QStringLiteral("Код MO не найден в справочнике"),
                             ui::MessageIcon::Error});
        return false;
    }
    field->setToolTip(name.toString());
    return true;
}

bool TfmServ::ledSpecialityEnter(QLineEdit *field)
{
    if (EditMode > 1)
        return true;
    const QString code = field->text().trimmed();
    if (code.isEmpty())
        return true;
    const auto kod = whole(code);
    const QVariant name = kod ? Find("cdsProfession", "F_KOD", *kod, "F_NAME") : QVariant();
    if (name.isNull()) {
        box::plain(QStringLiteral("Код специальности отсутствует в справочнике специальностей"));
        // The tooltip still names the previous speciality, so it is cleared along with the
        // refusal.
        field->setToolTip(QString());
        return false;
    }
    field->setToolTip(name.toString());
    return true;
}
