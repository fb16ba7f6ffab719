// What a load that replaces a book from a DBF file checks before it touches
// the book: every record it would take, read to the file's end, must name
// a row (not blank, its key there and not read before). One refused record,
// a file that cannot be read to its end, or one with nothing to load keeps
// the stored rows, with one message (LoadRefusals, led by kBookNotLoaded).
#pragma once

#include "core/routines/LoadRefusals.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::dbf { class DbfTable; }

// "Справочник не загружен: …, прежние данные сохранены."
inline const QString kBookNotLoaded = QStringLiteral("Справочник не загружен");

// Every field of the current record blank.
bool BlankDbfRecord(const platform::dbf::DbfTable &table);

// Reads the records `accepts` takes (every one when empty) into `refusals`:
// a blank record (taken or not), one whose first key field is blank, or one whose key
// fields together repeat a record read before is refused. Without key
// fields a record is named by all its fields. A failure to read the file
// is kept as its being unreadable.
void CheckDbfRecords(platform::dbf::DbfTable &table, const std::function<bool(const platform::dbf::DbfTable &)> &accepts,
                     const QStringList &keyFields, LoadRefusals &refusals);
