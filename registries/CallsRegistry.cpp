/*
 * Selects the emergency calls of a period for one insurer, or for those outside the region, and
 * writes them as records of the fund's call file. CallsRegistryBody packs the work into callbacks:
 * openSelection binds the period and insurer bounds, beforeRows checks the tariffs and clears the
 * totals, writeRow hands a payable call to CallRecord, and afterEnd shows the protocol. They share
 * a CallsRunState and the globals SharedAmount and RecordCounter, so beforeRows must precede the
 * first writeRow. SecondAccountSum is cleared by StartCallsRegistry instead, which therefore has
 * to run before the body.
 */
#include "registries/CallsRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/CallRecord.h"
#include "registries/RegistrySteps.h"

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;

namespace registries {

namespace {

// Turns a missing component into an exception that names it, so the callbacks use the reference
// without a null check.
ClientDataSet &component(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(std::string(name) + " is missing");
    return *ds;
}

} // namespace

// Both the run body and CreateCallsRegistryDbf take this list, so the two stay in step.
// SUM1;N;12;2 is a number 12 wide with 2 decimals. V_ALL_V has 6 characters, the width of
// CallTotalTimeText's 002:05, while the other V_ times have 5, enough for 08:05.
QStringList CallsRegistryLayout()
{
    return {
        "NAME_1;C;40;0",     "NAME_2;C;40;0",    "NAME_3;C;40;0",    "POL;C;1;0",        "DAT_BORN;D;8;0",
        "NOVOR;C;9;0",       "WEIGHT;N;4;0",     "FAMP;C;40;0",      "IMP;C;40;0",       "OTP;C;40;0",
        "POLP;C;1;0",        "DAT_BORNP;D;8;0",  "MR;C;100;0",       "PASP_SER;C;10;0",  "PASP_NUM;C;20;0",
        "C_DOC;N;2;0",       "SNILS;C;11;0",     "IS_WORKING;L;1;0", "RAB_PLACE;C;100;0", "KATEGORY;N;3;0",
        "IS_CITY;L;1;0",     "BOMG;N;1;0",       "ADRTYPE;N;1;0",    "NPREF;C;4;0",      "STRETREF;C;4;0",
        "KLADR;C;13;0",      "KLADRS;C;17;0",    "DOM;N;4;0",        "KORP;C;6;0",       "STR;C;6;0",
        "KWAR;N;4;0",        "LITKWAR;C;1;0",    "FIAS_ID;C;25;0",   "TPADDRES;C;250;0", "COMPANY;N;4;0",
        "SUBJECT;N;2;0",     "VPOLIS;N;1;0",     "POLIS_SER;C;10;0", "POLIS_NUM;C;20;0", "DATE_N;D;8;0",
        "DATE_E;D;8;0",      "IDENT_M;C;36;0",   "DAT_REESTR;N;5;2", "LPU;C;4;0",        "REGION;N;3;0",
        "HIST_NOM;C;10;0",   "DAT_POST;D;8;0",   "DAT_WYPIS;D;8;0",  "DLIT;N;3;0",       "OTDEL;N;3;0",
        "RSLT;N;3;0",        "ISHOD;N;3;0",      "REZULT;N;2;0",     "WID_OBSL;N;2;0",   "SUM1;N;12;2",
        "SUM_DOP;N;12;2",    "SUM_DOPF;N;12;2",  "FULL_SUM;N;12;2",  "FOND;N;2;0",       "COD_USL;C;21;0",
        "MO_FD;C;4;0",       "IDENT_A;C;36;0",   "SUM_OUR;N;12;2",   "SUM_RAZN;N;12;2",  "DAT_UDER;N;5;2",
        "OTKAZ;N;3;0",       "OTKAZ_NAME;C;250;0", "OTKAZ_FF;C;200;0", "FL_STM;N;1;0",   "MKB1;C;10;0",
        "DS0;C;10;0",        "SOST;N;1;0",       "WID_PROF;C;1;0",   "USL_OK;N;2;0",     "FORM_MP;N;1;0",
        "VIDP_AMB;N;1;0",    "KODVR;N;8;0",      "SPEC;N;3;0",       "PRVS;N;9;0",       "PRVS21;N;9;0",
        "PRVD;N;9;0",        "PROFIL;N;3;0",     "DET;N;1;0",        "IDSP;N;2;0",       "SSMP_NOM;C;10;0",
        "BSMP_NOM;C;10;0",   "V_PRI_V;C;5;0",    "V_PER_V;C;5;0",    "V_VIEZD;C;5;0",    "V_PRIB_V;C;5;0",
        "V_NACH_TR;C;5;0",   "V_PRIB_MO;C;5;0",  "V_END_V;C;5;0",    "V_VOZVR;C;5;0",    "V_ALL_V;C;6;0",
        "P_VIZ;N;2;0",       "MESTO_V;N;2;0",    "PR_NS;N;2;0",      "IS_ALC;L;1;0",     "OSL_EF;N;1;0",
        "OSL_TYPE;N;2;0",    "REZ_V_LPU;C;4;0",  "VR_DIED;C;5;0",
    };
}

bool CreateCallsRegistryDbf(DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF)
{
    // Fields left in the creator from another file would otherwise be added to these.
    hCreateDBF.clearFields();
    hCreateDBF.addFields(CallsRegistryLayout());
    if (!hCreateDBF.create(hdsFull.filePath()))
        return false;
    hdsFull.open();
    return true;
}

std::optional<platform::ui::Message> StartCallsRegistry(const QString &insurer, bool outOfRegion)
{
    // Both globals are set before the check, so a refused start changes them too.
    RegistryKindText = QStringLiteral("смп");
    SecondAccountSum = 0;
    if (insurer.trimmed().isEmpty() && !outOfRegion)
        return platform::ui::informationBox(QStringLiteral("Не задан код СМО"));
    return std::nullopt;
}

// The inner join drops calls without a patient row. With bounds 12 and 15 the regional form takes
// SMO 12 or 15 and the other form takes SMO above 15, since both strict comparisons must hold. A
// NULL SMO satisfies neither form.
QString CallsSelectionText(bool outOfRegion)
{
    return QStringLiteral("select * from SMP_CALLS T1 inner join patient T2 on (t1.patient_id=t2.idp) where "
                          "T1.DATE_INPUT between :P_DATESTART AND :P_DATEFINISH")
           + (outOfRegion ? QStringLiteral(" AND (T1.SMO > :P_SMO1 and T1.SMO >:P_SMO2)")
                          : QStringLiteral(" AND ((T1.SMO = :P_SMO1) or (T1.SMO = :P_SMO2))"));
}

std::pair<int, int> CallsInsurerBounds(const QString &insurer)
{
    return InsurerBoundsWithFormerCode(insurer);
}

bool CallGivesNoRecord(const QVariant &smo, const QString &callResult)
{
    // The texts are compared exactly, abbreviations and dots included. A result that differs by
    // one character, or an empty one, still gives a record if the insurer is set.
    static const QStringList unpaid = {
        QStringLiteral("Амбулаторная помощь"), QStringLiteral("Больной не найден"),
        QStringLiteral("Отказ от помощи"),     QStringLiteral("Адрес не найден"),
        QStringLiteral("Смерть до приб. СМП"), QStringLiteral("Ложный вызов"),
        QStringLiteral("Увезен до приб. СМП"), QStringLiteral("Обслужен врачом пол."),
        QStringLiteral("Вызов отменен"),
    };
    return smo.isNull() || unpaid.contains(callResult);
}

// The callbacks hold the state by shared pointer, so it lives as long as the body; the data module
// is held by reference and must outlive it.
RegistryBody CallsRegistryBody(TDatamod &dm, std::shared_ptr<CallsRunState> state)
{
    RegistryBody body;
    body.kindCode = state->outOfRegion ? QStringLiteral("s012") : QStringLiteral("s011");
    body.layout = CallsRegistryLayout();
    body.emptyMessage = QStringLiteral("Вызовов СМП с заданными условиями отбора нет!\r      Реестр не сформирован!");

    body.openSelection = [&dm, state](const RunContext &run) {
        ClientDataSet &source = component(dm, "sdsReestr");
        ClientDataSet &calls = component(dm, "cdsRees");
        calls.Close();
        source.Close();
        source.SetCommandText(CallsSelectionText(state->outOfRegion));
        const auto [smo1, smo2] = CallsInsurerBounds(run.insurer);
        source.Params().ParamByName(QStringLiteral("P_DATESTART")).SetAsDate(run.periodStart);
        source.Params().ParamByName(QStringLiteral("P_DATEFINISH")).SetAsDate(run.periodFinish);
        source.Params().ParamByName(QStringLiteral("P_SMO1")).SetAsInteger(smo1);
        source.Params().ParamByName(QStringLiteral("P_SMO2")).SetAsInteger(smo2);
        if (DataSetProvider *provider = dm.provider(QStringLiteral("dspRees")))
            provider->SetDataSet(&source);
        // The client dataset keeps the values of an earlier run's equal
        // text; this run's come from the source.
        for (int i = 0; i < calls.Params().Count(); ++i)
            calls.Params()[i].Value = QVariant();
        calls.Open();
        calls.First();
        return calls.RecordCount();
    };

    body.beforeRows = [&dm, state](const RunContext &run) {
        ClientDataSet &tariffs = *dm.sdsTemp;
        tariffs.Close();
        tariffs.SetCommandText(QStringLiteral("select *  from TARIF where OTD=99 and WID=4"));
        tariffs.Open();
        const bool empty = tariffs.IsEmpty();
        tariffs.Close();
        // Any answer but Yes stops here, before the totals and the protocol of the previous run
        // are cleared.
        if (empty
            && Tell(run, platform::ui::questionBox(QStringLiteral("Справочник тарифов пустой. Продолжить "
                                                                  "формирование реестра без стоимости посещений?"),
                                                   platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
                   != platform::ui::MessageButton::Yes)
            return false;
        SharedAmount = 0;
        RecordCounter = 0;
        state->protocol.clear();
        return true;
    };

    // Handles one call and moves the selection on. A missing dataset throws outside the try block
    // and ends the callback, whereas an error while filling costs just the rest of that record.
    body.writeRow = [&dm, state](DbfTable &table, RunContext &run) {
        ClientDataSet &calls = component(dm, "cdsRees");
        if (!CallGivesNoRecord(calls.FieldByName(QStringLiteral("SMO")).Value(),
                               calls.FieldByName(QStringLiteral("CALL_RESULT")).AsString())) {
            // CallRecord writes into the table's current record, so the append has to come before
            // Fill.
            table.append();
            CallRecord record(dm, table, state->protocol);
            try {
                record.Fill(calls, run.periodFinish);
            } catch (const std::exception &) {
                // The record keeps what was set so far; the run goes on.
                Tell(run, platform::ui::informationBox(record.PatientNames() + QStringLiteral("\r Ошибка в данных")));
            }
            // Counted after a failed Fill as well, because the partly filled record is posted all
            // the same. A skipped call neither counts nor adds a row.
            ++RecordCounter;
            table.post();
        }
        // Stands outside the condition: a skipped call must be passed too, or the same row would
        // come up again.
        calls.Next();
    };

    body.closeSelection = [&dm] {
        component(dm, "cdsRees").Close();
        component(dm, "sdsReestr").Close();
    };

    body.afterEnd = [state](const RunContext &run) {
        if (state->protocol.isEmpty())
            return;
        // The window is optional; without a handler the protocol stays in the state.
        if (run.showProtocol)
            run.showProtocol(QStringLiteral("Вызовы без времени завершения"), state->protocol);
    };
    return body;
}

} // namespace registries
