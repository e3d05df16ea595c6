#!/usr/bin/env bash
# Builds Quorix (Release) and starts it. The first run also sets up a SQLite
# database beside the program with demonstration data and an administrator,
# and prints the logins once; later runs reuse all of it. Without a screen it
# still installs, builds and sets up, then says how to start the program.
set -euo pipefail
cd "$(dirname "$0")"

build_dir=$PWD/build-release
app_dir=$build_dir/src/app
program=$app_dir/quorix
admin_tool=$build_dir/tools/quorix-admin/quorix-admin
config=$app_dir/SysConfig.ini
database=$app_dir/quorix.db
jobs=${QUORIX_BUILD_JOBS:-$(nproc)}

has_display() {
  [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} || -n ${QT_QPA_PLATFORM:-} ]]
}

# Everything is in place by now, xvfb-run included.
explain_how_to_start() {
  cat <<TEXT
run.sh: Quorix is built and its database is set up, but there is no screen
        here (DISPLAY is not set), so its window cannot open. Start it
        - on a virtual screen:                xvfb-run ./run.sh
        - from a desktop, or through ssh -X:  ./run.sh
TEXT
}

build() {
  scripts/install-deps.sh --for run
  if [[ ! -f $build_dir/build.ninja ]]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_TESTS=OFF
  fi
  cmake --build "$build_dir" -j"$jobs"
}

# Letters and digits only, without the look-alikes 0/O and 1/l/I.
random_password() {
  local alphabet='A-HJ-NP-Za-km-z2-9' chars
  chars=$(LC_ALL=C tr -dc "$alphabet" < <(head -c 1024 /dev/urandom))
  echo "${chars:0:16}"
}

undo_set_up() {
  rm -f "$config" "$database" "$database"-journal "$database"-wal
  echo "run.sh: setting up the database did not finish; nothing of it was kept." >&2
}

# A fresh SQLite database with the schema, demonstration data and the
# administrator "admin". Undone when a step fails or is interrupted, so that
# the next run starts over instead of finding half a set-up.
set_up() {
  local password demo_login
  if [[ -e $database ]]; then
    echo "run.sh: $database exists but $config does not; move the database away first." >&2
    exit 1
  fi
  trap undo_set_up EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  printf '[sql]\nengine=sqlite\nserver=quorix.db\n' > "$config"
  "$admin_tool" --config "$config" init
  demo_login=$("$admin_tool" --config "$config" demo)
  password=$(random_password)
  printf '%s\n' "$password" | "$admin_tool" --config "$config" add-admin admin
  trap - EXIT INT TERM

  cat <<TEXT

A new database was set up: $database
Keep these logins; they are shown only this once.
  Administrator: admin / $password
  Demo employee:
    ${demo_login//$'\n'/$'\n'    }

TEXT
}

build
[[ -f $config ]] || set_up
if ! has_display; then
  explain_how_to_start
  exit 0
fi
exec "$program"
