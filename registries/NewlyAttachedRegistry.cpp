/*
 * Selects the patients attached in a period and writes one DBF record for each row the selection
 * gives. Body() hands the frame a set of callbacks that work on one shared State: the selection is
 * opened, the books of settlement and street names are loaded, the rows are written one by one and
 * the selection is closed. The books must be loaded before the first row, since the address text
 * takes its names from them. The free functions work out the layout, the file name, the insurer
 * bounds and the texts from their arguments alone.
 */
#include "registries/NewlyAttachedRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistrySteps.h"
#include "registries/ServiceRecord.h"

#include <QHash>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

// Both ends of a between count, so equal insurer bounds select one insurer. A row with a null
// DATE_PRIK or COMPANY_KOD never matches.
const QString kSelection = u"select * from PATIENT where (DATE_PRIK between :P_DATESTART and :P_DATEFINISH) and "
                           "(COMPANY_KOD between :P_SMO1 and :P_SMO2)"_s;

// Pads but never cuts: 173 gives "0173", 0 gives "0000" and 12345 stays as it is.
QString padded4(int code) { return QString::number(code).rightJustified(4, u'0'); }

// Reads a dictionary dataset of the data module into a hash by code. The dataset is opened if it
// was closed, and stays open afterwards.
QHash<int, QString> nameBook(TDatamod &dm, const QString &name)
{
    QHash<int, QString> book;
    ClientDataSet &ds = RegistryDataSet(dm, name);
    if (!ds.Active())
        ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int kod = ds.FieldByName(u"F_KOD"_s).AsInteger();
        // QHash::insert would replace an earlier name; the test keeps the first one when a code
        // occurs twice.
        if (!book.contains(kod))
            book.insert(kod, ds.FieldByName(u"F_NAME"_s).AsString());
    }
    ds.First();
    return book;
}

} // namespace

QStringList NewlyAttachedLayout()
{
    return {
        u"SPOLICY;C;6;0"_s,  u"NPOLICY;C;16;0"_s, u"CMOCOD;C;2;0"_s,    u"FIRSTNAME;C;20;0"_s, u"NAME;C;15;0"_s,
        u"SECNAME;C;15;0"_s, u"POL;C;1;0"_s,      u"DATEBDAY;D;8;0"_s,  u"DPOLICY;D;8;0"_s,    u"COATODIST;C;10;0"_s,
        u"NPREF;C;4;0"_s,    u"STRETREF;C;4;0"_s, u"HOUSE;N;6;0"_s,     u"KORPUS;C;2;0"_s,     u"FLAT;N;6;0"_s,
        u"STATUS;C;1;0"_s,   u"NPNAME;C;45;0"_s,  u"SPOLREF;C;4;0"_s,   u"SWCONREF;C;4;0"_s,   u"SSTOMREF;C;4;0"_s,
        u"ENDPOLICY;D;8;0"_s, u"SNILS;C;14;0"_s,  u"DATE_PRIK;D;8;0"_s,
    };
}

QString NewlyAttachedFileName(int currentLpuCode, const QString &insurer, const QDate &periodFinish)
{
    // Trimmed first, so that an insurer of blanks counts as none and gives "0000".
    const QString smo = insurer.trimmed();
    return u"prik"_s + padded4(currentLpuCode) + u'_' + (smo.isEmpty() ? u"0000"_s : smo.rightJustified(4, u'0'))
           + u'_' + periodFinish.toString(u"yyyyMM"_s) + u".DBF"_s;
}

std::pair<int, int> NewlyAttachedInsurerParams(const QString &insurer)
{
    const std::optional<int> smo = InsurerCode(insurer);
    if (!smo)
        return {0, 99};
    // Equal bounds turn the between of the selection into a test for this one code.
    return {*smo, *smo};
}

// The length is taken as it stands, without trimming: "123456" becomes "00123456", while a number
// of any other length passes unchanged.
QString NewlyAttachedPolicyNumber(const QString &number)
{
    return number.size() == 6 ? u"00"_s + number : number;
}

