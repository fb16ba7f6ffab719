-- Disease registers (hypertension, stroke, RKV, pregnancy) and the
-- laboratory: analyses, parameters, groups and patients' results.

-- @section tables
CREATE TABLE VISITS_AG (
    IDV                          ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DATE_VISIT                   DATE_DOMAIN,
    DOCTOR_ID                    INTERGER_DOMAIN,
    KOD_LGOTA                    INTERGER_DOMAIN,
    KOD_MKB                      NAME10_DOMAIN,
    NEXT_VISIT_DATE              DATE_DOMAIN,
    LAST_VISIT_DATE              DATE_DOMAIN,
    BEGIN_DISP_DATE              DATE_DOMAIN,
    END_DISP_DATE                DATE_DOMAIN,
    END_DISP_REASON              NAME30_DOMAIN,
    WEIGHT                       FLOAT2_DOMAIN,
    WEIGHT_INDEX                 FLOAT2_DOMAIN,
    SLEEP_IN_DAY                 INTERGER_DOMAIN,
    HEAD_ACHE                    INTERGER_DOMAIN,
    GIDDINESS                    INTERGER_DOMAIN,
    FLIES_IN_EYES                INTERGER_DOMAIN,
    STENOCARDIA                  INTERGER_DOMAIN,
    PALPITATION                  INTERGER_DOMAIN,
    SHORT_WIND                   INTERGER_DOMAIN,
    OEDEMA_IN_FOOTS              INTERGER_DOMAIN,
    PAIN_IN_FOOTS                INTERGER_DOMAIN,
    OTHER_COMPLAINTS             INTERGER_DOMAIN,
    SMOKING_STATE                INTERGER_DOMAIN,
    ALCOHOL_FREQ                 INTERGER_DOMAIN,
    BEER_DRINK                   INTERGER_DOMAIN,
    BEER_AMOUNT                  INTERGER_DOMAIN,
    WINE_DRY_DRINK               INTERGER_DOMAIN,
    WINE_DRY_AMOUNT              INTERGER_DOMAIN,
    WINE_STRONG_DRINK            INTERGER_DOMAIN,
    WINE_STRONG_AMOUNT           INTERGER_DOMAIN,
    VODKA_DRINK                  INTERGER_DOMAIN,
    VODKA_AMOUNT                 INTERGER_DOMAIN,
    PHYSICAL_ACTIVITY            INTERGER_DOMAIN,
    STRESS_LEVEL                 INTERGER_DOMAIN,
    HOL_VALUE1                   FLOAT2_DOMAIN,
    HOL_VALUE2                   FLOAT2_DOMAIN,
    DIABET                       INTERGER_DOMAIN,
    ATERO_LARGE_VESSEL           INTERGER_DOMAIN,
    PROTEINURIA                  INTERGER_DOMAIN,
    NARROWING_RETINA_VESSEL      INTERGER_DOMAIN,
    GIPERTROF_LEFT_STOMACH       INTERGER_DOMAIN,
    CV_DISEASES                  INTERGER_DOMAIN,
    HEART_DISEASES               INTERGER_DOMAIN,
    KIDNEYS_DISEASES             INTERGER_DOMAIN,
    VESSEL_DISEASES              INTERGER_DOMAIN,
    RETINOPATIA                  INTERGER_DOMAIN,
    RISK_DEGREE                  INTERGER_DOMAIN,
    TREAT_THIS_YEAR              INTERGER_DOMAIN,
    TREAT_AG_THIS_YEAR           INTERGER_DOMAIN,
    HEALTH_SCHOOL_THIS_YEAR      INTERGER_DOMAIN,
    NOT_ENOUGH_BLUD_DEGREE       INTERGER_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN
);

CREATE TABLE VISITS_MI (
    IDV                          ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DATE_VISIT                   DATE_DOMAIN,
    DOCTOR_ID                    INTERGER_DOMAIN,
    KOD_LGOTA                    INTERGER_DOMAIN,
    KOD_MKB                      NAME10_DOMAIN,
    NEXT_VISIT_DATE              DATE_DOMAIN,
    LAST_VISIT_DATE              DATE_DOMAIN,
    BEGIN_DISP_DATE              DATE_DOMAIN,
    END_DISP_DATE                DATE_DOMAIN,
    END_DISP_REASON              NAME30_DOMAIN,
    WEIGHT                       FLOAT2_DOMAIN,
    WEIGHT_INDEX                 FLOAT2_DOMAIN,
    SLEEP_IN_DAY                 INTERGER_DOMAIN,
    HEAD_ACHE                    INTERGER_DOMAIN,
    GIDDINESS                    INTERGER_DOMAIN,
    FLIES_IN_EYES                INTERGER_DOMAIN,
    NOISE_IN_EARS                INTERGER_DOMAIN,
    SIGHT_LOWERING               INTERGER_DOMAIN,
    GEMIPAREZ                    INTERGER_DOMAIN,
    TONGUE_DUMB                  INTERGER_DOMAIN,
    EXTREMITIES_DUMB             INTERGER_DOMAIN,
    SMOKING_STATE                INTERGER_DOMAIN,
    ALCOHOL_FREQ                 INTERGER_DOMAIN,
    BEER_DRINK                   INTERGER_DOMAIN,
    BEER_AMOUNT                  INTERGER_DOMAIN,
    WINE_DRY_DRINK               INTERGER_DOMAIN,
    WINE_DRY_AMOUNT              INTERGER_DOMAIN,
    WINE_STRONG_DRINK            INTERGER_DOMAIN,
    WINE_STRONG_AMOUNT           INTERGER_DOMAIN,
    VODKA_DRINK                  INTERGER_DOMAIN,
    VODKA_AMOUNT                 INTERGER_DOMAIN,
    PHYSICAL_ACTIVITY            INTERGER_DOMAIN,
    STRESS_LEVEL                 INTERGER_DOMAIN,
    HOL_VALUE1                   FLOAT2_DOMAIN,
    HOL_VALUE2                   FLOAT2_DOMAIN,
    DIABET                       INTERGER_DOMAIN,
    CV_DISEASES                  INTERGER_DOMAIN,
    HEART_DISEASES               INTERGER_DOMAIN,
    KIDNEYS_DISEASES             INTERGER_DOMAIN,
    VESSEL_DISEASES              INTERGER_DOMAIN,
    RETINOPATIA                  INTERGER_DOMAIN,
    ART_GIPERTONIA               INTERGER_DOMAIN,
    TREAT_THIS_YEAR              INTERGER_DOMAIN,
    TREAT_AG_THIS_YEAR           INTERGER_DOMAIN,
    HEALTH_SCHOOL_THIS_YEAR      INTERGER_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN
);

