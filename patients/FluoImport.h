// The fluorography file: one patient a line, "SURNAME NAME PATRONYMIC,
// birth year,DD.MM.YYYY", in code page 1251. Each line moves the patient's
// last fluorography date forward; an earlier or equal date leaves it alone.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QFile>
#include <QString>

#include <optional>

namespace platform::db {
class ClientDataSet;
class Connection;
} // namespace platform::db

namespace patients {

// One line taken apart: the names at their first two blanks, the year and
// the date as written (trimmed).
struct FluoLine
{
    QString last;
    QString first;
    QString middle;
    QString year;
    QString date;
};

// Nothing for a line without two commas (such a line is skipped).
std::optional<FluoLine> SplitFluoLine(const QString &line);

// The year's text as a year, the date's as a date; nothing when not one.
std::optional<int> FluoBirthYear(const QString &text);
std::optional<QDate> FluoDate(const QString &text);

// Reads the file line by line in bounded pieces; a line longer than
// kMaxLineBytes is an error, never read whole.
class FluoFile
{
public:
    static constexpr int kMaxLineBytes = 4096;

    explicit FluoFile(const QString &path);
    // False with error() when the file cannot be opened.
    bool open();
    // The next line without its line break; false at the end, or with
    // error() on a line too long or unreadable.
    bool next(QString &line);
    int lineNumber() const { return m_line; }
    const QString &error() const { return m_error; }

private:
    QFile m_file;
    QString m_error;
    int m_line = 0;
};

// The import of the file at `path`: the patient looked up through `select`
// (on the main connection) by upper-cased names and the birth year, the
// date written by a guarded update of its own. A patient not found is
// named in a box (`tell`) and the next line follows; a year or a date that
// is not one stops the import at its line, with the lines before it
// written. Whether the whole file was read, and the closing box: the
// error that stopped it, or the one that says it was done.
struct FluoImport
{
    bool whole = false;
    platform::ui::Message box;
};
FluoImport ImportFluorography(platform::db::Connection &connection, platform::db::ClientDataSet &select,
                              const QString &path, const platform::ui::ShowBox &tell);

} // namespace patients
