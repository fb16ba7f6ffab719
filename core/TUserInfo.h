// The login record of the current user (`CurrentUser` of qelCommon): who is
// logged in and the 42 rights, one per column of USER_RIGHTS (DIS_VIEW is
// neither read nor written). Filled by the login; tested everywhere.
#pragma once

#include <QString>

struct TUserInfo
{
    int ID = 0;
    QString Login;      // as typed, blanks trimmed
    QString Password;   // as typed, blanks trimmed
    int UserType = 0;   // 0 administrator
    QString FIO;

    bool PAT_EDIT = false;
    bool VISITS_VIEW = false;
    bool VISITS_EDIT = false;
    bool DISP_VIEW = false;
    bool DISP_EDIT = false;
    bool SERV_VIEW = false;
    bool SERV_EDIT = false;
    bool ACTIONS_VIEW = false;
    bool ACTIONS_EDIT = false;
    bool IZVE_VIEW = false;
    bool IZVE_EDIT = false;
    bool VISITS_AG_VIEW = false;
    bool VISITS_AG_EDIT = false;
    bool VISITS_MI_VIEW = false;
    bool VISITS_MI_EDIT = false;
    bool VISITS_PREG_VIEW = false;
    bool VISITS_PREG_EDIT = false;
    bool RKV_VIEW = false;
    bool RKV_EDIT = false;
    bool RECEPTS_LG_VIEW = false;
    bool RECEPTS_LG_EDIT = false;
    bool LAB_ANAL_VIEW = false;
    bool LAB_ANAL_EDIT = false;
    bool REPORTS_VIEW = false;
    bool REPORTS_EDIT = false;
    bool REF_REGISTER_EDIT = false;
    bool REF_DRUG_EDIT = false;
    bool REF_DOCT_SPEC_EDIT = false;
    bool REF_MKB_EDIT = false;
    bool REF_SERVICES_EDIT = false;
    bool USERS_VIEW = false;
    bool USERS_EDIT = false;
    bool DB_UPDATE = false;
    bool DB_PLACE_VIEW = false;
    bool DB_PLACE_EDIT = false;
    bool RESTORE = false;
    bool SMP_VIEW = false;
    bool SMP_EDIT = false;
    bool STAC_VIEW = false;
    bool STAC_EDIT = false;
    bool TEZAURUS_VIEW = false;
    bool TEZAURUS_EDIT = false;
};
