// The connection settings file Vexa.INI: the one reader and writer that the
// data module, database administration, Zundel and the run command's set-up
// share. Passwords are kept obfuscated (core/Scrambler.h). No widgets.
#pragma once

#include "core/Scrambler.h"
#include "platform/text/IniFile.h"

#include <QString>

// Defined once: as inline constants every file including this header
// had its own initialiser of them run at load.
extern const QString kConnectionSettingsFile; // "Vexa.INI"
// The fund's search service when Vexa.INI names none; an installation sets
// its own address in database administration.
extern const QString kDefaultFundServiceAddress; // "http://localhost/"
extern const QString kDefaultServerName; // "LocalHost"
// The database account a connection section of Vexa.INI names (User_Name),
// SYSDBA when an older file has no such key.
extern const QString kLegacyDatabaseUser; // "SYSDBA"
QString DatabaseUserName(const platform::text::IniFile &vexa, const QString &section);
// Whether a text can be a Firebird user name as the program writes it into
// DDL: a plain identifier of at most 31 characters.
bool IsPlainDatabaseUserName(const QString &name);

// What Vexa.INI holds, as the administration window and the run command's
// set-up write it.
struct VexaSettings
{
    QString mainDatabasePath, tabDatabasePath, backupPathMain, backupPathTab, serverName, databaseUser,
        adminPassword, fundPassword, fundUser, fundAddress;
    // Read only: the account of the STAT_TAB section (writing gives both
    // sections databaseUser).
    QString tabDatabaseUser;
};

// Every value of Vexa.INI, passwords unscrambled; the defaults where a key
// (or the whole file) is missing: server "LocalHost", fund address
// kDefaultFundServiceAddress, account SYSDBA.
VexaSettings ReadConnectionSettings(const platform::text::IniFile &vexa, const ScramblerKey &key);
// Writes every key of Vexa.INI in the fixed order (passwords obfuscated, the
// server name upper-cased, the protocol always "TCP", mode 0600 when the
// IniFile asks for it). False with a Russian `error` when a password cannot
// be held in code page 1251 (nothing is written then) or the file cannot be
// written.
bool WriteConnectionSettings(platform::text::IniFile &vexa, const ScramblerKey &key, const VexaSettings &settings,
                             QString &error);
