// The insured list's bulk registration: every person of full.dbf no patient
// stands for is inserted into PATIENT, in one transaction. A person is
// looked up by the policy, or without one by SNILS, or by surname, first
// name and birth date; a record with none of them, one repeating a person
// of the file, or one whose values cannot be read refuses the whole list.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace platform::db { class Connection; }

namespace registers {

// The update date the bulk registration marks its patients with.
QDate BulkRegistrationUpdateDate();

struct BulkRegistrationOutcome
{
    int inserted = 0;
    int skipped = 0;  // persons already registered
    // The refusal ("Пациенты из списка не зарегистрированы: …,
    // прежние данные сохранены.") or
    // the error's message; nothing stays inserted then.
    std::optional<QString> error;
};

struct BulkRegistrationHost
{
    // After each record of the list: records done, records in the file.
    std::function<void(int done, int total)> progress;
    // At every 10000th inserted patient: the running total.
    std::function<void(int inserted)> tenThousands;
};

// Reads the list at `path` whole and checks it, then inserts in a
// transaction of its own (a load of the loads' list; the caller has none
// open): committed at the end, nothing inserted on any refusal or error.
BulkRegistrationOutcome BulkRegisterFullList(platform::db::Connection &connection, const QString &path,
                                             const BulkRegistrationHost &host = {});

} // namespace registers
