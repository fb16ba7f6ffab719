// The run-time groups the first connection creates: query, provider and
// client dataset triples named with the prefix F, their generators and data
// sources. Each group is made only when it does not exist yet, so later
// connections reuse them; all live until the module is destroyed.
#include "core/TDatamod.h"

#include <QDate>

using platform::db::ClientDataSet;
using platform::db::FieldType;

namespace {

QString L(const char *s) { return QString::fromLatin1(s); }

// Starting type and value of one statement parameter. Entries are matched to parameters by
// position, not by name, so a list of these has to follow the order of the colon names in the SQL.
struct ParamInit
{
    FieldType type;
    QVariant value; // invalid: NULL
};

// The columns read from SMP_CALLS. A column that is not listed here does not reach FcdsSMPCalls,
// since the statement has no "select *".
const char *const kSmpCallColumns[] = {
    "ID_SMP_CALLS", "PATIENT_ID", "CALL_DATE", "CALL_TIME", "AGE_VALUE", "AGE_EI",
    "PATIENT_ADDRESS", "CALLING_INFO", "COMPLAINTS", "CALL_TIME_BEGIN", "CALL_TIME_END",
    "POLSER", "POLNUM", "SMO", "POLVID", "DATE_POL", "TIME_PERED", "TIME_MO", "OSL_EF",
    "CALL_GO_TIME_OUT", "CALL_TOTAL_TIME", "MKB_KOD", "DOCTOR_KOD", "SMP_STAFF",
    "HELP_LPU_WHERE", "DATE_INPUT", "USER_ID", "CALL_TYPE", "CALL_STAFF_SPEC", "CALL_TARGET",
    "CALL_RESULT", "HOSPITAL_KOD", "CALL_DIFFICULTIES", "CALL_TRAUMA", "CALL_LENGTH",
    "CALL_NUMBER", "EFFECTS", "TEL", "DRINKED", "GEMODI", "OPC", "CALL_TIME_ARRIVAL",
    "CALL_GO_TIME", "CALL_TIME_IN_SMP", "CALL_PARAM", "CALL_PLACE", "CALL_HOW_TO_CAR",
    "CALL_LATER_REASON", "CALL_WHAT_TO_DO", "COST"};

// Builds the select for FcdsSMPCalls. Each listed column gets the T1. prefix, because the join
// brings in PATIENT as well: the first becomes "T1.ID_SMP_CALLS". The inner join drops calls whose
// PATIENT_ID has no patient row, and F_PATIENT_FIO is NULL as soon as one of the three name parts
// is NULL, by the SQL rule for ||.
QString smpCallsStatement()
{
    QStringList columns;
    for (const char *c : kSmpCallColumns)
        columns << QStringLiteral("T1.") + L(c);
    return QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QLatin1Char(',')
        + QStringLiteral("T2.LAST_NAME || ' ' || T2.FIRST_NAME || ' ' || T2.MIDDLE_NAME as F_PATIENT_FIO ")
        + QStringLiteral("  from SMP_CALLS T1 ") + QStringLiteral("  inner join PATIENT T2 ")
        + QStringLiteral("    on (T2.IDP = T1.PATIENT_ID) ")
        + QStringLiteral("  where (T1.CALL_DATE >= :P_BEGIN_DATE) and ")
        + QStringLiteral("        (T1.PATIENT_ID between :P_IDP_LOW and :P_IDP_HIGH) ")
        + QStringLiteral("  order by T1.CALL_DATE desc, T1.CALL_TIME desc");
}

} // namespace

// The first group: the users' rights, reloaded at every connection.
void TDatamod::createUserRights()
{
    // The member itself is the guard: once it is set, a later call keeps the existing chain. This
    // method only builds the chain; it does not open it.
    if (FcdsUserRights)
        return;
    FcdsUserRights = makeChain(QStringLiteral("FcdsUserRights"), QStringLiteral("FsdsUserRights"),
                               QStringLiteral("FdspUserRights"), QStringLiteral("FdsUserRights"),
                               QStringLiteral("SELECT * FROM USER_RIGHTS"));
}

