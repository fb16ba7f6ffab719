/*
 * Describes the load of each reference book from a DBF file as data (insert, parameters, record
 * filter, keys, messages) and carries such a load out. RunReferenceLoad packs the opened table,
 * the context and the hooks into a ReferenceRun and hands it through the load context to runLoad,
 * for which a registered factory makes a ReferenceFile. Its constructor checks the file, store()
 * replaces the rows, and afterCommit() sets the generator; the row count and a generator error
 * travel back in the same run. The registered loads point into the static loader list, so that
 * list must stay unchanged once built.
 */
#include "references/ReferenceLoaders.h"

#include "core/ExceptionText.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"
#include "platform/dbf/DbfTable.h"
#include "references/DbfRecordChecks.h"
#include "core/routines/LoadRoutine.h"
#include "platform/dbf/DbfError.h"

#include <QHash>

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>

using platform::dbf::DbfTable;
using Value = ReferenceLoader::Value;

namespace {

using Ctx = const ReferenceLoadContext &;

// For ASCII names only; the Cyrillic texts in this file go through QStringLiteral instead.
QString L(const char *s) { return QString::fromLatin1(s); }

// ---- How a column's value is taken from the record --------------------------
Value text(const QString &f)
{
    // The lambda owns a copy of the field name, since it runs long after this function has
    // returned: once while the file is checked and again while its rows are stored.
    return [f](const DbfTable &t, Ctx) { return QVariant(t.asString(f)); };
}
// Counts QString characters, not bytes. A longer text is shortened without any refusal: with a
// length of 200 a name of 230 characters loses its last 30, and one of 150 is bound whole.
Value cut(const QString &f, int length)
{
    return [f, length](const DbfTable &t, Ctx) { return QVariant(t.asString(f).left(length)); };
}
// A number column filled from the field's text: an empty field gives no
// value rather than a text the column cannot take.
Value numberText(const QString &f)
{
    // Trimming serves the test alone: a field of blanks gives an invalid QVariant, while " 7" is
    // bound with its blank.
    return [f](const DbfTable &t, Ctx) {
        const QString v = t.asString(f);
        return v.trimmed().isEmpty() ? QVariant() : QVariant(v);
    };
}
Value integer(const QString &f)
{
    return [f](const DbfTable &t, Ctx) { return QVariant(qlonglong(t.asInteger(f))); };
}
Value date(const QString &f)
{
    // An invalid QDate is turned into an invalid QVariant, so an empty field is bound as no value
    // and not as a broken date.
    return [f](const DbfTable &t, Ctx) {
        const QDate d = t.asDate(f);
        return d.isValid() ? QVariant(d) : QVariant();
    };
}
// The field's number as written in the file, bound exactly.
Value exact(const QString &f)
{
    // fromValue is needed to carry the type asNumeric returns. Prices and coefficients take this
    // way because a trip through a double could change their last digits.
    return [f](const DbfTable &t, Ctx) { return QVariant::fromValue(t.asNumeric(f)); };
}
Value fixed(const QVariant &v)
{
    // Ignores the record, so each stored row gets the same value; V018 sets its end date this way.
    return [v](const DbfTable &, Ctx) { return v; };
}
// The date, or `otherwise` when the field holds none.
Value dateOr(const char *field, const QDate &otherwise)
{
    // The pointer is converted to a QString while the lambda is made, so nothing depends on it
    // later. KSGUK, for example, stores 31.12.2029 for a record whose DAT_END is empty.
    return [f = L(field), otherwise](const DbfTable &t, Ctx) {
        const QDate d = t.asDate(f);
        return QVariant(d.isValid() ? d : otherwise);
    };
}

// ---- Row filters ------------------------------------------------------------
// An empty DBF date counts as earlier than every date.
bool dateOnOrAfter(const DbfTable &t, const QString &field, const QDate &day)
{
    // The bound is inclusive: with a day of 01.01.2024 a record of that very day passes and one of
    // 31.12.2023 does not.
    const QDate d = t.asDate(field);
    return d.isValid() && d >= day;
}
// Keeps the records that have no such date. Applied to an end date it drops any record with one
// filled in, even if that day is still to come.
auto emptyDate(const char *field)
{
    return [f = L(field)](const DbfTable &t, Ctx) { return !t.asDate(f).isValid(); };
}
// The opposite of emptyDate for an empty field: a record without the date is dropped here.
auto fromDay(const char *field, QDate day)
{
    return [f = L(field), day](const DbfTable &t, Ctx) { return dateOnOrAfter(t, f, day); };
}
// LPU empty, or holding the clinic's code among others, and DAT from `day`.
auto clinicListedFrom(QDate day)
{
    // The code is looked for as a part of the text, which is why it has to come in its four-digit
    // form: "0042" is found in "0041,0042". A blank LPU passes for any clinic, yet the date must
    // hold in both cases.
    return [day](const DbfTable &t, Ctx c) {
        const QString lpu = t.asString(QStringLiteral("LPU")).trimmed();
        return (lpu.isEmpty() || lpu.contains(c.clinicCode)) && dateOnOrAfter(t, QStringLiteral("DAT"), day);
    };
}

// Reads the record the table stands on, so a failure has to be named before the table moves to the
// next one.
auto keyText(const QString &f)
{
    return [f](const DbfTable &t) { return t.asString(f); };
}

// One parameter per listed name, each from the DBF field of the same name,
// read as text.
QVector<ReferenceLoader::Param> sameTexts(std::initializer_list<std::pair<const char *, const char *>> map)
{
    // The first name of a pair is the SQL parameter and the second the DBF field, and the two may
    // differ: V034 fills PCODE from UNITCODE.
    QVector<ReferenceLoader::Param> out;
    for (const auto &[param, field] : map)
        out.push_back({L(param), text(L(field))});
    return out;
}

// The part before the bar is the dialog's label and the part after it the file pattern: N003 gives
// "Справочник |N003.dbf".
QString federalFilter(const QString &key) { return QStringLiteral("Справочник |") + key + QStringLiteral(".dbf"); }

// The oncology classifiers N003 to N005 share one layout.
ReferenceLoader stageBook(const char *key, const char *suffix, const char *nameField)
{
    // The suffix selects the fields: N003 with "T" reads ID_T, DS_T and KOD_T. The name field is
    // passed separately because the letter stands in front there, as in T_NAME.
    const QString k = L(key);
    const QString s = L(suffix);
    ReferenceLoader l;
    l.key = k;
    l.table = k;
    l.dialogFilter = federalFilter(k);
    l.insertSql = QStringLiteral("insert into ") + k +
                  QStringLiteral(" (ID,DS,KOD,NAME,DATEBEG,DATEEND) values (:PID,:PDS,:P_KOD,:PNAME,:PDATEB,:PDATEE)");
    const QString id = QStringLiteral("ID_") + s;
    l.params = {{QStringLiteral("PID"), numberText(id)},
                {QStringLiteral("PDS"), text(QStringLiteral("DS_") + s)},
                {QStringLiteral("P_KOD"), text(QStringLiteral("KOD_") + s)},
                {QStringLiteral("PNAME"), cut(L(nameField), 250)},
                {QStringLiteral("PDATEB"), date("DATEBEG")},
                {QStringLiteral("PDATEE"), date("DATEEND")}};
    l.failureText = keyText(id);
    // The ID field both names a failed record and must be unique in the file. keyColumns stays
    // empty, so storedKeys takes the insert's first column, ID, as its counterpart in the table.
    l.keyFields = QStringList{id};
    l.completion = QStringLiteral("Справочник загружен!");
    return l;
}

// Gives the usual shape of a load, which the callers then adjust field by field. One DBF field,
// `failKey`, serves as the unique key and as the name of a failed record. Unless keyColumns is set
// later, the column it fills must come first in the insert's column list, because storedKeys takes
// the table's key from there.
ReferenceLoader simple(const char *key, QString insertSql, QVector<ReferenceLoader::Param> params,
                       const char *failKey, QString completion)
{
    ReferenceLoader l;
    l.key = L(key);
    l.table = L(key);
    l.dialogFilter = federalFilter(l.key);
    l.insertSql = std::move(insertSql);
    l.params = std::move(params);
    l.failureText = keyText(L(failKey));
    l.keyFields = QStringList{L(failKey)};
    l.completion = std::move(completion);
    return l;
}

// Y1 and Y2 of a grouper row, with the fund's two corrections.
Value ksgAge(bool first)
{
    // Used twice per record, for PY1 and for PY2; each call works out both ages and returns one.
    // Both corrections test the values as read, so neither sees the result of the other.
    return [first](const DbfTable &t, Ctx) -> QVariant {
        const qint64 y1 = t.asInteger(QStringLiteral("VZR_Y1"));
        const qint64 y2 = t.asInteger(QStringLiteral("VZR_Y2"));
        const qint64 d1 = t.asInteger(QStringLiteral("VZR_D1"));
        const qint64 d2 = t.asInteger(QStringLiteral("VZR_D2"));
        qint64 outY1 = y1, outY2 = y2;
        // All four bounds at zero mean no age limit, stored as 0 to 150 years. A record with years
        // 0 and 0 but a VZR_D2 of 28 is limited in days and keeps its upper year at 0.
        if (y1 == 0 && y2 == 0 && d1 == 0 && d2 == 0)
            outY2 = 150;
        // The range is compared as text: "M08.3" lies within it, while a bare "M08" sorts before
        // "M08.0" and is left out. Where the other conditions hold and the day bounds are zero
        // too, both corrections apply and the row is stored as 18 to 150.
        const QString mkb = t.asString(QStringLiteral("COD_MKB1"));
        if (mkb >= QLatin1String("M08.0") && mkb <= QLatin1String("M08.9") &&
            t.asString(QStringLiteral("COD_USL")).trimmed().isEmpty() && t.asInteger(QStringLiteral("V006")) == 1 &&
            y1 == 0 && y2 == 0)
            outY1 = 18;
        return QVariant(qlonglong(first ? outY1 : outY2));
    };
}

// Each block starts from the common shape and overrides what differs. Parameters are bound by
// name, so their order is free, but every name in an insert needs an entry in params or must be
// the keyParam.
QVector<ReferenceLoader> makeLoaders()
{
    QVector<ReferenceLoader> all;
    // Both ends of the V019 period are inclusive, as the filter below compares with >= and <=.
    const QDate v019From(2020, 10, 1), v019To(2021, 12, 31);

    {
        ReferenceLoader l = simple("V024", QStringLiteral("insert into V024 (IDDKK,DKKNAME,DATEBEG) values (:P_IDDKK,:PNAME,:PDAT)"),
                                   {{QStringLiteral("P_IDDKK"), text("IDDKK")},
                                    {QStringLiteral("PNAME"), cut("DKKNAME", 200)},
                                    {QStringLiteral("PDAT"), date("DATEBEG")}},
                                   "IDDKK", QStringLiteral("Схемы лекарственной терапии загружены!"));
        // Written in capitals because RunReferenceLoad puts the chosen file's name in capitals
        // before comparing; "v024.dbf" is therefore accepted.
        l.expectedFile = QStringLiteral("V024.DBF");
        // A record with an end date is skipped, so the insert has no need of a DATEEND column.
        l.accepts = emptyDate("DATEEND");
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "V022", QStringLiteral("insert into V022 (IDMPAC,MPACNAME,DATEBEG,DATEEND) values (:PID,:PNAME,:PDATEB,:PDATEE)"),
            {{QStringLiteral("PID"), numberText("IDMPAC")},
             {QStringLiteral("PNAME"), cut("MPACNAME", 200)},
             {QStringLiteral("PDATEB"), date("DATEBEG")},
             {QStringLiteral("PDATEE"), date("DATEEND")}},
            "IDMPAC", QStringLiteral("Справочник моделей ВМП загружен!"));
        l.expectedFile = QStringLiteral("V022.DBF");
        // Judges the end date, not the start: a model that ended on 31.12.2019 is kept and one
        // that ended the day before is not. PDATEE thus has a value for each accepted record.
        l.accepts = fromDay("DATEEND", QDate(2019, 12, 31));
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "V034",
            QStringLiteral("insert into V034 (UNITCODE,UNITMEASUR,SHORTTITLE,DATEBEG) values (:PCODE,:PNAME,:PSHORT,:PDAT)"),
            sameTexts({{"PCODE", "UNITCODE"}, {"PNAME", "UNITMEASUR"}, {"PSHORT", "SHORTTITLE"}}), "UNITCODE",
            QStringLiteral("Справочник единиц измерения загружен!"));
        // Added apart from the others because sameTexts binds everything as text and this column
        // takes a date.
        l.params.push_back({QStringLiteral("PDAT"), date("DATEBEG")});
        l.expectedFile = QStringLiteral("V034.DBF");
        l.accepts = emptyDate("DATEEND");
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "V032", QStringLiteral("insert into V032 (SCHEDRUGGR,NAME,SCHEMCODE) values (:PCODE,:PNAME,:PSCHEM)"),
            sameTexts({{"PCODE", "SCHEDRUGGR"}, {"PNAME", "NAME"}, {"PSCHEM", "SCHEMCODE"}}), "SCHEDRUGGR",
            QStringLiteral("Справочник схем лекарственной терапии загружен!"));
        l.expectedFile = QStringLiteral("V032.DBF");
        l.accepts = emptyDate("DATEEND");
        all << l;
    }
    {
        ReferenceLoader l = simple("IMPL_DEV",
                                   QStringLiteral("insert into IMPL_DEV (ID,RZN,PARENT,NAME) values (:PID,:PRZN,:PPARENT,:PNAME)"),
                                   {{QStringLiteral("PID"), integer("ID")},
                                    {QStringLiteral("PRZN"), integer("RZN")},
                                    {QStringLiteral("PPARENT"), integer("PARENT")},
                                    {QStringLiteral("PNAME"), text("NAME")}},
                                   "ID", QStringLiteral("Справочник имплантов загружен!"));
        // Without a filter every record of the file is taken.
        l.expectedFile = QStringLiteral("IMPL_DEV.DBF");
        all << l;
    }
    {
        ReferenceLoader l = simple("LEK_PATH", QStringLiteral("insert into LEK_PATH (ID,NAMER) values (:PID,:PNAME)"),
                                   {{QStringLiteral("PID"), integer("ID")}, {QStringLiteral("PNAME"), text("NAME_RUS")}},
                                   "ID", QStringLiteral("Справочник методов введения лек.препаратов загружен!"));
        l.expectedFile = QStringLiteral("LEK_PATH.DBF");
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "V018", QStringLiteral("insert into V018 (IDHVID,HVIDNAME,DATEBEG,DATEEND) values (:PID,:PNAME,:PDATEB,:PDATEE)"),
            {{QStringLiteral("PID"), text("IDHVID")},
             {QStringLiteral("PNAME"), cut("HVIDNAME", 200)},
             {QStringLiteral("PDATEB"), date("DATEBEG")},
             {QStringLiteral("PDATEE"), fixed(QDate(2021, 12, 31))}},
            "IDHVID", QStringLiteral("Справочник видов ВМП загружен!"));
        l.expectedFile = QStringLiteral("V018.DBF");
        // Accepted records have no end date of their own; PDATEE gives them all the fixed
        // 31.12.2021.
        l.accepts = emptyDate("DATEEND");
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "V019",
            QStringLiteral("insert into V019 (IDHM,HVID,DATEBEG,DATEEND,HMNAME1,DIAG1,HGR,HMODP,ID,IDMODP) values "
                           "(:PIDHM,:PHVID,:PDATEB,:PDATEE,:PNAME,:PDIAG,:PHGR,:PHMODP,:PID,:PIDMODP)"),
            {{QStringLiteral("PIDHM"), numberText("IDHM")},
             {QStringLiteral("PHVID"), text("HVID")},
             {QStringLiteral("PDATEB"), date("DATEBEG")},
             {QStringLiteral("PDATEE"), date("DATEEND")},
             {QStringLiteral("PNAME"), text("HMNAME")},
             {QStringLiteral("PDIAG"), text("DIAG")},
             {QStringLiteral("PHGR"), numberText("HGR")},
             {QStringLiteral("PHMODP"), text("HMODP")},
             {QStringLiteral("PID"), numberText("ID")},
             {QStringLiteral("PIDMODP"), text("IDMODP")}},
            "IDHM", QStringLiteral("Справочник методов ВМП загружен!"));
        l.expectedFile = QStringLiteral("V019.DBF");
        // The bounds are captured by value, since the locals of makeLoaders are gone when the
        // filter runs. An end date of 01.10.2020 or 31.12.2021 passes, 01.01.2022 does not, and
        // neither does an empty one.
        l.accepts = [v019From, v019To](const DbfTable &t, Ctx) {
            const QDate d = t.asDate(QStringLiteral("DATEEND"));
            return d.isValid() && d >= v019From && d <= v019To;
        };
        all << l;
    }
    {
        // No expectedFile here, so RunReferenceLoad takes a file of any name; the registered load
        // falls back to the key with its extension, N002.DBF.
        ReferenceLoader l = simple("N002", QStringLiteral("insert into N002 (ID,DS,KOD) values (:PID,:PDS,:P_KOD)"),
                                   {{QStringLiteral("PID"), numberText("ID_ST")},
                                    {QStringLiteral("PDS"), text("DS_ST")},
                                    {QStringLiteral("P_KOD"), text("KOD_ST")}}, "ID_ST",
                                   QStringLiteral("Справочник загружен!"));
        all << l;
    }
    all << stageBook("N003", "T", "T_NAME") << stageBook("N004", "N", "N_NAME") << stageBook("N005", "M", "M_NAME");
    all << simple("N007", QStringLiteral("insert into N007 (ID_MRF,MRF_NAME) values (:PID,:PNAME)"),
                  {{QStringLiteral("PID"), numberText("ID_MRF")}, {QStringLiteral("PNAME"), text("MRF_NAME")}}, "ID_MRF", QStringLiteral("Справочник загружен!"));
    // PMRF carries the ID_MRF that N007 is keyed by. This load does not look the value up there;
    // it binds what the file holds.
    all << simple("N008", QStringLiteral("insert into N008 (ID_R_M,ID_MRF,R_M_NAME) values (:PID,:PMRF,:PNAME)"),
                  {{QStringLiteral("PID"), numberText("ID_R_M")},
                   {QStringLiteral("PMRF"), numberText("ID_MRF")},
                   {QStringLiteral("PNAME"), cut("R_M_NAME", 70)}},
                  "ID_R_M", QStringLiteral("Справочник загружен!"));
    all << simple("N010", QStringLiteral("insert into N010 (ID_IGH,KOD_IGH,IGH_NAME) values (:PID,:PKOD,:PNAME)"),
                  {{QStringLiteral("PID"), numberText("ID_IGH")},
                   {QStringLiteral("PKOD"), text("KOD_IGH")},
                   {QStringLiteral("PNAME"), cut("IGH_NAME", 70)}},
                  "ID_IGH", QStringLiteral("Справочник загружен!"));
    // ID_IGH is likewise the key of N010, bound here as the file gives it.
    all << simple("N011",
                  QStringLiteral("insert into N011 (ID_R_I,ID_IGH,KOD_R_I,R_I_NAME) values (:PID,:PIGH,:PKOD,:PNAME)"),
                  {{QStringLiteral("PID"), numberText("ID_R_I")},
                   {QStringLiteral("PIGH"), numberText("ID_IGH")},
                   {QStringLiteral("PKOD"), text("KOD_R_I")},
                   {QStringLiteral("PNAME"), cut("R_I_NAME", 70)}},
                  "ID_R_I", QStringLiteral("Справочник загружен!"));
    {
        ReferenceLoader l = simple("V001", QStringLiteral("insert into V001 (SCODE,NAME,REL) values (:PCODE,:PNAME,:PREL)"),
                                   {{QStringLiteral("PCODE"), text("S_CODE")},
                                    {QStringLiteral("PNAME"), cut("NAME", 254)},
                                    {QStringLiteral("PREL"), integer("REL")}},
                                   "S_CODE", QStringLiteral("Таблица услуг по справочнику V001 загружена!"));
        // With Stop the first insert that fails throws out of store(), instead of being noted as a
        // refusal while the load goes on with the next record.
        l.failing = FailingRow::Stop;
        all << l;
    }
    {
        ReferenceLoader l = simple("N020", QStringLiteral("insert into N020 (ID_LEKP,MNN,DATEBEG) values (:PID,:PMNN,:PDAT)"),
                                   {{QStringLiteral("PID"), integer("ID_LEKP")},
                                    {QStringLiteral("PMNN"), cut("MNN", 250)},
                                    {QStringLiteral("PDAT"), date("DATEBEG")}},
                                   "ID_LEKP", QStringLiteral("Таблица N020 лекарственных препаратов загружена!"));
        l.failing = FailingRow::Stop;
        all << l;
    }

    // ---- KSG grouper tables and the diagnostic and materials tariffs -------
    {
        ReferenceLoader l = simple("KSGDZP", QStringLiteral("insert into KSGDZP (ID,DAT,KSG,DZP) values (:P_ID,:PDAT,:PKSG,:PDZP)"),
                                   {{QStringLiteral("P_ID"), numberText("ID_ZAP")},
                                    {QStringLiteral("PDAT"), date("DAT")},
                                    {QStringLiteral("PKSG"), text("COD_KSG")},
                                    {QStringLiteral("PDZP"),
                                     [](const DbfTable &t, Ctx) { return QVariant(t.asFloat(QStringLiteral("DZP"))); }}},
                                   "ID_ZAP", QStringLiteral("Справочник DZP загружен!"));
        // The file is called DZP while the key and the table are KSGDZP, so the filter derived
        // from the key must be replaced.
        l.dialogFilter = QStringLiteral("Справочник |DZP.dbf");
        l.expectedFile = QStringLiteral("DZP.DBF");
        l.accepts = emptyDate("DAT_END");
        all << l;
    }
    {
        ReferenceLoader l = simple("Prskdiag",
                                   QStringLiteral("insert into TARDIAG (COD_USL,DAT,PRICE,MTR_PRICE,OKATO_MP) values "
                                                  "(:P_COD, :P_DAT, :P_TAR, :P_MTR, :POKATO)"),
                                   {{QStringLiteral("P_COD"), text("COD_USL")},
                                    {QStringLiteral("P_DAT"), date("DAT")},
                                    {QStringLiteral("P_TAR"), exact("PRICE")},
                                    {QStringLiteral("P_MTR"), exact("MTR_PRICE")},
                                    {QStringLiteral("POKATO"), text("OKATO_MP")}},
                                   "COD_USL", QStringLiteral("Таблица тарифов на диагностические исследования загружена!"));
        // The key "Prskdiag" finds the loader, but the rows go into TARDIAG; the table name is
        // also what store() empties, so it must agree with the insert.
        l.table = QStringLiteral("TARDIAG");
        // A service has a price from each date, for each territory.
        l.keyFields = QStringList{QStringLiteral("COD_USL"), QStringLiteral("DAT"), QStringLiteral("OKATO_MP")};
        // A key of several columns has to be spelled out, as the fallback in storedKeys gives no
        // more than the first column of the insert.
        l.keyColumns = QStringLiteral("COD_USL, DAT, OKATO_MP");
        // Set on the loaders whose filter compares a record with the clinic.
        l.clinics = true;
        l.dialogFilter = QStringLiteral("Тарифы |PRSKDIAG.dbf");
        l.expectedFile = QStringLiteral("PRSKDIAG.DBF");
        // Takes the clinic's own records from the first of January of last year on: with a today
        // in March 2025 the earliest accepted DAT is 01.01.2024. Unlike clinicListedFrom, LPUREF
        // must equal the code, and a blank one is dropped.
        l.accepts = [](const DbfTable &t, Ctx c) {
            return t.asString(QStringLiteral("LPUREF")).trimmed() == c.clinicCode &&
                   dateOnOrAfter(t, QStringLiteral("DAT"), QDate(c.today.year() - 1, 1, 1));
        };
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "KSGSCHM",
            QStringLiteral("insert into KSGSCHM (KOD,LEK,NAME,NAME2,DAYS,KSG,USL_OK,DAT,DAT_END,CYCLE,COMMENT) values "
                           "(:P_KOD,:PLEK,:PNAME,:PNAME2,:PDAYS,:PKSG,:PUSL_OK,:PDAT,:PDAT_END,:PCYCLE,:PCOMM)"),
            {{QStringLiteral("P_KOD"), text("KOD")},
             {QStringLiteral("PLEK"), cut("LEK", 100)},
             {QStringLiteral("PNAME"), cut("NAME_P1", 250)},
             {QStringLiteral("PNAME2"), text("NAME_P2")},
             {QStringLiteral("PDAYS"), text("DAYS")},
             {QStringLiteral("PKSG"), text("KSG")},
             {QStringLiteral("PUSL_OK"), integer("USL_OK")},
             {QStringLiteral("PDAT"), date("DAT")},
             {QStringLiteral("PDAT_END"), date("DAT_END")},
             {QStringLiteral("PCYCLE"), integer("CYCLE")},
             {QStringLiteral("PCOMM"), text("COMMENT")}},
            "KOD", QStringLiteral("Схемы лекарственной терапии загружены!"));
        // One scheme may come with several start dates, so KOD alone would make its second record
        // a duplicate. A failed record is still named by KOD.
        l.keyFields = QStringList{QStringLiteral("KOD"), QStringLiteral("DAT")};
        l.keyColumns = QStringLiteral("KOD, DAT");
        l.dialogFilter = QStringLiteral("Справочник |SCHM_LEK.dbf");
        l.expectedFile = QStringLiteral("SCHM_LEK.DBF");
        l.accepts = fromDay("DAT", QDate(2024, 1, 1));
        // Names the table in which store() turns the empty-date day in DAT_END into NULL after the
        // last row.
        l.emptyEndDateIn = {QStringLiteral("KSGSCHM")};
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "KSG2COMB",
            QStringLiteral("insert into KSG2COMB (KSG,MKB1,MKB2,USL,TIPR,TIPK,Y1,Y2,D1,D2,POL,DAT,DAT_END,V006,T2_MKB1,"
                           "T2_MKB2,SCHM,DLIT,VZR_GRP,FR,DLIT1,DLIT2) values (:P_KSG,:P_MKB1,:P_MKB2,:P_USL,:PTR,:PTK,"
                           ":PY1,:PY2,:PD1,:PD2,:PPOL,:P_DAT,:P_DATE,:PV006,:PMKB1,:PMKB2,:PSCHM,:PDLIT,:PVZR_GRP,:PFR,"
                           ":PDL1,:PDL2)"),
            {{QStringLiteral("P_KSG"), text("COD_KSG")},
             {QStringLiteral("P_MKB1"), text("COD_MKB1")},
             {QStringLiteral("P_MKB2"), text("COD_MKB2")},
             {QStringLiteral("P_USL"), text("COD_USL")},
             {QStringLiteral("PTR"),
              [](const DbfTable &t, Ctx) {
                  // A blank DLIT gives 0 without asInteger being asked to read it. The same field
                  // is also bound as text, through PDLIT.
                  return QVariant(t.asString(QStringLiteral("DLIT")).trimmed().isEmpty()
                                      ? qlonglong(0)
                                      : qlonglong(t.asInteger(QStringLiteral("DLIT"))));
              }},
             {QStringLiteral("PTK"), text("TYPE_KSG")},
             {QStringLiteral("PY1"), ksgAge(true)},
             {QStringLiteral("PY2"), ksgAge(false)},
             {QStringLiteral("PD1"), integer("VZR_D1")},
             {QStringLiteral("PD2"), integer("VZR_D2")},
             {QStringLiteral("PPOL"), integer("POL")},
             {QStringLiteral("P_DAT"), date("DAT")},
             {QStringLiteral("P_DATE"), date("DAT_END")},
             {QStringLiteral("PV006"), integer("V006")},
             {QStringLiteral("PMKB1"), text("T2_MKB1")},
             {QStringLiteral("PMKB2"), text("T2_MKB2")},
             {QStringLiteral("PSCHM"), text("DOP_CLS")},
             {QStringLiteral("PDLIT"), text("DLIT")},
             {QStringLiteral("PVZR_GRP"), text("VZR_GRP")},
             {QStringLiteral("PFR"), text("FR")},
             {QStringLiteral("PDL1"), integer("DLIT1")},
             {QStringLiteral("PDL2"), integer("DLIT2")}},
            "COD_KSG", QStringLiteral("Таблица группировщика КСГ загружена!"));
        // The grouper's rows are combinations: a row is named by all of it.
        l.keyFields.clear();
        l.dialogFilter = kDbfFilesFilter;
        l.expectedFile = QStringLiteral("KSG2COMB.DBF");
        // A record with T3_MKB1 filled is dropped: the insert has columns for T2_MKB1 and T2_MKB2
        // but none for a third one, so its condition would be lost.
        l.accepts = [](const DbfTable &t, Ctx) {
            return dateOnOrAfter(t, QStringLiteral("DAT"), QDate(2023, 1, 1)) &&
                   t.asString(QStringLiteral("T3_MKB1")).trimmed().isEmpty();
        };
        // The group code repeats across combinations, so the record number is what singles out the
        // failed one, as in "строка= 57". The date in front is a fixed text that matches the
        // filter's first day; it is not read from the record.
        l.failureText = [](const DbfTable &t) {
            return QStringLiteral("01.01.2023  ") + t.asString(QStringLiteral("COD_KSG")) + QStringLiteral("  строка= ") +
                   QString::number(t.recNo());
        };
        l.emptyEndDateIn = {QStringLiteral("KSG2COMB")};
        l.regridBeforeMessage = true;
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "KSGUK",
            QStringLiteral("insert into KSGUK (KOD_KSG,DAT,UK,MKB,USL,WID,POL,COD_VMP,DAT_END) values "
                           "(:P_KOD,:P_DAT,:P_UK,:P_MKB,:P_USL,:P_WID,:P_POL,:P_VMP,:P_DAT_END )"),
            {{QStringLiteral("P_KOD"), text("COD_KSG")},
             {QStringLiteral("P_DAT"), date("DAT")},
             {QStringLiteral("P_UK"), exact("UK")},
             {QStringLiteral("P_MKB"), text("MKB")},
             {QStringLiteral("P_USL"), text("USL")},
             {QStringLiteral("P_WID"), numberText("WID")},
             {QStringLiteral("P_POL"), numberText("POL")},
             {QStringLiteral("P_VMP"), text("COD_VMP")},
             {QStringLiteral("P_DAT_END"), dateOr("DAT_END", QDate(2029, 12, 31))}},
            "COD_KSG", QStringLiteral("Таблица управляющих коэффициентов загружена!"));
        // With no key fields storedKeys gives an empty text too, so this load names no key either
        // in the file or in the table.
        l.keyFields.clear();
        l.dialogFilter = kDbfFilesFilter;
        l.failing = FailingRow::Stop;
        l.accepts = clinicListedFrom(QDate(2022, 1, 1));
        l.clinics = true;
        all << l;
    }
    {
        ReferenceLoader l = simple(
            "KSGKSK",
            QStringLiteral("insert into KSGKSK (DAT,KSK,DAT_END,VZR1,VZR2,DLIT1,DLIT2,MKB1,MKB2,KSG,KSG_ISKL,WID,USL,IDPK,"
                           "IDPK_ISKL,IDEKO,USL2,METOD_REK,CRIT) values (:P_DAT,:P_KSK,:P_DAT_END,:P_VZR1,:P_VZR2,:P_DLIT1,"
                           ":P_DLIT2,:P_MKB1,:P_MKB2,:P_KSG,:P_KSG_ISKL,:P_WID,:P_USL,:P_IDPK,:P_IDPK_ISKL,:P_IDEKO,:P_USL2,"
                           ":P_METOD,:P_CRIT)"),
            {{QStringLiteral("P_DAT"), date("DAT")},
             {QStringLiteral("P_KSK"), exact("KSKP")},
             {QStringLiteral("P_DAT_END"), dateOr("DAT_END", QDate(2024, 12, 31))}},
            "COD_KSG", QStringLiteral("Таблица коэффициентов сложности курации загружена!"));
        // The remaining parameters are appended group by group: numeric columns through
        // numberText, so that a blank gives no value, and the others as text. Some names differ
        // between the two sides, such as P_IDEKO from EKO_ID and P_KSG from COD_KSG.
        l.keyFields.clear();
        for (const auto &[param, field] : {std::pair{"P_VZR1", "VZR1"}, std::pair{"P_VZR2", "VZR2"},
                                           std::pair{"P_DLIT1", "DLIT1"}, std::pair{"P_DLIT2", "DLIT2"}})
            l.params.push_back({L(param), numberText(L(field))});
        l.params += sameTexts({{"P_MKB1", "MKB1"}, {"P_MKB2", "MKB2"}, {"P_KSG", "COD_KSG"}, {"P_KSG_ISKL", "KSG_ISKL"}});
        l.params.push_back({QStringLiteral("P_WID"), numberText(QStringLiteral("WID"))});
        l.params += sameTexts({{"P_USL", "USL"}, {"P_IDPK", "IDPK"}, {"P_IDPK_ISKL", "IDPK_ISKL"}});
        l.params.push_back({QStringLiteral("P_IDEKO"), numberText(QStringLiteral("EKO_ID"))});
        l.params += sameTexts({{"P_USL2", "USL2"}});
        l.params.push_back({QStringLiteral("P_METOD"), numberText(QStringLiteral("METOD_REK"))});
        l.params += sameTexts({{"P_CRIT", "CRIT"}});
        l.dialogFilter = kDbfFilesFilter;
        l.failing = FailingRow::Stop;
        l.accepts = clinicListedFrom(QDate(2024, 1, 1));
        l.clinics = true;
        all << l;
    }
    {
        ReferenceLoader l = simple("TAR_OML",
                                   QStringLiteral("insert into TAR_OML (ID_ZAP,LPU,DAT,TAR,MTR) values "
                                                  "(:P_ID, :P_LPU, :P_DAT, :P_TAR, :P_MTR)"),
                                   {{QStringLiteral("P_ID"), numberText("ID_ZAP")},
                                    {QStringLiteral("P_LPU"), integer("LPU")},
                                    {QStringLiteral("P_DAT"), date("DAT")},
                                    {QStringLiteral("P_TAR"), exact("PRICE")},
                                    {QStringLiteral("P_MTR"), exact("MTR_PRICE")}},
                                   "ID_ZAP", QStringLiteral("Таблица тарифов на материалы загружена!"));
        // This loader is found by its dialog mode and not by a key; with the key empty, loadName
        // falls back to the table, which keeps its registered name from being blank.
        l.key.clear();
        l.dialogUseMode = 3;
        l.dialogFilter = kDbfFilesFilter;
        l.expectedFile = QStringLiteral("TAR_OML.DBF");
        // Compares numbers, where the other clinic filters compare the four-digit text, so leading
        // zeros in LPU do not matter.
        l.accepts = [](const DbfTable &t, Ctx c) { return t.asInteger(QStringLiteral("LPU")) == c.hospitalCode; };
        l.clinics = true;
        all << l;
    }

    // ---- The bed profiles, which the book's own window reloads ---------------
    {
        // Built without simple(), so there is no failureText, and a record refused during the
        // check is named by its number.
        ReferenceLoader l;
        l.key = QStringLiteral("PROFILK");
        l.table = QStringLiteral("PROFILK");
        l.dialogFilter = kDbfFilesFilter;
        l.expectedFile = QStringLiteral("PROFILK.DBF");
        l.insertSql = QStringLiteral("insert into PROFILK (ID,KOD,NAME,TFOMS) values (:P_ID, :P_KOD, :P_NAME, :P_TFOMS)");
        // Codes bound as written: one that is not a number stops the load
        // rather than going in as 0.
        l.params = {{QStringLiteral("P_KOD"), numberText(QStringLiteral("KOD"))},
                    {QStringLiteral("P_NAME"), text(QStringLiteral("NAME"))},
                    {QStringLiteral("P_TFOMS"), numberText(QStringLiteral("IDPK"))}};
        l.keyFields = QStringList{QStringLiteral("KOD")};
        l.keyColumns = QStringLiteral("KOD");
        // P_ID is in the insert but not in params: store() numbers the rows itself, 1 for the
        // first stored row, 2 for the next.
        l.keyParam = QStringLiteral("P_ID");
        l.failing = FailingRow::Stop;
        l.completion = QStringLiteral("Справочник профилей коек загружен!");
        all << l;
    }

    // ---- The hospital's care standards and high-tech care kinds ------------
    {
        ReferenceLoader l;
        l.key = QStringLiteral("STANDART");
        l.table = QStringLiteral("STANDART");
        l.dialogFilter = kDbfFilesFilter;
        l.expectedFile = QStringLiteral("STANDART.DBF");
        l.insertSql = QStringLiteral("insert into Standart (ID,KOD,NAME,MKB1,MKB2) values "
                                     "(:P_ID, :P_KOD, :P_NAME, :P_MKB1, :P_MKB2)");
        l.params = sameTexts({{"P_KOD", "KOD"}, {"P_NAME", "NAME"}, {"P_MKB1", "MKB_FROM"}, {"P_MKB2", "MKB_TO"}});
        l.keyFields = QStringList{QStringLiteral("KOD")};
        l.keyColumns = QStringLiteral("KOD");
        l.keyParam = QStringLiteral("P_ID");
        // The rows are numbered from 1, so the generator is brought up to their count after the
        // commit: 350 stored rows have the IDs 1 to 350 and leave it at 350, ready for rows added
        // by hand.
        l.generator = QStringLiteral("GEN_STANDART_ID");
        l.failing = FailingRow::Stop;
        all << l;
    }
    {
        ReferenceLoader l;
        l.key = QStringLiteral("VMP");
        l.table = QStringLiteral("VMP");
        l.dialogFilter = kDbfFilesFilter;
        l.expectedFile = QStringLiteral("VMP.DBF");
        l.insertSql = QStringLiteral(
            "insert into VMP (ID_VMP,COD_VMP,NAME_K,MKB10,MODEL_K,VID,METOD_K,ID_METOD,DAT,VMPPROFIL,VMP_GR) values "
            "(:PID,:PKOD,:PNAME,:PMKB,:PMOD,:PVID,:PMET,:PIDMET,:PDAT,:PPROF,:PVMP_GR)");
        l.params = {{QStringLiteral("PID"), numberText("ID_VMP")},
                    {QStringLiteral("PKOD"), text("COD_VMP")},
                    {QStringLiteral("PNAME"), cut("NAME_K", 250)},
                    {QStringLiteral("PMKB"), cut("MKB10", 250)},
                    {QStringLiteral("PMOD"), cut("MODEL_K", 250)},
                    {QStringLiteral("PVID"), text("VID")},
                    {QStringLiteral("PMET"), cut("METOD_K", 250)},
                    {QStringLiteral("PIDMET"), numberText("ID_METOD")},
                    {QStringLiteral("PDAT"), date("DAT")},
                    {QStringLiteral("PPROF"), numberText("VMPPROFIL")},
                    {QStringLiteral("PVMP_GR"), [](const DbfTable &t, Ctx) {
                         // A blank group is stored as the text "0"; any other value goes in as
                         // read, untrimmed.
                         const QString v = t.asString(QStringLiteral("VMP_GR"));
                         return QVariant(v.trimmed().isEmpty() ? QStringLiteral("0") : v);
                     }}};
        // The stored key needs no keyColumns, since ID_VMP is also the first column of the insert.
        l.keyFields = QStringList{QStringLiteral("ID_VMP")};
        // Only the kinds in force from the first of January of this year.
        l.accepts = [](const DbfTable &t, Ctx c) {
            // The year comes from the run's context and not from the clock, so the check and the
            // store pick the same records even if midnight passes between them.
            return dateOnOrAfter(t, QStringLiteral("DAT"), QDate(c.today.year(), 1, 1));
        };
        l.failing = FailingRow::Stop;
        all << l;
    }
    return all;
}

