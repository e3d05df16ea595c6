#!/usr/bin/env bash
# Installs the Debian 12 packages Quorix needs. Only missing packages are
# installed, so a second run costs a single dpkg-query. Works as root or
# through sudo.
#
#   scripts/install-deps.sh --for run    building and running the program
#   scripts/install-deps.sh [--for test] all of that and what the tests need
set -euo pipefail

usage() {
  echo "usage: $0 [--for run|test]" >&2
  exit 2
}

purpose="test"
case $# in
  0) ;;
  2) [[ $1 == --for ]] || usage; purpose=$2 ;;
  *) usage ;;
esac

run_packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config file
  # Qt 6: widgets, SQL drivers, charts (which need Qt OpenGL's CMake files),
  # printing, platform plugins, keyboard support, Chinese translations
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc qt6-translations-l10n
  # spreadsheets (xlsxwriter links zlib) and password hashes; the desktop's
  # opener for exported workbooks
  libxlsxwriter-dev zlib1g-dev libsodium-dev xdg-utils
  # the SQLite and PostgreSQL client libraries, which big lists are read through
  libsqlite3-dev libpq-dev
  # SQL Server through FreeTDS ODBC
  tdsodbc unixodbc unixodbc-dev
  # e-mail notices: SMTP through libcurl, and the certificates that TLS to
  # the mail server is checked against
  libcurl4-openssl-dev ca-certificates
  # Chinese fonts: Noto CJK on screen; the Ming (Song) and Kai faces that
  # printouts use, whose PDFs search and copy right
  fonts-noto-cjk fonts-arphic-uming fonts-arphic-ukai
  # a virtual screen for machines without one
  xvfb xauth
  # quorix-web: Qt's HTTP server (its CMake files need the WebSockets ones)
  qt6-httpserver-dev qt6-websockets-dev
)

test_packages=(
  # the PostgreSQL server the tests run against, and the engines' own clients
  postgresql-15 postgresql-client-15 sqlite3
  # clang with libFuzzer and the sanitizer run-times, for the fuzz targets;
  # clang-format checks the house style
  clang libclang-rt-14-dev clang-format
  # reading back PDFs and workbooks
  poppler-utils python3-openpyxl
  # the end-to-end test: a D-Bus session, the accessibility bus, dogtail, screen pictures
  dbus at-spi2-core python3-dogtail imagemagick x11-utils openbox
  # checking the Debian package's desktop entry
  desktop-file-utils
  # the SMTP server the mail tests send to
  python3-aiosmtpd
  # the failover tests' and benchmark's PostgreSQL cluster (scripts/pg-ha-cluster.sh):
  # Patroni, and etcd for its leader lock
  patroni etcd-server
  # the web pages in a real browser
  chromium chromium-driver python3-selenium
)

case $purpose in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac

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
