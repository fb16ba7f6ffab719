// The patient, visit, diagnosis, service, document, register and analysis
// components of the data module.
#include "core/TDatamod.h"

using platform::db::ClientDataSet;
using platform::db::FieldType;

namespace {
// Name of the key output, shared by the procedures below that declare their outputs by hand.
const QString kKeyProcOutput = QStringLiteral("F_ID");
}

// Builds the chains in dependency order, since a lookup field takes a pointer to the dataset it
// searches. cdsInd, cdsMedActions, cdsDrugs, cdsIndices, cdsResult and cdsWPlaces are fetched by
// name and not made here, so they have to exist before this runs. Parameters get no starting
// values: whoever opens a dataset with parameters has to fill them first.
void TDatamod::createSharedComponents()
{
    const auto gen = [this](const QString &name, const QString &procedure) {
        return makeProc(name, procedure);
    };

    // ---- Patient data
    cdsPatient = makeChain(QStringLiteral("cdsPatient"), QStringLiteral("sdsPatient"),
                           QStringLiteral("dspPatients"), QStringLiteral("dsPatients"),
                           QStringLiteral("select * from PATIENT"));
    // makeChain returns only the client dataset, so the SQL dataset is fetched by the name just
    // given to it.
    sdsPatient = dataSet(QStringLiteral("sdsPatient"));
    // Calculated, so it is not a column of PATIENT and cannot be used in the SQL. The declared
    // width is 35 characters.
    cdsPatient->AddCalculatedField(QStringLiteral("FIO"), FieldType::String, 35);
    // FIO is of the row's own names: made for the rows read (the list's
    // painted rows), not for every patient at open.
    cdsPatient->CalcOnRead = true;
    // WW1 is not one of the dataset's fields: never shown, never written.
    cdsPatient->AfterOpen = [](ClientDataSet &ds) {
        // Done after opening, when the fields of the result are there to be found. The null check
        // lets the handler pass quietly when the result has no WW1.
        if (auto *f = ds.FindField(QStringLiteral("WW1"))) {
            f->Visible = false;
            f->ProviderFlags = 0;
        }
    };
    gen(QStringLiteral("spIDPatient"), QStringLiteral("PATIENT_GEN_ID"));

    makeChain(QStringLiteral("cdsPatientConstParams"), QStringLiteral("sdsPatientConstParams"),
              QStringLiteral("dspPatientConstParams"), QStringLiteral("dsPatientConstParams"),
              QStringLiteral("SELECT * FROM PATIENT_CONST_PARAMS WHERE IDP = :P_IDP"));

    // The empty name stands in the data source's place: no source is named for this chain.
    makeChain(QStringLiteral("cdsHouses"), QStringLiteral("sdsHouses"), QStringLiteral("dspHouses"),
              {}, QStringLiteral("select * from HOUSES"));
    gen(QStringLiteral("spIDHouses"), QStringLiteral("HOUSES_GEN_ID"));
    makeSource(QStringLiteral("qryHousesNumber"), QStringLiteral("SELECT COUNT(*) FROM  HOUSES"), nullptr);

    // Past diagnoses of one patient from P_DATE_SEL on, taken only from visits that have a result.
    // CASE_KOD 0, 1 and 3 pass, while 2, 4 and NULL do not. The inner join to indices supplies the
    // display name and also filters: a diagnosis whose MKB_KOD has no KOD_ALT there disappears
    // from the list.
    ClientDataSet *earlier = makeChain(
        QStringLiteral("cdsEarlier"), QStringLiteral("sdsEarlier"), QStringLiteral("dspEarlier"),
        QStringLiteral("dsEarlier"),
        QStringLiteral("SELECT T2.IDV, T2.DATE_VISIT,T1.MKB_KOD,T1.DISP_TYPE,T1.CASE_KOD,"
                       "T4.display_name FROM DISEASES T1 inner join VISITS T2 on (T2.IDV = "
                       "T1.VISIT_ID) inner join PATIENT T3 on (T3.IDP = T2.PATIENT_ID) inner "
                       "join indices T4 on (T4.KOD_ALT = T1.mkb_kod) WHERE (T2.result IS Not "
                       "null) and ((T1.CASE_KOD <2) or (T1.CASE_KOD =3)) and (T3.IDP=:P_IDP) "
                       "and\r\nT2.date_visit>=:P_DATE_SEL"));
    // Neither field comes from the select above; both are filled on the client side and are
    // narrow, 1 and 8 characters.
    earlier->AddCalculatedField(QStringLiteral("XAR"), FieldType::String, 1);
    earlier->AddCalculatedField(QStringLiteral("DISPNAME"), FieldType::String, 8);
    provider(QStringLiteral("dspEarlier"))->PropagateChanges = false;

    // Fetches a single patient by key, without opening cdsPatient, whose statement has no
    // condition and reads the whole table.
    makeSource(QStringLiteral("sdsThisPatient"), QStringLiteral("select * from PATIENT where IDP=:P_IDP"),
               nullptr);

    // ---- Visits, diagnoses, services, documents
    cdsVisit = makeChain(QStringLiteral("cdsVisit"), QStringLiteral("qryVisits"),
                         QStringLiteral("dspVisit"), QStringLiteral("dsVisit"),
                         QStringLiteral("SELECT * FROM VISITS_GET (:P_PATIENT_ID, :P_DATE_BEGIN)"));
    // The client dataset declares the first parameter under another name;
    // its position carries it.
    cdsVisit->Params()[0].Name = QStringLiteral("P_IDP");
    // Types are set by index, in the order of the arguments of VISITS_GET: 0 is the patient, 1 the
    // start date. After the renaming, P_IDP exists on the client dataset only and the statement
    // still says P_PATIENT_ID, so swapping the arguments in the SQL would send each value to the
    // wrong place.
    cdsVisit->Params()[0].DataType = FieldType::Integer;
    cdsVisit->Params()[1].DataType = FieldType::Date;
    // Needs the patient as input before it is executed, and returns F_HANDLE_ID beside the key.
    auto *spIDVisit = gen(QStringLiteral("spIDVisit"), QStringLiteral("VISIT_GEN_ID"));
    spIDVisit->DeclareInput(QStringLiteral("P_ID_PATIENT"), FieldType::Integer);
    spIDVisit->DeclareOutput(kKeyProcOutput, FieldType::Integer);
    spIDVisit->DeclareOutput(QStringLiteral("F_HANDLE_ID"), FieldType::Integer);

    // Covers the whole patient, across visits; sdsThisDisease below is the narrower read for a
    // single visit.
    cdsDiseases = makeChain(QStringLiteral("cdsDiseases"), QStringLiteral("qryDiseases"),
                            QStringLiteral("dspDiseases"), QStringLiteral("dsDiseases"),
                            QStringLiteral("SELECT * FROM DISEASES_GET (:P_PATIENT_ID)"));
    gen(QStringLiteral("spIDDiseases"), QStringLiteral("DISEASES_GEN_ID"));
    // Descending order puts a flag of 1 ahead of 0, so when a main diagnosis is marked it is the
    // first row and a caller can take it without searching.
    makeSource(QStringLiteral("sdsThisDisease"),
               QStringLiteral("select *  from DISEASES where VISIT_ID=:P_IDV ORDER BY "
                              "IS_MAIN_IN_VISIT DESC"),
               nullptr);

    cdsServ = makeChain(QStringLiteral("cdsServ"), QStringLiteral("sdsServ"), QStringLiteral("dspServ"),
                        QStringLiteral("dsServ"),
                        QStringLiteral("select * from SERVICES where PATIENT_ID = :P_PATIENT_ID "
                                       "ORDER BY DATEK desc"));
    // The arguments read as: new field, its type and width, key field of this dataset, dataset to
    // search, field to match there, field to show. So a service's KOD is looked up in KOD_ALT of
    // cdsInd and NameU shows the DISPLAY_NAME found.
    cdsServ->AddLookupField(QStringLiteral("NameU"), FieldType::String, 100, QStringLiteral("KOD"),
                            dataSet(QStringLiteral("cdsInd")), QStringLiteral("KOD_ALT"),
                            QStringLiteral("DISPLAY_NAME"));
    gen(QStringLiteral("spIDServices"), QStringLiteral("SERVICES_GEN_ID"));

    makeChain(QStringLiteral("cdsRecepts"), QStringLiteral("sdsRecepts"), QStringLiteral("dspRecepts"),
              QStringLiteral("dsRecepts"),
              QStringLiteral("select * from RECEPTS where PATIENT_ID = :P_PATIENT_ID"));
    // The row key and the prescription number come from two separate procedures.
    gen(QStringLiteral("spGenIDRecepts"), QStringLiteral("RECEPTS_GEN_ID"));
    gen(QStringLiteral("spGenNumRec"), QStringLiteral("RECEPTS_GEN_NUM"));

    ClientDataSet *actions = makeChain(
        QStringLiteral("cdsActionsPat"), QStringLiteral("qryActionsPat"),
        QStringLiteral("dspActionsPat"), QStringLiteral("dsActionsPat"),
        QStringLiteral("select * from ACTIONS_PAT where (PATIENT_ID = :PATIENT_ID) order by\r\n"
                       "DATE_BEGIN desc"));
    // ACTIONS_KOD is matched to F_KOD of cdsMedActions. The name is wider here, 150 characters
    // against 100 for the other lookup fields.
    actions->AddLookupField(QStringLiteral("ACTION_NAME"), FieldType::String, 150,
                            QStringLiteral("ACTIONS_KOD"), dataSet(QStringLiteral("cdsMedActions")),
                            QStringLiteral("F_KOD"), QStringLiteral("F_NAME"));
    gen(QStringLiteral("spIDActionsPat"), QStringLiteral("ACTIONS_PAT_GEN_ID"));

    makeChain(QStringLiteral("cdsNotice"), QStringLiteral("sdsNotice"), QStringLiteral("dspNotice"),
              QStringLiteral("dsNotice"),
              QStringLiteral("select * from NOTICE where PATIENT_ID = :P_PATIENT_ID\r\norder by DATED"));
    gen(QStringLiteral("spIDNotice"), QStringLiteral("NOTICE_GEN_ID"));

    // No data source is named for this chain.
    makeChain(QStringLiteral("cdsOneTable"), QStringLiteral("qryOneTable"), QStringLiteral("dspOneTable"),
              {}, QStringLiteral("select * from VISIT_EH where IDV=:P_IDV"));
    provider(QStringLiteral("dspOneTable"))->Tag = 1;
    provider(QStringLiteral("dspOneTable"))->PropagateChanges = false;

    // All three parameters have to be set, and their spelling differs: PIDP and PUSL have no
    // underscore, P_IDH has one.
    makeChain(QStringLiteral("cdsImp"), QStringLiteral("sdsImp"), QStringLiteral("dspImp"),
              QStringLiteral("dsImp"),
              QStringLiteral("select * from STAC_MEDDEV where IDP=:PIDP and IDH = :P_IDH and "
                             "USL=:PUSL"));

    // ---- Registers
    ClientDataSet *dispensary = makeChain(QStringLiteral("cdsDispensary"), QStringLiteral("sdsDispensary"),
              QStringLiteral("dspDispensary"), QStringLiteral("dsDispensary"),
              QStringLiteral("select * from DISPENSARY where IDP = :PATIENT_ID"));
    gen(QStringLiteral("spIDDispensary"), QStringLiteral("DISPENSARY_GEN_ID"));
    // Has to be made before the lookup field below, which takes its pointer. A REASON_END of 3
    // then shows the NAME of the row whose ID is 3.
    ClientDataSet *endReasons = makeChain(QStringLiteral("cdsDispEndReason"), QStringLiteral("sdsDispEndReason"),
              QStringLiteral("dspDispEndReason"), {}, QStringLiteral("select * from DISP_END_REASONS order by ID"));
    // The grid of the dispensary window shows the reason's name by its ID.
    dispensary->AddLookupField(QStringLiteral("REASON_END_NAME"), FieldType::String, 100,
                               QStringLiteral("REASON_END"), endReasons, QStringLiteral("ID"),
                               QStringLiteral("NAME"));

    // The data source is dsVisitAG, while the other three names say VisitsAG; a lookup by name has
    // to follow that.
    cdsVisitsAG = makeChain(QStringLiteral("cdsVisitsAG"), QStringLiteral("sdsVisitsAG"),
                            QStringLiteral("dspVisitsAG"), QStringLiteral("dsVisitAG"),
                            QStringLiteral("SELECT * FROM VISITS_AG WHERE PATIENT_ID = "
                                           ":P_PATIENT_ID ORDER BY DATE_VISIT"));
    provider(QStringLiteral("dspVisitsAG"))->PropagateChanges = false;

    // The select has no condition, so opening it reads the drugs of all patients. DRUG_ID is
    // matched to KOD_MINISTRY of cdsDrugs, not to a key called ID.
    ClientDataSet *agDrugs = makeChain(QStringLiteral("cdsAGDrugs"), QStringLiteral("sdsAGDrugs"),
                                       QStringLiteral("dspAGDrugs"), QStringLiteral("dsAGDrugs"),
                                       QStringLiteral("select * from AG_DRUGS"));
    agDrugs->AddLookupField(QStringLiteral("DRUG_NAME"), FieldType::String, 100,
                            QStringLiteral("DRUG_ID"), dataSet(QStringLiteral("cdsDrugs")),
                            QStringLiteral("KOD_MINISTRY"), QStringLiteral("DISPLAY_NAME"));
    gen(QStringLiteral("spIDAGDrugs"), QStringLiteral("AG_DRUGS_GEN_ID"));

    // Three lists of the same shape. {"AGDiff", "AG_DIFFICULTIES"} gives cdsAGDiff, sdsAGDiff and
    // dspAGDiff, and the procedure spIDAGDiff calling AG_DIFFICULTIES_GEN_ID. A table added here
    // needs the columns PATIENT_ID and MKB_KOD and a _GEN_ID procedure named after it.
    const std::pair<const char *, const char *> agLists[] = {
        {"AGDiff", "AG_DIFFICULTIES"}, {"AGHosp", "AG_HOSP"}, {"AGInvalid", "AG_INVALID"}};
    for (const auto &[suffix, table] : agLists) {
        const QString s = QString::fromLatin1(suffix);
        const QString t = QString::fromLatin1(table);
        // The table name is put into the text because an identifier cannot be bound; it comes from
        // the constant list above. The patient remains a parameter, called IDP.
        ClientDataSet *list = makeChain(QStringLiteral("cds") + s, QStringLiteral("sds") + s,
                                        QStringLiteral("dsp") + s, {},
                                        QStringLiteral("select * from %1 WHERE PATIENT_ID = :IDP").arg(t));
        // Turns the diagnosis code of the row into its name through KOD_ALT of cdsIndices.
        list->AddLookupField(QStringLiteral("MKB_NAME"), FieldType::String, 100, QStringLiteral("MKB_KOD"),
                             dataSet(QStringLiteral("cdsIndices")), QStringLiteral("KOD_ALT"),
                             QStringLiteral("DISPLAY_NAME"));
        gen(QStringLiteral("spID") + s, t + QStringLiteral("_GEN_ID"));
    }

    // Made without a data source; createRuntimeComponents attaches dsReabMI to it later, finding
    // it by this name.
    ClientDataSet *reab = makeChain(QStringLiteral("cdsReabMI"), QStringLiteral("sdsReabMI"),
                                    QStringLiteral("dspReabMI"), {},
                                    QStringLiteral("SELECT * FROM REAB_MI WHERE PATIENT_ID = "
                                                   ":P_PATIENT_ID ORDER BY DATE_BEGIN"));
    provider(QStringLiteral("dspReabMI"))->PropagateChanges = false;
    // The three lookups search three different datasets. Actions and results are matched on F_KOD
    // and show F_NAME, but cdsWPlaces uses KOD and NAME, so the field names cannot simply be
    // copied from one call to the next.
    reab->AddLookupField(QStringLiteral("REAB_NAME"), FieldType::String, 100, QStringLiteral("REAB_MI_KOD"),
                         dataSet(QStringLiteral("cdsMedActions")), QStringLiteral("F_KOD"),
                         QStringLiteral("F_NAME"));
    reab->AddLookupField(QStringLiteral("REAB_RESULT_NAME"), FieldType::String, 100,
                         QStringLiteral("RESULT"), dataSet(QStringLiteral("cdsResult")),
                         QStringLiteral("F_KOD"), QStringLiteral("F_NAME"));
    reab->AddLookupField(QStringLiteral("REAB_PLACE_NAME"), FieldType::String, 100,
                         QStringLiteral("REAB_PLACE"), dataSet(QStringLiteral("cdsWPlaces")),
                         QStringLiteral("KOD"), QStringLiteral("NAME"));

    makeChain(QStringLiteral("cdsPreg"), QStringLiteral("sdsPreg"), QStringLiteral("dspPreg"),
              QStringLiteral("dsPreg"), QStringLiteral("select * from PAT_RREGNANCY where IDP = :P_IDP"));

    // ---- Laboratory analyses
    ClientDataSet *anal = makeChain(QStringLiteral("cdsAnal"), QStringLiteral("qryAnal"),
                                    QStringLiteral("dspAnal"), QStringLiteral("dsAnal"),
                                    QStringLiteral("SELECT * FROM ANALYSIS"));
    // Not a column of ANALYSIS: the integer is worked out on the client side for the rows read.
    anal->AddCalculatedField(QStringLiteral("ISP"), FieldType::Integer);
    gen(QStringLiteral("spIDAnal"), QStringLiteral("ANAL_GEN_ID"));

    // The parameters of one analysis, in the order of their npp. P_KODAN has to be set first.
    makeChain(QStringLiteral("cdsAPar"), QStringLiteral("sdsAPar"), QStringLiteral("dspAPar"), {},
              QStringLiteral("select * from ANALYSPAR where KOD_AN = :P_KODAN\r\norder by npp"));
    // Takes the analysis code, because it returns more than a key: F_KOD and F_NPP come back with
    // F_ID from the same call.
    auto *spIDApar = gen(QStringLiteral("spIDApar"), QStringLiteral("ANALPAR_GEN_ID"));
    spIDApar->DeclareInput(QStringLiteral("P_KOD_AN"), FieldType::Integer);
    spIDApar->DeclareOutput(kKeyProcOutput, FieldType::Integer);
    spIDApar->DeclareOutput(QStringLiteral("F_KOD"), FieldType::Integer);
    spIDApar->DeclareOutput(QStringLiteral("F_NPP"), FieldType::Integer);

    // One patient's results for one analysis, oldest first, so both parameters are needed.
    // FcdsMyAnal, made at run time, lists the distinct KOD_AN values this patient has in the same
    // table, which are the values of P_KODAN that return rows here.
    makeChain(QStringLiteral("cdsAself"), QStringLiteral("sdsAself"), QStringLiteral("dspAself"),
              QStringLiteral("dsAself"),
              QStringLiteral("select * from ANALSELF where IDP = :P_IDP and KOD_AN=:P_KODAN\r\n"
                             "order by DATEA"));
    gen(QStringLiteral("spIDAself"), QStringLiteral("ASELF_GEN_ID"));
}
