// The tariff tables' loads from the fund's DBF files and the writes the
// tariff windows share, windowless. Every load is one of the loads' list
// (core/routines/LoadRoutine.h) and first reads the whole file:
// a record it takes that is blank, lacks its key (the first of the fields
// that tell one tariff from another) or repeats one read before, a file
// that cannot be read to its end or one with nothing to load changes
// nothing, with one message why (Failed). Only then does it empty its
// table and insert the accepted records, in one transaction: an error that
// ends the load leaves the old rows, and the key generator (set after the
// commit, where the load restarts the keys) as they were.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatamod;
namespace platform::db { class ClientDataSet; class Connection; }
namespace platform::dbf { class DbfTable; }

// The service-tariff window's table: 1 TARIFUSL, 2 TARIFONK (the shared
// integer TariffServicesMode).
enum class ServiceTariffTable { Services = 1, Mrt = 2 };

struct TariffLoadResult
{
    enum Outcome {
        Loaded,
        OtherFile,    // the file's name is not the load's: nothing changed
        BadClinic,    // the clinic code is not a whole number: nothing changed
        ClinicExists, // appending, and rows of the clinic are there already
        Failed,       // an error ended the load: nothing changed; `error` says why
    };
    Outcome outcome = Loaded;
    int inserted = 0;
    QString error;
};

class TariffRoutines
{
public:
    explicit TariffRoutines(TDatamod &dm);
    explicit TariffRoutines(platform::db::Connection &connection);

    // The clinic code the fund's files are compared with: trimmed and padded
    // on the left with "0" to at least four characters ("26" -> "0026").
    static QString PaddedClinicCode(const QString &text);
    // The parameter panel's default clinic: HospitalLpuCode when above 0,
    // else CurrentLpuCode.
    static QString DefaultClinicText();
    // 1 January of the current year.
    static QDate DefaultStartDate();
    // The file names a load accepts (upper case).
    static bool IsFileOf(const QString &path, const QStringList &names);

    // Called after every record, loaded or not (progress, repaint).
    std::function<void()> RecordDone;
    // The failing insert of a service-tariff load that appends: shown, and
    // the load goes on. One that replaces the table keeps the old rows once
    // it has tried every record, and its one message names the first ones.
    std::function<void(const QString &text)> ReportRow;

    // TARIFS.DBF into TARIF: keys 1..n, GEN_TARIF_ID n afterwards. An empty
    // start admits every date.
    TariffLoadResult LoadCareTariffs(platform::dbf::DbfTable &file, const QString &path, const QDate &start,
                                     const QString &clinic);
    // PRSKCENA.DBF or PRSKONK.DBF into TARIFUSL or TARIFONK. `replace`: the
    // table is emptied and the keys restart at 1; otherwise rows are added
    // with keys of the table's generator, unless the clinic has rows there.
    TariffLoadResult LoadServiceTariffs(platform::dbf::DbfTable &file, const QString &path, ServiceTariffTable table,
                                        const QDate &start, const QString &clinic, bool replace);
    // TAR_DD.DBF into TARIFDD, as the services; an insert error ends it.
    TariffLoadResult LoadDispanserisationTariffs(platform::dbf::DbfTable &file, const QString &path,
                                                 const QDate &start, const QString &clinic, bool replace);
    // TAR_STND.DBF into TARIFST: the clinic's records from `start` on.
    TariffLoadResult LoadStandardTariffs(platform::dbf::DbfTable &file, const QString &path, const QDate &start,
                                         const QString &clinic);
    // KSG.DBF into KSG: the groups valid from 01.01.2023 on, ids 1..n.
    TariffLoadResult LoadKsgGroups(platform::dbf::DbfTable &file, const QString &path);

    // Whether a whole-number clinic code was typed (the services' and
    // dispanserisation loads need one).
    static bool IsWholeNumber(const QString &text);

    // Puts `clinicCode` into LPU of every row of `rows` that has none, and
    // applies the change (guarded: on failure nothing is written and the
    // error is thrown). The rows go back to the first one. False when no row
    // needed it.
    static bool FillMissingClinic(platform::db::ClientDataSet &rows, int clinicCode);

private:
    platform::db::Connection &m_db;
};
