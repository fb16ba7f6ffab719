// The services window's save: the checks in their order, the entries of
// one code, a picked set or a typed list, and the writing.
#include "visits/TfmServ.h"
#include "visits/TfmServBoxes.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/IcdField.h"
#include "references/api/ReferenceLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;
namespace box = visits::servbox;

// Copies the panel into one struct for the writers, with no checks of its own: acSaveExecute calls
// it only after its field checks. The diagnosis comes in as an argument because the save has
// already turned the field's text into its stored form. Most texts go over as typed, untrimmed.
visits::ServicePanelValues TfmServ::PanelValues(const QString &mkb) const
{
    visits::ServicePanelValues v;
    const auto date = [](const platform::ui::NullableDateEdit *d) { return d->value().toDate(); };
    v.kod = ledKod->text();
    v.kolvo = ledKolvo->text();
    v.daten = date(dteDateN);
    v.datek = date(dteDateK);
    v.dateInput = date(dteDateSave);
    v.kodvr = ledKodvr->text();
    v.department = ledDep->text();
    v.userId = CurrentUser.ID;
    v.smo = edSMO->text();
    v.polser = edSer->text();
    v.polnum = edNum->text();
    // With the visit editor as opener the visit id comes from the current visit, not from edIDV; a
    // null F_ID gives "0".
    v.idv = ServicesOpenMode == 2 ? QString::number(VisitValue("F_ID").toInt()) : edIDV->text();
    v.moFrom = ledFrom->text();
    v.moispf = ledMOfed->text();
    v.moTo = ledTo->text();
    v.specNapr = ledVnapr->text();
    v.specIsp = ledMedRab->text();
    v.datePol = date(dteDatPol);
    // A combo box with nothing selected has index -1, which becomes 0 here; v.direct below keeps
    // its -1.
    v.naprType = std::max(0, cbNapr->currentIndex());
    v.payment = edDBPayment->text();
    v.vpolis = cbVPolis->currentIndex() >= 0 ? cbVPolis->currentText() : QString();
    v.mkb = mkb;
    v.summa = ledSumma->text();
    v.sumUet = ledUET->text();
    v.direct = cbDirect->currentIndex();
    // v.direct and v.naprNum must be filled before the flag below, which reads both. With
    // NextReferralNo 57, a field showing "57" or " 57 " asks for a fresh draw, while "58" or "057"
    // is kept.
    v.naprNum = ledNaprNum->text();
    // A number typed by hand is kept as typed, as the visit editor keeps it.
    v.drawReferralNumber = EditMode == 0 && v.direct == 0 && NextReferralNo > 0
                           && v.naprNum.trimmed() == QString::number(NextReferralNo);
    v.naprDat = date(dteDateNapr);
    v.dateZaborm = date(dteDmater);
    v.uslDateNaz = date(dteDnazn);
    v.lpu = ledLPU->text();
    v.moPlat = ledMOplat->text();
    v.moisp = ledMOisp->text();
    v.a181 = cb181->isChecked();
    return v;
}

