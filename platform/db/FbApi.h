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

// Runs f(ThrowStatusWrapper*) and turns a client-library failure into Error.
template <typename F>
auto call(F &&f)
{
    Firebird::ThrowStatusWrapper status(master()->getStatus());
    struct Disposer {
        Firebird::ThrowStatusWrapper &s;
        ~Disposer() { s.dispose(); }
    } disposer{status};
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
