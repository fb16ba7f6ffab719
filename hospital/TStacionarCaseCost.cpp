// The stay card's case cost: the button "Расчет стоимости" beside the
// summary label, enabled by the payment kind, and the calculation's result
// written into the stay row being edited; and the opener of the operation
// window.
#include "hospital/TStacionarFM.h"

#include "core/CurrentPatient.h"
#include "core/KsgGrouping.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "hospital/CaseCost.h"
#include "hospital/TStacOperFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

using hospital::HospitalStayRoutines;
using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

// Needs laCalc, pgcStac and edPaymentKind to exist already. The button is created without a parent
// and gets one from the layout around laCalc.
void TStacionarFM::setupCaseCost()
{
    sbCalc = new QToolButton;
    sbCalc->setObjectName(QStringLiteral("sbCalc"));
    sbCalc->setText(QStringLiteral("="));
    sbCalc->setToolTip(QStringLiteral("Расчет стоимости"));
    // Starts disabled; opening the discharge page or leaving the payment kind field decides
    // whether it may be used.
    sbCalc->setEnabled(false);
    if (QLayout *row = laCalc->parentWidget() ? laCalc->parentWidget()->layout() : nullptr)
        row->addWidget(sbCalc);
    connect(sbCalc, &QToolButton::clicked, this, &TStacionarFM::sbCalcClick);
    // Opening the discharge page judges the kind afresh, so here a blank kind does disable the
    // button, unlike the exit from the field below.
    connect(pgcStac, &QTabWidget::currentChanged, this, [this](int) {
        if (pgcStac->currentWidget() == tsLeaveOut)
            enableCaseCostByPaymentKind();
    });
    // After the payment kind's own exit check; a blank kind leaves the button.
    kit::onFocusOut(edPaymentKind, [this] {
        if (!edPaymentKind->text().trimmed().isEmpty())
            enableCaseCostByPaymentKind();
    });
}

// Payment kinds 1 and 5 allow the calculation. Spaces around the number are ignored; a blank or
// non-numeric text fails the conversion and disables the button.
void TStacionarFM::enableCaseCostByPaymentKind()
{
    bool ok = false;
    const int kind = edPaymentKind->text().trimmed().toInt(&ok);
    sbCalc->setEnabled(ok && (kind == 1 || kind == 5));
}

