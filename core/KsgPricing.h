// The fund's rules for pricing a hospital case by its clinical-statistical
// group, shared by the stay card's case cost and the hospital registry: the
// fund's code lists, the groups an additional criterion fixes, the cost
// formula, and the look-ups of the rates (KSGSPR), a group's weight (KSG)
// and the management coefficient (KSGUK). Each caller keeps its own steps
// where the two differ.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace platform::db { class Connection; }

// The groups whose 24-hour price takes no level coefficient from KSGSPR.
bool GroupWithoutLevelCoefficient(const QString &group);
// The groups exempt from the reduction of short and interrupted cases
// (24-hour and day hospital lists; ranges compare as text, ends included).
bool GroupPaidInFull(const QString &group);
// The group an additional criterion ISK_VENT fixes, or `group` (the one the
// criterion table gave) when the code fixes none. `careKind` is V006.
QString FixedSchemeGroup(const QString &iskVent, const QString &mkbMain, const QString &mkbAcc1, int careKind,
                         const QString &group);
// The "flt" criteria fix their group only with this main service.
QString FiltrationGroup(const QString &iskVent, const QString &mainService, const QString &group);
// "st36.013" to "st36.015": the antimicrobial-therapy groups.
bool AntimicrobialGroup(const QString &group);
// Service groups chosen before a diagnosis group whatever their weights.
bool ServiceGroupFirst(const QString &group);
// Main services that keep the service group against a heavier diagnosis group.
bool ServiceKeepsItsGroup(const QString &service);

// The cost of a case: BST × KTD × KZ × KUS × UK + BST × KTD × KCK without a
// wage share, else BST × KZ × ((1 − DZP) + DZP × KTD × KUS × UK) +
// BST × KTD × KCK; rounded to 2 decimals (through `significantDigits` as
// RoundToDecimals takes them).
double CaseCost(double bst, double ktd, double kz, double kus, double uk, double kck, double dzp,
                int significantDigits = 0);

// KOEF of the latest KSGSPR row of the kind and department dated on or
// before the discharge; none without a row.
std::optional<double> KsgRate(platform::db::Connection &c, const QString &kind, int otd, const QDate &discharge);
// KP of the latest KSG row of the group and V006 dated on or before the
// discharge; none for an empty group or without a row.
std::optional<double> KsgGroupWeight(platform::db::Connection &c, const QString &group, int v006,
                                     const QDate &discharge);
// The management coefficient UK of the group for the year tag ("23", "24";
// 1 for any other): the last KSGUK row of the kind `wid`, the group and the
// high-tech kind dated in the year's window whose DAT..DAT_END (an open end
// reads as today) holds the discharge and whose code lists accept the
// diagnosis and service, when its UK is neither 0 nor 1.
double KsgLevelCoefficient(platform::db::Connection &c, int wid, const QString &group, const QString &codVmp,
                           const QString &yearTag, const QDate &discharge, const QString &diagnosis,
                           const QString &service);
// The day count of a drug scheme in KSGSCHM (the part of DAYS before "/");
// none without a row or for "Неприменимо"; throws std::runtime_error with a
// Russian text when it is not a whole number.
std::optional<int> KsgSchemeDays(platform::db::Connection &c, const QString &scheme);
