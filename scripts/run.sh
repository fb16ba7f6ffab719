#!/usr/bin/env bash
# The run command: installs what is missing, builds, prepares the program
# folder (settings files and both databases, when missing) and starts Vellor
# on it. The folder is $VELLOR_HOME, default ./run-home. A new main database
# gets the administrator's password from VELLOR_ADMIN_PASSWORD, or asks for
# it on the terminal.
#
# Both databases belong to an ordinary Firebird account, never SYSDBA:
# VELLOR_DB_USER (default VELLOR), password VELLOR_DB_PASSWORD (generated
# when unset and the settings file is new). On the embedded engine (the
# default) the engine takes the name without a password check, but the
# account owns the files all the same. With VELLOR_DB_SERVER set, the
# databases live on that server in VELLOR_DB_FOLDER (a folder the server's
# user may write; default the program folder): the account is created there
# once with the server's SYSDBA password from VELLOR_FB_PASSWORD (asked when
# unset), which is used for that step only and never stored.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Cyrillic file names and window titles need a UTF-8 locale; a bare system
# (a minimal root, a container) sets none.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
build="${VELLOR_BUILD_DIR:-$root/build}"
home="${VELLOR_HOME:-$root/run-home}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"

mkdir -p "$home"
home="$(cd "$home" && pwd)"
db_user="${VELLOR_DB_USER:-VELLOR}"
db_server="${VELLOR_DB_SERVER:-}"
db_folder="${VELLOR_DB_FOLDER:-$home}"
main_db="$db_folder/STAT.FDB"
tab_db="$db_folder/TABLES.FDB"
if [ -z "${VELLOR_DB_PASSWORD:-}" ]; then
  if [ -n "$db_server" ] && [ -f "$home/Vexa.INI" ] && [ ! -f "$main_db" ]; then
    # A new password would not match the one Vexa.INI keeps.
    echo "Set VELLOR_DB_PASSWORD to the password of $db_user kept in Vexa.INI." >&2
    exit 1
  fi
  VELLOR_DB_PASSWORD="$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)"
fi
# Settings and database files hold or guard passwords: this account only.
umask 077

if [ -n "$db_server" ] && [ ! -f "$main_db" ]; then
  if [ -z "${VELLOR_FB_PASSWORD:-}" ]; then
    [ -t 0 ] || { echo "Creating the database account needs the server's SYSDBA password: set VELLOR_FB_PASSWORD." >&2; exit 1; }
    read -r -s -p "SYSDBA password of the server $db_server (used once, not stored): " VELLOR_FB_PASSWORD
    echo
  fi
  VELLOR_FB_PASSWORD="$VELLOR_FB_PASSWORD" VELLOR_DB_PASSWORD="$VELLOR_DB_PASSWORD" \
    "$build/app/vellor-dbaccount" "$db_server" "$db_user" "$db_folder"
fi
# The tools below connect as the account.
as_account=(env VELLOR_FB_USER="$db_user" VELLOR_FB_PASSWORD="$VELLOR_DB_PASSWORD")
server_arg=()
[ -z "$db_server" ] || server_arg=("$db_server")

# A new database is made and seeded under a name aside and takes its own
# name only when whole: a first run stopped half-way (Ctrl+C while the
# schema is written) leaves no half-made database for the next run to open.
seed_now=0
fresh_main=""
fresh_tab=""
drop_fresh() { rm -f "$fresh_main" "$fresh_tab"; }
if [ ! -f "$main_db" ]; then
  seed_now=1
  if [ -z "${VELLOR_ADMIN_PASSWORD:-}" ]; then
    if [ ! -t 0 ]; then
      echo "A new main database needs the administrator's password: set VELLOR_ADMIN_PASSWORD." >&2
      exit 1
    fi
    read -r -s -p "Password of the administrator ADMIN for the new database: " VELLOR_ADMIN_PASSWORD
    echo
    [ -n "$VELLOR_ADMIN_PASSWORD" ] || { echo "An empty password is not accepted." >&2; exit 1; }
  fi
  fresh_main="$main_db.new"
  rm -f "$fresh_main"
  "${as_account[@]}" "$build/schema/vellor-createdb" "$fresh_main" "$build/schema/SCRIPTM_NEWDB.sql" "${server_arg[@]}" \
    || { drop_fresh; exit 1; }
  "${as_account[@]}" VELLOR_ADMIN_PASSWORD="$VELLOR_ADMIN_PASSWORD" \
    "$build/app/vellor-setpassword" "$fresh_main" ADMIN "${server_arg[@]}" \
    || { drop_fresh; exit 1; }
fi
if [ ! -f "$tab_db" ]; then
  fresh_tab="$tab_db.new"
  rm -f "$fresh_tab"
  "${as_account[@]}" "$build/schema/vellor-createdb" "$fresh_tab" "$build/schema/SCRIPTT.sql" "${server_arg[@]}" \
    || { drop_fresh; exit 1; }
  seed_now=1
fi
if [ "$seed_now" = 1 ]; then
  # The printed documents' and report tables' templates, and the main
  # database's call-card template (docs/report-templates.md).
  "${as_account[@]}" "$build/app/vellor-seedtemplates" --backup "$home" \
    --main "${fresh_main:-$main_db}" "${fresh_tab:-$tab_db}" "${server_arg[@]}" \
    || { drop_fresh; exit 1; }
fi
[ -z "$fresh_tab" ] || mv "$fresh_tab" "$tab_db"
[ -z "$fresh_main" ] || mv "$fresh_main" "$main_db"
# The template list's files ("Импорт" of the document templates); a file the
# user has there already is kept.
mkdir -p "$home/Patterns"
for f in "$build/reports/templates/built/Patterns/"*.bin; do
  [ -e "$f" ] || continue
  [ -e "$home/Patterns/$(basename "$f")" ] || cp "$f" "$home/Patterns/"
done

# Connection settings of the workstation, as database administration writes
# them (mode 0600): the account and its obfuscated password, the embedded
# engine (an empty server name) or the server, and the two files above.
if [ ! -f "$home/Vexa.INI" ]; then
  VELLOR_DB_USER="$db_user" VELLOR_DB_PASSWORD="$VELLOR_DB_PASSWORD" \
    "$build/app/vellor-connsettings" "$home" "$main_db" "$tab_db" "${server_arg[@]}"
fi
chmod 600 "$home/Vexa.INI"

export VELLOR_HOME="$home"
exec "$build/app/Vellor" --home "$home" "$@"
