// The one-patient search without widgets: which criterion the typed boxes
// give (the last one given wins, in the order name, policy, code, medical
// card, birthday) and its statement with the typed values bound.
#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include <utility>

// Also the box focused when nothing is found.
enum class OnePatientCriterion { None = -1, Name = 0, Policy = 1, Code = 2, MedCard = 3, Birthday = 4 };

struct OnePatientBoxes
{
    QString last, first, middle;
    QString series, number;
    QString code;
    QString medCard;
    QDate birthday;
};

struct OnePatientQuery
{
    OnePatientCriterion criterion = OnePatientCriterion::None;
    QString sql;          // with ":P0", ":P1" … in the order of params
    QVariantList params;
};

// The columns the search reads and the found-patients window shows.
inline const QString kOnePatientColumns =
    QStringLiteral("LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, IDP, POLICY_SERIA, POLICY_NUM, FULL_ADDRESS");

// A policy number with a blank series searches the series "000000": the
// boxes' series is set to it.
OnePatientQuery BuildOnePatientQuery(OnePatientBoxes &boxes);

// True when the boxes give a criterion the search command is enabled for:
// the code, the medical card, both policy boxes, a name box or the birthday.
bool HasOnePatientCriterion(const OnePatientBoxes &boxes);

// The key of the fund's full list for a policy: the series padded with
// "0" to 6 characters (empty when that gives "000000"), the number to 8.
std::pair<QString, QString> FullListPolicyKey(const QString &series, const QString &number);
