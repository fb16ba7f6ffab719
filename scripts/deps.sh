#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need,
# when one is missing. Run as root on Debian 12.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-charts-dev qt6-serialport-dev
  firebird3.0-server firebird3.0-utils firebird-dev
  libzip-dev libxml2-dev libxslt1-dev libzint-dev libxlsxwriter-dev
  libboost-dev python3-openpyxl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core poppler-utils
)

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
# The server package asks for a SYSDBA password; preset it from the setting.
pw="${VELLOR_FB_PASSWORD:-masterkey}"
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $pw" | debconf-set-selections
echo "firebird3.0-server shared/firebird/sysdba_password/new_password password $pw" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
