#pragma once
// Ordering and equality of field values as the datasets need them: NULL
// first, numbers compared exactly across int / qint64 / Numeric, text in
// Russian alphabetical order (Ё beside Е, lower case before upper case when
// case matters), DATE against TIMESTAMP, and text against a number or a
// date converted the way a filter or a Locate expects it.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace platform::db {

class ValueOrder {
public:
    // <0, 0, >0. caseInsensitive affects text only.
    static int compare(const QVariant &a, const QVariant &b, bool caseInsensitive = false);
    static bool equal(const QVariant &a, const QVariant &b, bool caseInsensitive = false)
    {
        return compare(a, b, caseInsensitive) == 0;
    }
    // Russian alphabetical comparison of two texts.
    static int compareText(QStringView a, QStringView b, bool caseInsensitive);
    // Appends a byte key of text whose byte order (memcmp, shorter first) is
    // compareText's order; no key is a prefix of another, so keys of several
    // fields may follow one another. The terminator is a single zero byte.
    static void appendTextKey(QByteArray &out, QStringView text, bool caseInsensitive);
    // "DD.MM.YYYY" or "DD.MM.YYYY HH:MM[:SS]"; invalid when it is neither.
    static QDateTime parseDateTime(const QString &text);

    static bool isNumber(const QVariant &v);
    static bool isText(const QVariant &v);
    static bool isDateLike(const QVariant &v);
};

} // namespace platform::db