// The day that stands for an empty end date in the loaded rows; store() looks for exactly this
// value when it sets DAT_END to NULL.
const QDate kEmptyDateDay(1899, 12, 30);

} // namespace

// The hospital's code wins unless it is 0: 42 gives "0042", and 0 with a current code of 107 gives
// "0107". Longer codes are not cut, so 12345 stays as it is.
QString FourDigitClinicCode(int hospitalLpuCode, int currentLpuCode)
{
    return QString::number(hospitalLpuCode != 0 ? hospitalLpuCode : currentLpuCode).rightJustified(4, QLatin1Char('0'));
}

ReferenceLoadContext CurrentReferenceLoadContext()
{
    // The fallback to the current code applies to the text alone; the number beside it is the
    // hospital's code as it stands and may be 0. The day is taken once, here, and holds for the
    // whole load.
    return {FourDigitClinicCode(HospitalLpuCode, CurrentLpuCode), HospitalLpuCode, QDate::currentDate()};
}

const QVector<ReferenceLoader> &ReferenceLoaders()
{
    // Built on the first call. The registered loads and each ReferenceFile keep pointers or
    // references to its elements, which is why it must remain const and static.
    static const QVector<ReferenceLoader> loaders = makeLoaders();
    return loaders;
}

const ReferenceLoader *FindReferenceLoader(const QString &key, int dialogUseMode)
{
    for (const ReferenceLoader &l : ReferenceLoaders()) {
        // Mode 3 ignores `key` and takes the loader marked with that mode, the materials tariffs.
        // Any other mode needs an exact key, letter case included: "Prskdiag" is found and
        // "PRSKDIAG" is not.
        if (dialogUseMode == 3 ? l.dialogUseMode == 3 : (l.dialogUseMode == 0 && l.key == key))
            return &l;
    }
    return nullptr;
}

