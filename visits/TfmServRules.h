// The services window's rules that need no window: the dated tariff look-up,
// the totals text, the yearly numbering of outgoing referrals, the federal
// code of a local clinic, and the parsing of a typed list of services.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

namespace platform::db { class Connection; }

namespace visits {

// Referral types of the settlement group; the index is what is stored.
QStringList ServiceReferralTypes();

// What the tariff look-up needs besides the code and date.
struct TariffContext
{
    int lpu = 0;              // the clinic's own code (HospitalLpuCode, else CurrentLpuCode)
    QString okato;            // the doctor's OKATO, empty when no doctor
    int insurer = 0;          // the patient's COMPANY_KOD; above 100 takes MTR_PRICE
    int referralType = 0;     // 2 and 11 consult their own tables
};

struct TariffResult
{
    double price = 0;
    bool diagnosticMissing = false;   // type 11 found no TARDIAG row: the caller says so
};

// The price of one unit of `code` at `date`.
TariffResult ServiceTariff(platform::db::Connection &c, const QString &code, const QDate &date,
                           const TariffContext &ctx);

// The unit-price rule: the reference TARIF when the clinic is 132 or the
// payment kind is not "1", else the dated tariff at `date`.
TariffResult ServiceUnitPrice(platform::db::Connection &c, const QString &code, const QDate &date,
                              const TariffContext &ctx, int currentLpuCode, const QString &paymentKind,
                              double referenceTarif);

// A column's number as a double (NUMERIC columns arrive exact).
double ServiceNumber(const QVariant &value);

// Shortest general decimal text, up to 15 significant digits, "," separating.
QString ServiceTotalText(double value);

// The referral number proposed for `year`: one past the larger of the
// services' and the visits' largest numbers of that year (numbers typed as
// digits only); a statement that fails counts as none. The save draws the
// number again under its lock (TfmServSave.h).
qint64 NextServiceReferralNo(platform::db::Connection &c, int year);

// "70" and the local code padded to four digits; empty for no code.
QString FederalMoCode(int localCode);

// More than 60 whole days back from `today`.
bool ServiceDateTooOld(const QDate &start, const QDate &today);

// One entry of a save: code, quantity, sum, UET.
struct ServiceEntry
{
    QString code;
    int quantity = 1;
    double sum = 0;
    double uet = 0;
};

// A row of the services reference as the list parsing needs it.
struct ServiceRef
{
    double tarif = 0;
    double uet = 0;
};

struct ServiceListInput
{
    QString text;                 // the code field
    bool listEntry = false;       // a "-" was typed in the window
    int quantity = 1;             // the quantity field, for parts without a hyphen
    bool dentist = false;
    // Looks a code up in the services reference.
    std::function<std::optional<ServiceRef>(const QString &)> reference;
    // Dental reference (STOMUSL): short code KODMVP -> its KODRF and UET.
    struct Dental { QString kodrf; double uet = 0; };
    std::function<std::optional<Dental>(int)> dental;
    // Unit price of a part without a hyphen (the dated tariff or TARIF).
    std::function<double(const QString &, const ServiceRef &)> unitPrice;
};

// The entries of a typed code field, in order, at most 20; `error` holds the
// Russian message of the first failing part, the result then empty.
QVector<ServiceEntry> ParseServiceList(const ServiceListInput &in, QString &error);

} // namespace visits
