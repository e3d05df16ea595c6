#!/usr/bin/env bash
# A PostgreSQL 15 cluster with automatic failover on this machine: PostgreSQL
# nodes under Patroni, with a one-node etcd holding the leader lock. Every
# process listens on 127.0.0.1 only, on ports the kernel finds free.
#
#   pg-ha-cluster.sh start DIR [NODES]  sets up NODES nodes (3 unless told) in
#                                       DIR, waits until the primary takes
#                                       writes and every standby streams, and
#                                       prints the export lines that point a
#                                       client at it (QUORIX_HA_SERVER is the
#                                       host list for SysConfig.ini's server)
#   pg-ha-cluster.sh stop DIR           stops every process of the cluster, removes DIR
#   pg-ha-cluster.sh kill-primary DIR   SIGKILLs the primary's postmaster and prints
#                                       the node's name and the moment of the kill
#                                       (seconds since the epoch); Patroni then
#                                       promotes the synchronous standby and brings
#                                       the old primary back as a standby
#   pg-ha-cluster.sh switchover DIR     hands the primary role to a standby, cleanly
#   pg-ha-cluster.sh wait DIR           waits until a primary takes writes and
#                                       every node is streaming again
#   pg-ha-cluster.sh primary DIR        prints the primary's port
#   pg-ha-cluster.sh status DIR         Patroni's view of the cluster
#
# Replication is synchronous to one standby (Patroni's synchronous_mode), so
# a commit a client was told of is on a standby that may be promoted. After
# a crash of its postmaster, the primary is not restarted in place: the
# standby takes over at once (primary_start_timeout 0).
#
# The nodes trust every local connection: the cluster is for trying and
# testing the program on one machine. Run as root, it belongs to the
# postgres user, since initdb refuses to run as root.
set -euo pipefail

pg_bin=/usr/lib/postgresql/15/bin
marker=.quorix-ha-cluster
scope=quorix

usage() {
  echo "usage: $0 start DIR [NODES] | stop|kill-primary|switchover|wait|primary|status DIR" >&2
  exit 2
}