namespace {

// What the window hands the load: its opened file, its clinic and day, its
// hooks, and where the load leaves what it did after the commit.
struct ReferenceRun
{
    // Not owned: either the caller's opened table or the m_file of the ReferenceFile that uses
    // this run.
    DbfTable *table = nullptr;
    ReferenceLoadContext context;
    ReferenceLoadHooks hooks;
    // Counts the rows that went in, and is also the source of the numbers given to keyParam and of
    // the generator's new value.
    qint64 inserted = 0;
    // Filled when the generator could not be set. The rows are committed by then, so the failure
    // is reported and undoes nothing.
    QString generatorError;
};

// The whole file is read and checked before the book is touched: a blank
// record, one without its key or with a key read before, a value its column
// cannot take, or a file with nothing to load keeps the old rows.
class ReferenceFile : public LoadFile
{
public:
    // Goes over the file twice before any SQL runs: first for the records and their keys, then as
    // a trial reading of each parameter. What it finds is gathered in `refusals` and not thrown.
    ReferenceFile(const ReferenceLoader &loader, const QString &path, const LoadContext &context)
        : m_loader(loader)
    {
        // The pointer form of any_cast gives null for an empty or different content instead of
        // throwing. The type must match exactly, so the caller has to put in a ReferenceRun * and
        // nothing else.
        if (auto *const *given = std::any_cast<ReferenceRun *>(&context.extra))
            m_run = *given;
        // A load started without RunReferenceLoad has no run to share: the object uses its own,
        // with the context rebuilt from the load's and without hooks.
        if (!m_run) {
            m_own.context = {context.clinicCode, context.clinicNumber, context.today};
            // From here m_run may point into this very object, so it must not be copied or moved.
            m_run = &m_own;
        }
        // A table handed over is used as it is and `path` is not opened; otherwise the file is
        // opened here for reading only.
        if (!m_run->table) {
            m_file.open(path, DbfTable::Access::ReadOnly);
            m_run->table = &m_file;
        }
        DbfTable &table = *m_run->table;
        // The filter is the one store() applies, so the records that are checked are the records
        // that will be inserted.
        const auto accepts = [this](const DbfTable &t) { return takes(t); };
        CheckDbfRecords(table, accepts, m_loader.keyFields, refusals);
        if (refusals.keepOld())
            return;
        // Every value the insert binds is read now: a field the file lacks
        // or a number that is none refuses the file, not the transaction.
        try {
            // The values are read and thrown away; what counts is whether reading them fails.
            for (table.first(); !table.eof(); table.next()) {
                if (!takes(table))
                    continue;
                // Caught per record, so the pass goes on and the user sees all the faulty records
                // at once. The first bad value ends its record, which is thus listed once in this
                // pass.
                try {
                    for (const auto &p : m_loader.params)
                        p.value(table, m_run->context);
                } catch (const platform::dbf::DbfError &e) {
                    refusals.refuse(m_loader.failureText ? m_loader.failureText(table)
                                                         : QStringLiteral("запись %1").arg(table.recNo()),
                                    e.message());
                }
            }
        } catch (const std::exception &e) {
            refusals.unreadable(ExceptionMessage(e));
        }
    }

