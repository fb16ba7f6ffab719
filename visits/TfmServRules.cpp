/*
 * Prices services, formats their totals and turns typed service text into entries, without
 * touching any widget. A unit price is either the reference tariff or the result of dated tariff
 * queries, where the referral type may replace the ordinary price. List parsing reaches the
 * references only through the callbacks in its input, and it reports failure through an error
 * text. The functions keep no state between calls; whatever they need comes in as arguments or
 * from the connection.
 */
#include "visits/TfmServRules.h"

#include "core/routines/VisitRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Value.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace visits {

// The number at the start of each text equals its position in the list. `ServiceTariff` tests for
// types 2 and 11, so a new entry belongs at the end; one inserted earlier would shift the meaning
// of those after it.
QStringList ServiceReferralTypes()
{
    return {QStringLiteral("0-без направления"),
            QStringLiteral("1-напр.фондодержателя в амб."),
            QStringLiteral("2-направлен на МРТ"),
            QStringLiteral("3-напр.стационара в амб."),
            QStringLiteral("4-иное"),
            QStringLiteral("5-напр.по ДОГВН"),
            QStringLiteral("6-напр.фондодержателя в стац."),
            QStringLiteral("7-напр.ЖК на УЗИ и протеин А"),
            QStringLiteral("8-напр. ЖК на МП в амбулатории"),
            QStringLiteral("9-напр. из ООО \"Диализный центр\""),
            QStringLiteral("10-напр. из Онкодиспансера"),
            QStringLiteral("11-напр.на диаг.исследования"),
            QStringLiteral("12-напр.из СП в ОКБ"),
            QStringLiteral("13-напр.на услуги в рамках ДД"),
            QStringLiteral("14-напр.на услуги в рамках ДН")};
}

double ServiceNumber(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<platform::db::Numeric>())
        return v.value<platform::db::Numeric>().toDouble();
    return v.toDouble();
}

namespace {

// PRICE for the region's own insurers, MTR_PRICE for those above 100.
std::optional<double> firstPrice(platform::db::Connection &c, const QString &sql, const platform::db::Params &p,
                                 int insurer)
{
    const platform::db::QueryResult r = c.query(sql, p);
    // No row is kept apart from a price of 0, so that a caller can fall back to another table. The
    // queries sort by date descending, which makes row 0 the latest tariff in force.
    if (r.rows.isEmpty())
        return std::nullopt;
    return ServiceNumber(r.value(0, insurer > 100 ? QStringLiteral("MTR_PRICE") : QStringLiteral("PRICE")));
}

} // namespace

// Starts from the ordinary tariff and lets the referral type override it. With tariffs dated 1
// January and 1 June, a service on 15 May gets the January price. No ordinary tariff at all counts
// as 0.
TariffResult ServiceTariff(platform::db::Connection &c, const QString &code, const QDate &date,
                           const TariffContext &ctx)
{
    TariffResult out;
    out.price = firstPrice(c,
                           QStringLiteral("select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and "
                                          "OKATO_MP=:POKATO and DAT<=:PDAT ORDER BY DAT desc"),
                           {{QStringLiteral("P_CODU"), code},
                            {QStringLiteral("PLPU"), ctx.lpu},
                            {QStringLiteral("POKATO"), ctx.okato},
                            {QStringLiteral("PDAT"), date}},
                           ctx.insurer)
                    .value_or(0);
    // Where this table has no row for the service, the ordinary price stands and nothing is
    // reported.
    if (ctx.referralType == 2) {
        if (auto p = firstPrice(c,
                                QStringLiteral("select *  from TARIFONK where COD_USL=:P_CODU and LPU=:PLPU and "
                                               "DAT<=:PDAT ORDER BY DAT desc"),
                                {{QStringLiteral("P_CODU"), code},
                                 {QStringLiteral("PLPU"), ctx.lpu},
                                 {QStringLiteral("PDAT"), date}},
                                ctx.insurer))
            out.price = *p;
    } else if (ctx.referralType == 11) {
        std::optional<double> p;
        // A known OKATO narrows the diagnostic tariffs to that region; without one, the latest row
        // for the service from any region is taken.
        if (!ctx.okato.isEmpty())
            p = firstPrice(c,
                           QStringLiteral("select *  from TARDIAG where COD_USL=:P_CODU and OKATO_MP=:POKATO and "
                                          "DAT<=:PDAT ORDER BY DAT desc"),
                           {{QStringLiteral("P_CODU"), code},
                            {QStringLiteral("POKATO"), ctx.okato},
                            {QStringLiteral("PDAT"), date}},
                           ctx.insurer);
        else
            p = firstPrice(c,
                           QStringLiteral("select *  from TARDIAG where COD_USL=:P_CODU and DAT<=:PDAT "
                                          "ORDER BY DAT desc"),
                           {{QStringLiteral("P_CODU"), code}, {QStringLiteral("PDAT"), date}}, ctx.insurer);
        if (p)
            out.price = *p;
        else
            out.diagnosticMissing = true;
    }
    return out;
}