[[ $# -ge 2 && $# -le 3 ]] || usage
command=$1
dir=$2
nodes=${3:-3}

if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  # From /: the server's user may not enter the caller's directory (/root).
  as_owner() { (cd / && runuser -u "$owner" -- "$@"); }
else
  owner=$(id -un)
  as_owner() { "$@"; }
fi

fail() {
  echo "pg-ha-cluster: $*" >&2
  exit 1
}

free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

node_dirs() { find "$dir" -mindepth 1 -maxdepth 1 -name 'node*' -type d | sort; }

# The members as Patroni lists them: "name role state lag port" lines, from
# the first node whose REST API answers.
members() {
  local node
  for node in $(node_dirs); do
    /usr/bin/python3 - "$(cat "$node/rest.port")" <<'EOF' 2>/dev/null && return 0
import json, sys, urllib.request
cluster = json.load(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/cluster", timeout=5))
for m in cluster["members"]:
    print(m["name"], m["role"], m["state"], m.get("lag", 0), m["port"])
EOF
  done
  return 0
}

leader_dir() {
  local name
  name=$(members | awk '$2 == "leader" && $3 == "running" {print $1}')
  [[ -n $name ]] && echo "$dir/$name"
}

# The running primary's directory, waiting for one while the cluster elects it.
wait_leader_dir() {
  local deadline=$((SECONDS + 60)) leader
  while ((SECONDS < deadline)); do
    leader=$(leader_dir || true)
    if [[ -n $leader ]]; then
      echo "$leader"
      return 0
    fi
    sleep 0.2
  done
  fail "no running primary in $dir"
}

# Until a leader takes writes and every standby streams, one of them as
# Patroni's synchronous standby.
wait_ready() {
  local count=$1 deadline=$((SECONDS + 120)) leader
  while ((SECONDS < deadline)); do
    leader=$(leader_dir || true)
    if [[ -n $leader ]] && members_ready "$count" \
       && as_owner "$pg_bin/psql" -h 127.0.0.1 -p "$(cat "$leader/pg.port")" -U "$owner" -d postgres -Atqc \
            "select not pg_is_in_recovery() and (select count(*) from pg_stat_replication where state = 'streaming') = $((count - 1))" \
            2>/dev/null | grep -qx t; then
      return 0
    fi
    sleep 0.5
  done
  members >&2
  fail "the cluster in $dir did not become ready; the logs are in $dir/node*/patroni.log"
}

members_ready() {
  local count=$1
  members | awk -v count="$count" '
    $3 == "running" { running++ }
    $2 == "leader" { leaders++ }
    $2 == "sync_standby" { sync++ }
    END { exit !(running == count && leaders == 1 && (count == 1 || sync == 1)) }'
}

write_node_config() {
  local node=$1 pg_port=$2 rest_port=$3 etcd_port=$4
  cat >"$dir/$node/patroni.yml" <<EOF
scope: $scope
name: $node
restapi:
  listen: 127.0.0.1:$rest_port
  connect_address: 127.0.0.1:$rest_port
etcd3:
  hosts: 127.0.0.1:$etcd_port
bootstrap:
  dcs:
    ttl: 10
    loop_wait: 1
    retry_timeout: 3
    maximum_lag_on_failover: 1048576
    primary_start_timeout: 0
    synchronous_mode: true
    postgresql:
      use_pg_rewind: true
      remove_data_directory_on_rewind_failure: true
      parameters:
        wal_log_hints: 'on'
        synchronous_commit: remote_apply
        max_connections: 300
        max_wal_senders: 10
        hot_standby: 'on'
  initdb:
    - encoding: UTF8
    - locale: C.UTF-8
postgresql:
  listen: 127.0.0.1:$pg_port
  connect_address: 127.0.0.1:$pg_port
  data_dir: $dir/$node/data
  bin_dir: $pg_bin
  pgpass: $dir/$node/pgpass
  authentication:
    superuser:
      username: $owner
    replication:
      username: $owner
    rewind:
      username: $owner
  parameters:
    unix_socket_directories: '$dir/$node'
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication all 127.0.0.1/32 trust
tags:
  nofailover: false
  noloadbalance: false
EOF
}

# Starts a program in the background as the cluster's owner, in a session of
# its own, and keeps its process id.
#   launch PIDFILE LOG PROGRAM ARGS...
launch() {
  local pidfile=$1 log=$2
  shift 2
  if [[ $(id -u) -eq 0 ]]; then
    set -- setpriv --reuid="$owner" --regid="$owner" --init-groups env HOME="$dir" "$@"
  fi
  # Each step execs the next, so the id kept is the program's own.
  (cd / && exec setsid "$@" >"$log" 2>&1 </dev/null) &
  echo $! >"$pidfile"
}

start() {
  command -v patroni >/dev/null || fail "patroni not found (run scripts/install-deps.sh --for test)"
  command -v etcd >/dev/null || fail "etcd not found (run scripts/install-deps.sh --for test)"
  [[ -x $pg_bin/initdb ]] || fail "$pg_bin/initdb not found (run scripts/install-deps.sh)"
  [[ $nodes =~ ^[1-9]$ ]] || fail "NODES must be 1 to 9"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [[ -z $(ls -A "$dir") ]] || fail "$dir is not empty"
  touch "$dir/$marker"
  chown "$owner" "$dir"
  as_owner test -w "$dir" || { rm -rf "$dir"; fail "user $owner cannot write to $dir (is a parent directory private?)"; }

  local etcd_port peer_port
  etcd_port=$(free_port)
  peer_port=$(free_port)
  as_owner mkdir -p "$dir/etcd"
  launch "$dir/etcd/pid" "$dir/etcd/etcd.log" etcd --name "$scope" --data-dir "$dir/etcd/data" \
    --listen-client-urls "http://127.0.0.1:$etcd_port" --advertise-client-urls "http://127.0.0.1:$etcd_port" \
    --listen-peer-urls "http://127.0.0.1:$peer_port" --initial-advertise-peer-urls "http://127.0.0.1:$peer_port" \
    --initial-cluster "$scope=http://127.0.0.1:$peer_port" --initial-cluster-state new

  local i node server=
  for ((i = 1; i <= nodes; i++)); do
    node=node$i
    as_owner mkdir -m 700 "$dir/$node"
    free_port >"$dir/$node/pg.port"
    free_port >"$dir/$node/rest.port"
    write_node_config "$node" "$(cat "$dir/$node/pg.port")" "$(cat "$dir/$node/rest.port")" "$etcd_port"
    chown "$owner" "$dir/$node/patroni.yml" "$dir/$node/pg.port" "$dir/$node/rest.port"
    server+="${server:+;}127.0.0.1,$(cat "$dir/$node/pg.port")"
  done
  # The first node makes the cluster; the others copy it once it runs.
  launch "$dir/node1/pid" "$dir/node1/patroni.log" patroni "$dir/node1/patroni.yml"
  wait_ready 1
  for ((i = 2; i <= nodes; i++)); do
    launch "$dir/node$i/pid" "$dir/node$i/patroni.log" patroni "$dir/node$i/patroni.yml"
  done
  wait_ready "$nodes"
  echo "export QUORIX_HA_SERVER='$server' QUORIX_HA_USER=$owner QUORIX_HA_DIR='$dir'"
}

# Stops a process of ours by its id and waits until it is gone.
stop_process() {
  local pidfile=$1 pid
  [[ -f $pidfile ]] || return 0
  pid=$(cat "$pidfile")
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  [[ -f $dir/$marker ]] || fail "$dir is not a cluster of this script"
  local node pidfile
  # Patroni stops its PostgreSQL on the way out.
  for node in $(node_dirs); do stop_process "$node/pid"; done
  # A server whose Patroni had to be killed is stopped here.
  for node in $(node_dirs); do
    pidfile=$node/data/postmaster.pid
    [[ -f $pidfile ]] && kill -KILL "$(head -1 "$pidfile")" 2>/dev/null || true
  done
  stop_process "$dir/etcd/pid"
  rm -rf "$dir"
}

kill_primary() {
  local leader postmaster killed_at
  leader=$(wait_leader_dir)
  postmaster=$(head -1 "$leader/data/postmaster.pid")
  kill -KILL "$postmaster"
  # The shell's own clock, read without starting a program; a point whatever
  # the locale's decimal sign.
  killed_at=${EPOCHREALTIME/[^0-9]/.}
  echo "$(basename "$leader") $killed_at"
}

switchover() {
  local leader
  leader=$(wait_leader_dir)
  as_owner patronictl -c "$leader/patroni.yml" switchover --leader "$(basename "$leader")" --force >/dev/null
  local deadline=$((SECONDS + 60))
  while [[ $(leader_dir || true) == "$leader" || -z $(leader_dir || true) ]]; do
    ((SECONDS < deadline)) || fail "the switchover in $dir did not happen"
    sleep 0.2
  done
  wait_ready "$(node_dirs | wc -l)"
  basename "$(leader_dir)"
}

[[ $command == start ]] || [[ -f $dir/$marker ]] || fail "$dir is not a cluster of this script"
case $command in
  start) start ;;
  stop) stop ;;
  kill-primary) kill_primary ;;
  switchover) switchover ;;
  wait) wait_ready "$(node_dirs | wc -l)" ;;
  primary) cat "$(wait_leader_dir)/pg.port" ;;
  status) members ;;
  *) usage ;;
esac
