#pragma once
// A client index: a named sort order over fields of a ClientDataSet, kept in
// memory only. Descending and case-insensitive apply to every field (the
// options) or to the fields listed.

#include <QString>
#include <QStringList>

namespace platform::db {

enum IndexOption : unsigned {
    IxDescending = 0x1,
    IxCaseInsensitive = 0x2,
};

struct IndexDef {
    QString Name;
    QString Fields;          // "A;B;C"
    unsigned Options = 0;    // IndexOption
    QString DescFields;      // fields sorted descending when not all are
    QString CaseInsFields;   // fields compared without case when not all are
};

} // namespace platform::db
