#pragma once
// One field of a dBase III table and its "NAME;T;Len;Dec" text form.

#include <QList>
#include <QString>

namespace platform::dbf {

// The type letters of the file. Other letters found in a file are kept
// as they are and read as raw text.
enum class DbfFieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M', // listed when a file has one; its .DBT contents are not read
};

struct DbfField
{
    QString name;     // upper case as stored, at most 10 ASCII characters
    DbfFieldType type = DbfFieldType::Character;
    int length = 0;   // bytes in the record
    int decimals = 0; // digits after the point (N and F)
    int offset = 0;   // position in the record, the deletion flag being byte 0

    char typeLetter() const { return static_cast<char>(type); }
};

} // namespace platform::dbf