TariffResult ServiceUnitPrice(platform::db::Connection &c, const QString &code, const QDate &date,
                              const TariffContext &ctx, int currentLpuCode, const QString &paymentKind,
                              double referenceTarif)
{
    // Payment kinds other than "1", and the clinic with code 132, take the reference tariff
    // without any query, so `diagnosticMissing` is never set for them.
    if (currentLpuCode == 132 || paymentKind.trimmed() != QLatin1String("1"))
        return {referenceTarif, false};
    return ServiceTariff(c, code, date, ctx);
}

QString ServiceTotalText(double value)
{
    // Negative zero also compares equal to 0, which keeps it from being shown as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide binary rounding: 3 times 0.1 is shown as "0,3", not with a
    // stray digit at the end.
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

qint64 NextServiceReferralNo(platform::db::Connection &c, int year)
{
    try {
        return VisitRoutines::StoredReferralNumberAfter(c, year);
    } catch (const platform::db::Error &) {
        // Any database error, not just an empty series, gives 1, so the caller always has a number
        // to propose.
        return 1;
    }
}

QString FederalMoCode(int localCode)
{
    // Pads to at least four digits but never cuts: 5 gives "700005" and 12345 gives "7012345".
    return QStringLiteral("70") + QString::number(localCode).rightJustified(4, QLatin1Char('0'));
}

bool ServiceDateTooOld(const QDate &start, const QDate &today)
{
    // A start exactly 60 days back still passes and 61 days is too old. An invalid start or one in
    // the future is not too old.
    return start.isValid() && start.daysTo(today) > 60;
}

// All or nothing: the first bad part sets `error` and empties the result, so callers must look at
// `error`. `in.reference` has to be set, while `in.unitPrice` and `in.dental` may be left empty.
QVector<ServiceEntry> ParseServiceList(const ServiceListInput &in, QString &error)
{
    QVector<ServiceEntry> out;
    error.clear();
    // Empty parts are kept, so a trailing comma in a typed list yields a last part without a
    // hyphen and fails the whole list.
    const QStringList parts = in.text.split(QLatin1Char(','));
    if (parts.size() > 20) {
        error = QStringLiteral("В списке больше 20 услуг");
        return {};
    }
    const auto fail = [&](const QString &message) {
        error = message;
        out.clear();
        return out;
    };
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        const int hyphen = part.indexOf(QLatin1Char('-'));
        if (hyphen < 0) {
            if (in.listEntry)
                return fail(QStringLiteral("Отсутствует дефис в подстроке: ") + part);
            const auto ref = in.reference(part);
            if (!ref)
                return fail(QStringLiteral("Код ") + part + QStringLiteral("отсутствует в справочнике"));
            // A code without a hyphen takes the quantity from the input and, where a pricing
            // callback is given, its price rather than the reference tariff.
            const double unit = in.unitPrice ? in.unitPrice(part, *ref) : ref->tarif;
            out.append({part, in.quantity, in.quantity * unit, in.quantity * ref->uet});
            continue;
        }
        // Short codes are padded to three digits, so "7-2" means two of "007". Longer codes stay
        // as typed.
        QString code = part.left(hyphen).trimmed().rightJustified(3, QLatin1Char('0'));
        const QString qtyText = part.mid(hyphen + 1).trimmed();
        bool isNumber = false;
        const int shortCode = code.toInt(&isNumber);
        if (!isNumber)
            return fail(QStringLiteral("Не число: ") + code);
        bool qtyOk = false;
        const int qty = qtyText.toInt(&qtyOk);
        if (!qtyOk)
            return fail(QStringLiteral("Не число: ") + qtyText);
        std::optional<double> dentalUet;
        // A dentist's short code is first sought in the dental reference, which supplies both the
        // full code and its UET. If it is not there, the padded code goes on to the services
        // reference.
        if (in.dentist && code.size() < 5 && in.dental) {
            if (const auto d = in.dental(shortCode)) {
                code = d->kodrf.trimmed();
                dentalUet = d->uet;
            }
        }
        const auto ref = in.reference(code);
        if (!ref)
            return fail(QStringLiteral("Код ") + code + QStringLiteral("отсутствует в справочнике"));
        // Outside the dental reference the services reference gives the UET.
        out.append({code, qty, qty * ref->tarif, qty * dentalUet.value_or(ref->uet)});
    }
    return out;
}

} // namespace visits
