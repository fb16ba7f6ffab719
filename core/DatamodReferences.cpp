// Reference books, trees, settings and users, the report-tables database's
// components and the general-purpose datasets of the data module.
#include "core/TDatamod.h"

using platform::db::ClientDataSet;
using platform::db::FieldType;

namespace {

// Creates by name the datasets, providers, data sources and stored procedures that the rest of the
// data module later looks up by the same names. The uniform code-and-name books come from a table
// of CodeBook rows, while sets with parameters, special providers or another connection are built
// one by one. The path of a typical set is source query, provider, client dataset and, where
// named, data source. Components must exist before they are looked up or adjusted, so the order of
// the statements matters.
struct CodeBook
{
    // Must begin with a three-letter prefix, because the names of the query and the provider are
    // made by cutting it off.
    const char *cds;
    const char *sql;
    const char *ds;
    // The name of the component, such as spIDRegions; the database procedure it calls is in the
    // next field.
    const char *generator;
    const char *procedure;
};

// The code-and-name books over their _GET procedures.
const CodeBook kCodeBooks[] = {
    {"cdsRegions", "SELECT * FROM REGIONS_GET", "dsRegions", "spIDRegions", "REGIONS_GEN_ID"},
    {"cdsNPunkt", "SELECT * FROM NPUNKT_GET", "dsNPunkt", "spIDNPunkt", "NPUNKT_GEN_ID"},
    {"cdsStreets", "SELECT * FROM STREETS_GET", "dsStreets", "spIDStreets", "STREETS_GEN_ID"},
    {"cdsDistricts", "SELECT * FROM DISTRICTS_GET", "dsDistricts", "spIDDistricts", "DISTRICTS_GEN_ID"},
    {"cdsSocial", "SELECT * FROM SOCIAL_GET", "dsSocial", "spIDsocial", "SOCIAL_GEN_ID"},
    {"cdsLgota", "SELECT * FROM LGOTA_GET", "dsLgota", "spIDlgota", "LGOTA_GEN_ID"},
    {"cdsInvalid", "SELECT * FROM INVAL_GET", "dsInval", "spIDInval", "INVAL_GEN_ID"},
    {"cdsGroupsRisk", "SELECT * FROM GROUPS_RISK_GET", "dsGroupsRisk", "spIDGroupsRisk", "GROUPS_RISK_GEN_ID"},
    {"cdsHealthGroup", "SELECT * FROM HEALTH_GROUP_GET", "dsHealthGroup", "spIDHealthGroup", "HEALTH_GROUP_GEN_ID"},
    {"cdsMedActions", "SELECT * FROM ACTIONS_GET", "dsMedActions", "spIDActions", "ACTIONS_GEN_ID"},
    {"cdsHospital", "SELECT * FROM HOSPITAL_GET", "dsHospital", "spIDHospital", "HOSPITAL_GEN_ID"},
    {"cdsDepart", "SELECT * FROM DEPARTMENT_GET", "dsDepart", "spIDDepart", "DEPARTMENT_GEN_ID"},
    {"cdsVisitPurpopes", "SELECT * FROM VISIT_PURPOSES_GET", "dsVisitPurpopes", "spIDVisitPurpopes", "VISIT_PURPOSES_GEN_ID"},
    {"cdsVisitPlaceService", "SELECT * FROM VISIT_PLACE_SERVICE_GET", "dsVisitPlaceService", "spIDVisitPlaceService", "VISIT_PLACE_SERVICE_GEN_ID"},
    {"cdsPaymentKind", "SELECT * FROM PAYMENT_KIND_GET", "dsPaymentKind", "spIDPaymentKind", "PAYMENT_KIND_GEN_ID"},
    {"cdsResult", "select * from RESULTS_GET", "dsResult", "spIDResult", "RESULTS_GEN_ID"},
    {"cdsTrauma", "SELECT * FROM TRAUMA_GET", "dsTrauma", "spIDTrauma", "TRAUMA_GEN_ID"},
    {"cdsSpPreg", "select * from PREG_GET", "dsSpPreg", "spIDPreg", "PREG_GEN_ID"},
    {"cdsLabC", "select * from LabC_GET", "dsLabC", "spIDLabC", "LABC_GEN_ID"},
    {"cdsPlaceV", "select * from PLACEV_GET", "dsPlaceV", "spIDPlaceV", "PLACEV_GEN_ID"},
    {"cdsCircs", "select * from CIRCS_GET", "dsCircs", "spIDCircs", "CIRCS_GEN_ID"},
    {"cdsProfilk", "select * from PROFILK_GET", "dsProfilk", "spIDProfilk", "PROFILK_GEN_ID"},
    {"cdsMisc", "select * from MISC_GET", "dsMisc", "spIDMisc", "MISC_GEN_ID"},
    {"cdsAnGroup", "select * from ANAL_GROUPS_GET", "dsAnGroup", "spIDAnGroup", "ANGROUP_GEN_ID"},
    {"cdsDrugGroups", "SELECT * FROM DRUG_GROUPS_GET", "dsDrugGroups", "spIDDrugGroups", "DRUG_GROUPS_GEN_ID"},
    {"cdsProfession", "SELECT * FROM PROFESSION_GET", "dsProfession", "spIDProfession", "PROFESSION_GEN_ID"},
    {"cdsDoctor", "SELECT * FROM DOCTORS_GET", "dsDoctor", "spIDDoctor", "DOCTORS_GEN_ID"},
};

// For component, procedure and SQL text held as plain literals; Latin-1 conversion limits it to
// such text, so Cyrillic does not belong here.
QString L(const char *s) { return QString::fromLatin1(s); }

// "cdsX" -> "qryX" / "dspX": the names of a chain whose Part names only the
// client dataset.
QString renamed(const QString &cds, const char *prefix)
{
    // Drops the first three characters without checking them: cdsRegions gives Regions, and so
    // qryRegions and dspRegions.
    return QString::fromLatin1(prefix) + cds.mid(3);
}

} // namespace

