-- Patients: the register, lasting personal data, drug intolerances, stored
-- patient-list filters, and the cascades on a patient's key and deletion.

-- @section tables
CREATE TABLE PATIENT (
    IDP                          ID_DOMAIN,
    KOD_PATIENT                  NAME15_DOMAIN,
    MEDCARD_KOD                  NAME20_DOMAIN,
    SNILS_KOD                    NAME15_DOMAIN,
    LAST_NAME                    NAME30_DOMAIN,
    FIRST_NAME                   NAME30_DOMAIN,
    MIDDLE_NAME                  NAME30_DOMAIN,
    BIRTHDAY                     DATE_DOMAIN,
    GENDER                       NAME10_DOMAIN,
    DOCUMENT_NAME                NAME20_DOMAIN,
    DOCUMENT_SERIA_NAME          NAME10_DOMAIN,
    DOCUMENT_NUMBER              INTERGER_DOMAIN,
    REGION_KOD                   INTERGER_DOMAIN,
    NAS_PUNKT_KOD                INTERGER_DOMAIN,
    DISTRICT_KOD                 INTERGER_DOMAIN,
    STREET_KOD                   INTERGER_DOMAIN,
    HOUSE_NUMBER                 INTERGER_DOMAIN,
    FLAT_NUMBER                  INTERGER_DOMAIN,
    LOCALITY_NAME                NAME10_DOMAIN,
    POLICY_NUM                   NAME_16,
    COMPANY_KOD                  INTERGER_DOMAIN,
    SOCIAL_STATUS_KOD            INTERGER_DOMAIN,
    PRIVILEGE_KOD                INTERGER_DOMAIN,
    INVALID_KOD                  INTERGER_DOMAIN,
    DATE_DELETE                  DATE_DOMAIN,
    MILITARY_KOD                 INTERGER_DOMAIN,
    KORPUS_NAME                  NAME10_DOMAIN,
    WORKING_PLACE_KOD            INTERGER_DOMAIN,
    MY_HOSPITAL_KOD              INTERGER_DOMAIN,
    POLICE_DATE_BEGIN            DATE_DOMAIN,
    POLICE_DATE_END              DATE_DOMAIN,
    DATE_FLUO                    DATE_DOMAIN,
    GROUP_RISK_KOD               INTERGER_DOMAIN,
    UPDATE_DATE                  DATE_DOMAIN,
    POLICY_SERIA                 NAME10_DOMAIN,
    STOM_HOSP_KOD                INTERGER_DOMAIN DEFAULT 0,
    GIN_HOSP_KOD                 INTERGER_DOMAIN DEFAULT 0,
    FAKULT                       NAME30_DOMAIN,
    GRP                          NAME10_DOMAIN,
    CHAR3X3                      NAME10_DOMAIN,
    IS_AG                        INTERGER_DOMAIN DEFAULT 0,
    IS_DEAD                      BOOLEAN_DOMAIN DEFAULT 0,
    FULL_ADDRESS                 NAME150_DOMAIN,
    WORK_KIND                    INTERGER_DOMAIN,
    EXAMINATION_DATE             DATE_DOMAIN,
    WORK_CONDITION1              NAME10_DOMAIN,
    WORK_CONDITION2              NAME10_DOMAIN,
    WORK_CONDITION3              NAME10_DOMAIN,
    WORK_CONDITION4              NAME10_DOMAIN,
    WORK_CONDITION5              NAME10_DOMAIN,
    WORK_CONDITION6              NAME10_DOMAIN,
    HEAVY_METALS                 FLOAT2_DOMAIN,
    INVALID_DATE_SET             DATE_DOMAIN,
    HEALTH_GROUP_KOD             INTERGER_DOMAIN,
    DAMAGE_DUR                   INTERGER_DOMAIN,
    SNILS_BAD                    NAME15_DOMAIN,
    IS_PREG                      INTERGER_DOMAIN,
    DATE_PREG                    DATE_DOMAIN,
    REZ_FLUO                     INTERGER_DOMAIN,
    IS_MI                        INTERGER_DOMAIN DEFAULT 0,
    IS_RKV                       INTERGER_DOMAIN DEFAULT 0,
    INVAL_MKB_KOD                NAME10_DOMAIN,
    ID_LIC                       NAME10_DOMAIN,
    TEL                          NAME30_DOMAIN,
    IDPF                         INTERGER_DOMAIN,
    DATE_INPUT                   DATE_DOMAIN,
    DATE_PRIK                    DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    USER_MD                      NAME15_DOMAIN,
    DATE_MD                      DATE_DOMAIN,
    IS_UPDATE                    BOOLEAN_DOMAIN DEFAULT 1,
    IS_STAC                      INTERGER_DOMAIN DEFAULT 0,
    KLADR                        NAME15_DOMAIN,
    KLADRS                       NAME20_DOMAIN,
    RESERVED                     VARCHAR_4,
    SOGLASEN                     DATE_DOMAIN,
    VPOLICY                      NAME_12,
    VUZ                          INTERGER_DOMAIN,
    FAKT_ADRES                   NAME150_DOMAIN,
    ANY_TEXT                     NAME150_DOMAIN,
    MR                           NAME150_DOMAIN,
    INVALID_OLD                  INTERGER_DOMAIN,
    IS_IMMUN                     INTERGER_DOMAIN,
    GODPOST                      INTERGER_DOMAIN,
    DOLGN                        NAME150_DOMAIN,
    ENP                          NAME_16,
    DATEPRIK                     DATE_DOMAIN,
    DATE_DOK                     DATE_DOMAIN,
    VORGAN                       NAME250,
    WW1                          NAME20_DOMAIN
);

