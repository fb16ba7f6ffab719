#include "core/routines/DocumentAddress.h"

namespace core {

QString DocumentAddress(const std::function<QString(const QString &control)> &text)
{
    const QString full = text(QStringLiteral("edFullAdr"));
    if (!full.isEmpty())
        return full;
    // The KLADR locality, when the card shows one, stands for the old one.
    QString address = text(QStringLiteral("laNPunktKLADR"));
    if (address.isEmpty())
        address = text(QStringLiteral("laNPunkt"));
    const auto append = [&](const char *control, const QString &prefix, const QString &suffix = {}) {
        const QString part = text(QString::fromLatin1(control));
        if (!part.isEmpty())
            address += prefix + part + suffix;
    };
    append("laStreet", QStringLiteral(", "));
    append("laStreetKLADR", QStringLiteral(", "));
    append("edDBHouse", QStringLiteral(", "));
    append("edDBKorpus", QStringLiteral(", кор. \""), QStringLiteral("\""));
    append("edDBFlat", QStringLiteral(", кв."));
    return address;
}

} // namespace core
