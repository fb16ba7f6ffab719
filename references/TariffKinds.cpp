/*
 * Builds the descriptions from which the tariff windows are made: dataset, panel fields, grid
 * columns, Enter order and special rules. Each function fills a fresh TariffWindowKind and returns
 * it by value, so changing one window's description leaves the others alone. The parts refer to
 * each other by field name: a name in the sort list, the save needs or the Enter steps has to be
 * spelled as in the fields. Whatever a function does not set keeps the default from the struct.
 */
#include "references/TariffKinds.h"

namespace {

using Column = platform::ui::DataSetGridModel::Column;
using Field = TariffWindowKind::Field;

// For plain ASCII names only: read as Latin-1, the bytes of a Cyrillic caption would turn into
// wrong characters, so those captions use QStringLiteral.
QString L(const char *s) { return QString::fromLatin1(s); }

} // namespace

TariffWindowKind CareTariffKind()
{
    TariffWindowKind k;
    k.objectName = L("fmTarif");
    k.caption = QStringLiteral("Тарифы медицинской помощи");
    k.dataSet = L("FcdsTarif");
    k.keyProcedure = L("TARIF_GEN_ID");
    k.layoutSection = L("TarifS");
    // The order here is the order of the panel's fields; the fourth value marks a date, whose
    // length stays 0.
    k.fields = {
        {L("OTD"), QStringLiteral("Отделение"), 9},
        {L("WID"), QStringLiteral("Вид обслуж."), 9},
        {L("DATEP"), QStringLiteral("Дата"), 0, true},
        {L("SPEC"), QStringLiteral("Спец."), 9},
        {L("COD_VMP"), QStringLiteral("Код ВМП"), 12},
        {L("PRICE"), QStringLiteral("Стоимость"), 9},
        {L("MTR"), QStringLiteral("МТР"), 9},
        {L("VIDPA"), QStringLiteral("VIDPA"), 9},
        {L("TARIF_TYPE"), QStringLiteral("Тип"), 9},
        {L("VMP_GR"), QStringLiteral("ВМП_гр"), 9},
        {L("MKB1"), QStringLiteral("MKB"), 250},
    };
    k.columns = {
        {L("OTD"), QStringLiteral("Отд.")},          {L("WID"), QStringLiteral("Вид обсл.")},
        {L("DATEP"), QStringLiteral("Дата")},        {L("SPEC"), QStringLiteral("Спец.")},
        {L("COD_VMP"), QStringLiteral("Код ВМП")},   {L("PRICE"), QStringLiteral("Стоимость")},
        {L("MTR"), QStringLiteral("Тариф МТР")},     {L("VIDPA"), L("VIDPA")},
        {L("TARIF_TYPE"), QStringLiteral("Тип")},    {L("VMP_GR"), QStringLiteral("ВМП_гр")},
        {L("MKB1"), L("MKB1")},
    };
    k.sortable = {L("OTD"), L("WID")};
    // Only the department and the price are demanded; a row may be saved with the other fields
    // blank.
    k.saveNeeds = {L("OTD"), L("PRICE")};
    k.firstField = L("OTD");
    // Enter follows OTD, WID, PRICE, MTR and then the save button, the short way for a common row.
    // The date, VIDPA and the high-tech fields are off that way and lead back to it or on to their
    // neighbour; an empty target means the button.
    k.enterSteps = {{L("OTD"), L("WID")},     {L("WID"), L("PRICE")},   {L("DATEP"), L("SPEC")},
                    {L("PRICE"), L("MTR")},   {L("COD_VMP"), L("MTR")}, {L("MTR"), {}},
                    {L("TARIF_TYPE"), {}},    {L("VIDPA"), L("PRICE")}, {L("VMP_GR"), L("PRICE")}};
    k.load = TariffWindowKind::Load::Care;
    k.specialities = true;
    // An empty VIDPA is stored as 0 rather than left blank.
    k.vidpaZero = true;
    return k;
}