CREATE TABLE PATIENT_CONST_PARAMS (
    IDP                          ID_DOMAIN,
    EDUCATION_TYPE               NAME30_DOMAIN,
    PROFESSION_TYPE              NAME30_DOMAIN,
    HEIGHT                       INTERGER_DOMAIN,
    PARENTS_IM                   INTERGER_DOMAIN,
    PARENTS_MI                   INTERGER_DOMAIN,
    YEAR_APICRIZ                 NAME30_DOMAIN,
    STRAIN                       INTERGER_DOMAIN,
    RH_SELF                      INTERGER_DOMAIN,
    RH_MERR                      INTERGER_DOMAIN,
    BLOOD_GR                     INTERGER_DOMAIN,
    MARRIED                      INTERGER_DOMAIN,
    DATEB_H                      DATE_DOMAIN,
    KIN_LAST_NAME                NAME30_DOMAIN,
    KIN_FIRST_NAME               NAME30_DOMAIN,
    KIN_MIDDLE_NAME              NAME30_DOMAIN,
    KIN_DEGREE                   NAME70_DOMAIN,
    KIN_ADDRESS                  NAME70_DOMAIN,
    KIN_TELEPHONE                TELEPHONE_DOMAIN,
    PARENTS_RKV                  INTERGER_DOMAIN DEFAULT 0,
    NARUSH                       INTERGER_DOMAIN,
    OGRAN                        INTERGER_DOMAIN,
    KIN_BIRTHDAY                 DATE_DOMAIN,
    KIN_POLP                     CHAR_1,
    KIN_MR                       NAME150_DOMAIN,
    KIN_SERP                     NAME10_DOMAIN,
    KIN_NUMP                     NAME_16,
    KIN_COMP                     INTERGER_DOMAIN,
    KIN_VPOLIS                   NAME_12,
    DATE_INPUT                   DATE_DOMAIN,
    USER_ID                      INTERGER_DOMAIN,
    IDV                          INTERGER_DOMAIN,
    DAT_B_DD                     DATE_DOMAIN,
    DAT_E_DD                     DATE_DOMAIN,
    DLIT                         INTERGER_DOMAIN,
    DD_STAGE                     INTERGER_DOMAIN,
    PRICH_NEP                    INTERGER_DOMAIN,
    IS_DUCH                      INTERGER_DOMAIN,
    GR_DN                        INTERGER_DOMAIN,
    REZ_DISP                     INTERGER_DOMAIN,
    DD_TYPE                      INTERGER_DOMAIN,
    GR_ZDR                       INTERGER_DOMAIN,
    ANKETA                       DATE_DOMAIN,
    ANTROP                       DATE_DOMAIN,
    DAVLEN                       DATE_DOMAIN,
    HOLEST                       DATE_DOMAIN,
    GLUKOZA                      DATE_DOMAIN,
    SUMAR_SR                     DATE_DOMAIN,
    EKG                          DATE_DOMAIN,
    AKUSHER                      DATE_DOMAIN,
    FLUOR                        DATE_DOMAIN,
    MAMOGR                       DATE_DOMAIN,
    KAK                          DATE_DOMAIN,
    KAKR                         DATE_DOMAIN,
    BAK                          DATE_DOMAIN,
    MOCHA                        DATE_DOMAIN,
    KAL                          DATE_DOMAIN,
    PROSTAT                      DATE_DOMAIN,
    UZI1                         DATE_DOMAIN,
    UZI2                         DATE_DOMAIN,
    UZI3                         DATE_DOMAIN,
    UZI4                         DATE_DOMAIN,
    UZI5                         DATE_DOMAIN,
    GL_DAVL                      DATE_DOMAIN,
    NEVR                         DATE_DOMAIN,
    TER                          DATE_DOMAIN,
    DUPL                         DATE_DOMAIN,
    EZO                          DATE_DOMAIN,
    HIR_UR                       DATE_DOMAIN,
    HIR_PR                       DATE_DOMAIN,
    KOLONS                       DATE_DOMAIN,
    LIPID                        DATE_DOMAIN,
    GINEC                        DATE_DOMAIN,
    GEMOGL                       DATE_DOMAIN,
    OFT                          DATE_DOMAIN,
    KONS_IND                     DATE_DOMAIN,
    KONS_GR                      DATE_DOMAIN,
    KURENIE                      INTERGER_DOMAIN,
    ALK                          INTERGER_DOMAIN,
    ZALK                         INTERGER_DOMAIN,
    FIZAKT                       INTERGER_DOMAIN,
    PITANIE                      INTERGER_DOMAIN,
    SAD                          INTERGER_DOMAIN,
    DAD                          INTERGER_DOMAIN,
    GIPOTENZ                     INTERGER_DOMAIN,
    WEIGHT                       FLOAT2_DOMAIN,
    WEIGHT_IND                   FLOAT2_DOMAIN,
    TALIA                        INTERGER_DOMAIN,
    OBHOL                        FLOAT2_DOMAIN,
    HOL_TERAP                    INTERGER_DOMAIN,
    VGLUK                        FLOAT2_DOMAIN,
    GL_TERAP                     INTERGER_DOMAIN,
    NEED_DL                      INTERGER_DOMAIN,
    NEED_SKL                     INTERGER_DOMAIN,
    SUM_SSR                      INTERGER_DOMAIN,
    SHKOLA                       INTERGER_DOMAIN,
    UGL_KONS                     INTERGER_DOMAIN,
    PERIOD_R                     NEW_DOMAIN,
    RPERIOD                      NEW_DOMAIN,
    MKB1                         NAME10_DOMAIN,
    MKB2                         NAME10_DOMAIN,
    MKB3                         NAME10_DOMAIN,
    PROCENT1                     INTERGER_DOMAIN,
    YEAR_D                       INTERGER_DOMAIN,
    TER2                         DATE_DOMAIN,
    DU1                          INTERGER_DOMAIN,
    DU2                          INTERGER_DOMAIN,
    DU3                          INTERGER_DOMAIN,
    STENOKARD                    INTERGER_DOMAIN,
    TUBERKUL                     INTERGER_DOMAIN,
    DUPLEX                       INTERGER_DOMAIN,
    EZOFAG                       INTERGER_DOMAIN,
    KONS2                        INTERGER_DOMAIN,
    KONSOUT                      INTERGER_DOMAIN,
    DOCTOR                       INTERGER_DOMAIN,
    HIRURG                       DATE_DOMAIN,
    NEVR2                        DATE_DOMAIN,
    LVP                          DATE_DOMAIN,
    TRIG                         DATE_DOMAIN,
    LNP                          DATE_DOMAIN,
    STRESS                       INTERGER_DOMAIN,
    RISKN                        INTERGER_DOMAIN,
    L_HIR_UR                     INTERGER_DOMAIN,
    L_HIR_PR                     INTERGER_DOMAIN,
    L_KOLONS                     INTERGER_DOMAIN,
    L_OFT                        INTERGER_DOMAIN,
    L_GINEC                      INTERGER_DOMAIN,
    L_HIRURG                     INTERGER_DOMAIN,
    L_NEVR2                      INTERGER_DOMAIN,
    L_DUPL                       INTERGER_DOMAIN,
    L_EZO                        INTERGER_DOMAIN,
    L_LIPID                      INTERGER_DOMAIN,
    L_LVP                        INTERGER_DOMAIN,
    L_LNP                        INTERGER_DOMAIN,
    L_TRIG                       INTERGER_DOMAIN,
    L_GEMOGL                     INTERGER_DOMAIN,
    KON_IND                      INTERGER_DOMAIN,
    KON_GR                       INTERGER_DOMAIN,
    YANKETA                      INTERGER_DOMAIN,
    YANTROP                      INTERGER_DOMAIN,
    YDAVLEN                      INTERGER_DOMAIN,
    YHOLEST                      INTERGER_DOMAIN,
    YGLUKOZA                     INTERGER_DOMAIN,
    YSUMSSR                      INTERGER_DOMAIN,
    YEKG                         INTERGER_DOMAIN,
    YFLUOR                       INTERGER_DOMAIN,
    YAKUSHER                     INTERGER_DOMAIN,
    YMAMOGR                      INTERGER_DOMAIN,
    YKAK                         INTERGER_DOMAIN,
    YKAKR                        INTERGER_DOMAIN,
    YBAK                         INTERGER_DOMAIN,
    YMOCHA                       INTERGER_DOMAIN,
    YGLDAVL                      INTERGER_DOMAIN,
    YKAL                         INTERGER_DOMAIN,
    YUZI1                        INTERGER_DOMAIN,
    YUZI2                        INTERGER_DOMAIN,
    YUZI4                        INTERGER_DOMAIN,
    YUZI5                        INTERGER_DOMAIN,
    YUROL                        INTERGER_DOMAIN,
    YPROK                        INTERGER_DOMAIN,
    YOFT                         INTERGER_DOMAIN,
    YGINEC                       INTERGER_DOMAIN,
    YHIRURG                      INTERGER_DOMAIN,
    YNEVR2                       INTERGER_DOMAIN,
    YTER2                        INTERGER_DOMAIN,
    YDUPL                        INTERGER_DOMAIN,
    YEZO                         INTERGER_DOMAIN,
    YKOLONS                      INTERGER_DOMAIN,
    YLIPID                       INTERGER_DOMAIN,
    YLVP                         INTERGER_DOMAIN,
    YLNP                         INTERGER_DOMAIN,
    YGEMOGL                      INTERGER_DOMAIN,
    YTRIG                        INTERGER_DOMAIN,
    YPROSTAT                     INTERGER_DOMAIN,
    YTER                         INTERGER_DOMAIN,
    YNEVR                        INTERGER_DOMAIN
);

