/*
 * Builds the field list of the main registry record and makes an empty DBF from it. The list is a
 * fixed set of descriptions to which mode 8 adds its dates, and CreateRegistryDbf hands it to the
 * creator, which writes the file at the path the table already carries. The table is opened last,
 * so its folder and file name must be set before the call.
 */
#include "registries/RegistryLayout.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

namespace registries {

QStringList MainRegistryLayout(int registryMode)
{
    // Built on the first call and shared by later ones. Each entry reads name, type, length,
    // decimals: DAT_REESTR;N;5;2 is a number five wide with two decimals, such as 12.24.
    static const QStringList mainFields = {
        "NAME_1;C;40;0", "NAME_2;C;40;0", "NAME_3;C;40;0", "POL;C;1;0", "DAT_BORN;D;8;0", "NOVOR;C;9;0",
        "WEIGHT;N;4;0", "FAMP;C;40;0", "IMP;C;40;0", "OTP;C;40;0", "POLP;C;1;0", "DAT_BORNP;D;8;0", "MR;C;100;0",
        "PASP_SER;C;10;0", "PASP_NUM;C;20;0", "C_DOC;N;2;0", "SNILS;C;11;0", "IS_WORKING;L;1;0",
        "RAB_PLACE;C;100;0", "KATEGORY;N;3;0", "IS_CITY;L;1;0", "BOMG;N;1;0", "ADRTYPE;N;1;0", "NPREF;C;4;0",
        "STRETREF;C;4;0", "KLADR;C;13;0", "KLADRS;C;17;0", "DOM;N;4;0", "KORP;C;6;0", "STR;C;6;0", "KWAR;N;4;0",
        "LITKWAR;C;1;0", "FIAS_ID;C;25;0", "TPADDRES;C;250;0", "COMPANY;N;5;0", "SUBJECT;N;2;0", "VPOLIS;N;1;0",
        "POLIS_SER;C;10;0", "POLIS_NUM;C;20;0", "DATE_N;D;8;0", "DATE_E;D;8;0", "IDENT_M;C;36;0",
        "DAT_REESTR;N;5;2", "LPU;C;4;0", "REGION;N;3;0", "HIST_NOM;C;16;0", "DAT_POST;D;8;0", "DAT_WYPIS;D;8;0",
        "DLIT;N;3;0", "OTDEL;N;3;0", "IS_PEREWOD;L;1;0", "OTD_PEREW;C;150;0", "RSLT;N;3;0", "ISHOD;N;3;0",
        "REZULT;N;2;0", "WID_OBSL;N;2;0", "SUM1;N;12;2", "SUM_DOP;N;12;2", "SUM_DOPF;N;12;2", "FULL_SUM;N;12;2",
        "FOND;N;2;0", "COD_USL;C;21;0", "MO_FD;C;4;0", "TER_OBSL;C;4;0", "NAPR_DIR;N;1;0", "LPU_NAPR;C;4;0",
        "MO_FROM;C;6;0", "MO_TO;C;6;0", "NAPR_NUM;C;25;0", "SPEC_NAPR;N;3;0", "NAPR_DAT;D;8;0", "NAPR_TYPE;N;2;0",
        "NAPR_V;N;1;0", "NAPR_MET;N;1;0", "NAPR_USL;C;15;0", "IDENT_A;C;36;0", "SUM_OUR;N;12;2", "SUM_RAZN;N;12;2",
        "DAT_UDER;N;5;2", "OTKAZ;N;3;0", "OTKAZ_NAME;C;250;0", "OTKAZ_FF;C;200;0", "FL_STM;N;1;0", "MKB1;C;10;0",
        "MKB2;C;100;0", "MKB3;C;10;0", "MKB4;C;10;0", "DS0;C;10;0", "MKB5;C;10;0", "HARZAB;N;1;0",
        "DAT_DIAGN;D;8;0", "IS_FIRST;L;1;0", "SOST;N;1;0", "WID_PROF;C;1;0", "USL_OK;N;2;0", "IS_EXTREN;L;1;0",
        "FORM_MP;N;1;0", "VIDP_AMB;N;1;0", "CEL;N;2;0", "KODVR;N;8;0", "SPEC;N;3;0", "PRVS;N;9;0", "PRVS21;N;9;0",
        "PRVD;N;9;0", "PROFIL;N;3;0", "PROFILK;N;3;0", "DET;N;1;0", "COD_VMP;C;12;0", "ID_VMP;N;4;0",
        "REANIM;N;3;0", "KSG;C;20;0", "SHRM;C;10;0", "V018;C;12;0", "V019;N;3;0", "V022;N;5;0", "VMP_TALN;C;20;0",
        "VMP_TAL;D;8;0", "OPER_OSN;C;20;0", "DAT_OPEROS;D;8;0", "OPER_USL;C;250;0", "OPER_DATES;C;36;0",
        "OPER_CNT;N;2;0", "N_ZAP;N;8;0", "KSGDUB;N;1;0", "HANDLE_ID;N;8;0", "IDDOCTOR;N;9;0", "D_ZABOR;D;8;0",
        "USL_DNAZ;D;8;0", "VIDTAR;C;8;0", "IZML_KT;C;1;0", "SATUR;C;3;0", "VMP_GR;N;8;0", "INDPOST;N;1;0",
    };
    // A copy, so that the dates of mode 8 do not stay in the shared list and turn up in the next
    // call for another mode.
    QStringList fields = mainFields;
    // The health centre adds its examination dates behind the main layout.
    if (registryMode == 8) {
        // TER and then LABOR1 to LABOR6, which takes the record from 133 fields to 140.
        fields << QStringLiteral("TER;D;8;0");
        for (int i = 1; i <= 6; ++i)
            fields << QStringLiteral("LABOR%1;D;8;0").arg(i);
    }
    return fields;
}

bool CreateRegistryDbf(platform::dbf::DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF, int registryMode)
{
    // The creator is borrowed and may still hold the fields of an earlier layout; without this the
    // new ones would be added behind them.
    hCreateDBF.clearFields();
    hCreateDBF.addFields(MainRegistryLayout(registryMode));
    if (!hCreateDBF.create(hdsFull.filePath()))
        return false;
    // Reached only when the file exists in full layout, since a failed create has returned above.
    hdsFull.open();
    return true;
}

} // namespace registries
