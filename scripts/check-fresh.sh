#!/usr/bin/env bash
# Checks the README's two commands on a machine that has nothing installed:
# in a minimal Debian 12 made by debootstrap, on a clean clone of the current
# commit, it runs ./run.sh without a screen (it installs, builds, sets up the
# database and says how to start the program), then ./run.sh on a virtual
# screen until the login dialog shows (the screenshot is kept as proof), then
# the whole ./test.sh. It prints how long each step took and exits with the
# first failure.
#
#   scripts/check-fresh.sh            (as root)
#
# Nothing on this machine changes but build-fresh/: the tarball of the bare
# system (see scripts/fresh-debian.sh), the screenshot and the logs. It takes
# long, so ./test.sh does not run it; run it after changing packages, scripts
# or the build.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "check-fresh: needs root (debootstrap, chroot, mount)." >&2
  exit 1
fi
repo=$PWD
out_dir=$repo/build-fresh
screenshot=$out_dir/login.png
commit=$(git rev-parse HEAD)
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "check-fresh: uncommitted changes are not part of the check; it runs $commit"
fi
mkdir -p "$out_dir"
# shellcheck source=scripts/fresh-debian.sh
source scripts/fresh-debian.sh
# The tools that look at the virtual screen from outside.
scripts/install-deps.sh --for test

step_names=()
step_seconds=()
# step NAME COMMAND...: runs and times one step; the whole check stops at the
# first one that fails. The step runs in a subshell of its own so that a
# failing command inside it ends it (set -e does not hold in a function whose
# status is tested).
step() {
  local name=$1 started status
  shift
  echo "check-fresh: == $name"
  started=$SECONDS
  set +e
  (set -e; "$@")
  status=$?
  set -e
  step_names+=("$name")
  step_seconds+=($((SECONDS - started)))
  if [[ $status -ne 0 ]]; then
    echo "check-fresh: $name failed (status $status)" >&2
    exit "$status"
  fi
}

print_times() {
  local i
  echo "check-fresh: step times"
  for i in "${!step_names[@]}"; do
    printf '  %-44s %3d min %02d s\n' "${step_names[$i]}" $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
  done
}

root=$(mktemp -d /var/tmp/quorix-fresh.XXXXXX)
finish() {
  local status=$?
  print_times
  fresh_debian_remove "$root" || status=1
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# in_fresh COMMAND: runs a shell command in the clone, as root of the fresh
# system, with nothing of this machine's environment.
in_fresh() {
  chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${QUORIX_BUILD_JOBS:+QUORIX_BUILD_JOBS=$QUORIX_BUILD_JOBS} \
    bash -c "cd /root/quorix && $1"
}

make_system() {
  fresh_debian_make "$root"
  fresh_debian_mount "$root"
}

clone() {
  git clone --quiet --no-local "$repo" "$root/root/quorix"
  git -C "$root/root/quorix" checkout --quiet --detach "$commit"
  echo "check-fresh: $(git -C "$root/root/quorix" log --oneline -1)"
}

run_without_screen() {
  in_fresh ./run.sh 2>&1 | tee "$out_dir/run.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || return 1
  grep -q 'xvfb-run ./run.sh' "$out_dir/run.log" \
    || { echo "check-fresh: run.sh did not say how to start the program" >&2; return 1; }
}

# A display number free on this machine. The fresh system shares the network,
# so its X server's abstract socket is seen (and must not clash) here.
free_display() {
  local number
  for number in $(seq 90 199); do
    if [[ ! -e /tmp/.X$number-lock ]] && ! grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix; then
      echo "$number"
      return 0
    fi
  done
  return 1
}

# The window with the exact title, on the virtual screen; empty when none.
window_id() {
  { xwininfo -root -tree 2>/dev/null || true; } | awk -v title="\"$1\":" '$2 == title { print $1; exit }'
}

# Runs the program by the README's advice and waits for its login dialog;
# the screenshot of the screen is read back: the dialog's area must hold a
# painted form, not an empty frame.
login_dialog_on_screen() {
  local display program_pid window='' colours _
  display=$(free_display) || { echo "check-fresh: no free display number" >&2; return 1; }
  rm -f "$screenshot"
  setsid chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/quorix && exec xvfb-run -n $display -f /root/xvfb.auth -s '-screen 0 1280x800x24' ./run.sh" \
    >"$out_dir/run-on-screen.log" 2>&1 &
  program_pid=$!
  export DISPLAY=:$display XAUTHORITY=$root/root/xvfb.auth
  for _ in $(seq 120); do
    window=$(window_id 系统登录)
    [[ -z $window ]] || break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 1
  done
  if [[ -n $window ]]; then
    sleep 1  # let it finish painting
    import -window root "$screenshot"
    read -r x y width height < <(xwininfo -id "$window" \
      | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    colours=$(convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage -format '%k' info:)
  fi
  kill -s TERM -- "-$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  unset DISPLAY XAUTHORITY
  if [[ -z $window ]]; then
    echo "check-fresh: no window 系统登录 appeared; the program said:" >&2
    cat "$out_dir/run-on-screen.log" >&2
    return 1
  fi
  if [[ ! -s $screenshot || $colours -lt 16 ]]; then
    echo "check-fresh: the screenshot shows no painted login dialog ($colours colours)" >&2
    return 1
  fi
  echo "check-fresh: login dialog ${width}x${height} at $x,$y, $colours colours; screenshot $screenshot"
}

run_tests() {
  in_fresh ./test.sh 2>&1 | tee "$out_dir/test.log"
  return "${PIPESTATUS[0]}"
}

step "minimal Debian 12" make_system
step "clean clone of $commit" clone
step "./run.sh without a screen" run_without_screen
step "xvfb-run ./run.sh to the login dialog" login_dialog_on_screen
step "./test.sh" run_tests
echo "check-fresh: ./run.sh and ./test.sh work on a fresh Debian 12 ($commit)"
