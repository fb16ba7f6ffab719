#pragma once
// The updater's fixed data corrections of the main database, run in one
// transaction after the structure update. Each tests its condition first,
// so a second run changes nothing.

#include <QString>
#include <QVector>
#include <functional>

namespace platform::db { class Connection; }

namespace updater {

// Territory (OKATO) code of a region code given as text; "00000" for a code
// not listed or text that is not a number.
QString TerritoryOkato(const QString &regionCode);
// V021 of a speciality code; 0 for a code not listed.
int V021ForSpeciality(int kod);
// Dotted versions compared part by part as numbers ("10.0" is above
// "9.4.6.2"); an empty version is below every other.
bool VersionLess(const QString &version, const QString &than);

// Password of the built-in "Inet" account: a control character nobody can
// type, so the account cannot log in until an administrator gives it a
// password.
inline const QString kLockedPassword = QString(QChar(0x01));

// The territories a new database is made with (schema/newdb), in their order.
struct SeedTerritory
{
    int id;
    int kod;
    QString name;
    QString okato;
};
QVector<SeedTerritory> SeedTerritories();

// Runs the corrections in one transaction on the open connection and
// commits; `step` is told each step's name ("" when the last is done). On a
// failure the transaction is rolled back and platform::db::Error is thrown.
void RunDataCorrections(platform::db::Connection &db, const std::function<void(const QString &)> &step);

} // namespace updater