// Prices the stay in two steps: the tariff gives a first cost, then, where group pricing applies,
// the group price may replace it and fills the coefficients. The results go into the stay row,
// which is left in editing for the card's own save.
void TStacionarFM::sbCalcClick()
{
    // Checked before anything is changed, so a refusal leaves the row and the earlier summary as
    // they were.
    if (dteDateEnd->isNull()) {
        platform::ui::messages().show(
            {kit::applicationTitle(), QStringLiteral("Отсутствует дата выписки"), platform::ui::MessageIcon::None});
        dteDateEnd->setFocus();
        return;
    }
    ClientDataSet &s = stays();
    const auto f = [&s](const char *column) -> platform::db::Field & {
        return s.FieldByName(QString::fromLatin1(column));
    };
    SettlementPeriod = edPeriod_R->text();
    // Cleared first, so a calculation that fails does not leave the previous summary beside the
    // button.
    laCalc->clear();

    // The input is mixed: the admission date, diagnoses, KUS, KCK, department name and period come
    // from the card's widgets, the patient's data from the patient row and the rest from the stay
    // row.
    hospital::CaseInput in;
    in.idh = f("IDH").AsInteger();
    in.enter = dteDateBegin->isNull() ? QDate() : dteDateBegin->date();
    in.leaveOut = f("DATE_LEAVE_OUT").AsDate();
    const ShownPatientRow patient = currentPatient().RowOf(Datamod);
    in.birthday = patient.FieldByName(QStringLiteral("BIRTHDAY")).AsDate();
    // Any value other than "Мужской", a blank one included, counts as 2.
    in.sex = patient.FieldByName(QStringLiteral("GENDER")).AsString() == QStringLiteral("Мужской") ? 1 : 2;
    in.otdel = f("OTDEL").AsInteger();
    // Left unset when the column is null, so that no previous department is not taken for
    // department 0.
    if (!f("OTDFROM").IsNull())
        in.otdFrom = f("OTDFROM").AsInteger();
    in.helpKind = f("HELPKIND").AsInteger();
    in.bedDays = f("BED_DAYS").AsInteger();
    in.totalDlit = f("TOTAL_DLIT").AsInteger();
    in.result = f("RESULT").AsInteger();
    in.mkbMain = HospitalStayRoutines::IcdCode(edMKB_Main1->text());
    in.mkbAcc1 = HospitalStayRoutines::IcdCode(edMKB_Accompany3->text());
    in.mkbAcc2 = HospitalStayRoutines::IcdCode(edMKB_Accompany4->text());
    in.vmpGr = f("VMP_GR").AsInteger();
    in.codVmp = f("CODVMP").AsString();
    in.iskVent = f("ISK_VENT").AsString();
    in.schmLek = f("SCHM_LEK").AsString();
    in.kusText = edKUS->text();
    in.kckText = edKCK->text();
    in.departmentName = laOtdelName->text();
    in.periodText = edPeriod_R->text();

    try {
        const hospital::TariffPrice tariff = hospital::StayTariff(Datamod->SQLConnection1, in);
        // The split mode found here is passed on to StayGroupPrice, so the tariff has to be
        // calculated first.
        TransferSplitMode = tariff.transferSplitMode;
        // Follows the tariff call, so an error there does not put the row into editing, and
        // precedes the first field write, which needs that state.
        beginEditing();
        if (tariff.ksgZero)
            f("KSG").SetAsString(QStringLiteral("0"));
        // Stands as the result unless a positive group price replaces it below.
        f("COST").SetAsFloat(tariff.cost);
        laCalc->setText(QStringLiteral("По тарифам"));
        if (!hospital::GroupPricingApplies(in))
            return;

        // The main operation is the last one marked; reading them leaves
        // the grid where it was, and a failure here is no reason to stop.
        ClientDataSet &ops = m_routines.Operations();
        try {
            if (ops.Active() && !ops.IsEmpty()) {
                // Read before the loop, while the cursor is still on the operation selected in the
                // grid.
                in.currentService = ops.FieldByName(QStringLiteral("OPER_USL")).AsString();
                const auto scrolled = ops.AfterScroll;
                // The handler is taken off for the walk so that passing over the rows does not run
                // it.
                ops.AfterScroll = nullptr;
                ops.DisableControls();
                const platform::db::Bookmark here = ops.GetBookmark();
                // Runs on an exception too. The cursor returns before the controls are enabled and
                // the handler is put back, so neither reacts to that move.
                auto restore = qScopeGuard([&] {
                    if (ops.BookmarkValid(here))
                        ops.GotoBookmark(here);
                    ops.EnableControls();
                    ops.AfterScroll = scrolled;
                });
                // Goes through to the end without a break: with rows 2 and 5 marked, row 5
                // supplies the service and SHRM.
                for (ops.First(); !ops.Eof(); ops.Next())
                    if (ops.FieldByName(QStringLiteral("OSN")).AsInteger() == 1) {
                        in.mainService = ops.FieldByName(QStringLiteral("OPER_USL")).AsString();
                        in.shrm = ops.FieldByName(QStringLiteral("SHRM")).AsString();
                    }
            }
        } catch (const std::exception &) {
        }

        KsgGrouping ksg(Datamod->SQLConnection1);
        const hospital::GroupPrice price = hospital::StayGroupPrice(Datamod->SQLConnection1, ksg, in, TransferSplitMode);
        // A group price of 0 keeps the tariff: with a tariff of 1000 the cost stays 1000 and the
        // label still says "По тарифам".
        if (price.cost > 0) {
            f("COST").SetAsFloat(price.cost);
            laCalc->setText(price.summary);
            laCalc->setVisible(true);
        }
        // Written whatever the group cost is, so the group code also replaces the "0" that the
        // tariff step may have set.
        f("KSG").SetAsString(price.ksg);
        f("KZ").SetAsFloat(price.kz);
        f("BST").SetAsFloat(price.bst);
        f("KTD").SetAsFloat(price.ktd);
        f("KUS").SetAsFloat(price.kus);
        f("KUP").SetAsFloat(price.kup);
        f("KCK").SetAsFloat(price.kck);
        if (!price.refusedYear.isEmpty())
            platform::ui::messages().show({kit::applicationTitle(), KsgYearNotSupported(price.refusedYear).message(),
                                           platform::ui::MessageIcon::None});
    } catch (const std::exception &e) {
        // Values written before the error stay in the edited row: if the group pricing throws, the
        // tariff cost remains.
        kit::showError(QStringLiteral("Ошибка при расчете стоимости"), e);
    }
}

void TStacionarFM::openOperation(int editMode)
{
    TStacOperFM window(this);
    window.EditMode = quint8(editMode);
    window.exec();
    // A range left on the shared cdsIndices would go on hiding rows from its other users, so it is
    // lifted however the window was closed.
    if (ClientDataSet *indices = Datamod->dataSet(QStringLiteral("cdsIndices")); indices && indices->HasRange())
        indices->CancelRange();
    updateActions();
}