CREATE TABLE DRUG_INTOLERANCE (
    ID_DRUG_INTOLERANCE          ID_DOMAIN,
    PATIENT_ID                   ID_DOMAIN,
    DRUG_NAME                    NAME70_DOMAIN,
    SIDE_EFFECT                  NAME_200,
    TYPE_SPEC_HARDWARE           INTERGER_DOMAIN DEFAULT 0,
    USE_VMT                      INTERGER_DOMAIN DEFAULT 0
);

CREATE TABLE MYFILTERS (
    ID                           ID_DOMAIN,
    NAME                         NAME70_DOMAIN,
    TEXT_F                       NAME150_DOMAIN,
    ONOFF                        INTEGER,
    USERID                       INTEGER
);

-- @section primary_keys
ALTER TABLE PATIENT ADD CONSTRAINT FK_PATIENT PRIMARY KEY (IDP);
ALTER TABLE PATIENT_CONST_PARAMS ADD CONSTRAINT PK_PATIENT_CONST_PARAMS PRIMARY KEY (IDP);
ALTER TABLE DRUG_INTOLERANCE ADD CONSTRAINT PK_DRUG_INTOLERANCE PRIMARY KEY (ID_DRUG_INTOLERANCE);
ALTER TABLE MYFILTERS ADD CONSTRAINT PK_MYFILTERS PRIMARY KEY (ID);

