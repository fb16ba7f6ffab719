#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks, the
# run command and the README's commands need, when one is missing. Run as
# root on Debian 12.
#   deps.sh          install what is missing
#   deps.sh --bench  the same, and the peer the sheet benchmark measures
#                    against (an office suite: large, so never for the tests)
#   deps.sh --list   print the build's list, one package a line
# scripts/check-packages.sh (run by the test command) fails when the build
# uses a header or library of a package that this list does not bring in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  # Links Vellor with its start-up functions together (app/startup-order.txt).
  lld
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev qt6-translations-l10n
  firebird3.0-server firebird3.0-utils firebird-dev
  libzip-dev libxml2-dev libxslt1-dev libzint-dev libxlsxwriter-dev libzxing-dev
  libboost-dev python3-openpyxl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool fonts-dejavu-core poppler-utils procps unzip
  # The printed forms name Arial, Times New Roman and Courier New: their
  # metric twins keep every page break where the forms put it.
  fonts-liberation2
  # The README's picture of the virtual screen (import).
  imagemagick
)

# bench/sheet's peer: the office suite and its Python scripting interface.
BENCH_PACKAGES=(libreoffice-calc-nogui python3-uno)

case "${1:-}" in
  --list) printf '%s\n' "${PACKAGES[@]}"; exit 0 ;;
  --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--bench|--list]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]} (run this script as root to install them)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# The server package asks for a SYSDBA password: never a well-known one.
# It is VELLOR_FB_PASSWORD when set, else a random one kept for root only.
pw="$("$root/scripts/fbpassword.sh")"
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $pw" | debconf-set-selections
echo "firebird3.0-server shared/firebird/sysdba_password/new_password password $pw" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
