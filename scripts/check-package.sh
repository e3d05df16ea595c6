#!/usr/bin/env bash
# Checks the Debian package: builds it with cpack, installs it with apt-get,
# checks the installed files and the desktop entry, starts the program by the
# entry's command on a virtual screen (first without a SysConfig.ini: the
# connection notice; then with one for a SQLite database: the login dialog)
# and removes it all again.
#
#   scripts/check-package.sh [--fresh] [BUILD_DIR]     (default: build)
#
# Without --fresh the package goes onto this machine. With --fresh it goes
# into a minimal Debian 12 made by debootstrap (a machine that has nothing
# but what the package brings), and the program there is started on this
# machine's virtual screen. Needs root (--fresh) or sudo; it changes the
# installed packages, so ./test.sh does not run it.
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=false
build_dir=build
for argument in "$@"; do
  case $argument in
    --fresh) fresh=true ;;
    *) build_dir=$argument ;;
  esac
done
jobs=${QUORIX_BUILD_JOBS:-$(nproc)}
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif $fresh; then
  echo "check-package: --fresh needs root (debootstrap, chroot, mount)." >&2
  exit 1
else
  as_root=(sudo)
fi
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
export PYTHONDONTWRITEBYTECODE=1

scripts/install-deps.sh --for test
# shellcheck source=scripts/fresh-debian.sh
source scripts/fresh-debian.sh
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" -j"$jobs"
rm -f "$build_dir"/quorix_*.deb
(cd "$build_dir" && cpack -G DEB)
package=$(realpath "$build_dir"/quorix_*.deb)

# check_installed ROOT DATABASE RUN...: checks the package installed under
# ROOT ("" for this machine); RUN runs a command there; DATABASE is the
# SQLite file for the second start, as the program sees the file system.
check_installed() {
  local root=$1 database=$2 file command
  shift 2
  for file in /usr/bin/quorix /usr/bin/quorix-admin /usr/bin/quorix-web /usr/lib/systemd/system/quorix-web.service \
              /usr/share/applications/quorix.desktop \
              /usr/share/icons/hicolor/scalable/apps/quorix.svg /etc/quorix/SysConfig.ini.example; do
    [[ -f $root$file ]] || { echo "check-package: $file is missing after the install" >&2; exit 1; }
  done
  desktop-file-validate "$root/usr/share/applications/quorix.desktop"
  # The service: a unit systemd takes (its program there), and the account it runs as.
  "$@" systemd-analyze verify /usr/lib/systemd/system/quorix-web.service
  "$@" getent passwd quorix >/dev/null \
    || { echo "check-package: the account quorix of quorix-web.service is missing" >&2; exit 1; }
  # The command as a launcher runs it, without field codes such as %f.
  command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/quorix.desktop" | sed 's/ *%[a-zA-Z]//g')
  echo "check-package: the desktop entry starts: $command"

  /usr/bin/python3 tests/e2e/check_desktop_start.py --command "$* $command" --expect notice
  # With none beside it, the installed program reads /etc/quorix/SysConfig.ini.
  printf '[sql]\nengine=sqlite\nserver=%s\n' "$database" \
    | "${as_root[@]}" tee "$root/etc/quorix/SysConfig.ini" >/dev/null
  "$@" quorix-admin init >/dev/null
  /usr/bin/python3 tests/e2e/check_desktop_start.py --command "$* $command" --expect login
}

check_on_this_machine() {
  if dpkg-query -W -f='${db:Status-Status}' quorix 2>/dev/null | grep -qx installed; then
    echo "check-package: quorix is installed already; remove it first." >&2
    exit 1
  fi
  work_dir=$(mktemp -d /tmp/quorix-package.XXXXXX)
  trap 'remove_from_this_machine' EXIT
  echo "check-package: installing $package"
  "${as_root[@]}" "${apt_get[@]}" install -y -q "$package"
  check_installed "" "$work_dir/quorix.db" env
}

remove_from_this_machine() {
  "${as_root[@]}" rm -f /etc/quorix/SysConfig.ini
  "${as_root[@]}" "${apt_get[@]}" purge -y -q quorix >/dev/null || true
  rm -rf "$work_dir"
}

# The fresh system lies outside /tmp, which is bound into it: the D-Bus
# session and the accessibility bus of the harness have their sockets there
# and under ~/.cache/at-spi.
check_in_fresh_system() {
  root=$(mktemp -d /var/tmp/quorix-fresh.XXXXXX)
  trap 'fresh_debian_remove "$root"' EXIT
  fresh_debian_make "$root"
  fresh_debian_mount "$root"
  cp "$package" "$root/var/tmp/"
  echo "check-package: installing $(basename "$package") there"
  chroot "$root" "${apt_get[@]}" update -q
  chroot "$root" "${apt_get[@]}" install -y -q "/var/tmp/$(basename "$package")"

  mount --bind /tmp "$root/tmp"
  mkdir -p "$HOME/.cache/at-spi" "$root/root/.cache/at-spi"
  mount --bind "$HOME/.cache/at-spi" "$root/root/.cache/at-spi"
  check_installed "$root" /var/tmp/quorix.db chroot "$root"
}

if $fresh; then
  check_in_fresh_system
  echo "check-package: $(basename "$package") installs on a fresh Debian 12 and starts from its desktop entry"
else
  check_on_this_machine
  echo "check-package: $(basename "$package") installs, starts from its desktop entry and is removed again"
fi