TariffWindowKind ServiceTariffKind(int table)
{
    // Anything but 2 counts as the services table, so a stray 0 or 5 opens TARIFUSL.
    const bool services = table != 2;
    TariffWindowKind k;
    k.objectName = L("fmTarifusl");
    k.caption = QStringLiteral("Тарифы медицинских усдуг");
    k.dataSet = L("FcdsTarifusl");
    // Both tables share the window name, the dataset and the layout section; the key procedure has
    // to follow the table, or new rows would take keys from the other table's sequence.
    k.keyProcedure = services ? L("TARIFUSL_GEN_ID") : L("TARIFONK_GEN_ID");
    k.layoutSection = L("TarifU");
    k.fields = {
        {L("COD_USL"), QStringLiteral("Код услуги"), services ? 25 : 20},
        {L("DAT"), QStringLiteral("Дата"), 0, true},
        {L("PRICE"), QStringLiteral("Стоимость"), 9},
    };
    // Appended between the two lists so that the base price stands right after the price in the
    // panel; the grid puts it last instead.
    if (services)
        k.fields.append({L("BASE_PRICE"), L("BASE_PRICE"), 9});
    k.fields += {
        {L("MTR_PRICE"), QStringLiteral("МТР"), 9},
        {L("LPU"), QStringLiteral("ЛПУ"), 15},
        // The column holds 10 characters.
        {L("OKATO_MP"), L("OKATO_MP"), 10},
        {L("KOD_TAR"), QStringLiteral("KOД_ТАР"), 15},
    };
    k.columns = {
        {L("COD_USL"), QStringLiteral("Код услуги")}, {L("DAT"), QStringLiteral("Дата")},
        {L("PRICE"), QStringLiteral("Стоимость")},    {L("MTR_PRICE"), QStringLiteral("Тариф МТР")},
        {L("LPU"), QStringLiteral("ЛПУ")},            {L("OKATO_MP"), L("OKATO_MP")},
        {L("KOD_TAR"), L("KOD_TAR")},
    };
    // TARIFONK has no base price: its column and field are left out.
    if (services)
        k.columns.append({L("BASE_PRICE"), L("BASE_PRICE")});
    else
        k.unbound = {L("OKATO_MP"), L("KOD_TAR")};
    k.sortable = {L("COD_USL")};
    // The service code and the price are the least a row needs; the date is set to today when a
    // row is added.
    k.saveNeeds = {L("COD_USL"), L("PRICE")};
    k.firstField = L("COD_USL");
    k.enterSteps = {{L("DAT"), L("PRICE")},     {L("PRICE"), L("MTR_PRICE")}, {L("BASE_PRICE"), L("MTR_PRICE")},
                    {L("MTR_PRICE"), {}},       {L("LPU"), {}},               {L("OKATO_MP"), {}},
                    {L("KOD_TAR"), {}}};
    k.load = TariffWindowKind::Load::Services;
    // Stored from the flag and not from the argument, so it is 1 or 2 whatever was passed.
    k.serviceTable = services ? 1 : 2;
    // Rows without a clinic get one when the window opens, so the LPU column is not left empty for
    // old rows.
    k.clinicFill = true;
    k.services = true;
    k.okatoEmpty = true;
    k.todayOnAdd = L("DAT");
    return k;
}

TariffWindowKind DispanserisationTariffKind()
{
    TariffWindowKind k;
    k.objectName = L("fmTarifDD");
    k.caption = QStringLiteral("Тарифы диспансеризации");
    k.dataSet = L("FcdsTarifdd");
    k.keyProcedure = L("TARIFDD_GEN_ID");
    k.layoutSection = L("TarifDD");
    k.fields = {
        {L("DD_TYPE"), QStringLiteral("Тип дисп."), 9}, {L("DD_STAGE"), QStringLiteral("Этап"), 9},
        {L("DATEP"), QStringLiteral("Дата"), 0, true},  {L("VOZR"), QStringLiteral("Возр"), 9},
        {L("PRICE"), QStringLiteral("Стоимость"), 9},   {L("POL"), QStringLiteral("Пол"), 1},
        {L("COD_USL"), QStringLiteral("Услуга"), 25},   {L("LPU"), QStringLiteral("ЛПУ"), 9},
        {L("OU"), QStringLiteral("ОУ"), 4},             {L("GROB"), QStringLiteral("Гр.обсл"), 9},
        {L("OTDEL"), QStringLiteral("Отд."), 9},        {L("ISVIH"), QStringLiteral("Выходной"), 9},
    };
    k.columns = {
        {L("DD_TYPE"), QStringLiteral("Тип дисп.")}, {L("DD_STAGE"), QStringLiteral("Этап")},
        {L("DATEP"), QStringLiteral("Дата")},        {L("VOZR"), QStringLiteral("Возраст")},
        {L("PRICE"), QStringLiteral("Стоимость")},   {L("POL"), QStringLiteral("Пол")},
        {L("COD_USL"), QStringLiteral("Код усл.")},  {L("LPU"), QStringLiteral("ЛПУ")},
        {L("OU"), QStringLiteral("ОУ")},             {L("GROB"), QStringLiteral("Гр.обсл.")},
        {L("OTDEL"), QStringLiteral("Отд.")},        {L("ISVIH"), L("ISVIH")},
    };
    // Both leading columns sort by their titles, but no sort mark is set at the start.
    k.sortable = {L("DD_TYPE"), L("DD_STAGE")};
    k.saveNeeds = {L("DD_TYPE"), L("PRICE")};
    k.firstField = L("DD_TYPE");
    // The date starts a way of its own: DATEP, POL, COD_USL and then the save button. The clinic
    // and the fields after it go straight to the button.
    k.enterSteps = {{L("DD_TYPE"), L("DD_STAGE")}, {L("DD_STAGE"), L("PRICE")}, {L("VOZR"), L("PRICE")},
                    {L("PRICE"), L("VOZR")},       {L("DATEP"), L("POL")},      {L("POL"), L("COD_USL")},
                    {L("COD_USL"), {}},            {L("LPU"), {}},              {L("OU"), {}},
                    {L("GROB"), {}},               {L("OTDEL"), {}},            {L("ISVIH"), {}}};
    k.load = TariffWindowKind::Load::Dispanserisation;
    k.clinicFill = true;
    return k;
}

