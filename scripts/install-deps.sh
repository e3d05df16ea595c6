#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quorix
# need. Only missing packages are installed, so a second run costs a single
# dpkg-query. Works as root or through sudo.
set -euo pipefail

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config file
  # clang with libFuzzer and the sanitizer run-times, for the fuzz targets
  clang libclang-rt-14-dev
  # Qt 6: widgets, SQL drivers, charts, printing, platform plugins, Chinese translations
  qt6-base-dev qt6-charts-dev qt6-qpa-plugins libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc qt6-translations-l10n
  # spreadsheets and password hashes
  libxlsxwriter-dev libsodium-dev
  # SQL Server through FreeTDS ODBC
  tdsodbc unixodbc unixodbc-dev
  # the PostgreSQL server the tests run against
  postgresql-15 postgresql-client-15
  # display-less runs, Chinese fonts, reading back PDFs and workbooks
  xvfb xauth fonts-noto-cjk poppler-utils python3-openpyxl
  # the end-to-end test: a D-Bus session, the accessibility bus, dogtail, screen pictures
  dbus at-spi2-core python3-dogtail imagemagick x11-utils openbox
  # checking the Debian package's desktop entry
  desktop-file-utils
)

# dpkg-query lists the packages it knows with their state; anything not
# reported as installed is missing.
mapfile -t installed < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null \
                         | awk '$2 == "installed" { print $1 }')
missing=()
for package in "${packages[@]}"; do
  if [[ ! " ${installed[*]} " == *" $package "* ]]; then
    missing+=("$package")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}); run this script as root or install sudo." >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
