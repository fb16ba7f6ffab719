// The jobs of the report table's "DBF" button: the insurer's XML list of a
// dispanserisation ("SP") or dispensary-observation ("DN", "DN1") list, the
// removal of duplicate listed patients (clinic 26), and a DBF file loaded
// into the body.
#pragma once

#include "reports/CommandOutcome.h"
#include "reports/ReportProgress.h"

#include <QDate>
#include <QString>

#include <optional>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace reports {

// What the list dialog collects for the file.
struct XmlListParams
{
    QString insurer;     // edSMO as typed
    QString year;        // edYear
    QString quarter;     // edKvartal, may be empty
    QString fileNumber;  // edNfile
    QDate date;          // DateSpis
    int kind = 1;        // 1 "Основной", 2 "Уточняющий"
};

// "SPDD002605_25203.xml": kind prefix, clinic, insurer, year of today,
// quarter and file number.
QString DispensaryListFileName(const QString &listKind, int clinic, const XmlListParams &params,
                               const QDate &today = QDate::currentDate());

// Writes the list of the current sheet into `folder` (B40 set to
// 01.10.2021 when empty first). Not done, with the message, when a row
// cannot be read (no file then) or the file could not be written; the name
// written goes to *fileName.
CommandOutcome WriteDispensaryListXml(platform::sheet::Workbook &book, const XmlListParams &params,
                                      const QString &folder, QString *fileName = nullptr);

// The clinic code of the file: OUR_STAC_HOSP_KOD of the user's initial
// values when not 0, else the current clinic's.
int DispensaryListClinic(TDatamod &datamod);

// Deletes the second and later patients matching a listed person (name and
// birth date) that no table holds a row of: the number deleted (-1 when the
// user may not) and the box of a failure that ended it.
struct RemovedPatients
{
    int deleted = 0;
    std::optional<platform::ui::Message> failure;
};
RemovedPatients RemoveDuplicatePatients(TDatamod &datamod, platform::sheet::Workbook &book);

// The DBF file loaded into the body through the field names of row 21; the
// bar steps once per record.
CommandOutcome LoadDbfIntoBody(platform::sheet::Workbook &book, const QString &path,
                               const ReportProgress &progress = {});

} // namespace reports
