// The program's data module over a bench's two fresh databases, attached as
// the program attaches them: through a Vexa.INI in the bench's home folder.
#pragma once

#include "core/TDatamod.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace bench {

inline std::unique_ptr<TDatamod> openDatamod(const QString &home, const QString &mainDb, const QString &tabDb)
{
    {
        platform::text::IniFile vexa(QDir(home).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb);
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb);
    }
    auto dm = std::make_unique<TDatamod>(home);
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    return dm;
}

} // namespace bench
