// Ambulance-call writes: the current row of FcdsSMPCalls to SMP_CALLS.
// Every value is bound; dates and times that are empty go in as NULL, so a
// card without a date or a time never reads back as 30.12.1899 or 0:00.
#include "core/routines/SmpCallRoutines.h"

#include "core/TDatamod.h"

#include "platform/db/RowWrite.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QTime>

#include <vector>

using platform::db::ClientDataSet;
using platform::db::Field;
using platform::db::Numeric;
using platform::db::Params;
using platform::db::Statement;

namespace {

enum class Kind { Integer, Text, Date, Time, Arrival, Money };

struct Column
{
    const char *name;
    Kind kind;
    const char *param = nullptr; // when not P_ + name
};

// In the order of the insert's column list.
const Column kColumns[] = {
    {"ID_SMP_CALLS", Kind::Integer}, {"PATIENT_ID", Kind::Integer}, {"CALL_DATE", Kind::Date},
    {"CALL_TIME", Kind::Time}, {"AGE_VALUE", Kind::Integer}, {"AGE_EI", Kind::Integer},
    {"PATIENT_ADDRESS", Kind::Text}, {"CALLING_INFO", Kind::Text}, {"COMPLAINTS", Kind::Text},
    {"CALL_TIME_BEGIN", Kind::Time}, {"CALL_TIME_END", Kind::Time}, {"CALL_GO_TIME_OUT", Kind::Integer},
    {"CALL_TOTAL_TIME", Kind::Integer}, {"MKB_KOD", Kind::Text}, {"DOCTOR_KOD", Kind::Integer},
    {"SMP_STAFF", Kind::Text}, {"HELP_LPU_WHERE", Kind::Text}, {"DATE_INPUT", Kind::Date},
    {"USER_ID", Kind::Integer}, {"CALL_TYPE", Kind::Text}, {"CALL_STAFF_SPEC", Kind::Text},
    {"CALL_TARGET", Kind::Text}, {"CALL_RESULT", Kind::Text}, {"HOSPITAL_KOD", Kind::Integer},
    {"CALL_DIFFICULTIES", Kind::Text}, {"CALL_TRAUMA", Kind::Text}, {"CALL_LENGTH", Kind::Integer},
    {"CALL_NUMBER", Kind::Integer}, {"EFFECTS", Kind::Text}, {"OSL_EF", Kind::Text, "P_EFF"},
    {"TEL", Kind::Text}, {"DRINKED", Kind::Integer}, {"GEMODI", Kind::Integer}, {"OPC", Kind::Integer},
    {"POLSER", Kind::Text}, {"POLNUM", Kind::Text}, {"SMO", Kind::Integer}, {"POLVID", Kind::Text},
    {"DATE_POL", Kind::Date}, {"TIME_PERED", Kind::Time}, {"TIME_MO", Kind::Time},
    {"CALL_TIME_ARRIVAL", Kind::Time}, {"ARRIV", Kind::Arrival}, {"CALL_GO_TIME", Kind::Time},
    {"CALL_TIME_IN_SMP", Kind::Time}, {"CALL_PARAM", Kind::Text}, {"CALL_PLACE", Kind::Text},
    {"CALL_HOW_TO_CAR", Kind::Text}, {"CALL_LATER_REASON", Kind::Text}, {"CALL_WHAT_TO_DO", Kind::Text},
    {"COST", Kind::Money},
};

QString paramName(const Column &c)
{
    return c.param ? QString::fromLatin1(c.param) : QStringLiteral("P_") + QString::fromLatin1(c.name);
}

// Whole minutes from the call to the arrival; an arrival not later than the
// call is on the next day. 0 when either time is missing.
int minutesToArrival(const Field &call, const Field &arrival)
{
    const QTime from = call.AsTime();
    const QTime to = arrival.AsTime();
    if (!from.isValid() || !to.isValid())
        return 0;
    const int seconds = from.secsTo(to);
    if (seconds > 0)
        return seconds / 60;
    return 1440 - (-seconds) / 60;
}

QVariant valueFor(const ClientDataSet &calls, const Column &c)
{
    // The arrival is computed: the calls list does not read ARRIV.
    if (c.kind == Kind::Arrival)
        return minutesToArrival(calls.FieldByName(QStringLiteral("CALL_TIME")),
                                calls.FieldByName(QStringLiteral("CALL_TIME_ARRIVAL")));
    const Field &f = calls.FieldByName(QString::fromLatin1(c.name));
    switch (c.kind) {
    case Kind::Integer:
        return f.AsInteger();
    case Kind::Text:
        return f.AsString();
    case Kind::Date:
        return f.IsNull() ? QVariant() : QVariant(f.AsDate());
    case Kind::Time:
        return f.IsNull() ? QVariant() : QVariant(f.AsTime());
    case Kind::Arrival:
        break;
    case Kind::Money:
        return QVariant::fromValue(f.IsNull() ? Numeric(0, 2) : f.AsNumeric());
    }
    return {};
}

QString insertStatement()
{
    QStringList columns, params;
    for (const Column &c : kColumns) {
        columns << QString::fromLatin1(c.name);
        params << QLatin1Char(':') + paramName(c);
    }
    return QStringLiteral("insert into SMP_CALLS (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (")
        + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The columns an update writes, each compared with its value as read: every
// stored one the list reads (ARRIV is computed, the key addresses the row).
bool compared(const Column &c)
{
    return c.kind != Kind::Arrival && qstrcmp(c.name, "ID_SMP_CALLS") != 0;
}

// The list's row takes the values just stored (an empty number is stored as
// 0, an empty text as ''), so that the next change compares with what the
// database holds. Nothing moves when they are the same already.
void holdStoredValues(ClientDataSet &calls)
{
    std::vector<std::pair<const Column *, QVariant>> differing;
    for (const Column &c : kColumns) {
        if (!compared(c))
            continue;
        const Field &f = calls.FieldByName(QString::fromLatin1(c.name));
        const QVariant stored = valueFor(calls, c);
        const QVariant held = f.Value();
        const bool heldNull = !held.isValid() || held.isNull();
        const bool storedNull = !stored.isValid() || stored.isNull();
        if (heldNull != storedNull || (!heldNull && held != stored))
            differing.emplace_back(&c, stored);
    }
    if (differing.empty())
        return;
    const bool editing = calls.State() == platform::db::DataSetState::Edit
                         || calls.State() == platform::db::DataSetState::Insert;
    if (!editing)
        calls.Edit();
    for (const auto &[c, value] : differing)
        calls.FieldByName(QString::fromLatin1(c->name)).SetValue(value);
    if (!editing)
        calls.Post();
}

Params rowParams(const ClientDataSet &calls)
{
    Params params;
    for (const Column &c : kColumns)
        params.set(paramName(c), valueFor(calls, c));
    return params;
}

} // namespace

platform::db::ApplyResult SmpCallRoutines::InsertSMPCall(bool ownTransaction)
{
    const QString sentence = QStringLiteral("Ошибка при добавлении вызова СМП в БД");
    try {
        if (ownTransaction) {
            // A transaction of its own, apart from any the caller holds: the
            // card is stored even when the caller later rolls back.
            platform::db::Transaction own(m_dm.SQLConnection1);
            Statement(own, insertStatement()).execute(rowParams(*m_dm.FcdsSMPCalls));
            own.commit();
        } else {
            // Inside the caller's transaction, which alone decides; without
            // one the insert is refused rather than committed on its own.
            if (!m_dm.SQLConnection1.inTransaction())
                throw platform::db::Error(platform::db::ErrorKind::Database,
                                          QStringLiteral("Нет открытой транзакции для добавления вызова"));
            Statement(m_dm.SQLConnection1, insertStatement()).execute(rowParams(*m_dm.FcdsSMPCalls));
        }
        holdStoredValues(*m_dm.FcdsSMPCalls);
        return {true, QString()};
    } catch (const platform::db::Error &e) {
        return {false, platform::db::errorText(sentence, e)};
    }
}

platform::db::ApplyResult SmpCallRoutines::UpdateSMPCall()
{
    const platform::db::ApplyResult written = platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении вызова СМП в БД"), [&] {
        // Another user's change or deletion since the row was read is
        // refused, as the patient card refuses it.
        const ClientDataSet &calls = *m_dm.FcdsSMPCalls;
        platform::db::EditedRow row(QStringLiteral("SMP_CALLS"));
        row.key(QStringLiteral("ID_SMP_CALLS"), calls.FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger());
        QVariant arrival;
        for (const Column &c : kColumns) {
            if (c.kind == Kind::Arrival)
                arrival = valueFor(calls, c);
            else if (compared(c))
                row.set(QString::fromLatin1(c.name), valueFor(calls, c),
                        calls.FieldByName(QString::fromLatin1(c.name)).OldValue());
        }
        platform::db::writeEditedRow(m_dm.SQLConnection1, row);
        // The minutes to arrival follow the times just written.
        platform::db::writeDerived(m_dm.SQLConnection1, QStringLiteral("SMP_CALLS"), QStringLiteral("ARRIV = ?"),
                                   QStringLiteral("ID_SMP_CALLS = ?"), {arrival, row.keys().first().value},
                                   "minutes to arrival computed from the call's times");
    });
    if (written)
        holdStoredValues(*m_dm.FcdsSMPCalls);
    return written;
}

platform::db::ApplyResult SmpCallRoutines::DeleteSMPCall()
{
    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при удалении вызова СМП в БД"), [&] {
        // The call as the list read it: one another desk changed since stays.
        const ClientDataSet &calls = *m_dm.FcdsSMPCalls;
        platform::db::EditedRow row(QStringLiteral("SMP_CALLS"));
        row.key(QStringLiteral("ID_SMP_CALLS"), calls.FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger());
        for (const Column &c : kColumns)
            if (c.kind != Kind::Arrival && compared(c))
                row.asRead(QString::fromLatin1(c.name), calls.FieldByName(QString::fromLatin1(c.name)).OldValue());
        platform::db::deleteEditedRow(m_dm.SQLConnection1, row);
    });
}