// Runs the checks in order; the first that fails shows one box, moves the focus to its field and
// returns with nothing written. Then the entries are built: the picked set as it is, or the code
// field parsed. EditMode 1 writes the one row from the panel values, EditMode 0 a row per entry.
// AfterSave runs only when everything was written.
void TfmServ::acSaveExecute()
{
    if (EditMode > 1 || !CurrentUser.SERV_EDIT || !m_serv || !m_serv->Active())
        return;
    // Returns void, so "return stop(field)" sets the focus and leaves the save in one statement.
    const auto stop = [this](QWidget *focus) { Focus(focus); };
    const auto bad = [this](const QString &text) { return text.trimmed().isEmpty(); };

    if (bad(ledKod->text())) {
        box::plain(QStringLiteral("Не задан код услуги"));
        return stop(ledKod);
    }
    if (bad(ledKodvr->text())) {
        box::plain(QStringLiteral("Не задан код врача"));
        return stop(ledKodvr);
    }
    const int direction = cbDirect->currentIndex();
    if (direction == 2 && bad(ledMOisp->text())) {
        box::plain(QStringLiteral("Не задан код МО исполнителя"));
        return stop(ledMOisp);
    }
    if (direction == 2 && bad(ledMedRab->text())) {
        box::plain(QStringLiteral("Не задан код специальности медработника"));
        return stop(ledMedRab);
    }
    // The dental reference, read for this save only.
    std::optional<QHash<int, links::DentalService>> dental;
    const bool dentist = IsDentist();
    if (dentist) {
        // Without a registered link, or for a non-dentist, dental stays unset and the parser's
        // dental look-up below finds nothing for any code.
        if (const auto read = registry().Link(links::DentalServices))
            dental = read();
    }
    const QDate start = dteDateN->value().toDate();
    const QDate end = dteDateK->value().toDate();
    // The dates go together: both empty passes, one alone is refused, and equal dates are allowed.
    if (dteDateN->isNull() && !dteDateK->isNull()) {
        ui::error(QStringLiteral("Не задана дата начала"));
        return stop(dteDateN);
    }
    if (dteDateK->isNull() && !dteDateN->isNull()) {
        ui::error(QStringLiteral("Не задана дата окончания"));
        return stop(dteDateK);
    }
    if (start.isValid() && end.isValid() && start > end) {
        ui::error(QStringLiteral("Дата начала больше даты окончания"));
        return stop(dteDateN);
    }
    if (visits::ServiceDateTooOld(start, QDate::currentDate())
        && ui::askYesNo(QStringLiteral("Дата услуги более двухмесячной давности.\rЭто правильно?"))
               != ui::MessageButton::Yes)
        return stop(dteDateN);
    if (!bad(ledKodvr->text())) {
        bool ok = false;
        const int kod = ledKodvr->text().trimmed().toInt(&ok);
        // A code such as "12a" fails the conversion and is refused without a look-up.
        if (!ok || Find("cdsDoctor", "F_KOD", kod, "F_KOD").isNull()) {
            box::errorOk(QStringLiteral("Код доктора отсутствует в справочнике"));
            return stop(ledKodvr);
        }
    }
    if (bad(edDBPayment->text())) {
        ui::error(QStringLiteral("Не задан вид оплаты"));
        return stop(edDBPayment);
    }
    // An empty diagnosis is allowed. The stored form is used both for this look-up and for the row
    // written, so the two can't differ.
    const QString mkb = kit::IcdField::StoredCode(medKodMKB->text());
    if (!mkb.isEmpty() && Find("cdsIndices", "KOD_ALT", mkb, "KOD_ALT").isNull()) {
        box::notFound();
        laMKB->clear();
        return stop(medKodMKB);
    }
    if (cbNapr->currentIndex() == 2 && bad(ledVnapr->text())) {
        box::errorOk(QStringLiteral("Не задан код специальности направившего врача!"));
        return stop(ledVnapr);
    }
    {
        bool ok = false;
        const int kod = edDBPayment->text().trimmed().toInt(&ok);
        if (!ok || Find("cdsPaymentKind", "F_KOD", kod, "F_KOD").isNull()) {
            box::notFound();
            return stop(edDBPayment);
        }
    }
    if (cb181->isChecked() && cbNapr->currentIndex() != 11) {
        box::errorOk(QStringLiteral("В реестр \"а181\" можно отправить услуги только с типом направления  11"));
        // The tick is removed as well, so a repeated save passes this check even if the referral
        // type stays the same.
        cb181->setChecked(false);
        return stop(cbNapr);
    }
    ClientDataSet *ind = m_dm.dataSet(QStringLiteral("cdsInd"));
    if (ind && !ind->Active())
        ind->Open();
    // A picked set is recognised by this caption alone; the code that sets the label must use
    // exactly the same text.
    const bool picked = lbNameUsl->text() == QStringLiteral("Список услуг");
    // A typed list skips both the reference check and the duplicate question, since the field then
    // holds several codes; they are looked up during parsing instead.
    if (!ListEntry) {
        const QString code = ledKod->text().trimmed();
        if (!ind || ind->Lookup(QStringLiteral("KOD_ALT"), code, QStringLiteral("KOD_ALT")).isNull()) {
            box::notFound();
            return stop(ledKod);
        }
        // Asked only when adding with both dates given. No is the default button, and anything but
        // Yes returns to the code.
        if (start.isValid() && end.isValid() && EditMode == 0
            && visits::ServiceExists(m_dm.SQLConnection1, code, PatientId(), start, end)
            && ui::askYesNo(QStringLiteral("Такая услуга за эту дату уже есть!\rСохранить тем не менее?"),
                            ui::kConfirmCaption, ui::MessageButton::No)
                   != ui::MessageButton::Yes)
            return stop(ledKod);
    }

    // The entries.
    QVector<visits::ServiceEntry> entries;
    if (picked) {
        // mid() stops at the end of the vector, so a PickedCount above its size is harmless.
        entries = PickedServices.mid(0, PickedCount);
    } else {
        visits::ServiceListInput in;
        in.text = ledKod->text();
        in.listEntry = ListEntry;
        // Empty or non-integer text such as "1.5" gives 0 here.
        in.quantity = ledKolvo->text().trimmed().toInt();
        in.dentist = dentist;
        in.reference = [ind](const QString &code) -> std::optional<visits::ServiceRef> {
            if (!ind)
                return std::nullopt;
            // Two columns come back as a list in the order named: TARIF first, UET second.
            const QVariant row = ind->Lookup(QStringLiteral("KOD_ALT"), code, QStringLiteral("TARIF;UET"));
            if (row.isNull())
                return std::nullopt;
            const QVariantList values = row.toList();
            return visits::ServiceRef{visits::ServiceNumber(values.value(0)), visits::ServiceNumber(values.value(1))};
        };
        in.dental = [&dental](int shortCode) -> std::optional<visits::ServiceListInput::Dental> {
            if (!dental || !dental->contains(shortCode))
                return std::nullopt;
            const links::DentalService &d = dental->value(shortCode);
            return visits::ServiceListInput::Dental{d.kodrf, d.uet};
        };
        in.unitPrice = [this](const QString &code, const visits::ServiceRef &ref) {
            // The tariff rule at the end date applies only to payment kind "1" outside LPU 132;
            // otherwise the reference's TARIF is the price.
            if (CurrentLpuCode == 132 || edDBPayment->text().trimmed() != QLatin1String("1"))
                return ref.tarif;
            return visits::ServiceTariff(m_dm.SQLConnection1, code, dteDateK->value().toDate(), TariffContextNow())
                .price;
        };
        QString error;
        entries = visits::ParseServiceList(in, error);
        if (!error.isEmpty()) {
            // The start of the parser's message picks the box, so rewording a message there can
            // change how it is shown.
            if (error.startsWith(QLatin1String("Код ")))
                ui::error(error);
            else
                box::plain(error);
            return stop(ledKod);
        }
    }
    // Changing may go on without entries, as it writes from the panel values; a parse error above
    // stops it all the same.
    if (entries.isEmpty() && EditMode == 0)
        return stop(ledKod);

    // The writing.
    visits::ServicePanelValues values = PanelValues(mkb);
    // Must be worked out before the writing, because after adding ledKod is overwritten with a
    // single code.
    const bool listTyped = ListEntry || (!picked && ledKod->text().contains(QLatin1Char(',')));
    const QString numberFault = visits::ServiceNumberFault(values);
    if (EditMode == 1) {
        if (!numberFault.isEmpty()) {
            ui::error(numberFault);
            return;
        }
        if (!ui::kit::showApplyError(visits::WriteChangedService(*m_serv, PatientId(), values)).written)
            return;
    } else {
        StoredProc *generator = m_dm.storedProc(QStringLiteral("spIDServices"));
        if (!generator)
            return;
        if (!numberFault.isEmpty()) {
            ui::error(numberFault);
            return;
        }
        // Copied before the write, which takes values and leaves the drawn number in its naprNum.
        const bool drawing = values.drawReferralNumber;
        const visits::AddedServices added =
            visits::WriteAddedServices(*m_serv, *generator, PatientId(), entries, values);
        ui::kit::showApplyError(added.failure);
        const int written = added.written;
        // Nothing was written, so the panel stays as typed for another try.
        if (written == 0)
            return;
        // The field shows the number drawn and stored: a save of the rest
        // keeps it.
        if (drawing) {
            ledNaprNum->setText(values.naprNum);
            // Zero makes PanelValues clear the draw flag, so the next save reuses the number now
            // shown.
            NextReferralNo = 0;
        }
        // The length limit comes before setText, which cuts text to the limit in force.
        ledKod->setMaxLength(20);
        ledKod->setMinimumWidth(0);
        const ClientDataSet &s = *m_serv;
        ledKod->setText(s.FieldByName(QStringLiteral("KOD")).AsString().trimmed());
        ledKolvo->setText(s.FieldByName(QStringLiteral("KOLVO")).AsString().trimmed());
        ledSumma->setText(visits::ServiceTotalText(visits::ServiceNumber(s.FieldValue(QStringLiteral("SUMMA")))));
        ledUET->setText(visits::ServiceTotalText(visits::ServiceNumber(s.FieldValue(QStringLiteral("SUM_UET")))));
        if (ind && ind->Active() && !ind->IsEmpty())
            lbNameUsl->setText(ind->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        // Some entries failed: the window stays in adding, with AfterSave not run and the picked
        // set not cleared.
        if (written < entries.size())
            return;
        PickedCount = 0;
        PickedServices.clear();
    }
    AfterSave(listTyped);
}
