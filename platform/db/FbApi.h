#pragma once
// Internal: the client library's master interface and the conversion of its
// status vectors into Error. Not for use outside platform/db.

#include "platform/db/Errors.h"

#include <firebird/Interface.h>

namespace platform::db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();
Firebird::IProvider *provider();

// Converts a failed status into Error (update conflicts get their own kind).
Error toError(Firebird::IStatus *status);

// A status for the calls of this thread, made once: a status is made and
// disposed inside the client library, which costs as much as a short call.
// Handed out only to a call that does not run inside another one.
struct ThreadStatus {
    Firebird::IStatus *status = nullptr;
    bool inUse = false;
    ~ThreadStatus()
    {
        if (status)
            status->dispose();
    }
};
ThreadStatus &threadStatus();

// Runs f(ThrowStatusWrapper*) and turns a client-library failure into Error.
template <typename F>
auto call(F &&f)
{
    ThreadStatus &kept = threadStatus();
    const bool own = !kept.inUse;
    if (own && !kept.status)
        kept.status = master()->getStatus();
    Firebird::ThrowStatusWrapper status(own ? kept.status : master()->getStatus());
    struct Disposer {
        Firebird::ThrowStatusWrapper &s;
        ThreadStatus *kept;  // the thread's status, given back clean
        ~Disposer()
        {
            if (!kept) {
                s.dispose();
                return;
            }
            if (s.isDirty())
                s.init();
            kept->inUse = false;
        }
    } disposer{status, own ? &kept : nullptr};
    if (own)
        kept.inUse = true;
    try {
        return f(&status);
    } catch (const Firebird::FbException &e) {
        throw toError(e.getStatus());
    }
}

// Releases an interface pointer and nulls it.
template <typename T>
void release(T *&p)
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

} // namespace platform::db::fb