-- @section indices
CREATE INDEX PATIENT_IDX1 ON PATIENT (WORKING_PLACE_KOD);
CREATE INDEX PATIENT_IDX2 ON PATIENT (STREET_KOD);
CREATE INDEX PATIENT_IDX3 ON PATIENT (COMPANY_KOD);
CREATE INDEX PATIENT_IDX4 ON PATIENT (SOCIAL_STATUS_KOD);
CREATE INDEX PATIENT_IDX5 ON PATIENT (ID_LIC);
CREATE INDEX PATIENT_IDX6 ON PATIENT (POLICY_SERIA, POLICY_NUM);
CREATE INDEX PATIENT_IDX7 ON PATIENT (LAST_NAME);
-- @section procedure_declarations
CREATE PROCEDURE PRIKEND (
    MY_HOSP INTEGER)
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE SET_POLICE_NUM_6
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE SET_POLICE_NUM_CHAR
AS
BEGIN
  EXIT;
END^

CREATE PROCEDURE LENGTH_POLICE (
    P_POLICE_NUMBER VARCHAR(12))
RETURNS (
    F_LENGTH INTEGER)
AS
BEGIN
  SUSPEND;
END^

-- @section table_triggers
-- Moves the rows of a patient whose key changes. The program keeps it
-- inactive while connected and merges patients itself.
CREATE TRIGGER PATIENT_AU0 FOR PATIENT
ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
  IF (OLD.IDP IS NOT NULL AND NEW.IDP IS NOT NULL AND OLD.IDP <> NEW.IDP) THEN
  BEGIN
    UPDATE PATIENT_CONST_PARAMS SET IDP = NEW.IDP WHERE IDP = OLD.IDP;
    UPDATE VISITS SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE RECEPTS SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE SERVICES SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE VISITS_AG SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE AG_DIFFICULTIES SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE AG_HOSP SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE AG_INVALID SET PATIENT_ID = NEW.IDP WHERE PATIENT_ID = OLD.IDP;
    UPDATE DISPENSARY SET IDP = NEW.IDP WHERE IDP = OLD.IDP;
    UPDATE AG_DRUGS SET IDP = NEW.IDP WHERE IDP = OLD.IDP;
  END
