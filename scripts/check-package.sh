#!/usr/bin/env bash
# Checks the Debian package on this machine: builds it with cpack, installs it
# with apt-get, checks the installed files and the desktop entry, starts the
# program by the entry's command on a virtual screen (first without a
# SysConfig.ini: the connection notice; then with one for a SQLite database:
# the login dialog) and removes the package again. Needs root or sudo; it
# changes the installed packages, so ./test.sh does not run it.
#   scripts/check-package.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
jobs=${QUORIX_BUILD_JOBS:-$(nproc)}
if [[ $(id -u) -eq 0 ]]; then as_root=(); else as_root=(sudo); fi

scripts/install-deps.sh
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" -j"$jobs"
rm -f "$build_dir"/quorix_*.deb
(cd "$build_dir" && cpack -G DEB)
package=$(ls "$build_dir"/quorix_*.deb)

if dpkg-query -W -f='${db:Status-Status}' quorix 2>/dev/null | grep -qx installed; then
  echo "check-package: quorix is installed already; remove it first." >&2
  exit 1
fi

work_dir=$(mktemp -d /tmp/quorix-package.XXXXXX)
config=/usr/bin/SysConfig.ini
clean_up() {
  "${as_root[@]}" rm -f "$config"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    purge -y -q quorix >/dev/null || true
  rm -rf "$work_dir"
}
trap clean_up EXIT

echo "check-package: installing $package"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
  install -y -q "./$package"

for file in /usr/bin/quorix /usr/bin/quorix-admin /usr/share/applications/quorix.desktop \
            /usr/share/icons/hicolor/scalable/apps/quorix.svg; do
  [[ -f $file ]] || { echo "check-package: $file is missing after the install" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/quorix.desktop
# The command as a launcher runs it, without field codes such as %f.
command=$(sed -n 's/^Exec=//p' /usr/share/applications/quorix.desktop | sed 's/ *%[a-zA-Z]//g')
echo "check-package: the desktop entry starts: $command"

export PYTHONDONTWRITEBYTECODE=1
/usr/bin/python3 tests/e2e/check_desktop_start.py --command "$command" --expect notice

# The installed program reads SysConfig.ini beside itself.
database=$work_dir/quorix.db
printf '[sql]\nengine=sqlite\nserver=%s\n' "$database" | "${as_root[@]}" tee "$config" >/dev/null
quorix-admin init >/dev/null
/usr/bin/python3 tests/e2e/check_desktop_start.py --command "$command" --expect login

echo "check-package: $package installs, starts from its desktop entry and is removed again"
