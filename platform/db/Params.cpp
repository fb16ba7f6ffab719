/*
 * Keeps the values for a statement's parameters and rewrites ":NAME" placeholders to "?". The two
 * halves meet in resolve(): for the placeholder at some index, the name that
 * translateNamedParams() recorded there picks a named value, and failing that the index picks a
 * positional one. Names are upper-cased when stored and when translated, so the spelling in the
 * SQL and in the code may differ in case.
 */
#include "platform/db/Params.h"

namespace platform::db {

Params::Params(std::initializer_list<QVariant> positional) : positional_(positional) {}

Params::Params(std::initializer_list<std::pair<QString, QVariant>> named)
{
    for (const auto &p : named)
        set(p.first, p.second);
}

Params &Params::append(const QVariant &value)
{
    positional_.append(value);
    return *this;
}

// One leading colon is dropped here, but hasName() and value() do not drop it and need the bare
// name. Setting a name again replaces its value, so each name is held once.
Params &Params::set(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    key = key.toUpper();
    for (auto &p : named_) {
        if (p.first == key) {
            p.second = value;
            return *this;
        }
    }
    named_.append({key, value});
    return *this;
}

bool Params::hasName(const QString &name) const
{
    const QString key = name.toUpper();
    for (const auto &p : named_)
        if (p.first == key)
            return true;
    return false;
}

QVariant Params::value(const QString &name) const
{
    const QString key = name.toUpper();
    for (const auto &p : named_)
        if (p.first == key)
            return p.second;
    return {};
}

// The index counts every placeholder, named ones included. In "A = :X AND B = ?" the "?" has index
// 1, so a value for it is looked up at positional_[1] even when X was given by name. A NULL that
// was set still reports hasValue as true.
QVariant Params::resolve(int index, const QString &name, bool *hasValue) const
{
    if (!name.isEmpty()) {
        // The names are kept upper-cased: compared without a copy.
        for (const auto &p : named_) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                *hasValue = true;
                return p.second;
            }
        }
    }
    if (index >= 0 && index < positional_.size()) {
        *hasValue = true;
        return positional_.at(index);
    }
    *hasValue = false;
    return {};
}

namespace {

bool isIdentStart(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || c.isDigit() || c == QLatin1Char('$');
}

} // namespace

// Copies the text piece by piece, replacing placeholders only: "A = :id AND B = ':x'" becomes "A =
// ? AND B = ':x'" with names {"ID"}.
TranslatedSql translateNamedParams(const QString &sql)
{
    TranslatedSql out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; with an unclosed one j is already n and must not go
            // beyond it.
            j = qMin(j + 1, n);
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql.at(i + 1))) {
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql += QLatin1Char('?');
            i = j;
        } else if (c == QLatin1Char('?')) {
            // The empty name keeps names in step with the "?" marks, and makes resolve() go by
            // position.
            out.names.append(QString());
            out.sql += c;
            ++i;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace platform::db