// Absent parts are left out together with their commas: house 5, no building and flat 12 end the
// text with ", 5, кв.12".
QString NewlyAttachedAddress(const QString &settlement, const QString *street, int house, const QString &building,
                             int flat)
{
    QString text = settlement;
    // A null pointer means the street's code is not in the book; a street that is there with an
    // empty name would still add its comma.
    if (street)
        text += u", "_s + *street;
    if (house != 0)
        text += u", "_s + QString::number(house);
    if (!building.isEmpty())
        text += u", корпус \""_s + building + u'"';
    if (flat != 0)
        text += u", кв."_s + QString::number(flat);
    return text;
}

// What the callbacks of one registry share. It holds the data module by reference, so the module
// must outlive it.
struct NewlyAttachedRegistry::State
{
    State(TDatamod &dm, const QString &insurer) : dm(dm), insurer(insurer) {}

    TDatamod &dm;
    QString insurer;
    RegistrySelection selection;
    QHash<int, QString> settlements, streets;

    void fill(DbfTable &t, const ClientDataSet &patient);
};

// Fills the record that writeRow() has appended. An exception that leaves this method keeps the
// fields set so far and skips the rest.
void NewlyAttachedRegistry::State::fill(DbfTable &t, const ClientDataSet &patient)
{
    const auto p = [&patient](const char16_t *c) -> const platform::db::Field & {
        return patient.FieldByName(QString::fromUtf16(c));
    };
    // The three policy fields share one block: if one of them throws, those after it in the block
    // are skipped too.
    Guarded([&] {
        const QString series = p(u"POLICY_SERIA").AsString();
        t.setString(u"SPOLICY"_s, series == QLatin1String("000000") ? QString() : series);
        t.setString(u"NPOLICY"_s, NewlyAttachedPolicyNumber(p(u"POLICY_NUM").AsString()));
        t.setString(u"CMOCOD"_s, p(u"COMPANY_KOD").AsString());
    });
    t.setString(u"FIRSTNAME"_s, p(u"LAST_NAME").AsString());
    t.setString(u"NAME"_s, p(u"FIRST_NAME").AsString());
    t.setString(u"SECNAME"_s, p(u"MIDDLE_NAME").AsString());
    const QString gender = p(u"GENDER").AsString();
    // Any other text in GENDER leaves POL unset.
    if (gender == u"Мужской"_s)
        t.setString(u"POL"_s, u"М"_s);
    else if (gender == u"Женский"_s)
        t.setString(u"POL"_s, u"Ж"_s);
    t.setDate(u"DATEBDAY"_s, p(u"BIRTHDAY").AsDate());
    Guarded([&] { t.setString(u"COATODIST"_s, p(u"REGION_KOD").AsString()); });
    const int settlement = p(u"NAS_PUNKT_KOD").AsInteger();
    const int street = p(u"STREET_KOD").AsInteger();
    t.setString(u"NPREF"_s, ServiceRecord::AddressBookCode(settlement));
    t.setString(u"STRETREF"_s, ServiceRecord::AddressBookCode(street));
    const int house = p(u"HOUSE_NUMBER").AsInteger();
    const int flat = p(u"FLAT_NUMBER").AsInteger();
    const QString building = p(u"KORPUS_NAME").AsString();
    // Zero and empty parts stay unset here by the same tests with which NewlyAttachedAddress()
    // leaves them out of the text.
    if (house != 0)
        t.setInteger(u"HOUSE"_s, house);
    if (!building.isEmpty())
        t.setString(u"KORPUS"_s, building);
    if (flat != 0)
        t.setInteger(u"FLAT"_s, flat);
    t.setString(u"STATUS"_s, p(u"SOCIAL_STATUS_KOD").AsString());
    // An unknown settlement yields an empty name, an unknown street a null pointer. The pointer
    // leads into the hash, which does not change during the call.
    const auto streetIt = streets.constFind(street);
    t.setString(u"NPNAME"_s, NewlyAttachedAddress(settlements.value(settlement),
                                                  streetIt == streets.constEnd() ? nullptr : &*streetIt, house,
                                                  building, flat));
    t.setString(u"SPOLREF"_s, padded4(p(u"MY_HOSPITAL_KOD").AsInteger()));
    t.setString(u"SWCONREF"_s, padded4(p(u"GIN_HOSP_KOD").AsInteger()));
    t.setString(u"SSTOMREF"_s, padded4(p(u"STOM_HOSP_KOD").AsInteger()));
    if (!p(u"POLICE_DATE_END").IsNull())
        t.setDate(u"ENDPOLICY"_s, p(u"POLICE_DATE_END").AsDate());
    t.setString(u"SNILS"_s, ServiceRecord::SnilsDigits(p(u"SNILS_KOD").AsString()));
    // Needs no null test, unlike the policy's end date: the selection has already dropped rows
    // without DATE_PRIK.
    t.setDate(u"DATE_PRIK"_s, p(u"DATE_PRIK").AsDate());
}

