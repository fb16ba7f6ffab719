/*
 * Answers from constant tables which rights a user type starts with, which right columns exist,
 * and which other boxes must follow when one is changed. The lists are built on first use and only
 * read afterwards, so the calls need no order. UserRightRule treats the columns with special ties
 * first and the plain view and edit pairs last; it changes nothing itself but returns the effect
 * for its caller to apply.
 */
#include "admin/DatamodUsersRights.h"
#include "core/UserRights.h"

#include <QHash>

namespace {

// Per column, the default of types 0 to 4.
struct DefaultRow
{
    // Separated by exactly one space, since the split keeps empty parts. Where a list runs over
    // several literals, each piece but the last must end with a space, or two names would fuse
    // into one.
    const char *columns;
    // One character for each type, by position: "11010" grants the right to types 0, 1 and 3. All
    // five must be there, as DefaultUserRight indexes without checking the length.
    const char *types;
};

const DefaultRow kDefaults[] = {
    {"PAT_EDIT REF_REGISTER_EDIT", "11100"},
    {"VISITS_VIEW DISP_VIEW SERV_VIEW ACTIONS_VIEW IZVE_VIEW VISITS_AG_VIEW VISITS_MI_VIEW "
     "VISITS_PREG_VIEW RKV_VIEW RECEPTS_LG_VIEW REPORTS_VIEW",
     "11010"},
    {"VISITS_EDIT DISP_EDIT SERV_EDIT ACTIONS_EDIT IZVE_EDIT VISITS_AG_EDIT VISITS_MI_EDIT "
     "VISITS_PREG_EDIT RKV_EDIT RECEPTS_LG_EDIT REPORTS_EDIT REF_DRUG_EDIT REF_MKB_EDIT",
     "11000"},
    {"LAB_ANAL_VIEW", "11011"},
    {"LAB_ANAL_EDIT", "10001"},
    {"USERS_VIEW DB_PLACE_VIEW SMP_VIEW STAC_VIEW TEZAURUS_VIEW", "10010"},
    {"USERS_EDIT DB_PLACE_EDIT DB_UPDATE RESTORE SMP_EDIT STAC_EDIT TEZAURUS_EDIT "
     "REF_DOCT_SPEC_EDIT REF_SERVICES_EDIT",
     "10000"},
};

const QHash<QString, QString> &defaultTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const DefaultRow &row : kDefaults)
            for (const QString &c : QString::fromLatin1(row.columns).split(QLatin1Char(' ')))
                t.insert(c, QString::fromLatin1(row.types));
        return t;
    }();
    return table;
}

// Rows of the editor with both an "access" and a "change" box that pair
// one to one.
const char *const kPairedRows[] = {"DISP", "SERV", "ACTIONS", "IZVE", "VISITS_AG", "VISITS_MI",
                                   "VISITS_PREG", "RKV", "RECEPTS_LG", "LAB_ANAL", "REPORTS",
                                   "USERS", "SMP", "STAC", "TEZAURUS"};

} // namespace

int DefaultUserRight(const QString &column, int userType)
{
    // Keeps the index below within the five characters, for negative types as well.
    if (userType < 0 || userType > 4)
        return 0;
    // A column not in the table gives an empty text and so 0. LAB_ANAL_EDIT holds "10001": type 4
    // gets 1, type 3 gets 0.
    const QString types = defaultTable().value(column);
    return types.isEmpty() ? 0 : (types.at(userType) == QLatin1Char('1') ? 1 : 0);
}

const QStringList &UserRightColumns()
{
    static const QStringList columns = [] {
        QStringList list;
        for (const UserRightColumn &c : kUserRightColumns)
            list << QString::fromLatin1(c.column);
        return list;
    }();
    return columns;
}

UserRightEffect UserRightRule(const QString &column, bool checked)
{
    UserRightEffect e;
    // Lists the dependent rights in full, the edit rights of the sub-kinds too, because clearing a
    // view right here does not run that right's own rule. Checking the box sets nothing else.
    if (column == QLatin1String("VISITS_VIEW")) {
        if (!checked)
            e.clear = QStringList{QStringLiteral("VISITS_EDIT"), QStringLiteral("VISITS_AG_EDIT"),
                                  QStringLiteral("VISITS_MI_EDIT"), QStringLiteral("VISITS_PREG_EDIT"),
                                  QStringLiteral("VISITS_AG_VIEW"), QStringLiteral("VISITS_MI_VIEW"),
                                  QStringLiteral("VISITS_PREG_VIEW"), QStringLiteral("RKV_VIEW"),
                                  QStringLiteral("RKV_EDIT")};
        return e;
    }
    // Unchecking takes the edit rights of the three sub-kinds but leaves their view rights.
    if (column == QLatin1String("VISITS_EDIT")) {
        if (checked)
            e.set << QStringLiteral("VISITS_VIEW");
        else
            e.clear = QStringList{QStringLiteral("VISITS_AG_EDIT"), QStringLiteral("VISITS_MI_EDIT"),
                                  QStringLiteral("VISITS_PREG_EDIT")};
        return e;
    }
    if (column == QLatin1String("DB_PLACE_VIEW")) {
        if (!checked)
            e.clear = QStringList{QStringLiteral("DB_PLACE_EDIT"), QStringLiteral("RESTORE")};
        return e;
    }
    // Both need the view right, but unchecking either leaves it, as the other may still rely on
    // it.
    if (column == QLatin1String("DB_PLACE_EDIT") || column == QLatin1String("RESTORE")) {
        if (checked)
            e.set << QStringLiteral("DB_PLACE_VIEW");
        return e;
    }
    if (column == QLatin1String("DB_UPDATE")) {
        if (checked)
            e.set << QStringLiteral("PAT_EDIT");
        return e;
    }
    // Whole names are compared, so at most one row matches. Unchecking LAB_ANAL_VIEW clears
    // LAB_ANAL_EDIT, and checking LAB_ANAL_EDIT sets LAB_ANAL_VIEW; the opposite moves, and
    // columns without a rule, return an empty effect.
    for (const char *row : kPairedRows) {
        const QString prefix = QString::fromLatin1(row);
        if (column == prefix + QLatin1String("_VIEW") && !checked)
            e.clear << prefix + QLatin1String("_EDIT");
        else if (column == prefix + QLatin1String("_EDIT") && checked)
            e.set << prefix + QLatin1String("_VIEW");
    }
    return e;
}