END^

-- A patient struck off by date keeps everything; a real deletion takes the
-- patient's clinical rows with it and frees the future appointments.
CREATE TRIGGER PATIENT_BD0 FOR PATIENT
ACTIVE BEFORE DELETE POSITION 0
AS
  DECLARE VARIABLE V_NOW TIME;
BEGIN
  IF (OLD.DATE_DELETE IS NULL) THEN
  BEGIN
    DELETE FROM PATIENT_CONST_PARAMS WHERE IDP = OLD.IDP;
    DELETE FROM VISITS WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM SERVICES WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM VISITS_AG WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM RECEPTS WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM NOTICE WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM AG_DIFFICULTIES WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM AG_HOSP WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM AG_INVALID WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM DISPENSARY WHERE IDP = OLD.IDP;
    DELETE FROM AG_DRUGS WHERE IDP = OLD.IDP;
    DELETE FROM ANALSELF WHERE IDP = OLD.IDP;
    DELETE FROM PAT_RREGNANCY WHERE IDP = OLD.IDP;
    DELETE FROM REAB_MI WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM SMP_CALLS WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM VISIT_EH WHERE IDP = OLD.IDP;
    DELETE FROM STACIONAR WHERE IDP = OLD.IDP;
    DELETE FROM STAC_OPERATIONS WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM DRUG_INTOLERANCE WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM ACTIONS_PAT WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM HOSPITAL_LIST WHERE PATIENT_ID = OLD.IDP;
    DELETE FROM PAT_KARTA_DD WHERE IDP = OLD.IDP;
    DELETE FROM MEDOSM WHERE IDP = OLD.IDP;
    V_NOW = CURRENT_TIME;
    UPDATE SCHEDULE_DETAIL SET ID_PATIENT = NULL
      WHERE ID_PATIENT = OLD.IDP
        AND (WORK_DATE > CURRENT_DATE
             OR (WORK_DATE = CURRENT_DATE AND START_TIME > :V_NOW));
  END
END^

-- @section procedures
-- Ends the attachments to MY_HOSP of patients the insurer's file did not
-- confirm; attachments to other clinics stay.
ALTER PROCEDURE PRIKEND (
    MY_HOSP INTEGER)
AS
  DECLARE VARIABLE V_LAST DATE;
BEGIN
  SELECT FIRST 1 LAST_UPDATE_DATE FROM SYSTEM_OPTIONS INTO :V_LAST;
  UPDATE PATIENT SET
    MY_HOSPITAL_KOD = IIF(MY_HOSPITAL_KOD IS NULL OR MY_HOSPITAL_KOD = :MY_HOSP, 0, MY_HOSPITAL_KOD),
    STOM_HOSP_KOD = IIF(STOM_HOSP_KOD IS NULL OR STOM_HOSP_KOD = :MY_HOSP, 0, STOM_HOSP_KOD),
    GIN_HOSP_KOD = IIF(GIN_HOSP_KOD IS NULL OR GIN_HOSP_KOD = :MY_HOSP, 0, GIN_HOSP_KOD)
  WHERE UPDATE_DATE IS NULL OR UPDATE_DATE < :V_LAST;
