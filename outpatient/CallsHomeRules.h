// The home-call journal's rules that need no window: the doctor filter's
// steps, who performed a call as the journal print names him, and the
// print's cells.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace platform::sheet { class Workbook; }

namespace outpatient {

// The open-calls filter the journal starts with.
inline const QString kOpenCallsFilter = QStringLiteral("SERVED=NULL");
// The outcomes of a call, stored as shown.
extern const QStringList kCallResults;

struct CallsFilter
{
    QString text;
    bool on = false;
    friend bool operator==(const CallsFilter &, const CallsFilter &) = default;
};

// acVrach: the filter after the doctor filter was switched on the call of
// doctor `doctorCode`.
CallsFilter NextDoctorFilter(const CallsFilter &now, const QString &doctorCode);

// One call of the journal print.
struct JournalCall
{
    QVariant callDate, callTime, birthday;
    QString lastName, firstName, middleName, address, reason, result, doctorName;
    QVariant district, doctor, served;
};

// The performer: the assigned doctor's name when he served, else the name
// `nameOf` finds for the code (empty: not found), else the code.
QString JournalPerformer(const JournalCall &call, const std::function<QString(int code)> &nameOf);

// The last head row of a report template (A1: head rows in characters 7-11).
int TemplateHeadLastRow(const platform::sheet::Workbook &book);

// Writes the journal into the template: the date and the current call's
// doctor in rows 22 and 23, one body row per call (body row 1 copied for the
// others).
void FillCallsJournal(platform::sheet::Workbook &book, const QDate &today, const QString &currentDoctorName,
                      const QVector<JournalCall> &calls, const std::function<QString(int code)> &nameOf);

} // namespace outpatient
