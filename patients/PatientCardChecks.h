// What the patient card's checks decide, without widgets: the ordered card
// rules run before saving, the SNILS check number, the policy kind a policy
// number implies, the attachment test and the houses look-up. The main
// window (TfmMainCardChecks.cpp) reads its controls into these, shows the
// messages and moves the focus.
#pragma once

#include "core/RegistryRules.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace platform::db {
class ClientDataSet;
}

class PatientCardChecks
{
public:
    // ---- SNILS ("123-456-789 01": three groups of three digits joined by
    // hyphens, a space and two check digits) ----------------------------------
    // The rule itself is the registries' (core/RegistryRules.h).
    using SnilsVerdict = ::SnilsVerdict;
    static SnilsVerdict CheckSnils(const QString &snils) { return ::CheckSnils(snils); }
    static int SnilsCheckNumber(const QString &snils) { return ::SnilsCheckNumber(snils); }
    // "Проверьте код СНИЛС", "Недопустимые символы в коде СНИЛС" or empty.
    static QString SnilsMessage(SnilsVerdict verdict);

    // ---- Policy kind ----------------------------------------------------------
    static inline const QString kSeriesNone = QStringLiteral("000000");
    struct Policy
    {
        QString kind;   // VPOLICY, the policy-kind box's text
        QString series; // POLICY_SERIA
        QString number; // POLICY_NUM
    };
    // What leaving the policy-number box makes of the policy: without a kind,
    // series and number give "Старый"; a number without series gets the
    // series "000000", and with that series a 9-character number gives
    // "Временный", a longer one "Новый ОМС". With a kind only the series
    // is filled in.
    static Policy InferPolicyKind(const Policy &policy);

    // A patient is attached when his UPDATE_DATE is set and not older than
    // SYSTEM_OPTIONS.LAST_UPDATE_DATE (no refresh yet: any set date).
    static bool IsAttached(const QDate &updateDate, const QDate &lastUpdateDate);

    // ---- The card check ---------------------------------------------------------
    // The card's values as its boxes show them (texts as typed).
    struct Card
    {
        QString lastName;
        QString gender;
        bool birthdaySet = false;
        QString socialStatus;
        QString policyKind;
        QString policySeries;
        QString policyNumber;
        QString insurerCode;
        QString issuingBody; // VORGAN
        QString regionCode;
        QString kladr;
        bool attached = false;
        QString clinic; // MY_HOSPITAL_KOD box
        QString district;
        // Set by rule 6 when it gave the series "000000".
        bool seriesFilled = false;
    };
    struct Fault
    {
        int rule = 0;
        QString message;
        QString caption; // "Ошибка" for an error box; empty for a plain message
        QString control; // objectName of the control to focus
    };
    // Runs the rules in order and answers the first that fails. Rule 6 fills
    // card.policySeries; rule 11 is `housesCheck`, which may change
    // card.district (it asks, it never fails).
    static std::optional<Fault> CheckCard(Card &card,
                                          const std::function<void(Card &)> &housesCheck = {});

    // ---- Houses -----------------------------------------------------------------
    struct HouseMatch
    {
        bool found = false;
        int district = 0; // DISTRICT_KOD of the house, 0 when null
    };
    // The HOUSES row of street, house and building (trimmed, blind to case;
    // a null building matches a blank one) in `houses`, without moving it.
    static HouseMatch FindHouse(const platform::db::ClientDataSet &houses, int street, int house,
                                const QString &building);
    static QString HouseDistrictQuestion(int houseDistrict);
    static QString MissingHouseQuestion(const QString &streetLabel, int house, const QString &building);
};