END^

ALTER PROCEDURE SET_POLICE_NUM_6
AS
  DECLARE VARIABLE V_ID INTEGER;
  DECLARE VARIABLE V_NUM VARCHAR(16);
  DECLARE VARIABLE V_COMP INTEGER;
  DECLARE VARIABLE I INTEGER;
BEGIN
  FOR SELECT IDP, POLICY_NUM, COMPANY_KOD FROM PATIENT
      WHERE POLICY_NUM IS NOT NULL
      INTO :V_ID, :V_NUM, :V_COMP
  DO
  BEGIN
    IF (V_COMP < 100) THEN
      V_NUM = SUBSTRING(V_NUM FROM 7 FOR 6);
    ELSE
    BEGIN
      I = 0;
      WHILE (I < 6 AND V_NUM STARTING WITH '0') DO
      BEGIN
        V_NUM = SUBSTRING(V_NUM FROM 2);
        I = I + 1;
      END
    END
    UPDATE PATIENT SET POLICY_NUM = :V_NUM WHERE IDP = :V_ID;
  END

  FOR SELECT IDV, POLNUM, COMP FROM VISITS
      WHERE POLNUM IS NOT NULL
      INTO :V_ID, :V_NUM, :V_COMP
  DO
  BEGIN
    IF (V_COMP < 100) THEN
      V_NUM = SUBSTRING(V_NUM FROM 7 FOR 6);
    ELSE
    BEGIN
      I = 0;
      WHILE (I < 6 AND V_NUM STARTING WITH '0') DO
      BEGIN
        V_NUM = SUBSTRING(V_NUM FROM 2);
        I = I + 1;
      END
    END
    UPDATE VISITS SET POLNUM = :V_NUM WHERE IDV = :V_ID;
  END
END^

-- Numbers longer than 12 characters are left as they are: they cannot be
-- measured by LENGTH_POLICE and need no padding.
ALTER PROCEDURE SET_POLICE_NUM_CHAR
AS
  DECLARE VARIABLE V_ID INTEGER;
  DECLARE VARIABLE V_NUM VARCHAR(16);
  DECLARE VARIABLE V_LEN INTEGER;
BEGIN
  FOR SELECT IDP, POLICY_NUM FROM PATIENT
      WHERE POLICY_NUM IS NULL OR CHAR_LENGTH(POLICY_NUM) <= 12
      INTO :V_ID, :V_NUM
  DO
  BEGIN
    EXECUTE PROCEDURE LENGTH_POLICE :V_NUM
      RETURNING_VALUES :V_LEN;
    IF (V_LEN < 12) THEN
      UPDATE PATIENT SET POLICY_NUM = RPAD('', 12 - :V_LEN, '0') || COALESCE(:V_NUM, '')
        WHERE IDP = :V_ID;
  END

  FOR SELECT IDV, POLNUM FROM VISITS
      WHERE POLNUM IS NULL OR CHAR_LENGTH(POLNUM) <= 12
      INTO :V_ID, :V_NUM
  DO
  BEGIN
    EXECUTE PROCEDURE LENGTH_POLICE :V_NUM
      RETURNING_VALUES :V_LEN;
    IF (V_LEN < 12) THEN
      UPDATE VISITS SET POLNUM = RPAD('', 12 - :V_LEN, '0') || COALESCE(:V_NUM, '')
        WHERE IDV = :V_ID;
  END
END^

ALTER PROCEDURE LENGTH_POLICE (
    P_POLICE_NUMBER VARCHAR(12))
RETURNS (
    F_LENGTH INTEGER)
AS
BEGIN
  F_LENGTH = POSITION(' ' IN COALESCE(P_POLICE_NUMBER, ''));
  IF (F_LENGTH = 0) THEN
    F_LENGTH = CHAR_LENGTH(COALESCE(P_POLICE_NUMBER, ''));
  ELSE
    F_LENGTH = F_LENGTH - 1;
  IF (F_LENGTH > 12) THEN
    F_LENGTH = 12;
  SUSPEND;
END^
