// Clinical-statistical group (KSG) grouping of a hospital or day-hospital
// case: the group from the federal grouping table KSG2COMB, the group of a
// drug scheme or additional criterion, the complexity coefficient, the wage
// share, severe multiple trauma, the code lists of a coefficient row and the
// nomenclature code of an operation. The data module exposes one instance
// over its main connection.
//
// The case travels partly through the login-state globals of qelCommon:
// `KsgTariffYear` ("23" or "24") picks the rule window, `KsgOperationScheme`
// is the scheme of the main operation, `KsgCriterionKind` receives "S" or "T"
// (the caller presets it). For any other year the routines that read the
// grouping table build no query and throw KsgYearNotSupported; the caller
// reports it once. Database failures are thrown as platform::db::Error.
//
// Codes are compared ordinally as whole strings, in the byte order of code
// page 1251 and with case; a NULL code reads as empty, a NULL number as 0.
// Coefficients and shares are exact: KSK has 3 decimals, DZP 4.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Value.h"

#include <QString>

#include <exception>

// No grouping rules for the year tag in KsgTariffYear.
class KsgYearNotSupported : public std::exception
{
public:
    explicit KsgYearNotSupported(QString yearTag);
    const QString &yearTag() const { return m_yearTag; }
    // "Нет правил группировки КСГ для года <tag>"
    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_yearTag;
    QByteArray m_what;
};

class KsgGrouping
{
public:
    explicit KsgGrouping(platform::db::Connection &connection);

    // True for the year tags the grouping rules cover ("23", "24").
    static bool IsSupportedTariffYear(const QString &yearTag);

    // 5 for 0..17 years, 6 for 18..150; otherwise by days: 1 for 1..28,
    // 2 for 29..90, 3 for 91..366, else 0.
    static int AgeCategory(int years, int days);

    // Ordinal whole-string order of two codes (<0, 0, >0).
    static int CompareCodes(const QString &a, const QString &b);

    // A diagnosis list and a service list of a coefficient row ("C00-C97,
    // D00 - D09.9, E11") against a diagnosis and a service: yes when both
    // lists are empty, or every non-empty list holds its code.
    static bool MatchKsgCodeLists(const QString &diagnosisList,
                                  const QString &serviceList,
                                  const QString &diagnosis,
                                  const QString &service);

    // Complexity coefficient KSK of a case (0 when nothing applies). The main
    // diagnosis takes no part; the overrides look at the accompanying one.
    platform::db::Numeric GetKsgCoefficient(const QString &diagnosis,
                                            const QString &accompanying,
                                            const QString &service,
                                            const QString &secondService,
                                            const QString &group, int years,
                                            int careKind);

    // The group of a drug scheme or additional criterion; empty when none.
    QString FindKsgByScheme(const QString &diagnosis, const QString &service,
                            const QString &scheme, int condition);

    // DZP of the group in KSGDZP; 0 when there is none.
    platform::db::Numeric GetKsgWageShare(const QString &group);

    // The group of a case; empty when nothing fits. `sex` 1 male, 2 female;
    // `condition` is V006 (1 24-hour, 2 day hospital). Sets KsgCriterionKind
    // only when it takes a group.
    QString DetermineKSG(const QString &diagnosis, const QString &service,
                         const QString &accompanying, int sex, int years,
                         int days, int duration, int condition);

    // Severe multiple trauma: a complication among the 13 codes, and a main
    // diagnosis of region T7 or two diagnoses of different body regions.
    static bool IsSeverePolytrauma(const QString &mainDiagnosis,
                                   const QString &firstAccompanying,
                                   const QString &secondAccompanying);

    // SCODE of the V001 row (REL 1) for the service, else for its shortened
    // forms (B: 15, then 11 characters; A: 14, then 10); empty when none.
    QString FindNomenclatureServiceCode(const QString &service);

private:
    platform::db::Connection &m_connection;
};