// Builds the remaining groups once, guarded by m_runtimeCreated. Several datasets are opened along
// the way, so the connection has to be usable by then, and cdsReabMI from createSharedComponents
// has to exist already.
void TDatamod::createRuntimeComponents()
{
    if (m_runtimeCreated)
        return;
    m_runtimeCreated = true;

    // One triple: the SQL dataset is "Fsds…" unless the Part names it (or
    // gives that name to the provider).
    const auto triple = [this](const QString &cds, const QString &provider, const QString &sql,
                               std::initializer_list<ParamInit> params = {},
                               const QString &dataSource = {}, QString sds = {}) {
        if (sds.isEmpty()) {
            // The client dataset's name has to start with a four-letter prefix, which mid(4) cuts
            // off: FcdsMyAnal leaves MyAnal and gives FsdsMyAnal.
            sds = QStringLiteral("Fsds") + cds.mid(4);
            // Names are the keys by which components are found, so the SQL dataset must not share
            // one with its provider. FcdsNPunktKLADROne comes with the provider
            // FsdsNPunktKLADROne, and its SQL dataset therefore becomes FqryNPunktKLADROne.
            if (sds == provider)
                sds = QStringLiteral("Fqry") + cds.mid(4);
        }
        ClientDataSet *c = makeChain(cds, sds, provider, dataSource, sql);
        int i = 0;
        for (const ParamInit &p : params) {
            // Surplus starting values are ignored, and parameters beyond the end of the list are
            // left as makeChain set them.
            if (i >= c->Params().Count())
                break;
            // The client dataset and the SQL dataset each have their own parameter list, so type
            // and value are written to both. Index i has to stand for the same parameter in the
            // two lists.
            for (ClientDataSet *ds : {c, dataSet(sds)}) {
                ds->Params()[i].DataType = p.type;
                ds->Params()[i].Value = p.value;
            }
            ++i;
        }
        return c;
    };
    // Returns the procedure, so a caller can go on to declare its inputs and outputs.
    const auto gen = [this](const char *name, const char *procedure) {
        return makeProc(L(name), L(procedure));
    };
    const ParamInit int0{FieldType::Integer, 0};
    const ParamInit int1{FieldType::Integer, 1};
    // The digits in str13 and str17 set no length: both entries are a string type with an invalid
    // value, that is NULL.
    const ParamInit str13{FieldType::String, {}};
    const ParamInit str17{FieldType::String, {}};
    constexpr auto I = FieldType::Integer;

    triple(QStringLiteral("FcdsMyAnal"), QStringLiteral("FdspMyAnal"),
           QStringLiteral("SELECT DISTINCT(KOD_AN) FROM ANALSELF WHERE IDP = :P_IDP ORDER BY KOD_AN"), {int0});

    triple(QStringLiteral("FcdsTezaurusTree"), QStringLiteral("FdspTezaurusTree"),
           QStringLiteral("select * from DH_TEZAURUS_TREE_GET (:P_VIRTUAL)"), {int0});
    // Parameter names and order are declared by hand and have to agree with the stored procedures.
    // Insert and update differ: only the insert takes P_ID_PARENT and P_TYPE_INS and declares
    // outputs, and only the update takes the three P_READ_ values. A change to one list does not
    // carry over to the other.
    auto *ins = gen("FspInsTezaurusTree", "DH_TEZAURUS_TREE_INS");
    ins->DeclareInput(QStringLiteral("P_ID_DH_TEZAURUS_TREE"), I);
    ins->DeclareInput(QStringLiteral("P_ID_PARENT"), I);
    ins->DeclareInput(QStringLiteral("P_DISPLAY_NAME"), FieldType::String, 150);
    ins->DeclareInput(QStringLiteral("P_TYPE_ELEMENT"), I);
    ins->DeclareInput(QStringLiteral("P_TYPE_INS"), I);
    ins->DeclareInput(QStringLiteral("P_KOD_TEZ"), I);
    ins->DeclareOutput(QStringLiteral("F_N_LEFT"), I);
    ins->DeclareOutput(QStringLiteral("F_ID_DH_TEZAURUS_TREE"), I);
    auto *upd = gen("FspUpdTezaurusTree", "DH_TEZAURUS_TREE_UPD");
    upd->DeclareInput(QStringLiteral("P_ID_DH_TEZAURUS_TREE"), I);
    upd->DeclareInput(QStringLiteral("P_DISPLAY_NAME"), FieldType::String, 150);
    upd->DeclareInput(QStringLiteral("P_TYPE_ELEMENT"), I);
    upd->DeclareInput(QStringLiteral("P_KOD_TEZ"), I);
    upd->DeclareInput(QStringLiteral("P_READ_NAME"), FieldType::String, 150);
    upd->DeclareInput(QStringLiteral("P_READ_TYPE"), I);
    upd->DeclareInput(QStringLiteral("P_READ_KOD"), I);
    gen("FspDelTezaurusTree", "DH_TEZAURUS_TREE_DEL")
        ->DeclareInput(QStringLiteral("P_ID_DH_TEZAURUS_TREE"), I);
    gen("FspID_TezaurusData", "DH_TEZAURUS_DATA_GEN_ID");

    // The SQL dataset's name is passed outright, though it equals the one triple would derive.
    triple(QStringLiteral("FcdsTezaurusData"), QStringLiteral("FdspTezaurusData"),
           QStringLiteral("select * from DH_TEZAURUS_DATA"), {}, {}, QStringLiteral("FsdsTezaurusData"));
    triple(QStringLiteral("FcdsDHPaterns"), QStringLiteral("FdspDHPaterns"), QStringLiteral("select * from DH_PATTERNS"),
           {}, {}, QStringLiteral("FsdsDHPaterns"));
    gen("FspID_DHPaterns", "DH_PATTERNS_GEN_ID");

    triple(QStringLiteral("FcdsStac"), QStringLiteral("FdspStac"),
           QStringLiteral("select * from STACIONAR where IDP = :P_IDP order by DATE_ENTER desc, IDH desc"), {int0});
    gen("FspIDStac", "STAC_GEN_ID");
    // The join to STACIONAR lets the operations be selected by patient, so one load covers all the
    // patient's stays and not a single one. The parameter is IDP here, without the P_ used by most
    // neighbours.
    triple(QStringLiteral("FcdsStacOper"), QStringLiteral("FdspStacOper"),
           QStringLiteral("select T1.*  from STAC_OPERATIONS T1   inner join STACIONAR T2    on T2.IDH = "
                          "T1.STACIONAR_ID   where T2.IDP = :IDP  order by T1.OPER_DATE"),
           {int0});
    gen("FspIDStacOper", "STAC_OPERATIONS_GEN_ID");
    // Reads the table ZNO for one IDH, whatever the dataset's name suggests.
    triple(QStringLiteral("FcdsStacServ"), QStringLiteral("FdspStacServ"), QStringLiteral("select * from ZNO  where IDH = :IDH"),
           {int0});
    gen("FspIDStacServ", "STAC_SERVICES_GEN_ID");
    triple(QStringLiteral("FcdsStacOperDiffRef"), QStringLiteral("FdspStacOperDiffRef"),
           QStringLiteral("select * from STAC_OPER_DIFF_GET"), {}, QStringLiteral("FdsStacOperDiffRef"));
    gen("FspID_StacOperDiffRef", "STAC_OPER_DIFF_GEN_ID");
    // Selected by operation (STAC_OPER_ID), not by stay or patient, so it has to be reloaded when
    // another operation becomes current.
    triple(QStringLiteral("FcdsStacOperDiffs"), QStringLiteral("FdspStacOperDiffs"),
           QStringLiteral("select T1.ID_STAC_OPER_DIFFS, T1.STACIONAR_ID, T1.STAC_OPER_ID, T1.KOD_DIFF  from "
                          "STAC_OPER_DIFFS T1  where T1.STAC_OPER_ID = :P_STAC_OPER_ID"),
           {int0}, QStringLiteral("FdsStacOperDiffs"));
    gen("FspID_StacOperDiffs", "STAC_OPER_DIFFS_GEN_ID");
    triple(QStringLiteral("FcdsDrugIntolerance"), QStringLiteral("FdspDrugIntolerance"),
           QStringLiteral("select *  from DRUG_INTOLERANCE T1  where T1.PATIENT_ID = :P_IDP"), {int0});
    gen("FspID_DrugIntolerance", "DRUG_INTOLERANCE_GEN_ID");

    FcdsVisitsRKV = triple(QStringLiteral("FcdsVisitsRKV"), QStringLiteral("FdspVisitsRKV"),
                           QStringLiteral("SELECT * FROM VISITS_RKV WHERE PATIENT_ID = :P_PATIENT_ID"), {int0},
                           QStringLiteral("FdsVisitsRKV"));
    // The provider is FdspVisitMI while the dataset and data source say VisitsMI. Look each one up
    // by its exact name.
    FcdsVisitsMI = triple(QStringLiteral("FcdsVisitsMI"), QStringLiteral("FdspVisitMI"),
                          QStringLiteral("SELECT * FROM VISITS_MI WHERE PATIENT_ID = :P_PATIENT_ID ORDER BY DATE_VISIT"),
                          {int0}, QStringLiteral("FdsVisitsMI"));
    // The dataset is made in createSharedComponents without a data source; only the source is
    // added here.
    makeDataSource(QStringLiteral("dsReabMI"), dataSet(QStringLiteral("cdsReabMI")));
    gen("FspIDReab", "REAB_MI_GEN_ID");

    createPatternStoreDataSets();

    FcdsVisitPREG = triple(QStringLiteral("FcdsVisitPREG"), QStringLiteral("FdspVisitPREG"),
                           QStringLiteral("SELECT * FROM VISITS_PREG WHERE PATIENT_ID = :P_PATIENT_ID ORDER BY "
                                          "ID_VISITS_PREG"),
                           {int0}, QStringLiteral("FdsVisitPREG"));
    // Starts with NULL where the neighbours start with 0. PATIENT_ID = NULL is never true, so
    // opening it before a patient is set returns no rows.
    triple(QStringLiteral("FcdsHList"), QStringLiteral("FdspHList"),
           QStringLiteral("select * from HOSPITAL_LIST T1 where T1.PATIENT_ID = :P_PATIENT_ID ORDER BY DATEV desc"),
           {ParamInit{I, {}}});
    gen("FspID_HList", "HOSPITAL_LIST_GEN_ID");

    // The starting values go in by position: P_IDP gets 1 and P_IDV gets 0. The comparison is >=,
    // so a row with IDV 0 belongs to the result.
    FcdsMO = triple(QStringLiteral("FcdsMO"), QStringLiteral("FdspMO"),
                    QStringLiteral("select * from MEDOSM T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY "
                                   "DAT_B_DD desc"),
                    {int1, int0});
    gen("FspID_MO", "MO_GEN_ID");
    // Runs the statement once with the starting values and leaves the dataset closed. A table or
    // column the database does not have therefore shows up while the components are being created,
    // not at first use.
    FcdsMO->Open();
    FcdsMO->Close();

    // WID and the lower date bound are fixed in the text; only PKSG and PCODVMP are parameters, in
    // that order. The assembled condition begins "where WID=6 and KOD_KSG=:PKSG".
    ClientDataSet *work2 = triple(
        QStringLiteral("FcdsWork2"), QStringLiteral("FdspWork2"),
        QStringLiteral("select * from KSGUK where WID=") + QString::number(6)
            + QStringLiteral(" and KOD_KSG=:PKSG and COD_VMP=:PCODVMP and DAT>=") + QStringLiteral("'01.01.2014'"),
        {ParamInit{FieldType::String, QString()}, ParamInit{FieldType::String, QString()}});
    work2->Open();
    work2->Close();

    // The comparison is a strict >, unlike the >= of FcdsMO: with P_IDV at 0, a row whose IDV is 0
    // is left out here but returned there.
    FcdsDD = triple(QStringLiteral("FcdsDD"), QStringLiteral("FdspDD"),
                    QStringLiteral("select * from PAT_KARTA_DD T1 where T1.IDP = :P_IDP AND T1.IDV> :P_IDV ORDER BY "
                                   "DAT_B_DD desc"),
                    {int1, int0});
    gen("FspID_DD", "DD_GEN_ID");
    FcdsDD->Open();
    FcdsDD->Close();
    // Closes the SQL side of FcdsWork2 as well, under the name triple derived for it;
    // work2->Close() was called on the client dataset.
    dataSet(QStringLiteral("FsdsWork2"))->Close();

    // Needs both the patient and the stay. The trial open runs with P_IDP 1 and P_IDH 0.
    ClientDataSet *cov = triple(QStringLiteral("FcdsCov"), QStringLiteral("FdspCov"),
                                QStringLiteral("select * from STAC_COVID T1 where T1.IDP = :P_IDP AND T1.IDH = :P_IDH"),
                                {int1, int0});
    cov->Open();
    cov->Close();

    // No starting values are passed, so P_BEGIN_DATE, P_IDP_LOW and P_IDP_HIGH have to be set
    // before opening. Setting both IDP bounds to the same number narrows the list to one patient.
    FcdsSMPCalls = triple(QStringLiteral("FcdsSMPCalls"), QStringLiteral("FdspSMPCalls"), smpCallsStatement(), {},
                          QStringLiteral("FdsSMPCalls"));
    gen("FspID_SMP", "SMP_CALLS_GEN_ID");

    // Selects a span of codes, both ends included. The bounds start as NULL, which matches no row,
    // so an early open does not pull in the whole classifier.
    triple(QStringLiteral("FcdsNPunktKLADR"), QStringLiteral("FdspNPunktKLADR"),
           QStringLiteral("select * from KLADR where CODE between :P_REGION_FIRST and :P_REGION_LAST"),
           {str13, str13}, QStringLiteral("FdsNPunktKLADR"));
    triple(QStringLiteral("FcdsStreetKLADR"), QStringLiteral("FdspStreetKLADR"),
           QStringLiteral("select DISPLAY_NAME, SOCR, CODE from KLADRS where CODE between :P_NPUNKT_FIRST and "
                          ":P_NPUNKT_LAST"),
           {str17, str17}, QStringLiteral("FdsStreetKLADR"));
    // The "One" variants fetch a single code by equality instead of a span. Their providers carry
    // the Fsds names, so the SQL datasets are reached under Fqry.
    triple(QStringLiteral("FcdsNPunktKLADROne"), QStringLiteral("FsdsNPunktKLADROne"),
           QStringLiteral("select DISPLAY_NAME, SOCR, CODE from KLADR where CODE = :P_NPUNKT_CODE"), {str13},
           QStringLiteral("FdsNPunktKLADROne"));
    triple(QStringLiteral("FcdsStreetKLADROne"), QStringLiteral("FsdsStreetKLADROne"),
           QStringLiteral("select DISPLAY_NAME, SOCR, CODE from KLADRS where CODE = :P_STREET_CODE"), {str17});

    // The suffix makes the component names and the second entry is the table. {"Ksgspr", "KSGSPR"}
    // gives FcdsKsgspr, FdspKsgspr and FsdsKsgspr over "select * from KSGSPR". The suffix keeps
    // its own letter case, because the names are built from it unchanged.
    const std::pair<const char *, const char *> tables[] = {
        {"Tarif", "TARIF"}, {"Tarifusl", "TARIFUSL"}, {"Dolg", "DOLG"}, {"Tarifst", "TARIFST"},
        {"TarifDF", "TARIFDF"}, {"Tarifdd", "TARIFDD"}, {"Ksgspr", "KSGSPR"}};
    for (const auto &[suffix, table] : tables) {
        const QString s = L(suffix);
        ClientDataSet *c = triple(QStringLiteral("Fcds") + s, QStringLiteral("Fdsp") + s,
                                  QStringLiteral("select * from ") + L(table));
        // These data sources have no F prefix: FcdsTarif is attached to dsTarif.
        dataSource(QStringLiteral("ds") + s)->SetDataSet(c);
    }

    triple(QStringLiteral("FcdsVUZ"), QStringLiteral("FdspVUZ"), QStringLiteral("select * from VUZ"), {},
           QStringLiteral("FdsVUZ"));
    gen("FspID_VUZ", "VUZ_GEN_ID");
    gen("FspVUZFind", "VUZ_FIND");

    // The starting date is the zero day of OLE dates, so until P_D is set practically every call
    // with a CALLDATE qualifies. Rows with a NULL date do not.
    ClientDataSet *calls = triple(QStringLiteral("FcdsCallsHome"), QStringLiteral("FdspCallsHome"),
                                  QStringLiteral("select * from CALLSHOME where CALLDATE>=:P_D"),
                                  {ParamInit{FieldType::Date, QDate(1899, 12, 30)}});
    dataSource(QStringLiteral("dsCallsHome"))->SetDataSet(calls);

    // A bare SQL source, with no provider or client dataset made beside it. It returns one
    // patient's home calls whose SERVED is still NULL.
    makeSource(QStringLiteral("FsdsCallsHomeOpen"),
               QStringLiteral("select * from CALLSHOME where IDP=:P_IDP and SERVED IS NULL"), nullptr);
}