CREATE TABLE VISITS_RKV (
    IDV                          ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    KOD_MKB                      NAME10_DOMAIN,
    BLOOD_MAIN_ANAL              BOOLEAN_DOMAIN DEFAULT 0,
    URINE_MAIN_ANAL              BOOLEAN_DOMAIN DEFAULT 0,
    GLIST_ANAL                   BOOLEAN_DOMAIN DEFAULT 0,
    BIO_CHEM_BLOOD_ANAL          BOOLEAN_DOMAIN DEFAULT 0,
    CITO_ANAL                    BOOLEAN_DOMAIN DEFAULT 0,
    GISTO_ANAL                   BOOLEAN_DOMAIN DEFAULT 0,
    VICH_ANAL                    BOOLEAN_DOMAIN DEFAULT 0,
    VIRUS_ANAL                   BOOLEAN_DOMAIN DEFAULT 0,
    UZI                          BOOLEAN_DOMAIN DEFAULT 0,
    RENTGEN                      BOOLEAN_DOMAIN DEFAULT 0,
    AKG                          BOOLEAN_DOMAIN DEFAULT 0,
    RPGA                         NAME_12,
    BLOOD_MICRO_PREC             NAME_12 DEFAULT 0,
    TITR_1_VALUE                 INTERGER_DOMAIN DEFAULT 0,
    SYPHILIS_RIF                 NAME_12 DEFAULT 0,
    SYPHILIS_TR_POLL             NAME30_DOMAIN DEFAULT 2,
    SYPHILIS_IFA                 NAME_12 DEFAULT 0,
    JGG                          NAME_12,
    JGSUM                        NAME_12,
    TERAPEVT                     INTERGER_DOMAIN DEFAULT 0,
    LOR_CONSULT                  INTERGER_DOMAIN DEFAULT 0,
    OKULIST_CONSULT              INTERGER_DOMAIN DEFAULT 0,
    HEALTH_SCHOOL                INTERGER_DOMAIN DEFAULT 0,
    TREAT                        INTERGER_DOMAIN DEFAULT 0,
    IS_PREG                      BOOLEAN_DOMAIN DEFAULT 0,
    PREG_WEEK_AMOUNT             INTERGER_DOMAIN DEFAULT 0,
    USER_ID                      INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    NEVROLOG                     INTERGER_DOMAIN,
    HIRURG                       INTERGER_DOMAIN,
    ONKOLOG                      INTERGER_DOMAIN,
    DERMATOLOG                   INTERGER_DOMAIN,
    INOI                         INTERGER_DOMAIN
);

CREATE TABLE VISITS_PREG (
    ID_VISITS_PREG               ID_DOMAIN,
    PATIENT_ID                   INTERGER_DOMAIN,
    WEEKS_IN_PREG                INTERGER_DOMAIN,
    EMBRYO_HEIGHT                INTERGER_DOMAIN,
    COMPLICATION                 INTERGER_DOMAIN,
    GROUP_RISK                   INTERGER_DOMAIN,
    PREG_ESTIMATION              INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    FETUS_DEVEL_DELAY            NAME30_DOMAIN,
    DOPPLER_MPK                  NAME30_DOMAIN,
    KTG                          NAME30_DOMAIN,
    PLAC_THICK_ERROR             NAME30_DOMAIN,
    NEAR_FETUS_WATER             NAME30_DOMAIN,
    INFECT_AGENT_PRESENCE        NAME30_DOMAIN,
    ANTI_REZUS_ANTIBODIES        NAME30_DOMAIN,
    BILIRUBIN_INCREASE           NAME30_DOMAIN,
    COMMON_PROTEIN_GL            NAME30_DOMAIN,
    GLUCOSE_GL                   NAME30_DOMAIN,
    GEMOGLOBIN_GL                NAME30_DOMAIN,
    SIST_BLOOD_PRESS             NAME30_DOMAIN,
    DIAST_BLOOD_PRESS            NAME30_DOMAIN,
    PROTEINURIA_GL               NAME30_DOMAIN,
    TROMBOCIT_AMOUNT             NAME30_DOMAIN,
    RFMK                         NAME30_DOMAIN,
    ACTV                         NAME30_DOMAIN
);

