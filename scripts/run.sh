#!/usr/bin/env bash
# The run command: installs what is missing, builds, prepares the program
# folder (settings files and both databases on the embedded engine, when
# missing) and starts Vellor on it. The folder is $VELLOR_HOME, default
# ./run-home. A new main database gets the administrator's password from
# VELLOR_ADMIN_PASSWORD, or asks for it on the terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLOR_BUILD_DIR:-$root/build}"
home="${VELLOR_HOME:-$root/run-home}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"

mkdir -p "$home"
home="$(cd "$home" && pwd)"
main_db="$home/STAT.FDB"
tab_db="$home/TABLES.FDB"

if [ ! -f "$main_db" ]; then
  if [ -z "${VELLOR_ADMIN_PASSWORD:-}" ]; then
    if [ ! -t 0 ]; then
      echo "A new main database needs the administrator's password: set VELLOR_ADMIN_PASSWORD." >&2
      exit 1
    fi
    read -r -s -p "Password of the administrator ADMIN for the new database: " VELLOR_ADMIN_PASSWORD
    echo
    [ -n "$VELLOR_ADMIN_PASSWORD" ] || { echo "An empty password is not accepted." >&2; exit 1; }
  fi
  "$build/schema/vellor-createdb" "$main_db" "$build/schema/SCRIPTM.sql"
  VELLOR_ADMIN_PASSWORD="$VELLOR_ADMIN_PASSWORD" "$build/schema/vellor-setpassword" "$main_db" ADMIN \
    || { rm -f "$main_db"; exit 1; }
fi
if [ ! -f "$tab_db" ]; then
  "$build/schema/vellor-createdb" "$tab_db" "$build/schema/SCRIPTT.sql"
fi

# Connection settings of the single workstation: the embedded engine (an
# empty server name) on the two files above.
if [ ! -f "$home/Vexa.INI" ]; then
  conn=$'DriverName=Interbase\r\nBlobSize=-1\r\nCommitRetain=False\r\nErrorResourceFile=\r\nPassword=\r\nRoleName=RoleName\r\nServerCharSet=WIN1251\r\nSQLDialect=3\r\nInterbase TransIsolation=ReadCommited\r\nUser_Name=SYSDBA\r\nWaitOnLocks=True\r\n'
  {
    printf '[Password]\r\nPassword=\r\nPSW=\r\nUSER=\r\nTFOMS_Path=\r\n'
    printf '\r\n[DB_PCName]\r\nDB_PCName=\r\n'
    printf '\r\n[Protocol]\r\nProtocol=TCP\r\n'
    printf '\r\n[BACKUP_Path]\r\nDB_BACKUP_Path_MAIN=%s\r\nDB_BACKUP_Path_TAB=%s\r\n' "$home" "$home"
    printf '\r\n[STAT_MAIN]\r\nDatabase=%s\r\n%s' "$main_db" "$conn"
    printf '\r\n[STAT_TAB]\r\nDatabase=%s\r\n%s' "$tab_db" "$conn"
  } > "$home/Vexa.INI"
fi

export VELLOR_HOME="$home"
exec "$build/app/Vellor" --home "$home" "$@"
