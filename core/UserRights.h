// The 42 rights of TUserInfo with the USER_RIGHTS column each one comes
// from, in the table's column order (DIS_VIEW is not among them).
#pragma once

#include "core/TUserInfo.h"

#include <array>

// Ties a column name to the flag it belongs to, so that one loop over the table can handle all the
// rights.
struct UserRightColumn
{
    // Points at a string literal, which lives for the whole run: there is nothing to free, and the
    // table can be constexpr.
    const char *column;
    // A pointer to member, not to one user's flag: it gives a value only when applied to an
    // object. With the first entry, CurrentUser.*kUserRightColumns[0].right is
    // CurrentUser.PAT_EDIT.
    bool TUserInfo::*right;
};

// A new right needs its flag in TUserInfo, its row here and a larger count. With more than 42 rows
// the table does not compile; with fewer it does, and the entries left over hold a null column and
// a null right.
inline constexpr std::array<UserRightColumn, 42> kUserRightColumns{{
    {"PAT_EDIT", &TUserInfo::PAT_EDIT},
    {"VISITS_VIEW", &TUserInfo::VISITS_VIEW},
    {"VISITS_EDIT", &TUserInfo::VISITS_EDIT},
    {"DISP_VIEW", &TUserInfo::DISP_VIEW},
    {"DISP_EDIT", &TUserInfo::DISP_EDIT},
    {"SERV_VIEW", &TUserInfo::SERV_VIEW},
    {"SERV_EDIT", &TUserInfo::SERV_EDIT},
    {"ACTIONS_VIEW", &TUserInfo::ACTIONS_VIEW},
    {"ACTIONS_EDIT", &TUserInfo::ACTIONS_EDIT},
    {"IZVE_VIEW", &TUserInfo::IZVE_VIEW},
    {"IZVE_EDIT", &TUserInfo::IZVE_EDIT},
    {"VISITS_AG_VIEW", &TUserInfo::VISITS_AG_VIEW},
    {"VISITS_AG_EDIT", &TUserInfo::VISITS_AG_EDIT},
    {"VISITS_MI_VIEW", &TUserInfo::VISITS_MI_VIEW},
    {"VISITS_MI_EDIT", &TUserInfo::VISITS_MI_EDIT},
    {"VISITS_PREG_VIEW", &TUserInfo::VISITS_PREG_VIEW},
    {"VISITS_PREG_EDIT", &TUserInfo::VISITS_PREG_EDIT},
    {"RKV_VIEW", &TUserInfo::RKV_VIEW},
    {"RKV_EDIT", &TUserInfo::RKV_EDIT},
    {"RECEPTS_LG_VIEW", &TUserInfo::RECEPTS_LG_VIEW},
    {"RECEPTS_LG_EDIT", &TUserInfo::RECEPTS_LG_EDIT},
    {"LAB_ANAL_VIEW", &TUserInfo::LAB_ANAL_VIEW},
    {"LAB_ANAL_EDIT", &TUserInfo::LAB_ANAL_EDIT},
    {"REPORTS_VIEW", &TUserInfo::REPORTS_VIEW},
    {"REPORTS_EDIT", &TUserInfo::REPORTS_EDIT},
    {"REF_REGISTER_EDIT", &TUserInfo::REF_REGISTER_EDIT},
    {"REF_DRUG_EDIT", &TUserInfo::REF_DRUG_EDIT},
    {"REF_DOCT_SPEC_EDIT", &TUserInfo::REF_DOCT_SPEC_EDIT},
    {"REF_MKB_EDIT", &TUserInfo::REF_MKB_EDIT},
    {"REF_SERVICES_EDIT", &TUserInfo::REF_SERVICES_EDIT},
    {"USERS_VIEW", &TUserInfo::USERS_VIEW},
    {"USERS_EDIT", &TUserInfo::USERS_EDIT},
    {"DB_UPDATE", &TUserInfo::DB_UPDATE},
    {"DB_PLACE_VIEW", &TUserInfo::DB_PLACE_VIEW},
    {"DB_PLACE_EDIT", &TUserInfo::DB_PLACE_EDIT},
    {"RESTORE", &TUserInfo::RESTORE},
    {"SMP_VIEW", &TUserInfo::SMP_VIEW},
    {"SMP_EDIT", &TUserInfo::SMP_EDIT},
    {"STAC_VIEW", &TUserInfo::STAC_VIEW},
    {"STAC_EDIT", &TUserInfo::STAC_EDIT},
    {"TEZAURUS_VIEW", &TUserInfo::TEZAURUS_VIEW},
    {"TEZAURUS_EDIT", &TUserInfo::TEZAURUS_EDIT},
}};