CREATE TABLE AG_DIFFICULTIES (
    ID                           ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DATE_DIFF                    DATE_DOMAIN,
    MKB_KOD                      NAME10_DOMAIN,
    CALL_QMA                     INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE AG_DRUGS (
    ID_AG_DRUGS                  INTERGER_DOMAIN NOT NULL,
    IDP                          INTERGER_DOMAIN,
    DRUG_ID                      INTERGER_DOMAIN,
    DAY_DOZA                     NAME30_DOMAIN,
    DRUG_FROM_DOCTOR             BOOLEAN_DOMAIN,
    DATE_BEGIN                   DATE_DOMAIN,
    DATE_END                     DATE_DOMAIN,
    AG_DECREASE                  INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE AG_HOSP (
    ID                           ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DATE_HOSP                    DATE_DOMAIN,
    MKB_KOD                      NAME10_DOMAIN,
    DAY_AMOUNT                   INTERGER_DOMAIN,
    HOSP_AG                      INTERGER_DOMAIN DEFAULT 1,
    LIVE_DURING_28               INTERGER_DOMAIN DEFAULT 0,
    ENTRANCE_DIAGNOSE            INTERGER_DOMAIN DEFAULT NULL,
    ENTRANCE_PRESSURE            NAME30_DOMAIN,
    CH_SS                        INTERGER_DOMAIN DEFAULT NULL,
    BLOOD_GLUCOSE                DECIMAL_5_1 DEFAULT NULL,
    MI_TYPE                      INTERGER_DOMAIN DEFAULT 3,
    ONLY_CLINIC_DATA             INTERGER_DOMAIN,
    DIAGNOSE_METHODS             INTERGER_DOMAIN,
    ANGIOGRAPHIA                 INTERGER_DOMAIN,
    UZI_KARATID_ARTERIA          INTERGER_DOMAIN,
    KT                           INTERGER_DOMAIN,
    ELECTRO_K_GRAMMA             INTERGER_DOMAIN,
    AUTOPSIA                     INTERGER_DOMAIN,
    MRT                          INTERGER_DOMAIN,
    DRUG_ANTI_COUGULYANT         INTERGER_DOMAIN,
    DRUG_ANTI_AGREGANTS          INTERGER_DOMAIN,
    DRUG_TROMBOL                 INTERGER_DOMAIN,
    DRUG_VAZO_ACTIVE             INTERGER_DOMAIN,
    DRUG_NOOTRP                  INTERGER_DOMAIN,
    DRUG_DIGRITAC                INTERGER_DOMAIN,
    VEIN_TROMBOZ                 INTERGER_DOMAIN,
    PNEVMONIA                    INTERGER_DOMAIN,
    OTHER_DIFFS                  INTERGER_DOMAIN,
    DISCHARGE_DATE               DATE_DOMAIN,
    DISCHARGE_MKB                NAME10_DOMAIN,
    DISCHARGE_LIVE               INTERGER_DOMAIN,
    DISCHARGE_WHERE              INTERGER_DOMAIN,
    RKV_HOSP_TYPE                NAME20_DOMAIN DEFAULT 0,
    BLOOD_MAIN_ANAL              BOOLEAN_DOMAIN,
    URINE_MAIN_ANAL              BOOLEAN_DOMAIN,
    GLIST_ANAL                   BOOLEAN_DOMAIN,
    BIO_CHEM_BLOOD_ANAL          BOOLEAN_DOMAIN,
    CITO_ANAL                    BOOLEAN_DOMAIN,
    GISTO_ANAL                   BOOLEAN_DOMAIN,
    VICH_ANAL                    BOOLEAN_DOMAIN,
    VIRUS_ANAL                   BOOLEAN_DOMAIN,
    UZI                          BOOLEAN_DOMAIN,
    RENTGEN                      BOOLEAN_DOMAIN,
    AKG                          BOOLEAN_DOMAIN,
    RPGA                         NAME_12,
    BLOOD_MICRO_PREC             NAME_12,
    TITR_1_VALUE                 INTERGER_DOMAIN,
    SYPHILIS_RIF                 NAME_12,
    SYPHILIS_TR_POLL             NAME30_DOMAIN,
    SYPHILIS_IFA                 NAME_12,
    JGG                          NAME_12,
    JGSUM                        NAME_12,
    TERAPEVT                     INTERGER_DOMAIN DEFAULT 0,
    LOR_CONSULT                  INTERGER_DOMAIN DEFAULT 0,
    OKULIST_CONSULT              INTERGER_DOMAIN DEFAULT 0,
    NEVROLOG_CONSULT             INTERGER_DOMAIN DEFAULT 0,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN DEFAULT 0,
    HIRURG                       INTERGER_DOMAIN,
    ONKOLOG                      INTERGER_DOMAIN,
    DERMATOLOG                   INTERGER_DOMAIN,
    INOI                         INTERGER_DOMAIN
);

CREATE TABLE AG_INVALID (
    ID                           ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DATE_INVALID                 DATE_DOMAIN,
    MKB_KOD                      NAME10_DOMAIN,
    INVALID_GROUP                NAME20_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE REAB_MI (
    ID                           ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    REAB_MI_KOD                  ID_DOMAIN,
    DATE_BEGIN                   DATE_DOMAIN,
    DATE_END                     DATE_DOMAIN,
    RESULT                       INTERGER_DOMAIN,
    REAB_PLACE                   INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE PAT_RREGNANCY (
    IDP                          ID_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    B_AGE                        INTERGER_DOMAIN,
    B_AGEM                       INTERGER_DOMAIN,
    SMOKING                      INTERGER_DOMAIN,
    ALCOHOL                      INTERGER_DOMAIN,
    ALCOHOLM                     INTERGER_DOMAIN,
    PROFVR                       INTERGER_DOMAIN,
    PROFVRM                      INTERGER_DOMAIN,
    EMOTION                      INTERGER_DOMAIN,
    WEIGHT                       INTERGER_DOMAIN,
    BEFORE1                      INTERGER_DOMAIN,
    BEFORE2                      INTERGER_DOMAIN,
    N_LYING                      INTERGER_DOMAIN,
    N_LYING8                     INTERGER_DOMAIN,
    COMPL                        INTERGER_DOMAIN,
    STERILITY                    INTERGER_DOMAIN,
    STERILITY5                   INTERGER_DOMAIN,
    COMPL_AB                     INTERGER_DOMAIN,
    MISCARRIAGE                  INTERGER_DOMAIN,
    ZAMERSH                      INTERGER_DOMAIN,
    DEATH_AN                     INTERGER_DOMAIN,
    DEATH_2                      INTERGER_DOMAIN,
    DEATHCHILD                   INTERGER_DOMAIN,
    DEATHCHILD2                  INTERGER_DOMAIN,
    BIRTH_GEN                    INTERGER_DOMAIN,
    BIRTH_NEVR                   INTERGER_DOMAIN,
    BIRTH_DCP                    INTERGER_DOMAIN,
    W2500                        INTERGER_DOMAIN,
    W4000                        INTERGER_DOMAIN,
    P_VRT                        INTERGER_DOMAIN,
    RUBEC                        INTERGER_DOMAIN,
    TUMORS                       INTERGER_DOMAIN,
    ICN                          INTERGER_DOMAIN,
    DEFECT_MAT                   INTERGER_DOMAIN,
    N_ABORT1                     INTERGER_DOMAIN,
    N_ABORT2                     INTERGER_DOMAIN,
    N_ABORT3                     INTERGER_DOMAIN,
    ABORT_AFTER                  INTERGER_DOMAIN,
    MKB1                         NAME10_DOMAIN,
    MKB2                         NAME10_DOMAIN,
    MKB3                         NAME10_DOMAIN,
    MKB4                         NAME10_DOMAIN,
    MKB5                         NAME10_DOMAIN,
    EXTRABAL                     INTERGER_DOMAIN,
    DATE_END                     DATE_DOMAIN,
    RESULTP                      INTERGER_DOMAIN,
    KOLVO                        INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    KODVR                        INTERGER_DOMAIN,
    GENDER                       INTERGER_DOMAIN,
    HEIGHTB                      INTERGER_DOMAIN,
    WEIGHTB                      INTERGER_DOMAIN,
    CIRCLE_HEAD                  INTERGER_DOMAIN,
    CIRCLE_CHEST                 INTERGER_DOMAIN,
    TIME_NORM                    INTERGER_DOMAIN,
    APGAR                        INTERGER_DOMAIN,
    CRY                          INTERGER_DOMAIN,
    REVIVE                       INTERGER_DOMAIN,
    SCREENING                    INTERGER_DOMAIN,
    DEFECT                       INTERGER_DOMAIN,
    BTRAUMA                      INTERGER_DOMAIN,
    BCG                          INTERGER_DOMAIN,
    HEPATIT                      INTERGER_DOMAIN,
    BMKB1                        NAME10_DOMAIN,
    BMKB2                        NAME10_DOMAIN,
    BMKB3                        NAME10_DOMAIN,
    BMKB4                        NAME10_DOMAIN,
    BMKB5                        NAME10_DOMAIN,
    SUM_BAL                      INTERGER_DOMAIN,
    GENDER2                      INTERGER_DOMAIN,
    HEIGHTB2                     INTERGER_DOMAIN,
    WEIGHTB2                     INTERGER_DOMAIN,
    CIRCLE_HEAD2                 INTERGER_DOMAIN,
    CIRCLE_CHEST2                INTERGER_DOMAIN,
    TIME_NORM2                   INTERGER_DOMAIN,
    APGAR2                       INTERGER_DOMAIN,
    CRY2                         INTERGER_DOMAIN,
    REVIVE2                      INTERGER_DOMAIN,
    SCREENING2                   INTERGER_DOMAIN,
    DEFECT2                      INTERGER_DOMAIN,
    BTRAUMA2                     INTERGER_DOMAIN,
    BCG2                         INTERGER_DOMAIN,
    HEPATIT2                     INTERGER_DOMAIN,
    BMKB21                       NAME10_DOMAIN,
    BMKB22                       NAME10_DOMAIN,
    BMKB23                       NAME10_DOMAIN,
    BMKB24                       NAME10_DOMAIN,
    BMKB25                       NAME10_DOMAIN,
    GENDER3                      INTERGER_DOMAIN,
    HEIGHTB3                     INTERGER_DOMAIN,
    WEIGHTB3                     INTERGER_DOMAIN,
    CIRCLE_HEAD3                 INTERGER_DOMAIN,
    CIRCLE_CHEST3                INTERGER_DOMAIN,
    TIME_NORM3                   INTERGER_DOMAIN,
    APGAR3                       INTERGER_DOMAIN,
    CRY3                         INTERGER_DOMAIN,
    REVIVE3                      INTERGER_DOMAIN,
    SCREENING3                   INTERGER_DOMAIN,
    DEFECT3                      INTERGER_DOMAIN,
    BCG3                         INTERGER_DOMAIN,
    HEPATIT3                     INTERGER_DOMAIN,
    BMKB31                       NAME10_DOMAIN,
    BMKB32                       NAME10_DOMAIN,
    BMKB33                       NAME10_DOMAIN,
    BMKB34                       NAME10_DOMAIN,
    BMKB35                       NAME10_DOMAIN,
    LPU1                         INTERGER_DOMAIN,
    LPU2                         INTERGER_DOMAIN,
    LPU3                         INTERGER_DOMAIN,
    BTRAUMA3                     INTERGER_DOMAIN,
    NII_EXP                      INTERGER_DOMAIN,
    NII_VPR                      INTERGER_DOMAIN,
    NII_OTHER                    NAME150_DOMAIN,
    NII_GRR                      INTERGER_DOMAIN,
    NII_NAPR                     INTERGER_DOMAIN,
    NII_DIAGYES                  INTERGER_DOMAIN,
    NII_VPRP                     INTERGER_DOMAIN,
    NII_DATE_PATAN               DATE_DOMAIN,
    NII_RESULT_PATAN             NAME150_DOMAIN,
    VITAL                        INTERGER_DOMAIN,
    PARACLIN                     INTERGER_DOMAIN,
    RESPIR                       INTERGER_DOMAIN,
    INFUZ                        INTERGER_DOMAIN,
    DOPOLN                       INTERGER_DOMAIN,
    VITAL2                       INTERGER_DOMAIN,
    PARACLIN2                    INTERGER_DOMAIN,
    RESPIR2                      INTERGER_DOMAIN,
    INFUZ2                       INTERGER_DOMAIN,
    DOPOLN2                      INTERGER_DOMAIN,
    VITAL3                       INTERGER_DOMAIN,
    PARACLIN3                    INTERGER_DOMAIN,
    RESPIR3                      INTERGER_DOMAIN,
    INFUZ3                       INTERGER_DOMAIN,
    DOPOLN3                      INTERGER_DOMAIN,
    LPUROD                       INTERGER_DOMAIN
);

CREATE TABLE ANALYSIS (
    ID                           ID_DOMAIN,
    NAME                         NAME_DOMAIN,
    KOD                          ID_DOMAIN,
    LAB                          INTERGER_DOMAIN,
    GR                           INTERGER_DOMAIN,
    TARIF                        FLOAT2_DOMAIN,
    FL                           INTERGER_DOMAIN,
    OUTFORM                      NAME10_DOMAIN
);

CREATE TABLE ANAL_GROUPS (
    ID                           ID_DOMAIN,
    KOD                          INTEGER,
    NAME                         NAME150_DOMAIN
);

CREATE TABLE ANALYSPAR (
    IDPAN                        ID_DOMAIN,
    KOD_AN                       INTERGER_DOMAIN,
    KOD_PAN                      INTERGER_DOMAIN,
    NPP                          INTERGER_DOMAIN,
    NAME                         NAME70_DOMAIN,
    TIP                          NAME1,
    SELECTY                      INTERGER_DOMAIN,
    SELECTV                      NAME200_DOMAIN,
    EDIZM                        NAME15_DOMAIN,
    NORM1N                       FLOAT3,
    NORM1V                       FLOAT3,
    NORM2N                       FLOAT3,
    NORM2V                       FLOAT3,
    PRIZN                        INTERGER_DOMAIN,
    NAMEFIELD                    NAME5,
    GENDER                       INTERGER_DOMAIN,
    DZ                           INTERGER_DOMAIN
);

CREATE TABLE ANALSELF (
    ID                           ID_DOMAIN,
    KOD_AN                       INTERGER_DOMAIN,
    IDP                          INTERGER_DOMAIN,
    USERID                       INTERGER_DOMAIN,
    SPEC                         INTERGER_DOMAIN,
    DATEA                        DATE_DOMAIN,
    INPUTDATE                    DATE_DOMAIN,
    PAYMENT                      INTERGER_DOMAIN,
    COST                         FLOAT2_DOMAIN,
    DEPART                       INTERGER_DOMAIN,
    MKB                          NAME10_DOMAIN,
    N1                           FLOAT3,
    N2                           FLOAT3,
    N3                           FLOAT3,
    N4                           FLOAT3,
    N5                           FLOAT3,
    N6                           FLOAT3,
    N7                           FLOAT3,
    N8                           FLOAT3,
    N9                           FLOAT3,
    N10                          FLOAT3,
    N11                          FLOAT3,
    N12                          FLOAT3,
    N13                          FLOAT3,
    N14                          FLOAT3,
    N15                          FLOAT3,
    N16                          FLOAT3,
    N17                          FLOAT3,
    N18                          FLOAT3,
    N19                          FLOAT3,
    N20                          FLOAT3,
    N21                          FLOAT3,
    N22                          FLOAT3,
    N23                          FLOAT3,
    N24                          FLOAT3,
    N25                          FLOAT3,
    N26                          FLOAT3,
    N27                          FLOAT3,
    N28                          FLOAT3,
    N29                          FLOAT3,
    N30                          FLOAT3,
    C1                           NAME15_DOMAIN,
    C2                           NAME15_DOMAIN,
    C3                           NAME15_DOMAIN,
    C4                           NAME15_DOMAIN,
    C5                           NAME15_DOMAIN,
    C6                           NAME15_DOMAIN,
    C7                           NAME15_DOMAIN,
    C8                           NAME15_DOMAIN,
    C9                           NAME15_DOMAIN,
    C10                          NAME15_DOMAIN,
    C11                          NAME15_DOMAIN,
    C12                          NAME15_DOMAIN,
    C13                          NAME15_DOMAIN,
    C14                          NAME15_DOMAIN,
    C15                          NAME15_DOMAIN,
    C16                          NAME15_DOMAIN,
    C17                          NAME15_DOMAIN,
    C18                          NAME15_DOMAIN,
    C19                          NAME15_DOMAIN,
    C20                          NAME15_DOMAIN,
    KODVR                        INTERGER_DOMAIN,
    N31                          FLOAT3,
    N32                          FLOAT3,
    N33                          FLOAT3,
    N34                          FLOAT3,
    N35                          FLOAT3,
    N36                          FLOAT3,
    N37                          FLOAT3,
    N38                          FLOAT3,
    N39                          FLOAT3,
    N40                          FLOAT3,
    N41                          FLOAT3,
    N42                          FLOAT3,
    N43                          FLOAT3,
    N44                          FLOAT3,
    N45                          FLOAT3,
    N46                          FLOAT3,
    N47                          FLOAT3,
    N48                          FLOAT3,
    N49                          FLOAT3,
    N50                          FLOAT3,
    N51                          FLOAT3,
    N52                          FLOAT3,
    N53                          FLOAT3,
    N54                          FLOAT3,
    N55                          FLOAT3,
    N56                          FLOAT3,
    N57                          FLOAT3,
    N58                          FLOAT3,
    N59                          FLOAT3,
    N60                          FLOAT3
);

-- @section primary_keys
ALTER TABLE VISITS_AG ADD CONSTRAINT PK_VISITS_AG PRIMARY KEY (IDV);
ALTER TABLE VISITS_MI ADD CONSTRAINT PK_VISITS_MI PRIMARY KEY (IDV);
ALTER TABLE VISITS_RKV ADD CONSTRAINT PK_VISITS_RKV PRIMARY KEY (IDV);
ALTER TABLE AG_DIFFICULTIES ADD CONSTRAINT PK_AG_DIFFICULTIES PRIMARY KEY (ID);
ALTER TABLE AG_DRUGS ADD CONSTRAINT PK_AG_DRUGS PRIMARY KEY (ID_AG_DRUGS);
ALTER TABLE AG_HOSP ADD CONSTRAINT PK_AG_HOSP PRIMARY KEY (ID);
ALTER TABLE AG_INVALID ADD CONSTRAINT PK_AG_INVALID PRIMARY KEY (ID);
ALTER TABLE REAB_MI ADD CONSTRAINT PK_REAB_MI PRIMARY KEY (ID);
ALTER TABLE ANALYSIS ADD CONSTRAINT FK_ANALYSIS PRIMARY KEY (ID);
ALTER TABLE ANAL_GROUPS ADD CONSTRAINT PK_ANAL_GROUPS PRIMARY KEY (ID);
ALTER TABLE ANALYSPAR ADD CONSTRAINT PK_ANALYSPAR PRIMARY KEY (IDPAN);
ALTER TABLE ANALSELF ADD CONSTRAINT PK_ANALSELF PRIMARY KEY (ID);

-- @section indices
CREATE INDEX AG_DIFFICULTIES_IDX1 ON AG_DIFFICULTIES (PATIENT_ID);
CREATE INDEX AG_DRUGS_IDX1 ON AG_DRUGS (IDP);
CREATE INDEX AG_HOSP_IDX1 ON AG_HOSP (PATIENT_ID);
CREATE INDEX AG_INVALID_IDX1 ON AG_INVALID (PATIENT_ID);
CREATE INDEX ANALYSPAR_IDX1 ON ANALYSPAR (KOD_AN, NPP);
CREATE INDEX ANALSELF_IDX1 ON ANALSELF (IDP);
CREATE INDEX ANALSELF_IDX2 ON ANALSELF (KOD_AN);
-- @section procedure_declarations
CREATE PROCEDURE PATIENT_SET_AG (
    P_FIRST_UPDATE INTEGER)
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE PATIENT_SET_MI
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE PATIENT_SET_PREG
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE PATIENT_SET_RKV (
    P_FIRST_UPDATE INTEGER)
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE VISITS_AG_IMPROVING
AS
BEGIN
  EXIT;
END^

-- @section table_triggers
CREATE TRIGGER ANALYSIS_BD0 FOR ANALYSIS
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  DELETE FROM ANALYSPAR WHERE KOD_AN = OLD.KOD;
  DELETE FROM ANALSELF WHERE KOD_AN = OLD.KOD;
END^

-- @section procedures
-- Hypertension register marks from the open dispensary rows. A patient with
-- an open hypertension row is marked 1 whatever the order of the rows.
ALTER PROCEDURE PATIENT_SET_AG (
    P_FIRST_UPDATE INTEGER)
AS
  DECLARE VARIABLE V_IDP INTEGER;
  DECLARE VARIABLE V_MKB VARCHAR(10);
  DECLARE VARIABLE V_DATE_END DATE;
  DECLARE VARIABLE V_DATE_LAST DATE;
  DECLARE VARIABLE V_DATE_NEXT DATE;
  DECLARE VARIABLE V_DATE_BEGIN DATE;
  DECLARE VARIABLE V_REASON INTEGER;
  DECLARE VARIABLE V_W1 VARCHAR(5);
  DECLARE VARIABLE V_DATE DATE;
  DECLARE VARIABLE V_IDV INTEGER;
  DECLARE VARIABLE V_DATE_VISIT DATE;
  DECLARE VARIABLE V_DOCTOR INTEGER;
  DECLARE VARIABLE V_USER INTEGER;
  DECLARE VARIABLE V_DIAG VARCHAR(10);
BEGIN
  IF (P_FIRST_UPDATE = 1) THEN
  BEGIN
    UPDATE PATIENT SET IS_AG = 0;
    UPDATE VISITS SET VISIT_IS_AG = 0;
  END
  FOR SELECT IDP, MKB, DATE_END, DATE_LAST, DATE_NEXT, DATE_BEGIN, REASON_END, W1
      FROM DISPENSARY
      INTO :V_IDP, :V_MKB, :V_DATE_END, :V_DATE_LAST, :V_DATE_NEXT, :V_DATE_BEGIN, :V_REASON, :V_W1
  DO
  BEGIN
    IF (V_DATE_END IS NULL AND SUBSTRING(V_MKB FROM 1 FOR 3) BETWEEN 'I10' AND 'I15') THEN
    BEGIN
      UPDATE PATIENT SET IS_AG = 1 WHERE IDP = :V_IDP;
      V_DATE = COALESCE(V_DATE_LAST, V_DATE_NEXT);
      V_IDV = NULL;
      IF (V_DATE IS NOT NULL) THEN
        SELECT FIRST 1 V.IDV, V.DATE_VISIT, V.DOCTOR, V.USER_ID FROM VISITS V
          WHERE V.PATIENT_ID = :V_IDP AND V.DATE_VISIT = :V_DATE AND V.RESULT > 0
            AND EXISTS (SELECT 1 FROM DISEASES D
                        WHERE D.VISIT_ID = V.IDV AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) BETWEEN 'I10' AND 'I15')
            AND NOT EXISTS (SELECT 1 FROM VISITS_AG R WHERE R.IDV = V.IDV)
          ORDER BY V.IDV
          INTO :V_IDV, :V_DATE_VISIT, :V_DOCTOR, :V_USER;
      IF (V_IDV IS NOT NULL) THEN
      BEGIN
        SELECT FIRST 1 D.MKB_KOD FROM DISEASES D
          WHERE D.VISIT_ID = :V_IDV AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) BETWEEN 'I10' AND 'I15'
          ORDER BY D.IDD
          INTO :V_DIAG;
        UPDATE VISITS SET VISIT_IS_AG = 1 WHERE IDV = :V_IDV;
        IF (NOT EXISTS (SELECT 1 FROM PATIENT_CONST_PARAMS WHERE IDP = :V_IDP)) THEN
          INSERT INTO PATIENT_CONST_PARAMS (IDP, EDUCATION_TYPE, PROFESSION_TYPE, HEIGHT,
              PARENTS_IM, PARENTS_MI, YEAR_APICRIZ)
            VALUES (:V_IDP, '-1', '-1', NULL, 0, 0, '-1');
        IF (NOT EXISTS (SELECT 1 FROM VISITS_AG WHERE PATIENT_ID = :V_IDP)) THEN
          INSERT INTO VISITS_AG (IDV, PATIENT_ID, DATE_VISIT, DOCTOR_ID, KOD_LGOTA, KOD_MKB,
              NEXT_VISIT_DATE, LAST_VISIT_DATE, BEGIN_DISP_DATE, END_DISP_DATE, END_DISP_REASON,
              SLEEP_IN_DAY, HEAD_ACHE, GIDDINESS, FLIES_IN_EYES, STENOCARDIA,
              PALPITATION, SHORT_WIND, OEDEMA_IN_FOOTS, PAIN_IN_FOOTS,
              OTHER_COMPLAINTS, SMOKING_STATE, ALCOHOL_FREQ, BEER_DRINK,
              WINE_DRY_DRINK, WINE_STRONG_DRINK, VODKA_DRINK, PHYSICAL_ACTIVITY,
              STRESS_LEVEL, DIABET, ATERO_LARGE_VESSEL, PROTEINURIA,
              NARROWING_RETINA_VESSEL, GIPERTROF_LEFT_STOMACH, CV_DISEASES,
              HEART_DISEASES, KIDNEYS_DISEASES, VESSEL_DISEASES, RETINOPATIA,
              RISK_DEGREE, TREAT_THIS_YEAR, TREAT_AG_THIS_YEAR,
              HEALTH_SCHOOL_THIS_YEAR, NOT_ENOUGH_BLUD_DEGREE,
              USER_ID)
            VALUES (:V_IDV, :V_IDP, :V_DATE_VISIT, :V_DOCTOR,
              IIF(TRIM(:V_W1) SIMILAR TO '[0-9]+', CAST(TRIM(:V_W1) AS INTEGER), NULL),
              :V_DIAG, :V_DATE_NEXT, :V_DATE_LAST, :V_DATE_BEGIN, :V_DATE_END, :V_REASON,
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 0, 0,
              :V_USER);
      END
    END
    ELSE
      UPDATE PATIENT SET IS_AG = 3
        WHERE IDP = :V_IDP
          AND NOT EXISTS (SELECT 1 FROM DISPENSARY D
                          WHERE D.IDP = :V_IDP AND D.DATE_END IS NULL AND SUBSTRING(D.MKB FROM 1 FOR 3) BETWEEN 'I10' AND 'I15');
  END
END^

-- Stroke register marks, rebuilt from scratch on every run.
ALTER PROCEDURE PATIENT_SET_MI
AS
  DECLARE VARIABLE V_IDP INTEGER;
  DECLARE VARIABLE V_MKB VARCHAR(10);
  DECLARE VARIABLE V_DATE_END DATE;
  DECLARE VARIABLE V_DATE_LAST DATE;
  DECLARE VARIABLE V_DATE_NEXT DATE;
  DECLARE VARIABLE V_DATE_BEGIN DATE;
  DECLARE VARIABLE V_REASON INTEGER;
  DECLARE VARIABLE V_W1 VARCHAR(5);
  DECLARE VARIABLE V_DATE DATE;
  DECLARE VARIABLE V_IDV INTEGER;
  DECLARE VARIABLE V_DATE_VISIT DATE;
  DECLARE VARIABLE V_DOCTOR INTEGER;
  DECLARE VARIABLE V_USER INTEGER;
  DECLARE VARIABLE V_DIAG VARCHAR(10);
BEGIN
  UPDATE PATIENT SET IS_MI = 0;
  UPDATE VISITS SET VISIT_IS_MI = 0;
  FOR SELECT IDP, MKB, DATE_END, DATE_LAST, DATE_NEXT, DATE_BEGIN, REASON_END, W1
      FROM DISPENSARY
      INTO :V_IDP, :V_MKB, :V_DATE_END, :V_DATE_LAST, :V_DATE_NEXT, :V_DATE_BEGIN, :V_REASON, :V_W1
  DO
  BEGIN
    IF (V_DATE_END IS NULL AND ((SUBSTRING(V_MKB FROM 1 FOR 3) >= 'I60' AND SUBSTRING(V_MKB FROM 1 FOR 3) < 'I67') OR (SUBSTRING(V_MKB FROM 1 FOR 3) >= 'I69' AND SUBSTRING(V_MKB FROM 1 FOR 3) < 'I70'))) THEN
    BEGIN
      UPDATE PATIENT SET IS_MI = 1 WHERE IDP = :V_IDP;
      V_DATE = COALESCE(V_DATE_LAST, V_DATE_NEXT);
      V_IDV = NULL;
      IF (V_DATE IS NOT NULL) THEN
        SELECT FIRST 1 V.IDV, V.DATE_VISIT, V.DOCTOR, V.USER_ID FROM VISITS V
          WHERE V.PATIENT_ID = :V_IDP AND V.DATE_VISIT = :V_DATE AND V.RESULT > 0
            AND EXISTS (SELECT 1 FROM DISEASES D
                        WHERE D.VISIT_ID = V.IDV AND ((SUBSTRING(D.MKB_KOD FROM 1 FOR 3) >= 'I60' AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) < 'I67') OR (SUBSTRING(D.MKB_KOD FROM 1 FOR 3) >= 'I69' AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) < 'I70')))
            AND NOT EXISTS (SELECT 1 FROM VISITS_MI R WHERE R.IDV = V.IDV)
          ORDER BY V.IDV
          INTO :V_IDV, :V_DATE_VISIT, :V_DOCTOR, :V_USER;
      IF (V_IDV IS NOT NULL) THEN
      BEGIN
        SELECT FIRST 1 D.MKB_KOD FROM DISEASES D
          WHERE D.VISIT_ID = :V_IDV AND ((SUBSTRING(D.MKB_KOD FROM 1 FOR 3) >= 'I60' AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) < 'I67') OR (SUBSTRING(D.MKB_KOD FROM 1 FOR 3) >= 'I69' AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) < 'I70'))
          ORDER BY D.IDD
          INTO :V_DIAG;
        UPDATE VISITS SET VISIT_IS_MI = 1 WHERE IDV = :V_IDV;
        IF (NOT EXISTS (SELECT 1 FROM PATIENT_CONST_PARAMS WHERE IDP = :V_IDP)) THEN
          INSERT INTO PATIENT_CONST_PARAMS (IDP, EDUCATION_TYPE, PROFESSION_TYPE, HEIGHT,
              PARENTS_IM, PARENTS_MI, YEAR_APICRIZ)
            VALUES (:V_IDP, '-1', '-1', NULL, 0, 0, '-1');
        IF (NOT EXISTS (SELECT 1 FROM VISITS_MI WHERE PATIENT_ID = :V_IDP)) THEN
          INSERT INTO VISITS_MI (IDV, PATIENT_ID, DATE_VISIT, DOCTOR_ID, KOD_LGOTA, KOD_MKB,
              NEXT_VISIT_DATE, LAST_VISIT_DATE, BEGIN_DISP_DATE, END_DISP_DATE, END_DISP_REASON,
              SLEEP_IN_DAY, HEAD_ACHE, GIDDINESS, FLIES_IN_EYES, NOISE_IN_EARS,
              SIGHT_LOWERING, GEMIPAREZ, TONGUE_DUMB, EXTREMITIES_DUMB,
              SMOKING_STATE, ALCOHOL_FREQ, BEER_DRINK, WINE_DRY_DRINK,
              WINE_STRONG_DRINK, VODKA_DRINK, PHYSICAL_ACTIVITY, STRESS_LEVEL,
              DIABET, CV_DISEASES, HEART_DISEASES, KIDNEYS_DISEASES, VESSEL_DISEASES,
              RETINOPATIA, ART_GIPERTONIA, TREAT_THIS_YEAR, TREAT_AG_THIS_YEAR,
              HEALTH_SCHOOL_THIS_YEAR,
              USER_ID)
            VALUES (:V_IDV, :V_IDP, :V_DATE_VISIT, :V_DOCTOR,
              IIF(TRIM(:V_W1) SIMILAR TO '[0-9]+', CAST(TRIM(:V_W1) AS INTEGER), NULL),
              :V_DIAG, :V_DATE_NEXT, :V_DATE_LAST, :V_DATE_BEGIN, :V_DATE_END, :V_REASON,
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0,
              :V_USER);
      END
    END
  END