NewlyAttachedRegistry::NewlyAttachedRegistry(TDatamod &dm, const QString &insurer)
    : m_state(std::make_shared<State>(dm, insurer))
{
}

NewlyAttachedRegistry::~NewlyAttachedRegistry() = default;

RegistryBody NewlyAttachedRegistry::Body()
{
    RegistryBody body;
    // The lambdas copy this pointer, so the State lives as long as any of them does.
    auto state = m_state;
    body.layout = NewlyAttachedLayout();
    body.ownFileName = [state](const RunContext &run) {
        const QString name = NewlyAttachedFileName(CurrentLpuCode, state->insurer, run.periodFinish);
        RegistryFileName = name;
        return name;
    };
    body.emptyMessage = u"Пациентов с заданными условиями отбора нет!\r    Реестр не сформирован!"_s;

    body.openSelection = [state](const RunContext &run) {
        RegistryKindText.clear();
        const auto [smo1, smo2] = NewlyAttachedInsurerParams(state->insurer);
        // The bounds are copied by init captures because lambdas could not capture structured
        // bindings before C++20.
        return state->selection.Open(
            state->dm, kSelection, [&, smo1 = smo1, smo2 = smo2](platform::db::DataSetParams &params) {
                params.ParamByName(u"P_DATESTART"_s).SetAsDate(run.periodStart);
                params.ParamByName(u"P_DATEFINISH"_s).SetAsDate(run.periodFinish);
                params.ParamByName(u"P_SMO1"_s).SetAsInteger(smo1);
                params.ParamByName(u"P_SMO2"_s).SetAsInteger(smo2);
            });
    };

    body.beforeRows = [state](const RunContext &) {
        SharedAmount = 0;
        RecordCounter = 0;
        // Emptied before loading: if nameBook() throws, nothing is assigned, and the book must not
        // keep names from an earlier run.
        state->settlements.clear();
        state->streets.clear();
        Guarded([&] { state->settlements = nameBook(state->dm, u"cdsNPunkt"_s); });
        Guarded([&] { state->streets = nameBook(state->dm, u"cdsStreets"_s); });
        return true;
    };

    body.writeRow = [state](DbfTable &table, RunContext &run) {
        ClientDataSet &rows = RegistryDataSet(state->dm, u"cdsRees"_s);
        table.append();
        try {
            state->fill(table, rows);
        } catch (const std::exception &) {
            // The partly filled record stays; the run goes on.
            Tell(run, platform::ui::informationBox(RowPersonName(rows) + u"\r Ошибка в данных"_s));
        }
        // Posting and stepping on stand after the try block, so a row with bad data is passed as
        // well; otherwise the run would stay on it.
        table.post();
        rows.Next();
    };

    body.closeSelection = [state] { state->selection.Close(state->dm); };
    return body;
}

} // namespace registries
