// Many workstations at once on one database through the server: each desk is
// a process of its own with its own data module and main window (the
// windows keep their state in the program's globals and show their boxes
// through one message service, so desks cannot share a process). For a
// given time the desks save the same few patients' visits (new ones too),
// diagnoses, cards, stays, protocols, exemptions and the doctors' book
// through the windows themselves (opened headless, a field typed, the save
// pressed), and further diagnoses, dispensary rows, prescriptions and
// bookings through the routines their windows call. Afterwards the stored
// rows are checked against the rules, against what each desk believes it
// stored or was refused (every window's save writes a marker of its own,
// so a save written over unseen shows), and for locks left held.
//
// The parent (runDesks) starts each desk as `program` with `arguments` and
// the desk's settings in the environment; that process calls deskMain().
#pragma once

#include <QString>
#include <QStringList>

namespace manydesks {

struct Run
{
    QString server;        // the Firebird server every desk goes through
    int desks = 8;
    int seconds = 10;
    QString program;       // started once per desk
    QStringList arguments;
    // A fault planted in every desk's own save (the desks then make only
    // that save), to see that the checks catch it: "UncomparedVisitSave"
    // (the visit editor's row written by its key alone, compared with
    // nothing) or "UnlockedReferralNumber" (a new visit's editor forgets
    // it proposed the referral number, so its save stores the number
    // without the numbers' lock), "UnlockedCaseNumber" (the same with the
    // case's number) or "UncomparedVisitDate" (the data layer's compared
    // update writes a visit's date without comparing it). Empty: none.
    QString plant;
    // Where the run's database copies go: this path followed by "-main.fdb"
    // and "-tab.fdb" (a fresh name under /tmp when empty). None is left
    // behind, whatever happens.
    QString copies;
};

// What the run found; every list empty when nothing broke.
struct Findings
{
    QStringList broken;    // a rule the stored rows break
    QStringList unsaid;    // a refused or failed save nobody was told of
    QStringList lost;      // a save a desk counts as stored that is not, one written over unseen,
                           // one stored though refused, or a column a compared write sent uncompared
    QStringList locks;     // a transaction left open, a lock still held
    QStringList failures;  // the run itself went wrong (a desk that did not start, a crash)
    QString summary;       // what the desks did, one line a kind of save
};

Findings runDesks(const Run &run);

// Whether this process was started as a desk by runDesks.
bool isDesk();
// The desk's whole life; its exit code (0 when it ran to the end).
int deskMain();

} // namespace manydesks