END^

-- Marks only: a pregnancy mark is never cleared here.
ALTER PROCEDURE PATIENT_SET_PREG
AS
BEGIN
  UPDATE PATIENT P SET IS_PREG = 1
    WHERE EXISTS (SELECT 1 FROM DISPENSARY D
                  WHERE D.IDP = P.IDP AND D.DATE_END IS NULL
                    AND (SUBSTRING(D.MKB FROM 1 FOR 3) BETWEEN 'O00' AND 'O99' OR SUBSTRING(D.MKB FROM 1 FOR 3) BETWEEN 'Z32' AND 'Z39'));
END^

ALTER PROCEDURE PATIENT_SET_RKV (
    P_FIRST_UPDATE INTEGER)
AS
  DECLARE VARIABLE V_IDV INTEGER;
  DECLARE VARIABLE V_IDP INTEGER;
  DECLARE VARIABLE V_USER INTEGER;
  DECLARE VARIABLE V_MKB VARCHAR(10);
BEGIN
  UPDATE PATIENT P SET IS_RKV = 1
    WHERE IS_RKV IS DISTINCT FROM 1
      AND EXISTS (SELECT 1 FROM DISPENSARY D
                  WHERE D.IDP = P.IDP AND D.DATE_END IS NULL
                    AND (D.MKB BETWEEN 'A30.0' AND 'A30.9' OR D.MKB = 'A46' OR
                         D.MKB BETWEEN 'A50.0' AND 'A67.9' OR
                         D.MKB BETWEEN 'B00.0' AND 'B00.9' OR
                         D.MKB BETWEEN 'B02.0' AND 'B02.9' OR
                         D.MKB BETWEEN 'B07.0' AND 'B08.1' OR
                         D.MKB BETWEEN 'B35.0' AND 'B49.0' OR D.MKB = 'B48.5' OR
                         D.MKB BETWEEN 'B85.0' AND 'B89.0' OR D.MKB = 'B92.0' OR
                         D.MKB BETWEEN 'C84.0' AND 'C84.1' OR
                         D.MKB BETWEEN 'L01.0' AND 'L02.9' OR
                         D.MKB BETWEEN 'L05.0' AND 'L99.8' OR D.MKB = 'M02.3' OR
                         D.MKB = 'N29.0' OR D.MKB BETWEEN 'Q80.0' AND 'Q82.8' OR
                         D.MKB BETWEEN 'Q84.0' AND 'Q84.9'));

  IF (P_FIRST_UPDATE = 1) THEN
  BEGIN
    UPDATE PATIENT SET IS_RKV = 0;
    UPDATE VISITS SET VISIT_IS_RKV = 0;
    FOR SELECT V.IDV, V.PATIENT_ID, V.USER_ID, D.MKB_KOD
        FROM VISITS V
        JOIN DISEASES D ON D.VISIT_ID = V.IDV AND D.IS_MAIN_IN_VISIT = 1
        WHERE V.DATE_VISIT >= DATE '2008-01-01' AND V.RESULT IS NOT NULL
          AND (D.MKB_KOD BETWEEN 'A30.0' AND 'A30.9' OR D.MKB_KOD = 'A46' OR
               D.MKB_KOD BETWEEN 'A50.0' AND 'A67.9' OR
               D.MKB_KOD BETWEEN 'B00.0' AND 'B00.9' OR
               D.MKB_KOD BETWEEN 'B02.0' AND 'B02.9' OR
               D.MKB_KOD BETWEEN 'B07.0' AND 'B08.1' OR
               D.MKB_KOD BETWEEN 'B35.0' AND 'B49.0' OR D.MKB_KOD = 'B48.5' OR
               D.MKB_KOD BETWEEN 'B85.0' AND 'B89.0' OR D.MKB_KOD = 'B92.0' OR
               D.MKB_KOD BETWEEN 'C84.0' AND 'C84.1' OR
               D.MKB_KOD BETWEEN 'L01.0' AND 'L02.9' OR
               D.MKB_KOD BETWEEN 'L05.0' AND 'L99.8' OR D.MKB_KOD = 'M02.3' OR
               D.MKB_KOD = 'N29.0' OR D.MKB_KOD BETWEEN 'Q80.0' AND 'Q82.8' OR
               D.MKB_KOD BETWEEN 'Q84.0' AND 'Q84.9')
        INTO :V_IDV, :V_IDP, :V_USER, :V_MKB
    DO
    BEGIN
      UPDATE PATIENT SET IS_RKV = 1 WHERE IDP = :V_IDP;
      UPDATE VISITS SET VISIT_IS_RKV = 1 WHERE IDV = :V_IDV;
      IF (NOT EXISTS (SELECT 1 FROM PATIENT_CONST_PARAMS WHERE IDP = :V_IDP)) THEN
        INSERT INTO PATIENT_CONST_PARAMS (IDP, EDUCATION_TYPE, PROFESSION_TYPE, HEIGHT,
            PARENTS_IM, PARENTS_MI, YEAR_APICRIZ, PARENTS_RKV)
          VALUES (:V_IDP, '-1', '-1', NULL, 0, 0, '-1', 0);
      IF (NOT EXISTS (SELECT 1 FROM VISITS_RKV WHERE IDV = :V_IDV)) THEN
        INSERT INTO VISITS_RKV (IDV, PATIENT_ID, KOD_MKB,
            BLOOD_MAIN_ANAL, URINE_MAIN_ANAL, GLIST_ANAL, BIO_CHEM_BLOOD_ANAL,
            CITO_ANAL, GISTO_ANAL, VICH_ANAL, VIRUS_ANAL, UZI, RENTGEN, AKG,
            TITR_1_VALUE, TERAPEVT, LOR_CONSULT, OKULIST_CONSULT, HEALTH_SCHOOL,
            TREAT, IS_PREG, PREG_WEEK_AMOUNT, NEVROLOG, HIRURG, ONKOLOG,
            DERMATOLOG, INOI, RPGA, BLOOD_MICRO_PREC, SYPHILIS_RIF,
            SYPHILIS_TR_POLL, SYPHILIS_IFA, JGG, JGSUM,
            USER_ID)
          VALUES (:V_IDV, :V_IDP, :V_MKB,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            '', '', '', '', '', '', '',
            :V_USER);
    END
    UPDATE AG_HOSP SET BLOOD_MAIN_ANAL = 0, URINE_MAIN_ANAL = 0, GLIST_ANAL = 0,
      BIO_CHEM_BLOOD_ANAL = 0, CITO_ANAL = 0, GISTO_ANAL = 0, VICH_ANAL = 0,
      VIRUS_ANAL = 0, UZI = 0, RENTGEN = 0, AKG = 0;
    UPDATE PATIENT_CONST_PARAMS SET PARENTS_RKV = 0;
    UPDATE USER_RIGHTS R SET
      RKV_VIEW = (SELECT IIF(U.USER_TYPE_ID IN (1, 3), 1, 0) FROM USERS U
                  WHERE U.ID_USERS = R.ID_USER_RIGHTS),
      RKV_EDIT = (SELECT IIF(U.USER_TYPE_ID = 1, 1, 0) FROM USERS U
                  WHERE U.ID_USERS = R.ID_USER_RIGHTS)
      WHERE EXISTS (SELECT 1 FROM USERS U WHERE U.ID_USERS = R.ID_USER_RIGHTS);
  END
  ELSE
  BEGIN
    FOR SELECT DISTINCT V.IDV
        FROM VISITS V
        JOIN DISEASES D ON D.VISIT_ID = V.IDV AND D.IS_MAIN_IN_VISIT = 1
        WHERE V.VISIT_IS_RKV = 1 AND V.RESULT IS NOT NULL
          AND V.DATE_VISIT < DATE '2008-01-01'
          AND (D.MKB_KOD BETWEEN 'A30.0' AND 'A30.9' OR D.MKB_KOD = 'A46' OR
               D.MKB_KOD BETWEEN 'A50.0' AND 'A67.9' OR
               D.MKB_KOD BETWEEN 'B00.0' AND 'B00.9' OR
               D.MKB_KOD BETWEEN 'B02.0' AND 'B02.9' OR
               D.MKB_KOD BETWEEN 'B07.0' AND 'B08.1' OR
               D.MKB_KOD BETWEEN 'B35.0' AND 'B49.0' OR D.MKB_KOD = 'B48.5' OR
               D.MKB_KOD BETWEEN 'B85.0' AND 'B89.0' OR D.MKB_KOD = 'B92.0' OR
               D.MKB_KOD BETWEEN 'C84.0' AND 'C84.1' OR
               D.MKB_KOD BETWEEN 'L01.0' AND 'L02.9' OR
               D.MKB_KOD BETWEEN 'L05.0' AND 'L99.8' OR D.MKB_KOD = 'M02.3' OR
               D.MKB_KOD = 'N29.0' OR D.MKB_KOD BETWEEN 'Q80.0' AND 'Q82.8' OR
               D.MKB_KOD BETWEEN 'Q84.0' AND 'Q84.9')
        INTO :V_IDV
    DO
    BEGIN
      UPDATE VISITS SET VISIT_IS_RKV = 0 WHERE IDV = :V_IDV;
      DELETE FROM VISITS_RKV WHERE IDV = :V_IDV;
    END
    UPDATE PATIENT P SET IS_RKV = 0
      WHERE IS_RKV = 1
        AND NOT EXISTS (SELECT 1 FROM VISITS V
                        JOIN DISEASES D ON D.VISIT_ID = V.IDV AND D.IS_MAIN_IN_VISIT = 1
                        WHERE V.PATIENT_ID = P.IDP AND V.RESULT IS NOT NULL
                          AND V.DATE_VISIT >= DATE '2008-01-01'
                          AND (D.MKB_KOD BETWEEN 'A30.0' AND 'A30.9' OR D.MKB_KOD = 'A46' OR
                               D.MKB_KOD BETWEEN 'A50.0' AND 'A67.9' OR
                               D.MKB_KOD BETWEEN 'B00.0' AND 'B00.9' OR
                               D.MKB_KOD BETWEEN 'B02.0' AND 'B02.9' OR
                               D.MKB_KOD BETWEEN 'B07.0' AND 'B08.1' OR
                               D.MKB_KOD BETWEEN 'B35.0' AND 'B49.0' OR D.MKB_KOD = 'B48.5' OR
                               D.MKB_KOD BETWEEN 'B85.0' AND 'B89.0' OR D.MKB_KOD = 'B92.0' OR
                               D.MKB_KOD BETWEEN 'C84.0' AND 'C84.1' OR
                               D.MKB_KOD BETWEEN 'L01.0' AND 'L02.9' OR
                               D.MKB_KOD BETWEEN 'L05.0' AND 'L99.8' OR D.MKB_KOD = 'M02.3' OR
                               D.MKB_KOD = 'N29.0' OR D.MKB_KOD BETWEEN 'Q80.0' AND 'Q82.8' OR
                               D.MKB_KOD BETWEEN 'Q84.0' AND 'Q84.9'))
        AND NOT EXISTS (SELECT 1 FROM DISPENSARY D
                        WHERE D.IDP = P.IDP AND D.DATE_END IS NULL
                          AND (D.MKB BETWEEN 'A30.0' AND 'A30.9' OR D.MKB = 'A46' OR
                               D.MKB BETWEEN 'A50.0' AND 'A67.9' OR
                               D.MKB BETWEEN 'B00.0' AND 'B00.9' OR
                               D.MKB BETWEEN 'B02.0' AND 'B02.9' OR
                               D.MKB BETWEEN 'B07.0' AND 'B08.1' OR
                               D.MKB BETWEEN 'B35.0' AND 'B49.0' OR D.MKB = 'B48.5' OR
                               D.MKB BETWEEN 'B85.0' AND 'B89.0' OR D.MKB = 'B92.0' OR
                               D.MKB BETWEEN 'C84.0' AND 'C84.1' OR
                               D.MKB BETWEEN 'L01.0' AND 'L02.9' OR
                               D.MKB BETWEEN 'L05.0' AND 'L99.8' OR D.MKB = 'M02.3' OR
                               D.MKB = 'N29.0' OR D.MKB BETWEEN 'Q80.0' AND 'Q82.8' OR
                               D.MKB BETWEEN 'Q84.0' AND 'Q84.9'));
  END
