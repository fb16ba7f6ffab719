/*
 * Builds the printed address from a filled structure; the overload that reads controls by name
 * only fills that structure and hands it on, so both follow the same rules.
 */
#include "core/routines/DocumentAddress.h"

namespace core {

QString DocumentAddress(const CurrentPatient::Address &a)
{
    if (!a.full.isEmpty())
        return a.full;
    // The KLADR locality, when the card shows one, stands for the old one.
    QString address = a.settlementKladr.isEmpty() ? a.settlement : a.settlementKladr;
    // Empty parts bring no separator. Tver, Lenina, house 5, building 2, flat 7 give: Tver,
    // Lenina, 5, кор. "2", кв.7
    const auto append = [&](const QString &part, const QString &prefix, const QString &suffix = {}) {
        if (!part.isEmpty())
            address += prefix + part + suffix;
    };
    append(a.street, QStringLiteral(", "));
    // Unlike the locality, the two street fields do not replace each other: both are printed when
    // both are filled.
    append(a.streetKladr, QStringLiteral(", "));
    append(a.house, QStringLiteral(", "));
    append(a.building, QStringLiteral(", кор. \""), QStringLiteral("\""));
    append(a.flat, QStringLiteral(", кв."));
    return address;
}

QString DocumentAddress(const std::function<QString(const QString &control)> &text)
{
    CurrentPatient::Address a;
    a.full = text(QStringLiteral("edFullAdr"));
    a.settlement = text(QStringLiteral("laNPunkt"));
    a.settlementKladr = text(QStringLiteral("laNPunktKLADR"));
    a.street = text(QStringLiteral("laStreet"));
    a.streetKladr = text(QStringLiteral("laStreetKLADR"));
    a.house = text(QStringLiteral("edDBHouse"));
    a.building = text(QStringLiteral("edDBKorpus"));
    a.flat = text(QStringLiteral("edDBFlat"));
    return DocumentAddress(a);
}

} // namespace core
