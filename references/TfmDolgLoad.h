// Reading the fund's DBF files of posts and inpatient departments, and
// replacing a whole book with their rows. No widgets here.
#pragma once

#include "core/routines/LoadRoutine.h"

#include <QString>

namespace platform::db { class Connection; }

class TfmDolgLoad
{
public:
    // Replaces the posts' book (DOLG) with a posts file (PRVD, NAME_VD) as
    // KOD and NAME, PRVD their key, through the loads' routine: the whole
    // file read first; a record blank, without its code or with a code read
    // before, nothing to load or a file that cannot be read to its end keeps
    // the book, with the one message why. The rows get keys 1..n, the
    // generator set to n after the commit, as a rollback would not undo it.
    static LoadOutcome LoadPosts(platform::db::Connection &db, const QString &path);
    // The same for the departments of one hospital from OTDELS.DBF into
    // OTDEL: only records whose LPU is `hospitalCode` padded with "0" to
    // four characters, KOD their key.
    static LoadOutcome LoadDepartments(platform::db::Connection &db, const QString &path, int hospitalCode);
    // "12" -> "0012"; longer codes stay whole.
    static QString HospitalCodeText(int hospitalCode);
};