TariffWindowKind StandardTariffKind()
{
    TariffWindowKind k;
    k.objectName = L("fmTarifst");
    k.caption = QStringLiteral("Тарифы по медицинским стандартам");
    k.dataSet = L("FcdsTarifst");
    k.keyProcedure = L("TARIFST_GEN_ID");
    k.layoutSection = L("TarifSt");
    k.fields = {
        {L("KOD"), QStringLiteral("Код"), 16},
        {L("DATEN"), QStringLiteral("Дата"), 0, true},
        {L("DAY_PRICE"), QStringLiteral(" DAY_PRICE"), 9},
        {L("FF1_PRICE"), L("FF1_PRICE"), 9},
    };
    k.columns = {
        {L("KOD"), QStringLiteral("КОД")},
        {L("DATEN"), QStringLiteral("Дата ")},
        {L("DAY_PRICE"), L("Day_Price")},
        {L("FF1_PRICE"), L("FF1_Price")},
    };
    k.sortable = {L("KOD"), L("DATEN")};
    // The date column starts with a descending mark, which suits a list read from the newest
    // tariff down.
    k.sortedField = L("DATEN");
    k.sortedOrder = Qt::DescendingOrder;
    // Only the code is demanded here: a standard may be saved without a date or with either price
    // blank.
    k.saveNeeds = {L("KOD")};
    k.firstField = L("KOD");
    k.enterSteps = {{L("KOD"), L("DATEN")}, {L("DATEN"), L("DAY_PRICE")}, {L("DAY_PRICE"), L("FF1_PRICE")},
                    {L("FF1_PRICE"), {}}};
    k.load = TariffWindowKind::Load::Standards;
    return k;
}

TariffWindowKind KsgRateKind()
{
    // The key procedure is left empty, so rows of this window get no ID, and Load stays None, so
    // there is no file to load them from.
    TariffWindowKind k;
    k.objectName = L("fmKsgspr");
    k.caption = QStringLiteral("Тарифы по медицинским стандартам");
    k.dataSet = L("FcdsKsgspr");
    k.layoutSection = L("Ksgspr");
    k.fields = {
        {L("VIDSP"), QStringLiteral("Вид"), 16},
        {L("DATEV"), QStringLiteral("Дата"), 0, true},
        {L("KOEF"), QStringLiteral("Значение"), 16},
        {L("OTD"), QStringLiteral("Отделение"), 9},
    };
    // The grid shows the value before the date, while the panel has the date first; the Enter
    // order follows the grid.
    k.columns = {
        {L("VIDSP"), QStringLiteral("Вид")},
        {L("KOEF"), QStringLiteral("Значение")},
        {L("DATEV"), QStringLiteral("Дата ")},
        {L("OTD"), QStringLiteral("Отдел")},
    };
    k.sortable = {L("VIDSP"), L("DATEV")};
    k.sortedField = L("DATEV");
    k.sortedOrder = Qt::DescendingOrder;
    k.firstField = L("VIDSP");
    k.enterSteps = {{L("VIDSP"), L("KOEF")}, {L("KOEF"), L("DATEV")}, {L("OTD"), L("DATEV")}, {L("DATEV"), {}}};
    // An empty department is written as 0 on adding and on changing, so the column does not stay
    // blank.
    k.zeroOnAdd = L("OTD");
    // With this flag Save is not held back by blank fields but tests them with messages, which is
    // why saveNeeds is left empty.
    k.ratesWindow = true;
    return k;
}
