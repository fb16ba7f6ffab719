// The rights of USER_RIGHTS as the users window and the rights editor see
// them: the defaults of each user type, and the rules that keep a "change"
// right consistent with its "access" right. No widgets, no database.
#pragma once

#include <QString>
#include <QStringList>

// The rights a user type gets: 1 or 0 for the column (DIS_VIEW and unknown
// columns are not rights here and give 0), and 0 everywhere for a type above 4.
int DefaultUserRight(const QString &column, int userType);
// The 42 right columns in the table's order (DIS_VIEW left out).
const QStringList &UserRightColumns();

// What the rights editor does besides writing the box's own column, when the
// user leaves the box of `column` checked or unchecked. The rules do not
// cascade: a right set or cleared here runs no rule of its own.
struct UserRightEffect
{
    QStringList set;   // to be checked (1)
    QStringList clear; // to be unchecked (0)
    bool isEmpty() const { return set.isEmpty() && clear.isEmpty(); }
};
UserRightEffect UserRightRule(const QString &column, bool checked);
