#!/usr/bin/env bash
# The tests' own Firebird server starts whatever other Firebird server runs:
# beside a process named firebird and beside a real second server of its
# own kind (another password, another port); it answers its own password
# only, and stopping it stops nothing else and leaves no folder behind.
#   fbserver-test.sh SOURCE_DIR
set -uo pipefail
source_dir="${1:?source folder}"
script="$source_dir/scripts/fbserver.sh"
command -v fbsvcmgr >/dev/null && [ -x /usr/sbin/firebird ] || { echo "no Firebird server installed: skipped"; exit 0; }
tmp="$(mktemp -d)"
decoy=""
cleanup() {
  [ -n "$decoy" ] && kill "$decoy" 2>/dev/null
  "$script" stop "$tmp/other.pid" 2>/dev/null
  "$script" stop "$tmp/ours.pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
asks() { fbsvcmgr "$1:service_mgr" user SYSDBA password "$2" info_server_version >/dev/null 2>&1; }

# A process named firebird that is no server at all.
cp "$(command -v sleep)" "$tmp/firebird"
"$tmp/firebird" 300 &
decoy=$!
pgrep -x firebird >/dev/null || { echo "FAIL: the decoy is not seen as firebird"; exit 1; }

# A real server of another password.
other="$(VELLOR_FB_PASSWORD=other-secret "$script" start "$tmp/other.pid")" \
  || { echo "FAIL: the first server did not start"; exit 1; }
ours="$(VELLOR_FB_PASSWORD=our-secret "$script" start "$tmp/ours.pid")" \
  || { echo "FAIL: the server did not start beside another one"; exit 1; }
[ "$ours" != "$other" ] || { echo "FAIL: both servers at $ours"; fail=1; }
case "$ours" in localhost/[0-9]*) ;; *) echo "FAIL: the address is $ours"; fail=1 ;; esac
asks "$ours" our-secret || { echo "FAIL: $ours does not answer its password"; fail=1; }
asks "$ours" other-secret && { echo "FAIL: $ours answers the other server's password"; fail=1; }
asks "$other" other-secret || { echo "FAIL: the other server stopped answering"; fail=1; }
# A database through it, in the folder the tests use.
db="/tmp/vellor-fbserver-test-$$.fdb"
printf "CREATE DATABASE '%s:%s' user SYSDBA password 'our-secret';\nDROP DATABASE;\n" "$ours" "$db" \
  | isql-fb -q >"$tmp/isql.log" 2>&1 || { echo "FAIL: no database through $ours:"; cat "$tmp/isql.log"; fail=1; }
rm -f "$db"

dir="$(sed -n 2p "$tmp/ours.pid")"
"$script" stop "$tmp/ours.pid"
asks "$ours" our-secret && { echo "FAIL: $ours still answers after the stop"; fail=1; }
[ -e "$dir" ] && { echo "FAIL: $dir left after the stop"; fail=1; }
asks "$other" other-secret || { echo "FAIL: the stop ended the other server"; fail=1; }
kill -0 "$decoy" 2>/dev/null || { echo "FAIL: the stop ended the decoy"; fail=1; }
[ "$fail" = 0 ] && echo "the tests' server starts and stops beside a decoy and another server"
exit "$fail"
