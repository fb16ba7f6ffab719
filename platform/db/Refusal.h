#pragma once
// Thrown by a write's own check inside its guarded transaction when the
// rule refuses the write (a duplicate another desk stored meanwhile): rolled
// back as any failure, but the caller gives the rule's own message, so the
// kit's applyGuarded shows no error box for it.

#include <exception>

namespace platform::db {

class Refusal : public std::exception {
public:
    const char *what() const noexcept override { return "refused by the write's check"; }
};

} // namespace platform::db
