// The shared data module (one instance, `Datamod`). This file holds its
// settings part: the two INI objects it owns for its whole life
// (StatVellor.INI, Vexa.INI), the connection settings read at creation and
// written by database administration, and the workstation values written back
// at destruction. The connections, the login and the datasets join it with
// the connection and login work; until then the module never connects.
#pragma once

#include "core/Scrambler.h"
#include "platform/text/IniFile.h"

#include <QObject>
#include <QString>

inline const QString kConnectionSettingsFile = QStringLiteral("Vexa.INI");
inline const QString kWorkstationSettingsFile = QStringLiteral("StatVellor.INI");
// The fund's search service when Vexa.INI names none; an installation sets
// its own address in database administration.
inline const QString kDefaultFundServiceAddress = QStringLiteral("http://localhost/");
inline const QString kDefaultServerName = QStringLiteral("LocalHost");
inline const QString kDefaultHospitalName = QStringLiteral("Главное ЛПУ");

class TDatamod : public QObject
{
    Q_OBJECT
public:
    // DataModuleCreate: opens both settings files in `programFolder` and reads
    // them. Without Vexa.INI it stops there: no connection, no login, and
    // StartupSucceeded is left as it was.
    explicit TDatamod(const QString &programFolder, QObject *parent = nullptr);
    explicit TDatamod(QObject *parent = nullptr);
    // DataModuleDestroy: writes the workstation values back (see below).
    ~TDatamod() override;

    platform::text::IniFile &StatIni() { return m_statIni; }
    platform::text::IniFile &VexaIni() { return m_vexaIni; }

    // False, every output untouched, when Vexa.INI is missing. Otherwise the
    // outputs from the file (protocol always "TCP", passwords unscrambled)
    // and the three fund-service fields of the module; true.
    bool LoadConnectionSettings(QString &backupPathMain, QString &backupPathTab,
                                QString &serverName, QString &protocol,
                                QString &adminPassword, QString &mainDatabasePath,
                                QString &tabDatabasePath);
    // Writes every key of Vexa.INI in the fixed order (passwords scrambled,
    // the server name upper-cased, the protocol always "TCP") and refreshes
    // the three fund-service fields. False, with LastSettingsError() set,
    // when a password cannot be held in code page 1251 (nothing is written
    // then) or the file cannot be written.
    bool SaveConnectionSettings(const QString &mainDatabasePath,
                                const QString &tabDatabasePath,
                                const QString &backupPathMain,
                                const QString &backupPathTab,
                                const QString &serverName, const QString &protocol,
                                const QString &adminPassword,
                                const QString &fundPassword,
                                const QString &fundUser,
                                const QString &fundAddress);
    const QString &LastSettingsError() const { return m_lastSettingsError; }

    // Whether Vexa.INI was there at creation, and what it held; the first
    // connection starts from these values.
    bool StartupSettingsFound() const { return m_startupSettingsFound; }

    // Both databases connected. Always false until the connections exist.
    bool IsConnected() const { return false; }

    // Pattern visit (StatVellor.INI, PATTERN), read at creation, written at
    // destruction.
    int PatternPatientId = 0;
    int PatternVisitId = 0;
    int PatternHandleId = 0;
    // VELLOR_START: the whole patient list at connection, or its first row.
    bool ListPatients = true;
    int CurrentFind = 0;

    // Connection values of the run; the connection routine fills the first
    // six, LoadConnectionSettings and SaveConnectionSettings the fund's three.
    QString BackupPathMain;
    QString BackupPathTab;
    QString ServerName;
    QString AdminPassword;
    QString MainDatabasePath;
    QString TabDatabasePath;
    QString FundServicePassword;
    QString FundServiceUser;
    QString FundServiceAddress;

    // The values LoadConnectionSettings gave at creation.
    struct StartupSettings
    {
        QString backupPathMain, backupPathTab, serverName, protocol,
            adminPassword, mainDatabasePath, tabDatabasePath;
    };
    const StartupSettings &StartupConnectionSettings() const { return m_startup; }

    // Set by a connection that settled the current clinic. Destruction writes
    // MY_HOSPITAL only then, so a run that never connected keeps the
    // workstation's stored clinic instead of overwriting it with code 0.
    bool CurrentLpuSetByConnection = false;

private:
    void DataModuleCreate();
    bool writeVexa(const QString &section, const QString &key, const QString &value);

    platform::text::IniFile m_statIni;
    platform::text::IniFile m_vexaIni;
    bool m_keyMalformed = false;
    ScramblerKey m_key;
    bool m_startupSettingsFound = false;
    StartupSettings m_startup;
    QString m_lastSettingsError;
};

extern TDatamod *Datamod;
