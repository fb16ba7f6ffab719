#!/usr/bin/env bash
# The run command makes a new database whole or not at all: a creation or
# seeding that fails half-way (as one stopped by Ctrl+C does) leaves no
# database under its name, and the next run makes it anew and starts.
# The program's tools are stand-ins that write their file and fail when told.
#   run-new-databases-test.sh SOURCE_DIR
set -uo pipefail
source_dir="${1:?source folder}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/build/schema" "$tmp/build/app"
cp "$source_dir/scripts/run.sh" "$tmp/scripts/"
for s in deps.sh build.sh; do printf '#!/bin/sh\n' >"$tmp/scripts/$s"; done
# A stand-in writes into its database file and fails when its name is in FAIL.
stub() {
  printf '#!/bin/sh\nf="$1"; [ "$f" = --backup ] && f="$5"\necho made >>"$f"\ncase " $FAIL " in *" %s "*) exit 1;; esac\n' "$2" >"$tmp/build/$1"
}
stub schema/vellor-createdb createdb
stub app/vellor-setpassword setpassword
stub app/vellor-seedtemplates seedtemplates
printf '#!/bin/sh\ntouch "$1/Vexa.INI"\n' >"$tmp/build/app/vellor-connsettings"
printf '#!/bin/sh\necho started\n' >"$tmp/build/app/Vellor"
chmod +x "$tmp"/scripts/*.sh "$tmp"/build/schema/* "$tmp"/build/app/*

fail=0
# The copy's own build folder, whatever the caller's environment names.
run() { env -u VELLOR_BUILD_DIR FAIL="$1" VELLOR_HOME="$tmp/home" VELLOR_ADMIN_PASSWORD=x VELLOR_DB_PASSWORD=y "$tmp/scripts/run.sh" </dev/null 2>&1; }
for step in createdb setpassword seedtemplates; do
  rm -rf "$tmp/home"
  if out="$(run "$step")"; then
    echo "FAIL: the run went on after $step failed: $out"; fail=1
  fi
  for db in STAT.FDB TABLES.FDB; do
    [ -e "$tmp/home/$db" ] && { echo "FAIL: $db left under its name after $step failed"; fail=1; }
  done
  out="$(run "")"
  if [ "$out" != started ] || [ ! -f "$tmp/home/STAT.FDB" ] || [ ! -f "$tmp/home/TABLES.FDB" ]; then
    echo "FAIL: the run after a failed $step did not make both databases and start: $out"; fail=1
  fi
  ls "$tmp/home"/*.new >/dev/null 2>&1 && { echo "FAIL: a database aside is left after $step"; fail=1; }
done
[ "$fail" = 0 ] && echo "a new database is made whole or not at all"
exit "$fail"
