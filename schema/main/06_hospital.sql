-- Hospital stays, sick-leave certificates, prescriptions, drugs, protocol
-- templates, home-visit and ambulance calls.

-- @section tables
CREATE TABLE STACIONAR (
    IDH                          ID_DOMAIN,
    IDP                          INTERGER_DOMAIN,
    HISTORY_NUM                  NAME_16,
    DATE_ENTER                   DATE_DOMAIN,
    TIME_ENTER                   TIME_DOMAIN,
    DATE_LEAVE_OUT               DATE_DOMAIN,
    TIME_LEAVE_OUT               TIME_DOMAIN,
    BED_DAYS                     INTERGER_DOMAIN,
    LPU_DIRECT                   INTERGER_DOMAIN,
    DIRECT_NUMBER                NAME25,
    TRANSP                       INTERGER_DOMAIN,
    MKB_DIRECT                   NAME10_DOMAIN,
    DATE_DIRECT                  DATE_DOMAIN,
    EXTR                         INTERGER_DOMAIN,
    PAST                         INTERGER_DOMAIN,
    RW                           INTERGER_DOMAIN,
    SPID                         INTERGER_DOMAIN,
    MKB_MAIN                     NAME10_DOMAIN,
    MKB_DIF                      NAME10_DOMAIN,
    MKB_ACC1                     NAME10_DOMAIN,
    MKB_ACC2                     NAME10_DOMAIN,
    MKB_ACC3                     NAME10_DOMAIN,
    DATE_DIAG                    DATE_DOMAIN,
    PFIRST                       INTERGER_DOMAIN,
    BLOOD_GROUP                  INTERGER_DOMAIN,
    REZUS                        INTERGER_DOMAIN,
    HELPKIND                     INTERGER_DOMAIN,
    OBSL                         INTERGER_DOMAIN,
    OTDEL                        INTERGER_DOMAIN,
    PALATA                       NAME10_DOMAIN,
    DOCTOR                       INTERGER_DOMAIN,
    MKB_ENTER                    NAME10_DOMAIN,
    OTDLIST                      NAME150_DOMAIN,
    OTDFROM                      INTERGER_DOMAIN,
    DATE_POL                     DATE_DOMAIN,
    DATE_FIRST                   DATE_DOMAIN,
    TOTAL_DLIT                   INTERGER_DOMAIN,
    NB2                          INTERGER_DOMAIN,
    DATE12                       DATE_DOMAIN,
    DATE22                       DATE_DOMAIN,
    SB3                          INTERGER_DOMAIN,
    NB3                          INTERGER_DOMAIN,
    DATE13                       DATE_DOMAIN,
    DATE23                       DATE_DOMAIN,
    SB4                          INTERGER_DOMAIN,
    NB4                          INTERGER_DOMAIN,
    DATE14                       DATE_DOMAIN,
    DATE24                       DATE_DOMAIN,
    OUT                          INTERGER_DOMAIN,
    LACK                         INTERGER_DOMAIN,
    WRONG                        INTERGER_DOMAIN,
    UNLIKE                       INTERGER_DOMAIN,
    VIDFIN                       INTERGER_DOMAIN,
    RESULT                       INTERGER_DOMAIN,
    LPU_TRANSFER                 INTERGER_DOMAIN,
    WORK_ABILITY                 INTERGER_DOMAIN,
    REAN                         INTERGER_DOMAIN,
    COST                         FLOAT2_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USERID                       INTERGER_DOMAIN,
    EXPERT_OPINION               BLOB_TEXT_80,
    SPECIAL_MARKS                BLOB_TEXT_80,
    PERIOD_R                     NEW_DOMAIN,
    BED_TYPE                     INTERGER_DOMAIN DEFAULT 0,
    TRAUMA_KOD                   INTERGER_DOMAIN,
    ALCOGOL_KIND                 INTERGER_DOMAIN,
    PEREVOD                      INTERGER_DOMAIN,
    POLSER                       NAME10_DOMAIN,
    POLNUM                       NAME_16,
    SMO                          INTERGER_DOMAIN,
    DATE_PO                      DATE_DOMAIN,
    TIME_PO                      TIME_DOMAIN,
    CARE                         INTERGER_DOMAIN,
    CARESEX                      NAME_12,
    CAREAGE                      INTERGER_DOMAIN,
    STANDART                     NAME_16,
    UKL                          INTERGER_DOMAIN,
    TEMP                         FLOAT2_DOMAIN,
    ADS                          INTERGER_DOMAIN,
    "ADD"                        INTERGER_DOMAIN,
    KSG                          NAME15_DOMAIN,
    KZ                           FLOAT2_DOMAIN,
    BST                          FLOAT2_DOMAIN,
    KTD                          FLOAT2_DOMAIN,
    KUS                          FLOAT3,
    KUP                          FLOAT2_DOMAIN,
    KCK                          FLOAT3,
    LPU_STAC                     INTERGER_DOMAIN,
    NEOTL                        INTERGER_DOMAIN,
    IDPAC                        NAME30_DOMAIN,
    KUZ                          FLOAT2_DOMAIN,
    CODVMP                       NAME_12,
    IDVMP                        INTERGER_DOMAIN,
    VMP_TAL                      DATE_DOMAIN,
    VMP_TAL_NUM                  NAME20_DOMAIN,
    SCHM_LEK                     NAME10_DOMAIN,
    ISK_VENT                     NAME10_DOMAIN,
    LPU_FROM                     VARCHAR_6,
    V018                         NAME15_DOMAIN,
    V019                         INTERGER_DOMAIN,
    V022                         INTERGER_DOMAIN,
    IZML_KT                      INTERGER_DOMAIN,
    SATUR                        INTERGER_DOMAIN,
    VMP_GR                       INTERGER_DOMAIN,
    WEIGHT                       FLOAT2_DOMAIN,
    KOIKAMAM                     INTERGER_DOMAIN,
    INDPOST                      INTERGER_DOMAIN
);

