#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the test suite.
#
#   pg-test-cluster.sh start DIR   creates and starts a cluster in DIR and prints
#                                  the export lines that point the tests at it
#   pg-test-cluster.sh stop DIR    stops that cluster and removes DIR
#   pg-test-cluster.sh restart DIR restarts that cluster as after a crash: every
#                                  session is cut off, nothing is shut down cleanly;
#                                  prints the moment the server was stopped
#                                  (seconds since the epoch)
#
# The cluster trusts every local connection (a Unix socket in DIR and
# 127.0.0.1 on a free port) and is tuned for speed, not durability: it holds
# nothing but test databases. With QUORIX_PG_DURABLE=1 it keeps the server's
# durable defaults instead, so that a commit survives a crash of the server.
# Run as root, it belongs to the postgres user,
# since initdb refuses to run as root.
set -euo pipefail

pg_bin=/usr/lib/postgresql/15/bin
marker=.quorix-test-cluster

usage() {
  echo "usage: $0 start|stop|restart DIR" >&2
  exit 2
}

[[ $# -eq 2 ]] || usage
command=$1
dir=$2

if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  # From /: the server's user may not enter the caller's directory (/root).
  as_owner() { (cd / && runuser -u "$owner" -- "$@"); }
else
  owner=$(id -un)
  as_owner() { "$@"; }
fi

# A port on 127.0.0.1 that nothing listens on, chosen by the kernel.
free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

start() {
  [[ -x $pg_bin/initdb ]] || { echo "pg-test-cluster: $pg_bin/initdb not found (run scripts/install-deps.sh)" >&2; exit 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ -n $(ls -A "$dir") ]]; then
    echo "pg-test-cluster: $dir is not empty" >&2
    exit 1
  fi
  touch "$dir/$marker"
  chown "$owner" "$dir"
  if ! as_owner test -w "$dir"; then
    echo "pg-test-cluster: user $owner cannot write to $dir (is a parent directory private?)" >&2
    rm -rf "$dir"
    exit 1
  fi
  as_owner "$pg_bin/initdb" --pgdata="$dir/data" --username="$owner" --auth=trust \
    --encoding=UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }

  # Another process may take the chosen port before the server binds it:
  # try a few ports before giving up.
  local port _ tuning="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  if [[ ${QUORIX_PG_DURABLE:-} == 1 ]]; then tuning=; fi
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    if as_owner "$pg_bin/pg_ctl" --pgdata="$dir/data" --log="$dir/server.log" --wait --silent start \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir $tuning" \
         >/dev/null; then
      echo "export QUORIX_TEST_PG_HOST=127.0.0.1 QUORIX_TEST_PG_PORT=$port QUORIX_TEST_PG_USER=$owner"
      return 0
    fi
  done
  echo "pg-test-cluster: the server did not start; its log:" >&2
  cat "$dir/server.log" >&2
  exit 1
}

stop() {
  [[ -d $dir ]] || return 0
  dir=$(cd "$dir" && pwd)
  # Only ever remove a directory this script made.
  if [[ ! -e $dir/$marker ]]; then
    echo "pg-test-cluster: $dir was not made by this script; leaving it alone" >&2
    exit 1
  fi
  if [[ -f $dir/data/postmaster.pid ]]; then
    as_owner "$pg_bin/pg_ctl" --pgdata="$dir/data" --mode=immediate --wait --silent stop || true
  fi
  rm -rf "$dir"
}

restart() {
  dir=$(cd "$dir" && pwd)
  [[ -e $dir/$marker ]] || { echo "pg-test-cluster: $dir was not made by this script" >&2; exit 1; }
  # The server starts again with the options it was started with. Its
  # immediate stop is the restart's first step: the moment is taken just
  # before it (a point whatever the locale's decimal sign).
  local stopped_at=${EPOCHREALTIME/[^0-9]/.}
  as_owner "$pg_bin/pg_ctl" --pgdata="$dir/data" --log="$dir/server.log" --mode=immediate --wait --silent \
    restart >/dev/null
  echo "$stopped_at"
}

case $command in
  start) start ;;
  stop) stop ;;
  restart) restart ;;
  *) usage ;;
esac