END^

-- Re-attaches hypertension rows whose visit is gone to the first fitting
-- visit of the patient; rows that find none are deleted at the end. A row
-- that found a visit is never marked for deletion by an earlier unfit visit.
ALTER PROCEDURE VISITS_AG_IMPROVING
AS
  DECLARE VARIABLE V_OLD INTEGER;
  DECLARE VARIABLE V_IDP INTEGER;
  DECLARE VARIABLE V_IDV INTEGER;
  DECLARE VARIABLE V_DONE INTEGER;
  DECLARE VARIABLE V_UNFIT INTEGER;
  DECLARE VARIABLE V_OTHER INTEGER;
BEGIN
  FOR SELECT A.IDV, A.PATIENT_ID FROM VISITS_AG A
      WHERE NOT EXISTS (SELECT 1 FROM VISITS V
                        WHERE V.IDV = A.IDV AND V.PATIENT_ID = A.PATIENT_ID)
      ORDER BY A.DATE_VISIT
      INTO :V_OLD, :V_IDP
  DO
  BEGIN
    V_DONE = 0;
    V_UNFIT = 0;
    FOR SELECT V.IDV FROM VISITS V
        WHERE V.PATIENT_ID = :V_IDP AND V.VISIT_IS_AG = 0 AND V.RESULT > 0
        ORDER BY V.DATE_VISIT, V.IDV
        INTO :V_IDV
    DO
    BEGIN
      IF (V_DONE = 0) THEN
      BEGIN
        IF (EXISTS (SELECT 1 FROM DISEASES D
                    WHERE D.VISIT_ID = :V_IDV AND D.DISP_TYPE <= 1
                      AND SUBSTRING(D.MKB_KOD FROM 1 FOR 3) BETWEEN 'I10' AND 'I15')) THEN
        BEGIN
          IF (NOT EXISTS (SELECT 1 FROM VISITS_AG WHERE IDV = :V_IDV)) THEN
          BEGIN
            UPDATE VISITS_AG SET IDV = :V_IDV WHERE IDV = :V_OLD;
            UPDATE VISITS SET VISIT_IS_AG = 1 WHERE IDV = :V_IDV;
            UPDATE VISITS SET VISIT_IS_AG = 0 WHERE IDV = :V_OLD;
            V_DONE = 1;
            V_UNFIT = 0;
          END
          ELSE
          BEGIN
            SELECT FIRST 1 PATIENT_ID FROM VISITS_AG WHERE IDV = :V_IDV INTO :V_OTHER;
            UPDATE VISITS_AG SET PATIENT_ID = :V_OTHER WHERE IDV = :V_OLD;
          END
        END
        ELSE
          V_UNFIT = 1;
      END
    END
    IF (V_UNFIT = 1) THEN
      UPDATE VISITS_AG SET DOCTOR_ID = -1 WHERE IDV = :V_OLD;
  END
  DELETE FROM VISITS_AG WHERE DOCTOR_ID = -1;
END^
