#include "platform/db/FbApi.h"

#include <ibase.h>
#include <iberror.h>

#include <QString>

#include <cstring>

namespace platform::db::fb {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider *provider()
{
    // One provider for the process; the library keeps it until exit.
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

ThreadStatus &threadStatus()
{
    static thread_local ThreadStatus kept;
    return kept;
}

namespace {

bool isUpdateConflict(const ISC_STATUS *v)
{
    // Walk the vector's (argument kind, value) entries.
    for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds) {
            switch (*p) {
            case isc_update_conflict:
            case isc_deadlock:
            case isc_lock_conflict:
            case isc_lock_timeout:
            case isc_concurrent_transaction:
            case isc_no_cur_rec:
                return true;
            case isc_random:
                // A row deleted by a transaction that committed while we
                // waited for it comes only as this text (SQLCODE -901).
                if (p[1] == isc_arg_string
                    && std::strstr(reinterpret_cast<const char *>(p[2]), "erased record") != nullptr)
                    return true;
                break;
            default:
                break;
            }
        }
        p += (arg == isc_arg_cstring) ? 2 : 1;
    }
    return false;
}

// A user exception comes as isc_except with its number, then isc_random with
// the exception's name and isc_random with its message; the last of those
// texts is the message.
QString userExceptionText(const ISC_STATUS *v)
{
    QString text;
    bool inException = false;
    for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds) {
            if (*p == isc_except)
                inException = true;
            else if (*p == isc_random && inException && p[1] == isc_arg_string)
                text = QString::fromUtf8(reinterpret_cast<const char *>(p[2]));
            else if (inException && !text.isEmpty())
                break;
        }
        p += (arg == isc_arg_cstring) ? 2 : 1;
    }
    return text;
}

// The schema's exception a trigger raises when the base row it writes no
// longer holds what the statement read: a row changed by another desk.
constexpr const char *kRowChangedException = "ROW_CHANGED_ELSEWHERE";

// The name of the user exception a trigger or procedure raised; empty when
// none was.
QString userExceptionName(const ISC_STATUS *v)
{
    for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds && *p == isc_except) {
            for (const ISC_STATUS *q = p + 1; *q != isc_arg_end;) {
                const ISC_STATUS a = *q++;
                if (a == isc_arg_gds && *q == isc_random && q[1] == isc_arg_string)
                    return QString::fromUtf8(reinterpret_cast<const char *>(q[2])).trimmed();
                q += (a == isc_arg_cstring) ? 2 : 1;
            }
            return {};
        }
        p += (arg == isc_arg_cstring) ? 2 : 1;
    }
    return {};
}

} // namespace

Error toError(Firebird::IStatus *status)
{
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, status);
    QString text = QString::fromUtf8(buffer).trimmed();
    const ISC_STATUS *v = status->getErrors();
    const int sqlCode = isc_sqlcode(v);
    const long gds = (v[0] == isc_arg_gds) ? long(v[1]) : 0;
    // A view's trigger that found its base row changed since the statement
    // read the view row refuses as the row changed by another desk.
    if (sqlCode == -913 || isUpdateConflict(v) || userExceptionName(v) == QLatin1String(kRowChangedException))
        return Error(ErrorKind::UpdateConflict,
                     QString::fromUtf8(kUpdateConflictText) + QLatin1Char('\n') + text, sqlCode, gds);
    Error error(ErrorKind::Database, text, sqlCode, gds);
    error.setExceptionText(userExceptionText(v));
    return error;
}

} // namespace platform::db::fb
