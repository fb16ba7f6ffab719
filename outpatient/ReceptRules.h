// The preferential prescriptions' rules without widgets: the three-month
// view, the validity shown for a stored SROK, the limits, the number, the
// duplicate query and the guarded write of cdsRecepts.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class TDatamod;

namespace outpatient {

// "INPUTDATE >='D.MM.YYYY'": the last day of the month three months back.
QString ThreeMonthFilter(const QDate &today);
// The validity choice of a stored SROK: 0, 1, 2, or -1 for none.
int SrokChoice(const QVariant &srok);
// The ICD-10 code as stored: trimmed, a last "." removed.
QString StoredMkbCode(const QString &typed);

struct LimitCounts
{
    int sameDay = 0;
    int month = 0; // issued from issue - 30 days to issue
};
// Counts the rows the dataset holds (its filter applies) that have no
// commission protocol, leaving out the row at `skip` when given; the
// dataset's position is kept.
LimitCounts CountLimits(platform::db::ClientDataSet &recepts, const QDate &issue,
                        const std::optional<platform::db::Bookmark> &skip);

// A prescription of the same series and number issued this year.
struct DuplicateRecept
{
    QDate issued, entered;
    int patientId = 0;
    QString doctor;
};

class ReceptRoutines
{
public:
    explicit ReceptRoutines(TDatamod &dm) : m_dm(dm) {}

    int NextNumber();
    int NextId();
    // Over all patients, issued on or after 1 January of `today`'s year;
    // the row `exceptId` (the one being edited) is left out.
    std::optional<DuplicateRecept> FindDuplicate(const QString &series, int number, const QDate &today,
                                                 int exceptId);
    // The message naming the duplicate's owner.
    QString DuplicateText(const DuplicateRecept &d);
    // Applies the posted changes of cdsRecepts in a transaction of its own,
    // with the right RECEPTS_LG_EDIT (else the right's message; false).
    // With `duplicate` the save's duplicate query runs first in that
    // transaction, after the prescriptions' write lock: two desks saving one
    // series and number at once test one after the other. A duplicate found
    // writes nothing, is handed back in `found` (nothing shown) and the
    // answer is false. On any refusal or failure: rolled back, the change
    // log put back and its changes undone, so the list shows what is stored
    // (the window keeps what was typed); the right's box or the failure's
    // error box under `sentence` comes back for the window to show.
    struct DuplicateQuery
    {
        QString series;
        int number = 0;
        QDate today;
        int exceptId = 0;
    };
    struct Applied
    {
        bool written = false;
        std::optional<platform::ui::Message> box;
    };
    Applied ApplyGuarded(platform::db::ClientDataSet &recepts, const QString &sentence,
                         const std::optional<DuplicateQuery> &duplicate = std::nullopt,
                         std::optional<DuplicateRecept> *found = nullptr);

private:
    TDatamod &m_dm;
};

} // namespace outpatient
