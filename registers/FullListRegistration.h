// A found person of a full list registered as a new patient, without
// widgets: whether his policy allows it, who in the register holds the
// policy already, and the new patient row of the main window's card filled
// from him. Nothing is written to the database here.
#pragma once

#include "registers/FullListSearch.h"

#include <functional>
#include <optional>

namespace platform::db { class ClientDataSet; class Connection; }

namespace registers {

// "Некорректные данные о страховом полисе\nРегистрация невозможна"
QString UnusablePolicyMessage();

// The policy looked up in the register.
struct PolicyKey
{
    QString series;
    QString number;
};
// Nullopt when the found person's policy cannot be registered (insured: no
// number; privileged: no series or no number).
std::optional<PolicyKey> RegistrationPolicy(FullListKind kind, const FoundRow &row);

// The first patient holding the policy: "LAST FIRST MIDDLE " (each name
// followed by a blank), nullopt when nobody does. Throws on a database error.
std::optional<QString> PolicyHolder(platform::db::Connection &connection, const PolicyKey &policy);

// "Найден страховой полис с реквизитами регистрируемого:\n<holder>\n\n
// Вы действительно хотите зарегистрировать данного пациента ?"
QString PolicyHolderQuestion(const QString &holder);

// The policy kind's text for VPOLIC 1..6, empty for any other.
QString PolicyKindText(const QVariant &vpolic);
// "123-456-789 01" -> "123-456-789-01"; empty for a blank NPSU.
QString SnilsFromNpsu(const QString &npsu);
// The privilege code of a LGOTA: its first three characters as a number,
// null when they are not one or LGOTA is blank.
QVariant PrivilegeFromLgota(const QString &lgota);
// "паспорт", "св-во о рожд." or "другой" for a TYPE_DOC.
QString DocumentNameFromType(const QString &typeDoc);

// Fills the card's new patient row (in insert state) from the found person,
// in the card's order; an error ends the filling silently (the policy block
// of its own), the values set so far stay. `showDate` shows a date in the
// card's editor of that name (a null date empties it).
using ShowCardDate = std::function<void(const QString &editor, const QDate &date)>;
void FillNewPatient(FullListKind kind, const FoundRow &row, platform::db::ClientDataSet &patient,
                    const ShowCardDate &showDate);

} // namespace registers
