#!/usr/bin/env bash
# Prints the SYSDBA password of the local Firebird server that the tests use:
# VELLOR_FB_PASSWORD when set, else a random password made once and kept in
# a file that only root can read.
set -euo pipefail
if [ -n "${VELLOR_FB_PASSWORD:-}" ]; then
  printf '%s\n' "$VELLOR_FB_PASSWORD"
  exit 0
fi
file="${VELLOR_FB_PASSWORD_FILE:-/etc/vellor/sysdba-password}"
if [ ! -s "$file" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "No SYSDBA password: set VELLOR_FB_PASSWORD, or run as root to make one in $file" >&2
    exit 1
  fi
  ( umask 077
    mkdir -p "$(dirname "$file")"
    # Letters and digits only: the password travels in SQL and in debconf.
    # (tr ends on the closed pipe, which is how this pipeline is meant to end.)
    pw="$(set +o pipefail; tr -dc 'A-Za-z0-9' </dev/urandom | head -c 20)"
    [ ${#pw} -eq 20 ] || { echo "Could not make a password" >&2; exit 1; }
    printf '%s\n' "$pw" >"$file.tmp"
    mv "$file.tmp" "$file" )
fi
head -n 1 "$file"
