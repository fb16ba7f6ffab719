// The frame every registry run goes through, without widgets: run flags,
// folder, codes and number, ACC4 consumed before any file is touched, the
// new file made aside in the run's layout and put over the old one of its
// name only whole (a run that fails or stops keeps the old one), the mode's
// selection walked with progress, the end message and the clean-up. The
// mode gives its selection and record filling (RegistryBody); the window,
// or a test, shows the progress (RunProgress) and the run's boxes (showBox).
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatamod;
namespace platform::dbf {
class DbfCreator;
class DbfTable;
}

// A registry run value beside those of core/qelCommon.h, kept here because
// only the registries read it: the last outpatient run selected one row per
// visit and service (the XML conversion reads it).
extern bool RegistryServiceJoin;

namespace registries {

class RunProgress;

// What the window's options give a run.
struct RegistrySettings
{
    int mode = 0;               // RegistryMode, 3..10
    QDate periodStart;          // DateEhStart
    QDate periodFinish;         // DateEhFinish
    QString insurer;            // EditSMO as typed
    bool highCostTicked = false; // cbVMP
    QDate today = QDate::currentDate();
    // The window's: shows each box of the run as it comes, answers questions.
    platform::ui::ShowBox showBox;
    // The window's: shows a run's list (caption, text) in the protocol
    // window (without: nowhere).
    std::function<void(const QString &caption, const QString &text)> showProtocol;
};

// What the frame settled before the mode's selection runs.
struct RunContext
{
    int mode = 0;
    QDate periodStart, periodFinish;
    QString insurer;            // trimmed
    bool childrenClinic = false; // the current own clinic is "Детская п-ка"
    bool highCostRun = false;    // mode 3, hospital 327/173/452/432, cbVMP
    QString folder;              // with a trailing "/"
    QString clinic4, insurer2;
    int number = 0;              // 0 in the modes that take none
    QString fileName;
    // The run has told the user of its failure (and of its file).
    bool failureReported = false;
    platform::ui::ShowBox showBox; // the settings'
    std::function<void(const QString &caption, const QString &text)> showProtocol; // the settings'
};

// A box of the run shown through its showBox (to the log without one); the
// button pressed.
platform::ui::MessageButton Tell(const RunContext &run, const platform::ui::Message &box);

// The mode's part of a run.
struct RegistryBody
{
    // The four-character kind of the file name ("a061", "c012", …).
    QString kindCode;
    // The file name for the modes that name their files their own way and
    // take no number (4 and 6); unset: numbered kind_LLLLSS_YYMMNN.DBF.
    std::function<QString(const RunContext &)> ownFileName;
    // "NAME;T;Len;Dec" per field.
    QStringList layout;
    // Opens the selection; the number of rows.
    std::function<int(const RunContext &)> openSelection;
    // Writes the records of the current row into the open table (appending,
    // filling, posting) and moves on to the next row.
    std::function<void(platform::dbf::DbfTable &, RunContext &)> writeRow;
    std::function<void()> closeSelection;
    // Shown when the selection is empty.
    QString emptyMessage;
    // After a selection with rows, before the progress starts; false stops
    // the run there (RunOutcome::Stopped), and the file made for it goes.
    std::function<bool(const RunContext &)> beforeRows;
    // After the selection's rows, before the end message: more records of
    // the same file (the dialysis services after the high-cost visits).
    std::function<void(platform::dbf::DbfTable &, RunContext &, RunProgress &)> afterRows;
    // The run's database writes made final, once the file is whole under
    // its name; when it throws, the file is removed and the run fails.
    std::function<void()> commitWork;
    // After the end message, before the clean-up (the calls' protocol).
    std::function<void(const RunContext &)> afterEnd;
    // An empty selection still writes its (empty) file to the end.
    bool goOnWhenEmpty = false;
    // The end message; unset: "Реестр сформирован!".
    std::function<QString(const RunContext &)> endMessage;
};

class RunProgress
{
public:
    virtual ~RunProgress() = default;
    // Maximum and position 0, the hourglass on.
    virtual void Start(int maximum) = 0;
    virtual void Step() = 0;
    // Position at the maximum.
    virtual void Finish() = 0;
    // Position back at 0, the cursor restored (also after an error).
    virtual void Reset() = 0;
};

enum class RunOutcome {
    Finished,        // the file is written, its name left for packing
    InsurerRefused,  // "Такой код отсутствует в справочнике": nothing touched
    DeleteFailed,    // "Невозможно удалить файл DBF!": ACC4 advanced
    CreateFailed,    // the file could not be made: ACC4 advanced
    EmptySelection,  // the mode's message; no file left: an empty one could pass for a registry
    Stopped,         // the mode stopped before its rows; no file left either
};

// Runs one registry. `hdsFull` and `hCreateDBF` are the main window's,
// borrowed until the run ends. Boxes go through the settings' showBox; an
// error of the selection or the records propagates after the clean-up, told
// to the user already when failureReported is set.
RunOutcome RunRegistry(TDatamod &dm, platform::dbf::DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF,
                       const RegistrySettings &settings, const RegistryBody &body, RunProgress &progress,
                       RunContext *context = nullptr);

} // namespace registries