    // Relies on the constructor's check: the old rows go first and the new ones follow from the
    // same table, so the file must not change in between.
    void store(platform::db::Connection &connection) override
    {
        DbfTable &table = *m_run->table;
        const ReferenceLoadContext &context = m_run->context;
        // Must be zero before the first row, as the numbering of keyParam starts from it.
        m_run->inserted = 0;
        // No condition is passed, since the file replaces the book as a whole.
        platform::db::deleteDerived(connection, m_loader.table, QString(), {}, "the book the checked file replaces");
        if (m_run->hooks.beforeFirstRow)
            m_run->hooks.beforeFirstRow();
        // The check has left the table at its end, so it is taken back to the first record.
        for (table.first(); !table.eof(); table.next()) {
            if (takes(table)) {
                // Made anew for each record, so no value of the previous row can be bound again.
                platform::db::Params params;
                for (const auto &p : m_loader.params)
                    params.set(p.name, p.value(table, context));
                // The number is taken before the insert but counted after its success, so a
                // refused row leaves no gap: after two stored rows and a refused one, the next row
                // is again tried as 3.
                if (!m_loader.keyParam.isEmpty())
                    params.set(m_loader.keyParam, m_run->inserted + 1);
                try {
                    connection.execute(m_loader.insertSql, params);
                    ++m_run->inserted;
                } catch (const std::exception &e) {
                    // Rethrown unchanged, so that the failure ends store() and the remaining
                    // records are not tried.
                    if (m_loader.failing == FailingRow::Stop)
                        throw;
                    refusals.refuse(m_loader.failureText ? m_loader.failureText(table) : QString(), ExceptionMessage(e));
                }
            }
            // Runs for skipped and refused records too, so a progress bar can be set to the record
            // count of the file.
            if (m_run->hooks.recordDone)
                m_run->hooks.recordDone();
        }
        // Refusals noted during the inserts may mean that the old rows are kept; the new ones then
        // need no finishing.
        if (refusals.keepOld())
            return;
        // Rows the load itself wrote: their empty end date made NULL.
        for (const QString &name : m_loader.emptyEndDateIn)
            platform::db::writeDerived(connection, name, QStringLiteral("DAT_END = NULL"), QStringLiteral("DAT_END = ?"),
                                       {QVariant(kEmptyDateDay)}, "loaded rows' empty end date");
    }

