#!/usr/bin/env bash
# Starts or stops the tests' own Firebird server: run as the calling user
# from a private folder holding its own configuration, security database,
# lock and temporary folders, listening on a free port of 127.0.0.1. Any
# other Firebird server of the machine is left alone.
#   fbserver.sh start PIDFILE   -- prints the server's name for the clients
#                                  (localhost/PORT); PIDFILE holds its pid,
#                                  folder and port
#   fbserver.sh stop PIDFILE    -- stops that server and removes its folder
# The SYSDBA password is VELLOR_FB_PASSWORD, else the random one that
# scripts/fbpassword.sh keeps for root.
set -euo pipefail
cmd="${1:?start|stop}"
pidfile="${2:?pid file}"
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0

# A process is gone once it has ended, reaped or not.
alive() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
  [[ "$state" != Z* ]]
}

# The folder a pid file names, when it is one this script made: anything
# else is never removed.
own_folder() {
  [[ "$1" =~ ^/tmp/vellor-fbtest\.[A-Za-z0-9]{6}$ ]] && [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ]
}

# The server started from that folder, not another process that got its pid.
own_server() {
  local pid="$1" folder="$2"
  [[ "$pid" =~ ^[0-9]+$ ]] && alive "$pid" \
    && tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$folder"
}

stop_server() {
  local pid="$1" folder="$2"
  if own_folder "$folder"; then
    if own_server "$pid" "$folder"; then
      kill -TERM "$pid"
      for _ in $(seq 1 100); do alive "$pid" || break; sleep 0.1; done
      if alive "$pid"; then kill -KILL "$pid"; fi
      for _ in $(seq 1 50); do alive "$pid" || break; sleep 0.1; done
    fi
    rm -rf "$folder"
  fi
}

stop_recorded() {
  local pid="" folder=""
  if [ -f "$pidfile" ]; then
    { read -r pid; read -r folder; } <"$pidfile" || true
  fi
  stop_server "$pid" "$folder"
  rm -f "$pidfile"
}

write_conf() {
  port="$1"
  cat >"$dir/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
EOF
}

free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

case "$cmd" in
start)
  # A server left by an earlier run that ended without stopping it.
  stop_recorded
  pw="$("$(dirname "$0")/fbpassword.sh")"
  [ -d "$fbroot/plugins" ] && [ -d "$fbroot/intl" ] || { echo "Firebird 3 is not installed in $fbroot" >&2; exit 1; }
  dir="$(mktemp -d /tmp/vellor-fbtest.XXXXXX)"
  pid=""
  trap 'stop_server "$pid" "$dir"' EXIT
  mkdir -m 0700 "$dir/lock" "$dir/tmp"
  ln -s "$fbroot/plugins" "$dir/plugins"
  ln -s "$fbroot/firebird.msg" "$dir/firebird.msg"
  cp "$fbroot/plugins.conf" "$dir/plugins.conf"
  # A copy, not a link: fbintl.conf finds the character sets' module
  # through the server's root folder.
  cp -rL "$fbroot/intl" "$dir/intl"
  cat >"$dir/databases.conf" <<EOF
security.db = $dir/security3.fdb
{
	RemoteAccess = false
}
EOF
  # The configuration comes before any engine starts here: without it the
  # embedded engine below would manage the users of the machine's own
  # security database.
  write_conf "$(free_port)"
  export FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp"
  # A fresh security database with SYSDBA's password, through the embedded
  # engine before the server opens it. CREATE, not CREATE OR ALTER: a
  # SYSDBA that exists already is not ours to change.
  {
    echo "CREATE DATABASE '$dir/security3.fdb';"
    echo "CREATE USER SYSDBA PASSWORD '${pw//\'/\'\'}' USING PLUGIN Srp; COMMIT;"
  } | isql-fb -q -bail -user SYSDBA >"$dir/isql.log" 2>&1 \
    || { echo "Could not make the test server's security database:" >&2; cat "$dir/isql.log" >&2; exit 1; }
  # Another process may take the port between its choice and the server's
  # bind: then the server ends and another port is tried.
  for attempt in 1 2 3 4 5; do
    [ "$attempt" -eq 1 ] || write_conf "$(free_port)"
    /usr/sbin/firebird </dev/null >>"$dir/server.log" 2>&1 &
    pid=$!
    printf '%s\n%s\n%s\n' "$pid" "$dir" "$port" >"$pidfile.tmp"
    mv "$pidfile.tmp" "$pidfile"
    for _ in $(seq 1 100); do
      if env -u FIREBIRD -u FIREBIRD_LOCK -u FIREBIRD_TMP \
        fbsvcmgr "localhost/$port:service_mgr" user SYSDBA password "$pw" info_server_version >/dev/null 2>&1; then
        trap - EXIT
        echo "localhost/$port"
        exit 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    if alive "$pid"; then break; fi
  done
  echo "The test Firebird server did not start:" >&2
  cat "$dir/server.log" >&2
  rm -f "$pidfile"
  exit 1
  ;;
stop)
  stop_recorded
  ;;
*) echo "usage: $0 start|stop PIDFILE" >&2; exit 2 ;;
esac