// Builds the components in groups. A few are also kept in members such as cdsUsers and
// cdsOurHospitals, which other methods use directly; the rest are reached by name.
void TDatamod::createReferenceComponents()
{
    // The report-tables connection. Components given this pointer belong to it; the others leave
    // the argument out or pass nullptr.
    auto *tab = &SQLConnectF1Tables;
    // Suits only sets whose source is named qry plus the common stem. Sets with an sds source call
    // makeChain with all the names spelled out.
    const auto chain = [this](const QString &cds, const QString &ds, const QString &sql) {
        return makeChain(cds, renamed(cds, "qry"), renamed(cds, "dsp"), ds, sql);
    };
    // Makes the procedure component without declaring parameters; where they are needed, the
    // result is handed to inputs.
    const auto gen = [this](const char *name, const char *procedure) {
        return makeProc(L(name), L(procedure));
    };
    // Declares the inputs in the order of the list, each with its type. Outputs carry no type in
    // the list because every one is declared as Integer.
    const auto inputs = [](StoredProc *sp, std::initializer_list<std::pair<const char *, FieldType>> in,
                           std::initializer_list<const char *> out = {}) {
        for (const auto &[n, t] : in)
            sp->DeclareInput(L(n), t);
        for (const char *n : out)
            sp->DeclareOutput(L(n), FieldType::Integer);
    };
    constexpr auto I = FieldType::Integer;
    constexpr auto S = FieldType::String;
    constexpr auto N = FieldType::Numeric;

    // ---- Code-and-name books
    for (const CodeBook &b : kCodeBooks) {
        // The chain and the key procedure of a book are made together, so a new book needs only
        // one more row in the table.
        chain(L(b.cds), L(b.ds), L(b.sql));
        gen(b.generator, b.procedure);
    }

    // ---- Other books and trees
    chain(QStringLiteral("cdsRef"), {}, QStringLiteral("select * from  REFERENCE_GET"));
    // The two outputs let the caller learn the position and key of the row the procedure has
    // added.
    inputs(gen("spInsRef", "REFERENCE_INS"), {{"P_N_LEFT", I}, {"P_DISPLAY_NAME", S}, {"P_DESCRIPTION", S}},
           {"F_N_LEFT", "F_ID_REF"});
    inputs(gen("spDelRef", "REFERENCE_DEL"), {{"P_N_LEFT_DELETED", I}});

    // Unlike cdsRef and cdsUsl, this set also gets a data source.
    chain(QStringLiteral("cdsIndices"), QStringLiteral("dsIndices"), QStringLiteral("select * from  INDICES"));
    inputs(gen("spInsIndices", "INDICES_INS"),
           {{"P_REF_ID", I}, {"P_DISPLAY_NAME", S}, {"P_KOD_ALT", S}, {"P_EIZ", S}, {"P_KOL_DEC", I}},
           {"F_ID_INDICES"});
    // Only the insert procedure is made here, with no chain beside it. Its inputs and outputs have
    // the same names and types as those of spInsUsl below.
    inputs(gen("spInsMKB", "MKB_INS"),
           {{"P_ID_REF", I}, {"P_ID_PARENT", I}, {"P_DISPLAY_NAME", S}, {"P_TYPE_INS", I}},
           {"F_N_LEFT", "F_ID_REF"});

    chain(QStringLiteral("cdsUsl"), {}, QStringLiteral("select * from  REF_GET"));
    inputs(gen("spInsUsl", "REF_INS"), {{"P_ID_REF", I}, {"P_ID_PARENT", I}, {"P_DISPLAY_NAME", S}, {"P_TYPE_INS", I}},
           {"F_N_LEFT", "F_ID_REF"});
    inputs(gen("spUpdUsl", "REF_UPD"), {{"P_ID_REF", I}, {"P_DISPLAY_NAME", S}, {"P_READ_NAME", S}});
    inputs(gen("spDelUsl", "REF_DEL"), {{"P_ID_REF", I}});

    chain(QStringLiteral("cdsInd"), QStringLiteral("dsInd"), QStringLiteral("select * from  INDUSL"));
    // P_TARIF and P_UET are Numeric so that fractions survive; as Integer they would be lost.
    inputs(gen("spInsInd", "IND_INS"),
           {{"P_REF_ID", I}, {"P_DISPLAY_NAME", S}, {"P_KOD_ALT", S}, {"P_TARIF", N}, {"P_UET", N}},
           {"F_ID_INDICES"});
    gen("spGenIDInd", "IND_GEN_ID");
    // The providers are looked up by the names that chain derived, for example dspRef from cdsRef.
    // The loop must therefore stay below the four chain calls, and renaming one of those sets
    // means changing the list here too.
    for (const char *tree : {"dspRef", "dspIndices", "dspUsl", "dspInd"}) {
        provider(L(tree))->Tag = 1;
        provider(L(tree))->PropagateChanges = false;
    }

    cdsInsur = chain(QStringLiteral("cdsInsur"), QStringLiteral("dsInsur"),
                     QStringLiteral("SELECT * FROM INSUARANCE_GET (:P_VIRTUAL)"));
    // The type of P_VIRTUAL is set by hand, so code that opens the set has only the value to
    // supply. Index 0 is valid because the query text holds exactly one parameter.
    cdsInsur->Params()[0].DataType = I;
    gen("spIDInsur", "INSUARANCE_GEN_ID");

    chain(QStringLiteral("cdsWPlaces"), QStringLiteral("dsWPlaces"),
          QStringLiteral("SELECT * FROM WORKING_PLACES order by name"));
    gen("spIDWPlaces", "WORKING_PLACES_GEN_ID");
    // Takes a code and answers through the Integer output F_RESULT.
    inputs(gen("spWPlaceFind", "WPLACE_FIND"), {{"P_KOD", I}}, {"F_RESULT"});

    // Opened by LoadUserInitialValues when the user's settings give the work kind a caption.
    chain(QStringLiteral("cdsWorkKind"), QStringLiteral("dsWorkKind"),
          QStringLiteral("SELECT * FROM WORK_KIND  ORDER BY F_NAME"));
    gen("spIDWorkKind", "WORK_KIND_GEN_ID");

    chain(QStringLiteral("cdsWorkCond"), {}, QStringLiteral("select * from  WORK_CONDITION_GET"));
    // Gets the same provider settings as the trees above, but on its own, because this chain did
    // not exist yet when that loop ran.
    provider(QStringLiteral("dspWorkCond"))->Tag = 1;
    provider(QStringLiteral("dspWorkCond"))->PropagateChanges = false;
    chain(QStringLiteral("cdsWCData"), {}, QStringLiteral("SELECT * FROM WC_DATA"));
    gen("spIDWCData", "WC_DATA_GEN_ID");

    // Spelled out because the source is sdsDrugs; chain would have named it qryDrugs.
    makeChain(QStringLiteral("cdsDrugs"), QStringLiteral("sdsDrugs"), QStringLiteral("dspDrugs"),
              QStringLiteral("dsDrugs"), QStringLiteral("select * from DRUGS"));
    gen("spIDDrugs", "DRUGS_GEN_ID");
    inputs(gen("spFindDrug", "DRUGS_FIND"), {{"P_DRUG_DNAME", S}, {"P_DRUG_KOD", S}}, {"F_RESULT"});

    ClientDataSet *fak = chain(QStringLiteral("cdsFak"), QStringLiteral("dsFak"),
                               QStringLiteral("SELECT * FROM FAKULT_GET (:P_VIRTUAL)"));
    // Same treatment as cdsInsur: one parameter, typed as Integer before the first opening.
    fak->Params()[0].DataType = I;
    gen("spIDFak", "FAKULT_GEN_ID");

    chain(QStringLiteral("cdsOtdel"), QStringLiteral("dsOtdel"), QStringLiteral("SELECT * FROM OTDEL ORDER BY KOD"));
    gen("spIDOtdel", "OTDEL_GEN_ID");
    chain(QStringLiteral("cdsStandart"), QStringLiteral("dsStandart"), QStringLiteral("SELECT * FROM  STANDART"));
    gen("spIDStandart", "STANDART_GEN_ID");
    makeChain(QStringLiteral("cdsMOF"), QStringLiteral("sdsMOF"), QStringLiteral("dspMOF"),
              QStringLiteral("dsMOF"), QStringLiteral("select * from MOFED"));
    // Limited to one user by P_UID. Its type is not set here, unlike that of P_VIRTUAL above.
    makeChain(QStringLiteral("cdsFilter"), QStringLiteral("sdsFilter"), QStringLiteral("dspFilter"),
              QStringLiteral("dsFilter"), QStringLiteral("SELECT * FROM MYFILTERS WHERE USERID=:P_UID"));

    // ---- Settings and users
    cdsOurHospitals = chain(QStringLiteral("cdsOurHospitals"), QStringLiteral("dsOurHospitals"),
                            QStringLiteral("SELECT * FROM OUR_HOSPITALS_GET"));
    // InsertOurHospital runs this procedure for a new key and reads it from F_ID.
    gen("spIDOurHospitals", "OUR_HOSPITALS_GEN_ID");
    chain(QStringLiteral("cdsSystemOptions"), {}, QStringLiteral("select * from SYSTEM_OPTIONS"));
    // CheckUserLogin clones this set to search it, so the login depends on it having been created.
    cdsUsers = chain(QStringLiteral("cdsUsers"), QStringLiteral("dsUsers"), QStringLiteral("SELECT * FROM USERS_GET"));
    gen("spIDUsers", "USERS_GEN_ID");
    cdsUserTypes = chain(QStringLiteral("cdsUserTypes"), {}, QStringLiteral("SELECT * FROM USER_TYPES_GET"));
    // LoadUserInitialValues fills P_USER_ID through index 0, so a parameter added in front of it
    // would break that method.
    chain(QStringLiteral("cdsInitialValues"), QStringLiteral("dsInitialValues"),
          QStringLiteral("SELECT * FROM INITIAL WHERE USER_ID = :P_USER_ID"));
    // Run by LoadUserInitialValues for a user who has no row in INITIAL yet.
    gen("spInitialIns", "INITIAL_INS");

    // ---- Data sources the first connection attaches, and their generators
    for (const char *ds : {"dsTarif", "dsTarifusl", "dsTarifst", "dsTarifDF", "dsTarifdd", "dsKsgspr",
                           "dsDolg", "dsCallsHome", "dsZNO", "dsCov"})
        makeDataSource(L(ds), nullptr);
    // Not every source in the list above has a key procedure here: dsKsgspr, dsZNO and dsCov have
    // none. The other way round, spIDNar below has no source in that list.
    gen("spIDTarif", "TARIF_GEN_ID");
    gen("spIDTarifusl", "TARIFUSL_GEN_ID");
    gen("spIDTarifst", "TARIFST_GEN_ID");
    gen("spIDTarifDF", "TARIFDF_GEN_ID");
    gen("spIDTarifdd", "TARIFDD_GEN_ID");
    gen("spIDDolg", "DOLG_GEN_ID");
    gen("spIDCallsHome", "SP_CALLSHOME_ID");
    gen("spIDNar", "NARUSH_GEN_ID");

    // ---- Report-tables database
    ClientDataSet *qryF1Tables = makeSource(QStringLiteral("qryF1Tables"),
                                            QStringLiteral("select TABF1, ISINUSE, KODALT\r\n"
                                                           "  from  CAT T1\r\n"
                                                           "  where  T1.KODELMT = :P_KODELMT"),
                                            tab);
    // The key of a catalogue element is an Integer, while the code in sdsReport below is compared
    // as a String.
    qryF1Tables->Params()[0].DataType = I;
    auto *dspF1Tables = makeProvider(QStringLiteral("dspF1Tables"), qryF1Tables);
    ClientDataSet *sdsReport = makeSource(QStringLiteral("sdsReport"),
                                          QStringLiteral("select * from CAT where KODALT=:P_STAT"), tab);
    sdsReport->Params()[0].DataType = S;
    auto *dspReports = makeProvider(QStringLiteral("dspReports"), sdsReport);
    // Both providers get the settings used for the trees. They are reached through local pointers,
    // so no lookup by name is needed.
    for (DataSetProvider *p : {dspF1Tables, dspReports}) {
        p->Tag = 1;
        p->PropagateChanges = false;
    }
    // Only dspF1Tables gets its client dataset here; dspReports is left without one in this
    // method.
    makeClient(QStringLiteral("cdsF1Tables"), dspF1Tables);

    // The report database's procedures with the inputs a clinic's database
    // has. Those that write a row a person edits by its key (CAT_BLOB_UPD,
    // DELETE_SBR, UPDATE_SBRNAME, DELETE_CAT) are not run: the catalogue
    // writes and deletes such rows through the compared write.
    auto *catBlob = makeProc(QStringLiteral("spUpdCatBlob"), QStringLiteral("CAT_BLOB_UPD"), tab);
    catBlob->DeclareInput(QStringLiteral("P_KODELMT"), I);
    // The table body travels as a Blob, the one parameter of that type in this method.
    catBlob->DeclareInput(QStringLiteral("P_TABF1"), FieldType::Blob);
    auto *inUse = makeProc(QStringLiteral("spUpdIsInUse"), QStringLiteral("UPDATE_CAT_USE"), tab);
    inUse->DeclareInput(QStringLiteral("KOD_ELMT"), I);
    inUse->DeclareInput(QStringLiteral("IS_INUSE"), I);

    // The data source stands directly on the query, with no provider or client dataset between, so
    // what it shows is the cursor of quCAT itself, in NPP order.
    makeDataSource(QStringLiteral("dsCat"),
                   makeSource(QStringLiteral("quCAT"),
                              QStringLiteral("SELECT NPP, KODFOLDER, KODELMT, NAMEFOLDER, KODALT, "
                                             "KODSPIS, ISINUSE, PAROL, TYPEUSE FROM CAT ORDER BY NPP"),
                              tab));
    makeSource(QStringLiteral("quSBR"),
               QStringLiteral("SELECT NPP, KODFOLDER, NAMEFOLDER, NLEVEL, NAMEID, KODSPIS, NGOD, "
                              "NMONTH, PAROL  FROM SBR    ORDER  BY NPP"),
               tab);
    // Reads a single element by its key. The parameter's type is not declared here, in contrast to
    // qryF1Tables, which filters on the same column.
    makeSource(QStringLiteral("quGetTABCat"),
               QStringLiteral("SELECT TABF1, ISINUSE, KODELMT\r\n  FROM CAT\r\n  WHERE KODELMT = :P_KODELMT"),
               tab);
    // Created without SQL; whoever uses it has to supply the text before opening.
    makeSource(QStringLiteral("SimpleDataSet"), {}, tab);
    // Also without SQL, but as a full chain, so its rows can be worked on in a client dataset.
    makeChain(QStringLiteral("cdsTempTAB"), QStringLiteral("sdsTempTAB"), QStringLiteral("dspTempTAB"), {}, {},
              tab);

    // Does for the report-tables connection what gen and inputs do together for the main one. The
    // parameter names must match what callers look up, and most here have no P_ prefix.
    const auto tabProc = [&](const char *name, const char *procedure,
                             std::initializer_list<std::pair<const char *, FieldType>> in,
                             std::initializer_list<const char *> out = {}) {
        inputs(makeProc(L(name), L(procedure), tab), in, out);
    };
    // KOD_FOLDER comes back as an output, giving the caller the key of the added row.
    tabProc("spInsSBR", "INSERT_SBR",
            {{"NPP", I}, {"NAMEFOLDER", S}, {"NLEVEL", I}, {"NAMEID", S}, {"KODSPIS", I}, {"NGOD", I}, {"NMES", I}},
            {"KOD_FOLDER"});
    tabProc("spSBRUpdNPP", "UPDATE_SBR", {{"KOD_FOLDER", I}, {"NPP_NEW", I}});
    tabProc("spRenumSBR", "RENUM_SBR", {{"INTERVAL", I}});
    tabProc("spDeleteSBR", "DELETE_SBR", {{"KOD_FOLDER", I}});
    tabProc("spUpdSBRName", "UPDATE_SBRNAME", {{"KOD_FOLDER", I}, {"NAME_FOLDER", S}, {"NAME_ID", S}});
    // Three procedures differ by what they take besides the folder key: UPDATE_SBR a new NPP,
    // UPDATE_LEV_SBR a new level, and this one both. Component and procedure names do not follow
    // one pattern, so check the inputs before choosing.
    tabProc("spUpdateNPPLevSBR", "UPD_NPPLEV_SBR", {{"KOD_FOLDER", I}, {"NPPNEW", I}, {"NLEVEL", I}});
    tabProc("spUpdateLevSBR", "UPDATE_LEV_SBR", {{"KOD_FOLDER", I}, {"NEW_LEVEL", I}});
    tabProc("spDeleteCAT", "DELETE_CAT", {{"KOD_ELMT", I}});
    tabProc("spInsertCAT", "INSERT_CAT",
            {{"NPP", I}, {"KODFOLDER", I}, {"NAMEFOLDER", S}, {"KODALT", S}, {"KODSPIS", I}}, {"KOD_ELMT"});
    // Takes a folder key as well as the interval, whereas RENUM_SBR above takes the interval
    // alone.
    tabProc("spRenumCAT", "RENUM_CAT", {{"KOD_FOLDER", I}, {"INTERVAL", I}});
    tabProc("spCatUpdNPP", "UPDATE_CAT", {{"KOD_ELMT", I}, {"NPP", I}});
    // Has no inputs; the empty braces hold their place so that the output list can follow.
    tabProc("spBuildVedrisData", "FILL_VEDRIS_TABLES", {}, {"F_RESULT"});

    // ---- General-purpose components
    sdsTemp = makeSource(QStringLiteral("sdsTemp"), {}, nullptr);
    // The client reads through dspTemp from sdsTemp, which has no SQL of its own, so the text has
    // to be put into sdsTemp before cdsTemp is opened.
    makeClient(QStringLiteral("cdsTemp"), makeProvider(QStringLiteral("dspTemp"), sdsTemp));
    makeSource(QStringLiteral("sdsNakedSQL"), {}, nullptr);
    ClientDataSet *f39 = makeChain(QStringLiteral("cdsF39"), QStringLiteral("sdsF39"), QStringLiteral("dspF39"),
                                   QStringLiteral("dsF39"), {});
    provider(QStringLiteral("dspF39"))->PropagateChanges = false;
    // The index is added first and then selected by name. Rows are thus seen by DATE_VISIT
    // whatever order the query delivers, and the query text, empty here, needs no ORDER BY for it.
    f39->AddIndex(QStringLiteral("byDate"), QStringLiteral("DATE_VISIT"));
    f39->SetIndexName(QStringLiteral("byDate"));
    // BETWEEN includes both ends: P_NG = 3 with P_VG = 5 takes clinics 3, 4 and 5, and equal
    // bounds select a single one. The inner query keeps visits to doctors whose profession has
    // IS_PAYED_BY_OMS = 0; a doctor whose profession code finds no match in PROFESSION falls out
    // through the inner join.
    makeChain(QStringLiteral("cdsRees"), QStringLiteral("sdsReestr"), QStringLiteral("dspRees"), {},
              QStringLiteral("select * from VISITS where (DATE_INPUT between :P_DATESTART and :P_DATEFINISH) "
                             "and (PAYMENT = :P_PAYMENT) and (PURPOSE < 10) and (HOSPITAL_KOD between "
                             ":P_NG and :P_VG) and (COMP between :P_SMO1 and :P_SMO2) and DOCTOR in "
                             "(select T1.KOD from DOCTORS T1 inner join PROFESSION T2 on (T2.KOD = "
                             "T1.KOD_PROFESSION) where T2.IS_PAYED_BY_OMS = 0)"));
    provider(QStringLiteral("dspRees"))->PropagateChanges = false;
    // A bare source without provider or client. KODLG 999 passes and 1000 does not; a row with
    // NULL in KODLG is left out too, since the comparison is then not true.
    makeSource(QStringLiteral("sdsReeLR"),
               QStringLiteral("SELECT * from RECEPTS WHERE (inputdate between :P_START and :P_FINISH) "
                              "and (KODLG<1000)"),
               nullptr);
    inputs(gen("spPrikend", "PRIKEND"), {{"PLPU", I}});
    // Starts without a dataset, like the sources made in the loop further up; it shows nothing
    // until one is attached.
    makeDataSource(QStringLiteral("dsCtrl"), nullptr);
}