    // A rollback does not undo a generator: it follows the commit.
    void afterCommit(platform::db::Connection &connection) override
    {
        if (m_loader.generator.isEmpty())
            return;
        // Nothing may escape from here: the new rows are already committed, and an exception would
        // make a finished load look like one that wrote nothing.
        try {
            connection.setGenerator(m_loader.generator, m_run->inserted);
        } catch (const std::exception &e) {
            m_run->generatorError = ExceptionMessage(e);
        }
    }

private:
    // A loader without a filter takes every record.
    bool takes(const DbfTable &t) const { return !m_loader.accepts || m_loader.accepts(t, m_run->context); }

    // A reference and not a copy, which holds because the loaders live in the static list.
    const ReferenceLoader &m_loader;
    ReferenceRun *m_run = nullptr;
    ReferenceRun m_own;
    DbfTable m_file;
};

// The loads' list holds every loader, by its key (the materials tariffs by
// their table).
QString loadName(const ReferenceLoader &loader)
{
    // Used both when a load is registered and when it is looked up, so the two names cannot drift
    // apart.
    return loader.key.isEmpty() ? loader.table : loader.key;
}

QString storedKeys(const ReferenceLoader &loader)
{
    // Columns given outright are returned as they are. Without key fields the result is the same
    // empty text, which means that the load has no key.
    if (!loader.keyColumns.isEmpty() || loader.keyFields.isEmpty())
        return loader.keyColumns;
    // The first bracket opens the column list, and the text up to the first comma is the key:
    // "insert into V024 (IDDKK,DKKNAME,DATEBEG) ..." gives IDDKK.
    const int open = int(loader.insertSql.indexOf(QLatin1Char('(')));
    return loader.insertSql.mid(open + 1).section(QLatin1Char(','), 0, 0).trimmed();
}

const QHash<QString, const Load *> &referenceLoads()
{
    // Each loader is registered once, on the first call, whoever makes it. The map keeps the
    // addresses of the loads registerLoad returns, so these must stay in place.
    static const QHash<QString, const Load *> loads = [] {
        QHash<QString, const Load *> out;
        for (const ReferenceLoader &loader : ReferenceLoaders()) {
            const QString name = loadName(loader);
            const QString file = loader.expectedFile.isEmpty() ? loader.key.toUpper() + QStringLiteral(".DBF")
                                                                : loader.expectedFile;
            // A pointer into the static list, captured by value: the factory is called long after
            // this loop has ended.
            const ReferenceLoader *kept = &loader;
            out.insert(name, &registerLoad({name, file, kBookNotLoaded, {loader.table}, loader.clinics,
                                            storedKeys(loader),
                                            [kept](const QString &path, const LoadContext &context) {
                                                return std::unique_ptr<LoadFile>(
                                                    std::make_unique<ReferenceFile>(*kept, path, context));
                                            }}));
        }
        return out;
    }();
    return loads;
}

// Forces the registration while the program's statics are initialised, so the loads are known
// before anyone asks for one through RunReferenceLoad. The value itself is never read.
[[maybe_unused]] const bool referenceLoadsRegistered = !referenceLoads().isEmpty();

} // namespace