CREATE TABLE STAC_OPERATIONS (
    ID_STAC_OPER                 ID_DOMAIN,
    PATIENT_ID                   INTERGER_DOMAIN DEFAULT 0,
    STACIONAR_ID                 ID_DOMAIN,
    OPER_DATE                    DATE_DOMAIN,
    KOD                          NAME15_DOMAIN,
    DOCTOR_KOD                   INTERGER_DOMAIN,
    ANESTHETIZE_METHOD           INTERGER_DOMAIN,
    TYPE_SPEC_HARDWARE           INTERGER_DOMAIN DEFAULT 0,
    USE_VMT                      INTERGER_DOMAIN DEFAULT 0,
    OPER_USL                     NAME25,
    OSN                          INTERGER_DOMAIN,
    KOLVO                        INTERGER_DOMAIN,
    SHRM                         NAME5,
    EKO                          INTERGER_DOMAIN,
    USLF                         NAME20_DOMAIN
);

CREATE TABLE STAC_OPER_DIFFS (
    ID_STAC_OPER_DIFFS           ID_DOMAIN,
    STACIONAR_ID                 ID_DOMAIN DEFAULT 0,
    STAC_OPER_ID                 ID_DOMAIN DEFAULT 0,
    KOD_DIFF                     INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE STAC_OPER_DIFFICULTES (
    ID                           ID_DOMAIN,
    NAME                         NAME150_DOMAIN,
    KOD                          ID_DOMAIN
);

CREATE TABLE STAC_OPER_USL (
    USL                          NAME25 NOT NULL,
    KOD                          INTEGER
);

CREATE TABLE STAC_SERVICES (
    ID_STAC_SERVICES             ID_DOMAIN,
    STACIONAR_ID                 ID_DOMAIN,
    KOD                          NAME15_DOMAIN,
    COST                         FLOAT2_DOMAIN,
    DOCTOR                       INTERGER_DOMAIN
);

CREATE TABLE ZNO (
    DS1_T                        INTERGER_DOMAIN,
    STAD                         INTERGER_DOMAIN,
    ONK_T                        INTERGER_DOMAIN,
    ONK_N                        INTERGER_DOMAIN,
    ONK_M                        INTERGER_DOMAIN,
    MTSTZ                        INTERGER_DOMAIN,
    SOD                          DECIMAL5_2,
    D_TIP                        INTERGER_DOMAIN,
    D_N007                       INTERGER_DOMAIN,
    D_N010                       INTERGER_DOMAIN,
    D_N008                       INTERGER_DOMAIN,
    D_N011                       INTERGER_DOMAIN,
    PROT                         INTERGER_DOMAIN,
    D_PROT                       DATE_DOMAIN,
    PR_CONS                      INTERGER_DOMAIN,
    USL_TIP                      INTERGER_DOMAIN,
    HIR_TIP                      INTERGER_DOMAIN,
    LEK_TIP_L                    INTERGER_DOMAIN,
    LEK_TIP_V                    INTERGER_DOMAIN,
    LUCH_TIP                     INTERGER_DOMAIN,
    IDV                          INTERGER_DOMAIN,
    IDH                          INTERGER_DOMAIN,
    IDP                          INTERGER_DOMAIN,
    DIAG_DATE                    DATE_DOMAIN,
    DT_CONS                      DATE_DOMAIN,
    DATE_INJ                     DATE_DOMAIN,
    LEK_RN                       INTERGER_DOMAIN,
    PR_REC_RSLT                  INTERGER_DOMAIN,
    LEK_RN2                      INTERGER_DOMAIN,
    DATE_INJ2                    DATE_DOMAIN,
    LEK_RN3                      INTERGER_DOMAIN,
    DATE_INJ3                    DATE_DOMAIN,
    LEK_RN4                      INTERGER_DOMAIN,
    DATE_INJ4                    DATE_DOMAIN,
    K_FR                         INTERGER_DOMAIN,
    WEI                          DECIMAL_5_1,
    HEI                          INTERGER_DOMAIN,
    BSA                          DECIMAL5_2,
    PPTR                         INTERGER_DOMAIN,
    CODE_SH                      NAME10_DOMAIN,
    CODE_SH2                     NAME10_DOMAIN,
    CODE_SH3                     NAME10_DOMAIN,
    CODE_SH4                     NAME10_DOMAIN,
    USLF                         NAME20_DOMAIN,
    DATE_DS                      DATE_DOMAIN,
    LPU_DS                       NAME10_DOMAIN,
    DATE_DN_ONK                  DATE_DOMAIN
);

CREATE TABLE STAC_COVID (
    IDH                          INTEGER,
    IDP                          INTEGER,
    IDV                          INTERGER_DOMAIN,
    WEI                          FLOAT2_DOMAIN,
    DATA_INJ                     DATE_DOMAIN,
    CODE_SH                      NAME10_DOMAIN,
    REGNUM                       VARCHAR_6,
    COD_MARK                     NAME100,
    ED_IZM                       VARCHAR_4,
    DOSE_INJ                     FLOAT2_DOMAIN,
    METHOD_INJ                   VARCHAR_4,
    COL_INJ                      INTEGER
);

CREATE TABLE STAC_MEDDEV (
    IDP                          INTEGER,
    IDH                          INTEGER,
    USL                          NAME25,
    DATA                         DATE_DOMAIN,
    CODE                         INTEGER,
    SERNO                        NAME100
);

CREATE TABLE IMPL_DEV (
    ID                           INTEGER,
    RZN                          INTEGER,
    PARENT                       INTEGER,
    NAME                         NAME150_DOMAIN
);

CREATE TABLE LEK_PATH (
    ID                           INTEGER,
    NAMER                        VARCHAR_40
);

CREATE TABLE HOSPITAL_LIST (
    ID_HOSPITAL_LIST             ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    VISIT_ID                     INTERGER_DOMAIN,
    STAC_ID                      INTERGER_DOMAIN,
    LIST_NUMBER                  NAME_12,
    LIST_TYPE                    INTERGER_DOMAIN,
    DATEV                        DATE_DOMAIN,
    PREV_LIST                    NAME_12,
    KOD_MAIN                     INTERGER_DOMAIN,
    KOD_ADD                      INTERGER_DOMAIN,
    KOD_IZM                      INTERGER_DOMAIN,
    WORK_PLACE                   NAME30_DOMAIN,
    WORK_TYPE                    INTERGER_DOMAIN,
    LIST_OSN                     NAME_12,
    STATE_BUSY                   INTERGER_DOMAIN,
    DATE_1                       DATE_DOMAIN,
    DATE_2                       DATE_DOMAIN,
    TOUR_NUMBER                  INTERGER_DOMAIN,
    SANATORIUM_OGRN              NAME15_DOMAIN,
    YEARS                        INTERGER_DOMAIN,
    MONS                         INTERGER_DOMAIN,
    RELATIVE                     INTERGER_DOMAIN,
    FIO1                         NAME150_DOMAIN,
    REG_PREG                     INTERGER_DOMAIN,
    REGIM                        INTERGER_DOMAIN,
    REGIM_DATE                   DATE_DOMAIN,
    STAC_BEGIN                   DATE_DOMAIN,
    STAC_END                     DATE_DOMAIN,
    MSA_DATE_DIRECT              DATE_DOMAIN,
    MSA_DATE_REGISTER            DATE_DOMAIN,
    MSA_DATE_EXAMINE             DATE_DOMAIN,
    INVALID_GROUP_SET            INTERGER_DOMAIN,
    DATE_BEGIN                   DATE_DOMAIN,
    DATE_END                     DATE_DOMAIN,
    DOCTOR_PROF                  NAME20_DOMAIN,
    DOCTOR                       NAME30_DOMAIN,
    WORK_BEGIN                   DATE_DOMAIN,
    ANOTHER_KOD                  INTERGER_DOMAIN,
    ANOTHER_DATE                 DATE_DOMAIN,
    CONTINUE_LIST_NUMBER         NAME_12,
    USER_ID                      INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    CLOSED                       INTERGER_DOMAIN,
    MKB                          NAME10_DOMAIN,
    DAYSVN                       INTERGER_DOMAIN,
    POLCARE                      NAME1,
    VK                           INTERGER_DOMAIN,
    VK_PR                        NAME20_DOMAIN,
    VK_FIO                       NAME30_DOMAIN,
    B_S                          INTERGER_DOMAIN
);

CREATE TABLE RECEPTS (
    ID_RECEPTS                   ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    RECEPT_DATE                  DATE_DOMAIN,
    RECEPT_SERIA                 NAME10_DOMAIN DEFAULT 0,
    RECEPT_NUMBER                INTERGER_DOMAIN DEFAULT 0,
    DRUG_KOD                     INTERGER_DOMAIN,
    KODVR                        NAME5,
    KODLG                        INTERGER_DOMAIN,
    INPUTDATE                    DATE_DOMAIN,
    MKB_KOD                      NAME10_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    QUANTITY                     INTERGER_DOMAIN,
    SIGNATURE                    NAME70_DOMAIN,
    SROK                         INTERGER_DOMAIN,
    HAVE_PR                      INTERGER_DOMAIN,
    PROC_LG                      INTERGER_DOMAIN,
    KOMISS                       INTERGER_DOMAIN,
    ID_GUID                      VARCHAR_40,
    STATUS                       INTERGER_DOMAIN,
    NUMOUT                       INTERGER_DOMAIN,
    DATEOUT                      DATE_DOMAIN
);

CREATE TABLE DRUGS (
    ID_DRUGS                     ID_DOMAIN,
    DISPLAY_NAME                 NAME200_DOMAIN,
    KOD_MINISTRY                 ID_DOMAIN,
    DRUG_GROUPS_KOD              INTERGER_DOMAIN,
    DRUG_GROUPS_NAME             NAME200_DOMAIN,
    IS_PRIVILEGE                 INTERGER_DOMAIN,
    REF_PRICE                    DOUBLE_DOMAIN,
    MNN_NAME_RUSSIAN             NAME_DOMAIN,
    MNN_NAME_LATIN               NAME_DOMAIN,
    DOSE_NAME_RUSSIAN            NAME_DOMAIN,
    DOSE_NAME_LATIN              NAME_DOMAIN,
    LF_L                         NAME_DOMAIN,
    LF_R                         NAME_DOMAIN,
    TRADE_NAME_LATIN             NAME_DOMAIN,
    FIRM_COUNTRY_NAME            NAME_DOMAIN,
    DATE_END                     DATE_DOMAIN,
    C_MNN                        INTERGER_DOMAIN,
    C_FARG                       INTERGER_DOMAIN,
    DATE_B                       DATE_DOMAIN,
    COMMENT                      NAME_DOMAIN,
    C_LF                         INTERGER_DOMAIN,
    C_TRN                        INTERGER_DOMAIN,
    KATEG                        NAME150_DOMAIN,
    FLAG_BK                      BOOLEAN_DOMAIN
);

CREATE TABLE DRUG_GROUPS (
    ID                           ID_DOMAIN,
    KOD                          ID_DOMAIN,
    NAME                         NAME200_DOMAIN
);

CREATE TABLE DH_PATTERNS (
    ID_DH_PATTERNS               ID_DOMAIN,
    DISPLAY_NAME                 NAME150_DOMAIN,
    KOD_PATTERN                  INTERGER_DOMAIN,
    KOD_PROFESSION               INTERGER_DOMAIN,
    PATTERN_BLOB                 BLOB_4096
);

CREATE TABLE CALLSHOME (
    IDC                          ID_DOMAIN,
    IDP                          INTERGER_DOMAIN,
    LAST_NAME                    NAME30_DOMAIN,
    FIRST_NAME                   NAME30_DOMAIN,
    MIDDLE_NAME                  NAME30_DOMAIN,
    BIRTHDAY                     DATE_DOMAIN,
    CALLDATE                     DATE_DOMAIN,
    CALLTIME                     TIME_DOMAIN,
    ADDR                         NAME150_DOMAIN,
    REASON                       NAME150_DOMAIN,
    TEL                          NAME30_DOMAIN,
    DISTRICT                     INTERGER_DOMAIN,
    DISTRICTNAME                 NAME30_DOMAIN,
    DOCTOR                       INTERGER_DOMAIN,
    DOCTORNAME                   NAME70_DOMAIN,
    "USER"                       NAME10_DOMAIN,
    SERVED                       INTERGER_DOMAIN,
    SERVDATE                     DATE_DOMAIN,
    IDV                          INTERGER_DOMAIN DEFAULT 0 NOT NULL,
    RESULT                       NAME70_DOMAIN,
    MKB                          NAME10_DOMAIN
);

CREATE TABLE SMP_CALLS (
    ID_SMP_CALLS                 ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    CALL_DATE                    DATE_DOMAIN,
    CALL_TIME                    TIME_DOMAIN,
    TIME_PERED                   TIME_DOMAIN,
    AGE_VALUE                    INTERGER_DOMAIN,
    AGE_EI                       INTERGER_DOMAIN,
    PATIENT_ADDRESS              NAME150_DOMAIN,
    CALLING_INFO                 NAME150_DOMAIN,
    COMPLAINTS                   NAME150_DOMAIN,
    CALL_TIME_BEGIN              TIME_DOMAIN,
    CALL_TIME_END                TIME_DOMAIN,
    CALL_GO_TIME_OUT             INTERGER_DOMAIN,
    CALL_TOTAL_TIME              INTERGER_DOMAIN,
    MKB_KOD                      NAME10_DOMAIN,
    DOCTOR_KOD                   INTERGER_DOMAIN,
    SMP_STAFF                    NAME150_DOMAIN,
    HELP_LPU_WHERE               NAME150_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    CALL_TYPE                    NAME30_DOMAIN,
    CALL_STAFF_SPEC              NAME30_DOMAIN,
    CALL_TARGET                  NAME30_DOMAIN,
    CALL_RESULT                  NAME30_DOMAIN,
    HOSPITAL_KOD                 INTERGER_DOMAIN,
    CALL_DIFFICULTIES            NAME30_DOMAIN,
    CALL_TRAUMA                  NAME30_DOMAIN,
    CALL_LENGTH                  INTERGER_DOMAIN,
    CALL_NUMBER                  INTERGER_DOMAIN,
    EFFECTS                      NAME30_DOMAIN,
    TEL                          NAME15_DOMAIN,
    DRINKED                      INTERGER_DOMAIN DEFAULT 0,
    CALL_TIME_ARRIVAL            TIME_DOMAIN,
    CALL_GO_TIME                 TIME_DOMAIN,
    TIME_MO                      TIME_DOMAIN,
    CALL_TIME_IN_SMP             TIME_DOMAIN,
    CALL_PARAM                   NAME150_DOMAIN,
    CALL_PLACE                   NAME150_DOMAIN,
    CALL_HOW_TO_CAR              NAME150_DOMAIN,
    CALL_LATER_REASON            NAME150_DOMAIN,
    CALL_WHAT_TO_DO              NAME150_DOMAIN,
    FORMA_BLOB                   BLOB_4096,
    POLSER                       NAME10_DOMAIN,
    POLNUM                       NAME_16,
    SMO                          INTERGER_DOMAIN,
    POLVID                       NAME_12,
    DATE_POL                     DATE_DOMAIN,
    OSL_EF                       NAME15_DOMAIN,
    GEMODI                       INTERGER_DOMAIN,
    OPC                          INTERGER_DOMAIN,
    ARRIV                        INTERGER_DOMAIN,
    COST                         FLOAT2_DOMAIN
);

-- The local key each call of an ambulance package got at its first import,
-- by the package's key: a re-imported call keeps its key, and with it the
-- identifier the fund's registry knows it by. Rows stay when calls go.
CREATE TABLE SMP_CALL_KEYS (
    PACKAGE_KEY                  BIGINT NOT NULL,
    ID_SMP_CALLS                 INTEGER NOT NULL
);

-- @section primary_keys
ALTER TABLE STACIONAR ADD CONSTRAINT PK_STACIONAR PRIMARY KEY (IDH);
ALTER TABLE STAC_OPERATIONS ADD CONSTRAINT PK_STAC_OPERATIONS PRIMARY KEY (ID_STAC_OPER);
ALTER TABLE STAC_OPER_DIFFS ADD CONSTRAINT PK_STAC_OPER_DIFFS PRIMARY KEY (ID_STAC_OPER_DIFFS);
ALTER TABLE STAC_OPER_DIFFICULTES ADD CONSTRAINT PK_STAC_OPER_DIFFICULTES PRIMARY KEY (ID);
ALTER TABLE STAC_OPER_USL ADD CONSTRAINT PK_STAC_OPER_USL PRIMARY KEY (USL);
ALTER TABLE STAC_SERVICES ADD CONSTRAINT PK_STAC_SERVICES PRIMARY KEY (ID_STAC_SERVICES);
ALTER TABLE HOSPITAL_LIST ADD CONSTRAINT PK_HOSPITAL_LIST PRIMARY KEY (ID_HOSPITAL_LIST);
ALTER TABLE DRUGS ADD CONSTRAINT PK_DRUGS PRIMARY KEY (ID_DRUGS);
ALTER TABLE DRUG_GROUPS ADD CONSTRAINT PK_DRUG_GROUPS PRIMARY KEY (ID);
ALTER TABLE DH_PATTERNS ADD CONSTRAINT PK_DH_PATTERNS PRIMARY KEY (ID_DH_PATTERNS);
ALTER TABLE CALLSHOME ADD CONSTRAINT PK_CALLSHOME PRIMARY KEY (IDC);
ALTER TABLE SMP_CALLS ADD CONSTRAINT PK_SMP_CALLS PRIMARY KEY (ID_SMP_CALLS);
ALTER TABLE SMP_CALL_KEYS ADD CONSTRAINT PK_SMP_CALL_KEYS PRIMARY KEY (PACKAGE_KEY);

-- @section indices
CREATE INDEX STACIONAR_IDX1 ON STACIONAR (KSG);
-- Read by patient on every move through the patient list.
CREATE INDEX STACIONAR_IDX2 ON STACIONAR (IDP);
CREATE INDEX SMP_CALLS_IDX1 ON SMP_CALLS (PATIENT_ID);
CREATE INDEX STAC_OPER_DIFFS_IDX1 ON STAC_OPER_DIFFS (STAC_OPER_ID);
CREATE INDEX RECEPTS_IDX1 ON RECEPTS (ID_RECEPTS);
CREATE INDEX RECEPTS_IDX2 ON RECEPTS (PATIENT_ID);
CREATE INDEX DRUG_GROUPS_IDX1 ON DRUG_GROUPS (KOD);
-- @section procedure_declarations
CREATE PROCEDURE SMP_CALLS_GET (
    P_BEGIN_DATE DATE)
RETURNS (
    F_PATIENT_FIO VARCHAR(92),
    AGE_VALUE INTEGER,
    AGE_EI INTEGER,
    ID_SMP_CALLS INTEGER,
    PATIENT_ID INTEGER,
    CALL_DATE DATE,
    CALL_TIME TIME,
    MKB_KOD VARCHAR(10),
    DOCTOR_KOD INTEGER,
    HOSPITAL_KOD INTEGER,
    CALL_TIME_BEGIN TIME,
    CALL_TIME_END TIME,
    PATIENT_ADDRESS VARCHAR(150),
    CALLING_INFO VARCHAR(150),
    COMPLAINTS VARCHAR(150),
    SMP_STAFF VARCHAR(150),
    HELP_LPU_WHERE VARCHAR(150),
    DATE_INPUT DATE,
    CALL_TARGET VARCHAR(30),
    CALL_TYPE VARCHAR(30),
    CALL_STAFF_SPEC VARCHAR(30),
    CALL_TRAUMA VARCHAR(30),
    CALL_RESULT VARCHAR(30),
    CALL_DIFFICULTIES VARCHAR(30),
    EFFECTS VARCHAR(30),
    TEL VARCHAR(15),
    CALL_GO_TIME_OUT INTEGER,
    CALL_TOTAL_TIME INTEGER,
    CALL_NUMBER INTEGER,
    CALL_LENGTH INTEGER,
    USER_ID INTEGER,
    DRINKED INTEGER,
    CALL_TIME_ARRIVAL TIME,
    CALL_GO_TIME TIME,
    CALL_TIME_IN_SMP TIME,
    CALL_PARAM VARCHAR(150),
    CALL_PLACE VARCHAR(150),
    CALL_HOW_TO_CAR VARCHAR(150),
    CALL_LATER_REASON VARCHAR(150),
    CALL_WHAT_TO_DO VARCHAR(150))
AS
BEGIN
  SUSPEND;
END^

CREATE PROCEDURE SMP_CALLS_FOR_EXPORT (
    P_DATE_BEGIN DATE,
    P_DATE_END DATE)
RETURNS (
    AGE_VALUE INTEGER,
    AGE_EI INTEGER,
    ID_SMP_CALLS INTEGER,
    PATIENT_ID INTEGER,
    CALL_DATE DATE,
    CALL_TIME TIME,
    MKB_KOD VARCHAR(10),
    DOCTOR_KOD INTEGER,
    HOSPITAL_KOD INTEGER,
    CALL_TIME_BEGIN TIME,
    CALL_TIME_END TIME,
    PATIENT_ADDRESS VARCHAR(150),
    CALLING_INFO VARCHAR(150),
    COMPLAINTS VARCHAR(150),
    SMP_STAFF VARCHAR(150),
    HELP_LPU_WHERE VARCHAR(150),
    DATE_INPUT DATE,
    CALL_TARGET VARCHAR(30),
    CALL_TYPE VARCHAR(30),
    CALL_STAFF_SPEC VARCHAR(30),
    CALL_TRAUMA VARCHAR(30),
    CALL_RESULT VARCHAR(30),
    CALL_DIFFICULTIES VARCHAR(30),
    EFFECTS VARCHAR(30),
    CALL_GO_TIME_OUT INTEGER,
    CALL_TOTAL_TIME INTEGER,
    CALL_NUMBER INTEGER,
    CALL_LENGTH INTEGER,
    DRINKED INTEGER,
    CALL_TIME_ARRIVAL TIME,
    CALL_GO_TIME TIME,
    CALL_TIME_IN_SMP TIME,
    CALL_PARAM VARCHAR(150),
    CALL_PLACE VARCHAR(150),
    CALL_HOW_TO_CAR VARCHAR(150),
    CALL_LATER_REASON VARCHAR(150),
    CALL_WHAT_TO_DO VARCHAR(150))
AS
BEGIN
  SUSPEND;
END^

CREATE PROCEDURE DRUGS_FIND (
    P_DRUG_DNAME VARCHAR(150),
    P_DRUG_KOD INTEGER)
RETURNS (
    F_RESULT INTEGER)
AS
BEGIN
  SUSPEND;
END^

-- @section table_triggers
-- The case history numbers are one series that never begins anew.
CREATE TRIGGER STACIONAR_AI_NUMBERS FOR STACIONAR
ACTIVE AFTER INSERT POSITION 0
AS
BEGIN
  EXECUTE PROCEDURE NUMBER_SERIES_RAISE('HISTORY_NUM', 0, NEW.HISTORY_NUM);
END^

CREATE TRIGGER STACIONAR_AU_NUMBERS FOR STACIONAR
ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
  IF (NEW.HISTORY_NUM IS DISTINCT FROM OLD.HISTORY_NUM) THEN
    EXECUTE PROCEDURE NUMBER_SERIES_RAISE('HISTORY_NUM', 0, NEW.HISTORY_NUM);
END^

CREATE TRIGGER STAC_OPERATIONS_BD0 FOR STAC_OPERATIONS
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  DELETE FROM STAC_OPER_DIFFS WHERE STAC_OPER_ID = OLD.ID_STAC_OPER;
END^

-- @section procedures
-- Calls of existing patients from the date on (from 01.01.2009 without
-- one), newest first.
ALTER PROCEDURE SMP_CALLS_GET (
    P_BEGIN_DATE DATE)
RETURNS (
    F_PATIENT_FIO VARCHAR(92),
    AGE_VALUE INTEGER,
    AGE_EI INTEGER,
    ID_SMP_CALLS INTEGER,
    PATIENT_ID INTEGER,
    CALL_DATE DATE,
    CALL_TIME TIME,
    MKB_KOD VARCHAR(10),
    DOCTOR_KOD INTEGER,
    HOSPITAL_KOD INTEGER,
    CALL_TIME_BEGIN TIME,
    CALL_TIME_END TIME,
    PATIENT_ADDRESS VARCHAR(150),
    CALLING_INFO VARCHAR(150),
    COMPLAINTS VARCHAR(150),
    SMP_STAFF VARCHAR(150),
    HELP_LPU_WHERE VARCHAR(150),
    DATE_INPUT DATE,
    CALL_TARGET VARCHAR(30),
    CALL_TYPE VARCHAR(30),
    CALL_STAFF_SPEC VARCHAR(30),
    CALL_TRAUMA VARCHAR(30),
    CALL_RESULT VARCHAR(30),
    CALL_DIFFICULTIES VARCHAR(30),
    EFFECTS VARCHAR(30),
    TEL VARCHAR(15),
    CALL_GO_TIME_OUT INTEGER,
    CALL_TOTAL_TIME INTEGER,
    CALL_NUMBER INTEGER,
    CALL_LENGTH INTEGER,
    USER_ID INTEGER,
    DRINKED INTEGER,
    CALL_TIME_ARRIVAL TIME,
    CALL_GO_TIME TIME,
    CALL_TIME_IN_SMP TIME,
    CALL_PARAM VARCHAR(150),
    CALL_PLACE VARCHAR(150),
    CALL_HOW_TO_CAR VARCHAR(150),
    CALL_LATER_REASON VARCHAR(150),
    CALL_WHAT_TO_DO VARCHAR(150))
AS
  DECLARE VARIABLE V_LAST VARCHAR(30);
  DECLARE VARIABLE V_FIRST VARCHAR(30);
  DECLARE VARIABLE V_MIDDLE VARCHAR(30);
BEGIN
  FOR SELECT P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME,
        C.AGE_VALUE, C.AGE_EI, C.ID_SMP_CALLS, C.PATIENT_ID, C.CALL_DATE,
        C.CALL_TIME, C.MKB_KOD, C.DOCTOR_KOD, C.HOSPITAL_KOD,
        C.CALL_TIME_BEGIN, C.CALL_TIME_END, C.PATIENT_ADDRESS, C.CALLING_INFO,
        C.COMPLAINTS, C.SMP_STAFF, C.HELP_LPU_WHERE, C.DATE_INPUT,
        C.CALL_TARGET, C.CALL_TYPE, C.CALL_STAFF_SPEC, C.CALL_TRAUMA,
        C.CALL_RESULT, C.CALL_DIFFICULTIES, C.EFFECTS, C.TEL,
        C.CALL_GO_TIME_OUT, C.CALL_TOTAL_TIME, C.CALL_NUMBER, C.CALL_LENGTH,
        C.USER_ID, C.DRINKED, C.CALL_TIME_ARRIVAL, C.CALL_GO_TIME,
        C.CALL_TIME_IN_SMP, C.CALL_PARAM, C.CALL_PLACE, C.CALL_HOW_TO_CAR,
        C.CALL_LATER_REASON, C.CALL_WHAT_TO_DO
      FROM SMP_CALLS C
      JOIN PATIENT P ON P.IDP = C.PATIENT_ID
      WHERE C.CALL_DATE >= COALESCE(:P_BEGIN_DATE, DATE '2009-01-01')
      ORDER BY C.CALL_DATE DESC, C.CALL_TIME DESC
      INTO :V_LAST, :V_FIRST, :V_MIDDLE,
        :AGE_VALUE, :AGE_EI, :ID_SMP_CALLS, :PATIENT_ID, :CALL_DATE,
        :CALL_TIME, :MKB_KOD, :DOCTOR_KOD, :HOSPITAL_KOD, :CALL_TIME_BEGIN,
        :CALL_TIME_END, :PATIENT_ADDRESS, :CALLING_INFO, :COMPLAINTS,
        :SMP_STAFF, :HELP_LPU_WHERE, :DATE_INPUT, :CALL_TARGET, :CALL_TYPE,
        :CALL_STAFF_SPEC, :CALL_TRAUMA, :CALL_RESULT, :CALL_DIFFICULTIES,
        :EFFECTS, :TEL, :CALL_GO_TIME_OUT, :CALL_TOTAL_TIME, :CALL_NUMBER,
        :CALL_LENGTH, :USER_ID, :DRINKED, :CALL_TIME_ARRIVAL, :CALL_GO_TIME,
        :CALL_TIME_IN_SMP, :CALL_PARAM, :CALL_PLACE, :CALL_HOW_TO_CAR,
        :CALL_LATER_REASON, :CALL_WHAT_TO_DO
  DO
  BEGIN
    F_PATIENT_FIO = COALESCE(V_LAST, '');
    IF (COALESCE(V_FIRST, '') <> '') THEN
    BEGIN
      F_PATIENT_FIO = F_PATIENT_FIO || ' ' || V_FIRST;
      IF (COALESCE(V_MIDDLE, '') <> '') THEN
        F_PATIENT_FIO = F_PATIENT_FIO || ' ' || V_MIDDLE;
    END
    SUSPEND;
  END
END^

ALTER PROCEDURE SMP_CALLS_FOR_EXPORT (
    P_DATE_BEGIN DATE,
    P_DATE_END DATE)
RETURNS (
    AGE_VALUE INTEGER,
    AGE_EI INTEGER,
    ID_SMP_CALLS INTEGER,
    PATIENT_ID INTEGER,
    CALL_DATE DATE,
    CALL_TIME TIME,
    MKB_KOD VARCHAR(10),
    DOCTOR_KOD INTEGER,
    HOSPITAL_KOD INTEGER,
    CALL_TIME_BEGIN TIME,
    CALL_TIME_END TIME,
    PATIENT_ADDRESS VARCHAR(150),
    CALLING_INFO VARCHAR(150),
    COMPLAINTS VARCHAR(150),
    SMP_STAFF VARCHAR(150),
    HELP_LPU_WHERE VARCHAR(150),
    DATE_INPUT DATE,
    CALL_TARGET VARCHAR(30),
    CALL_TYPE VARCHAR(30),
    CALL_STAFF_SPEC VARCHAR(30),
    CALL_TRAUMA VARCHAR(30),
    CALL_RESULT VARCHAR(30),
    CALL_DIFFICULTIES VARCHAR(30),
    EFFECTS VARCHAR(30),
    CALL_GO_TIME_OUT INTEGER,
    CALL_TOTAL_TIME INTEGER,
    CALL_NUMBER INTEGER,
    CALL_LENGTH INTEGER,
    DRINKED INTEGER,
    CALL_TIME_ARRIVAL TIME,
    CALL_GO_TIME TIME,
    CALL_TIME_IN_SMP TIME,
    CALL_PARAM VARCHAR(150),
    CALL_PLACE VARCHAR(150),
    CALL_HOW_TO_CAR VARCHAR(150),
    CALL_LATER_REASON VARCHAR(150),
    CALL_WHAT_TO_DO VARCHAR(150))
AS
BEGIN
  FOR SELECT C.AGE_VALUE, C.AGE_EI, C.ID_SMP_CALLS, C.PATIENT_ID, C.CALL_DATE,
        C.CALL_TIME, C.MKB_KOD, C.DOCTOR_KOD, C.HOSPITAL_KOD,
        C.CALL_TIME_BEGIN, C.CALL_TIME_END, C.PATIENT_ADDRESS, C.CALLING_INFO,
        C.COMPLAINTS, C.SMP_STAFF, C.HELP_LPU_WHERE, C.DATE_INPUT,
        C.CALL_TARGET, C.CALL_TYPE, C.CALL_STAFF_SPEC, C.CALL_TRAUMA,
        C.CALL_RESULT, C.CALL_DIFFICULTIES, C.EFFECTS, C.CALL_GO_TIME_OUT,
        C.CALL_TOTAL_TIME, C.CALL_NUMBER, C.CALL_LENGTH, C.DRINKED,
        C.CALL_TIME_ARRIVAL, C.CALL_GO_TIME, C.CALL_TIME_IN_SMP, C.CALL_PARAM,
        C.CALL_PLACE, C.CALL_HOW_TO_CAR, C.CALL_LATER_REASON,
        C.CALL_WHAT_TO_DO
      FROM SMP_CALLS C
      WHERE C.CALL_DATE BETWEEN :P_DATE_BEGIN AND :P_DATE_END
      ORDER BY C.ID_SMP_CALLS
      INTO :AGE_VALUE, :AGE_EI, :ID_SMP_CALLS, :PATIENT_ID, :CALL_DATE,
        :CALL_TIME, :MKB_KOD, :DOCTOR_KOD, :HOSPITAL_KOD, :CALL_TIME_BEGIN,
        :CALL_TIME_END, :PATIENT_ADDRESS, :CALLING_INFO, :COMPLAINTS,
        :SMP_STAFF, :HELP_LPU_WHERE, :DATE_INPUT, :CALL_TARGET, :CALL_TYPE,
        :CALL_STAFF_SPEC, :CALL_TRAUMA, :CALL_RESULT, :CALL_DIFFICULTIES,
        :EFFECTS, :CALL_GO_TIME_OUT, :CALL_TOTAL_TIME, :CALL_NUMBER,
        :CALL_LENGTH, :DRINKED, :CALL_TIME_ARRIVAL, :CALL_GO_TIME,
        :CALL_TIME_IN_SMP, :CALL_PARAM, :CALL_PLACE, :CALL_HOW_TO_CAR,
        :CALL_LATER_REASON, :CALL_WHAT_TO_DO
  DO
    SUSPEND;
END^

ALTER PROCEDURE DRUGS_FIND (
    P_DRUG_DNAME VARCHAR(150),
    P_DRUG_KOD INTEGER)
RETURNS (
    F_RESULT INTEGER)
AS
BEGIN
  F_RESULT = 0;
  IF (COALESCE(P_DRUG_DNAME, '') <> '') THEN
    IF (EXISTS (SELECT 1 FROM DRUGS
                WHERE DISPLAY_NAME = :P_DRUG_DNAME
                  AND (COALESCE(:P_DRUG_KOD, 0) = 0 OR KOD_MINISTRY = :P_DRUG_KOD))) THEN
      F_RESULT = 1;
  SUSPEND;
END^
