#!/usr/bin/env bash
# Starts or stops the tests' own Firebird server: on a free port of the
# loopback, with a configuration, security database, lock and temporary
# folders of its own, so that it neither meets nor disturbs any other
# Firebird server of the machine (a system one on the default port among
# them).
#   fbserver.sh start PIDFILE   -- prints the server's address for the
#                                  connection strings (localhost/PORT);
#                                  PIDFILE holds its pid and its folder
#   fbserver.sh stop PIDFILE    -- stops that server only, removes its folder
# The SYSDBA password is VELLOR_FB_PASSWORD, else the random one that
# scripts/fbpassword.sh keeps for root.
set -euo pipefail
cmd="${1:?start|stop}"
pidfile="${2:?pid file}"

# The installed server's root: its plugins, character sets and messages.
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$fbroot" ] || fbroot="$(dirname "$(readlink -f /etc/firebird/3.0/firebird.conf)")"

stop() {
  local pid dir
  pid="$(sed -n 1p "$pidfile" 2>/dev/null || true)"
  dir="$(sed -n 2p "$pidfile" 2>/dev/null || true)"
  # Only the server this script started: its environment names its folder.
  if [ -n "$pid" ] && [ -n "$dir" ] && kill -0 "$pid" 2>/dev/null \
     && tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$dir"; then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  case "$dir" in
    */vellor-fbtest.*) rm -rf "$dir" ;;
  esac
  rm -f "$pidfile"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$cmd" in
start)
  pw="${VELLOR_FB_PASSWORD:-$("$(dirname "$0")/fbpassword.sh")}"
  # A server left by an earlier run of the same pid file goes first.
  [ -f "$pidfile" ] && stop
  dir="$(mktemp -d /tmp/vellor-fbtest.XXXXXX)"
  printf '\n%s\n' "$dir" >"$pidfile"
  trap 'stop' ERR
  mkdir "$dir/lock" "$dir/tmp"
  for f in "$fbroot"/*; do
    case "$(basename "$f")" in
      firebird.conf | databases.conf) ;;
      *) ln -s "$(readlink -f "$f")" "$dir/$(basename "$f")" ;;
    esac
  done
  port="$(free_port)"
  {
    grep -Ev '^[[:space:]]*(RemoteServicePort|RemoteBindAddress|SecurityDatabase|TempDirectories|GuardianOption)[[:space:]]*=' \
      "$fbroot/firebird.conf" || true
    echo
    echo "# The tests' own server."
    echo "RemoteServicePort = $port"
    echo "RemoteBindAddress = 127.0.0.1"
    echo "SecurityDatabase = $dir/security3.fdb"
    echo "TempDirectories = $dir/tmp"
    echo "GuardianOption = 0"
  } >"$dir/firebird.conf"
  printf 'security.db = %s/security3.fdb\n{\n\tRemoteAccess = false\n}\n' "$dir" >"$dir/databases.conf"
  export FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp"
  # A new security database of its own, SYSDBA's password set through the
  # embedded engine before the server opens it.
  printf "CREATE DATABASE '%s/security3.fdb';\nCREATE USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
    "$dir" "${pw//\'/\'\'}" | isql-fb -q -user SYSDBA >"$dir/setup.log" 2>&1
  run=()
  if [ "$(id -u)" = 0 ] && getent passwd firebird >/dev/null; then
    # As the system's server does: the tests hand it files of its user.
    chown -R firebird:firebird "$dir"
    chmod 0700 "$dir"
    run=(setpriv --reuid=firebird --regid=firebird --init-groups)
  fi
  rm -rf "$dir/lock"/* "$dir/tmp"/*
  "${run[@]}" /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  pid=$!
  printf '%s\n%s\n' "$pid" "$dir" >"$pidfile"
  for _ in $(seq 1 100); do
    if fbsvcmgr "localhost/$port:service_mgr" user SYSDBA password "$pw" info_server_version >/dev/null 2>&1; then
      trap - ERR
      echo "localhost/$port"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "The tests' Firebird server did not start:" >&2
  cat "$dir/setup.log" "$dir/server.log" >&2 2>/dev/null || true
  stop
  exit 1
  ;;
stop)
  stop
  ;;
*) echo "usage: $0 start|stop PIDFILE" >&2; exit 2 ;;
esac
