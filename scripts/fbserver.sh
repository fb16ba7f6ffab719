#!/usr/bin/env bash
# Starts or stops a local Firebird server for the network-path tests.
#   fbserver.sh start PIDFILE   -- prints nothing; PIDFILE holds our server's pid
#                                  (empty when a server was already running)
#   fbserver.sh stop PIDFILE
# The SYSDBA password is VELLOR_FB_PASSWORD, else the random one that
# scripts/fbpassword.sh keeps for root.
set -euo pipefail
cmd="${1:?start|stop}"
pidfile="${2:?pid file}"
pw="$("$(dirname "$0")/fbpassword.sh")"

ready() {
  fbsvcmgr localhost:service_mgr user SYSDBA password "$pw" info_server_version >/dev/null 2>&1
}

case "$cmd" in
start)
  : >"$pidfile"
  if ready; then exit 0; fi
  if pgrep -x firebird >/dev/null; then
    echo "A Firebird server runs but does not accept the SYSDBA password (VELLOR_FB_PASSWORD, or the one scripts/fbpassword.sh keeps)" >&2
    exit 1
  fi
  install -d -o firebird -g firebird /run/firebird3.0 /tmp/firebird
  # Set the password through the embedded engine before the server opens
  # the security database.
  sec=/var/lib/firebird/3.0/system/security3.fdb
  echo "CREATE OR ALTER USER SYSDBA PASSWORD '${pw//\'/\'\'}' USING PLUGIN Srp; COMMIT;" \
    | isql-fb -q -user SYSDBA "$sec" >/dev/null
  chown firebird:firebird "$sec"
  setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird >/tmp/firebird-server.log 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 100); do
    ready && exit 0
    sleep 0.1
  done
  echo "The Firebird server did not start; see /tmp/firebird-server.log" >&2
  exit 1
  ;;
stop)
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile"
  ;;
*) echo "usage: $0 start|stop PIDFILE" >&2; exit 2 ;;
esac
