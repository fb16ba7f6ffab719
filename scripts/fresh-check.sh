#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a fresh Debian 12:
# makes a bookworm root with debootstrap (nothing else installed, no locale
# set), clones the committed project into it, and runs there, as typed in
# the README:
#     scripts/test.sh
#     scripts/deps.sh
#     VELLOR_ADMIN_PASSWORD=… xvfb-run -a scripts/run.sh
# The run passes when the login window "Регистрация пользователя" shows, the
# password typed there opens the main window, and that window, with no click
# and no window manager, has run its activation: asked to close as a window
# manager would ask, it puts its question "Вы действительно хотите завершить
# работу программы ?" (an unactivated one closes silently). "Да" then ends
# the program, which must exit with 0. Not part of the test command.
# The tests run in namespaces of their own (network, processes, mounts), so
# a Firebird server of the host neither answers them nor blocks their own;
# scripts/deps.sh, the test command's first step, is therefore run first,
# with the network.
#   fresh-check.sh ROOT [MIRROR]      (as root; ROOT is made when missing)
# FRESH_CHECK_SKIP_TESTS=1 runs only the run command (for a second try).
set -euo pipefail
root_dir="${1:?usage: $0 ROOT [MIRROR]}"
mirror="${2:-http://deb.debian.org/debian}"
project="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "Run as root." >&2; exit 1; }

if [ ! -x "$root_dir/bin/bash" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
  debootstrap --variant=minbase bookworm "$root_dir" "$mirror"
fi
cp /etc/resolv.conf "$root_dir/etc/resolv.conf"
# debootstrap leaves out what the installer writes: the local host names.
[ -s "$root_dir/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root_dir/etc/hosts"
# As in any chroot, packages may not start services here.
printf '#!/bin/sh\nexit 101\n' >"$root_dir/usr/sbin/policy-rc.d"
chmod +x "$root_dir/usr/sbin/policy-rc.d"

mounted=()
mount_in() { mount "$@"; mounted+=("${@: -1}"); }
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount_in -t proc proc "$root_dir/proc"
mount_in -t sysfs sys "$root_dir/sys"
mount_in --bind /dev "$root_dir/dev"
mount_in -t devpts devpts "$root_dir/dev/pts" -o newinstance,ptmxmode=0666
mount_in -t tmpfs shm "$root_dir/dev/shm"

# The committed project, as a clone would have it.
rm -rf "$root_dir/root/vellor"
git -C "$project" archive --format=tar --prefix=vellor/ HEAD | tar -x -C "$root_dir/root"

in_root() {
  chroot "$root_dir" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# The same without the network and with its own process list.
in_root_alone() {
  unshare --net --pid --fork --mount --mount-proc="$root_dir/proc" \
    bash -c 'ip link set lo up && exec "$@"' _ \
    chroot "$root_dir" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

if [ "${FRESH_CHECK_SKIP_TESTS:-0}" != 1 ]; then
  echo "== scripts/test.sh"
  start=$(date +%s)
  in_root bash -c 'cd /root/vellor && scripts/deps.sh'
  in_root_alone bash -c 'cd /root/vellor && scripts/test.sh'
  echo "== scripts/test.sh passed in $(( $(date +%s) - start )) s"
fi

echo "== xvfb-run -a scripts/run.sh"
# A booted machine starts with an empty /tmp: no display left locked by an
# earlier check in the same root, so xvfb-run takes its first display, :99.
rm -rf "$root_dir"/tmp/.X*-lock "$root_dir"/tmp/.X11-unix "$root_dir"/tmp/xvfb-run.*
in_root_alone bash -c '
  cd /root/vellor
  rm -rf run-home
  VELLOR_ADMIN_PASSWORD=fresh-check xvfb-run -a scripts/run.sh >/tmp/run.log 2>&1 &
  run=$!
  fail() {
    echo "$1; the run printed:" >&2
    cat /tmp/run.log >&2
    kill -TERM "$run" 2>/dev/null
    exit 1
  }
  # The check'"'"'s own tools read Cyrillic titles only in a UTF-8 locale.
  x() { LC_ALL=C.UTF-8 XAUTHORITY="$auth" DISPLAY=:99 "$@"; }
  # The first visible window with this title, within the seconds given.
  window() {
    for _ in $(seq 1 "$2"); do
      id="$(x xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
      [ -n "$id" ] && { echo "$id"; return 0; }
      kill -0 "$run" 2>/dev/null || return 1
      sleep 1
    done
    return 1
  }
  auth=""
  for _ in $(seq 1 600); do
    auth="$(ls /tmp/xvfb-run.*/Xauthority 2>/dev/null | head -n 1)"
    [ -n "$auth" ] && break
    sleep 1
  done
  login="$(window "Регистрация пользователя" 600)" || fail "The login window did not show within 10 minutes"
  echo "== the login window shows"
  x xdotool windowfocus --sync "$login" type --delay 50 fresh-check
  x xdotool key Return
  # A new database first tells, in boxes "Информация", that KLADR is not
  # loaded; Return closes each, as the README says.
  main=""
  for _ in $(seq 1 120); do
    main="$(x xdotool search --onlyvisible --name "Учет пациентов" 2>/dev/null | head -n 1)"
    [ -n "$main" ] && break
    note="$(x xdotool search --onlyvisible --name "Информация" 2>/dev/null | head -n 1)"
    if [ -n "$note" ]; then
      x xdotool windowfocus --sync "$note"
      x xdotool key Return
    fi
    kill -0 "$run" 2>/dev/null || break
    sleep 1
  done
  [ -n "$main" ] || fail "The main window did not show after the login"
  echo "== the main window shows"
  x scripts/tests/x-close-window.py "$main"
  question="$(window "Подтверждение" 30)" \
    || fail "The main window closed without its question: it never ran its activation"
  echo "== the main window is ready without a click: closing it asks first"
  x xdotool windowfocus --sync "$question"
  x xdotool key --delay 50 shift+Tab space
  for _ in $(seq 1 60); do kill -0 "$run" 2>/dev/null || break; sleep 1; done
  kill -0 "$run" 2>/dev/null && fail "Vellor did not end after \"Да\""
  wait "$run" || fail "Vellor ended with an error"
  echo "== \"Да\" ends it normally"
'
