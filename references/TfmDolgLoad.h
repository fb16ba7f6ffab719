// Reading the fund's DBF files of posts and inpatient departments, and
// replacing a whole book with their rows. No widgets here.
#pragma once

#include "platform/db/Params.h"

#include <QString>
#include <QVector>

namespace platform::db { class Connection; }

class TfmDolgLoad
{
public:
    // A file read whole: its rows, or, when it may not replace the book (a
    // record blank, without its code or with a code read before, nothing
    // to load, a file that cannot be read to its end), no rows and the one
    // message why the book stays.
    struct BookFile
    {
        QVector<platform::db::Params> rows;
        QString refused;
    };
    // The rows of a posts file (PRVD, NAME_VD) as KOD and NAME, PRVD their
    // key; throws platform::db::Error (EInOutError) when the file cannot be
    // opened or lacks a field, so the book stays as it was.
    static BookFile ReadPosts(const QString &path);
    // The departments of one hospital from OTDELS.DBF: only records whose LPU
    // is `hospitalCode` padded with "0" to four characters, KOD their key.
    static BookFile ReadDepartments(const QString &path, int hospitalCode);
    // "12" -> "0012"; longer codes stay whole.
    static QString HospitalCodeText(int hospitalCode);
    // Empties `table` and inserts `rows` with keys 1..n in one transaction
    // of its own; the generator is set to n only after the commit, as a
    // rollback would not undo it. Throws platform::db::Error (after the
    // rollback).
    static void ReplaceBook(platform::db::Connection &db, const QString &table, const QString &generator,
                            const QString &insertSql, const QVector<platform::db::Params> &rows);
};