// Expects `table` to be open already. OtherFile is returned before anything is touched and leaves
// `error` as it was; each Stopped fills it when the caller gave one.
ReferenceLoadResult RunReferenceLoad(platform::db::Connection &connection, const ReferenceLoader &loader,
                                     DbfTable &table, const QString &fileName, const ReferenceLoadContext &context,
                                     const ReferenceLoadHooks &hooks, QString *error)
{
    // The folder is dropped and letter case ignored, so a path ending in "v024.dbf" matches
    // V024.DBF. A loader without an expected name skips the test.
    if (!loader.expectedFile.isEmpty() && QFileInfo(fileName).fileName().toUpper() != loader.expectedFile)
        return ReferenceLoadResult::OtherFile;
    const Load *load = referenceLoads().value(loadName(loader));
    if (!load) {
        if (error)
            *error = kBookNotLoaded;
        return ReferenceLoadResult::Stopped;
    }
    // Lives on this stack frame and is reached by pointer during the load, so it has to outlast
    // the runLoad call; its results are read right after it.
    ReferenceRun run;
    run.table = &table;
    run.context = context;
    run.hooks = hooks;
    LoadContext loadContext{context.clinicCode, context.hospitalCode, context.today, &run};
    const LoadOutcome outcome = runLoad(*load, connection, fileName, loadContext);
    if (!outcome.loaded()) {
        if (error)
            *error = outcome.message;
        return ReferenceLoadResult::Stopped;
    }
    // The one Stopped result after which the new rows are in the table: the message tells the user
    // that the book is loaded and only its counter is not set. The last-step hook and the closing
    // box are left out.
    if (!run.generatorError.isEmpty()) {
        if (error)
            *error = QStringLiteral("Справочник загружен, но счётчик кодов не установлен: ") + run.generatorError;
        return ReferenceLoadResult::Stopped;
    }
    // Hooks may be empty, hence the tests. This one runs ahead of the box, so its work is done
    // when the user reads the message.
    if (hooks.afterLastStep)
        hooks.afterLastStep();
    // STANDART and VMP have no completion text and therefore end without a box.
    if (!loader.completion.isEmpty() && hooks.showBox)
        hooks.showBox({QCoreApplication::applicationName(), loader.completion});
    return ReferenceLoadResult::Loaded;
}
