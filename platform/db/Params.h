#pragma once
// Statement parameters, by name (":P_IDP") and/or by position ("?" or the
// order in which distinct names first appear in the statement).

#include <QString>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <utility>

namespace platform::db {

class Params {
public:
    Params() = default;
    // Positional: Params{1, QString("x")}
    Params(std::initializer_list<QVariant> positional);
    // Named: Params{{"P_IDP", 5}, {"P_DATE", QDate(...)}}
    Params(std::initializer_list<std::pair<QString, QVariant>> named);

    Params &append(const QVariant &value);                    // next positional value
    Params &set(const QString &name, const QVariant &value); // name without ':' (case-insensitive)

    int positionalCount() const { return positional_.size(); }
    const QVariant &at(int i) const { return positional_.at(i); }
    bool hasName(const QString &name) const;
    QVariant value(const QString &name) const;
    bool isEmpty() const { return positional_.isEmpty() && named_.isEmpty(); }

    // Value for the index-th parameter of a statement whose parameters are
    // named `names` (empty for "?" statements): the named value if given,
    // else the positional one; hasValue=false when neither is there.
    QVariant resolve(int index, const QString &name, bool *hasValue) const;

private:
    QVector<QVariant> positional_;
    QVector<std::pair<QString, QVariant>> named_; // names upper-cased
};

// A statement with ":NAME" parameters rewritten to "?"; names lists each
// placeholder in order (the same name may repeat). Quoted text, quoted
// identifiers and comments are left alone.
struct TranslatedSql {
    QString sql;
    QVector<QString> names;  // one per "?", empty string for a plain "?"
};
TranslatedSql translateNamedParams(const QString &sql);

} // namespace platform::db
