// The federal register's file of orphaned children's dispanserisation cards
// ("DDFederal" N ".xml", UTF-8): the selection of the cards of types 1 and 2
// of one period, one "child" per card, split into numbered files when a
// file grows past the line limit. Windowless; the window TfmPeriod2 runs it.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { struct QueryResult; }

namespace periodreports {

// Lines after which a file is closed and the next one begun.
inline constexpr int kFederalLineLimit = 65000;

// The age at examination in the federal file's month steps; nullopt when
// the examination lies three years or more before the birth (an empty
// examination date included).
std::optional<int> FederalAgeMonths(const QDate &exam, const QDate &birthday);
// The head size in centimetres for an age below five years; nullopt as above.
std::optional<int> FederalHeadSize(const QDate &exam, const QDate &birthday);
// `x` rounded to `digits` decimals, ties to even, from its shortest text.
double RoundToDigits(int digits, double x);

enum class FederalOutcome {
    Refused,  // the years differ: the message, nothing written
    Empty,    // no card: the message, no file
    Written,  // every file saved, the completion message shown
    Failed,   // stopped: the file so far saved, the error shown
};

class FederalRun
{
public:
    // Files go into `folder` (the program folder).
    FederalRun(TDatamod &dm, const QString &folder);

    FederalOutcome Execute(const QDate &start, const QDate &finish);

    int LineLimit = kFederalLineLimit;
    std::function<void(int position, int maximum)> Progress;
    // Called after each card so that the window repaints.
    std::function<void()> AfterCard;
    // The window's: shows the run's boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;

    QStringList FederalLines;
    int FederalFileNumber = 0;
    // The name (no folder) of the last file saved.
    QString LastFile;

    // The lines of one card of the joined card rows.
    void AppendChild(const platform::db::QueryResult &cards, int row);

private:
    void AddXmlElementAlways(const QString &name, const QString &value);
    void beginFile();
    void tell(const platform::ui::Message &box) const;
    // False when an old file stood in the way (its message shown).
    bool saveFile(QString *error);

    TDatamod &m_dm;
    QString m_folder;
    QString m_clinicAddress;
};

} // namespace periodreports
