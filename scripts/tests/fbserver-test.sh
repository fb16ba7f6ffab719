#!/usr/bin/env bash
# The test command's own Firebird server starts whatever other Firebird
# server runs: here a decoy started the same way with another password.
# Each answers on its own port to its own password only; the own one keeps
# Cyrillic text in a WIN1251 database; stopping it leaves no process and no
# folder, and the decoy running.
#   fbserver-test.sh SOURCE_DIR
set -uo pipefail
fbserver="${1:?source folder}/scripts/fbserver.sh"
tmp="$(mktemp -d)"
trap '"$fbserver" stop "$tmp/own.pid"; "$fbserver" stop "$tmp/decoy.pid"; rm -rf "$tmp"' EXIT
unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP
fail() { echo "FAIL: $*"; exit 1; }
password() { (set +o pipefail; tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16); }
accepts() { fbsvcmgr "$1:service_mgr" user SYSDBA password "$2" info_server_version >/dev/null 2>&1; }
recorded() { sed -n "$1p" "$2"; }
# Ended, whether or not its parent has reaped it yet.
running() { local state; state="$(ps -o stat= -p "$1")" && [[ "$state" != Z* ]]; }

decoy_pw="$(password)"
own_pw="$(password)"
decoy="$(VELLOR_FB_PASSWORD="$decoy_pw" "$fbserver" start "$tmp/decoy.pid")" || fail "the decoy did not start"
own="$(VELLOR_FB_PASSWORD="$own_pw" "$fbserver" start "$tmp/own.pid")" || fail "the own server did not start beside the decoy"
[[ "$own" =~ ^localhost/[0-9]+$ ]] || fail "the server's name is '$own', not localhost/PORT"
[ "$own" != "$decoy" ] || fail "both servers on $own"
accepts "$own" "$own_pw" || fail "$own refuses its password"
accepts "$own" "$decoy_pw" && fail "$own takes the decoy's password"
accepts "$decoy" "$own_pw" && fail "the decoy $decoy takes the own server's password"
own_pid="$(recorded 1 "$tmp/own.pid")"
own_dir="$(recorded 2 "$tmp/own.pid")"
[ "$(stat -c %a "$own_dir")" = 700 ] || fail "$own_dir is not the owner's only"

out="$(isql-fb -q -ch UTF8 2>&1 <<EOF
CREATE DATABASE '$own:$tmp/cyr.fdb' USER SYSDBA PASSWORD '$own_pw' DEFAULT CHARACTER SET WIN1251;
CREATE TABLE T (S VARCHAR(20));
INSERT INTO T VALUES ('Съешь ещё');
COMMIT;
SELECT '<' || S || '>', OCTET_LENGTH(S) FROM T;
DROP DATABASE;
EOF
)"
grep -q '<Съешь ещё>  *9 *$' <<<"$out" || fail "the Cyrillic text did not come back as 9 WIN1251 bytes: $out"

# A second start on the same pid file replaces the server it names.
own="$(VELLOR_FB_PASSWORD="$own_pw" "$fbserver" start "$tmp/own.pid")" || fail "the own server did not start again"
running "$own_pid" && fail "the replaced server $own_pid still runs"
[ -e "$own_dir" ] && fail "the replaced server's folder $own_dir stays"
own_pid="$(recorded 1 "$tmp/own.pid")"
own_dir="$(recorded 2 "$tmp/own.pid")"
accepts "$own" "$own_pw" || fail "the restarted $own refuses its password"

"$fbserver" stop "$tmp/own.pid" || fail "stop failed"
running "$own_pid" && fail "the server $own_pid still runs after stop"
[ -e "$own_dir" ] && fail "the folder $own_dir stays after stop"
[ -e "$tmp/own.pid" ] && fail "the pid file stays after stop"
accepts "$decoy" "$decoy_pw" || fail "stopping the own server stopped the decoy"
echo "the own server ran beside the decoy on $own, kept WIN1251 text and went without a trace"
