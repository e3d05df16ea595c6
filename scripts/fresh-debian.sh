# shellcheck shell=bash
# A minimal Debian 12 to check the project in, as a machine that has nothing
# installed yet. Sourced by check-package.sh --fresh and check-fresh.sh; needs
# root (debootstrap, chroot, mount).
#
#   fresh_debian_make ROOT   ROOT becomes the bare system
#   fresh_debian_mount ROOT  /proc, /sys, /dev, /dev/pts and a /dev/shm of its own
#   fresh_debian_remove ROOT ends what still runs there, unmounts and deletes it
#
# debootstrap runs once: the bare tree is kept as a tarball
# ($QUORIX_FRESH_TARBALL, by default build-fresh/bookworm-minbase.tar.gz) and
# later runs only unpack it. Delete the tarball to take the packages afresh.

fresh_mirror=${QUORIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fresh_tarball=${QUORIX_FRESH_TARBALL:-$PWD/build-fresh/bookworm-minbase.tar.gz}

fresh_debian_make() {
  local root=$1
  if [[ -f $fresh_tarball ]]; then
    echo "fresh-debian: unpacking $fresh_tarball into $root"
    tar -C "$root" --numeric-owner -xpzf "$fresh_tarball"
  else
    if ! command -v debootstrap >/dev/null; then
      env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends debootstrap
    fi
    echo "fresh-debian: making a minimal Debian 12 in $root (kept as $fresh_tarball)"
    debootstrap --variant=minbase bookworm "$root" "$fresh_mirror" >"$root.log" 2>&1 \
      || { tail -20 "$root.log" >&2; return 1; }
    rm -f "$root.log"
    mkdir -p "$(dirname "$fresh_tarball")"
    tar -C "$root" --numeric-owner --one-file-system -cpzf "$fresh_tarball.part" . \
      && mv "$fresh_tarball.part" "$fresh_tarball"
  fi
  # mktemp -d makes a directory of mode 0700, which the system's own users
  # (postgres) could not enter.
  chmod 0755 "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The system shares this machine's network: packages may not start their
  # services (a PostgreSQL server on port 5432, say) while they install.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
}

fresh_debian_mount() {
  local root=$1
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
}

# The processes whose root directory is ROOT: started inside it.
fresh_debian_processes() {
  local root=$1 entry
  for entry in /proc/[0-9]*; do
    if [[ $(readlink "$entry/root" 2>/dev/null) == "$root" ]]; then
      echo "${entry#/proc/}"
    fi
  done
}

fresh_debian_end_processes() {
  local root=$1 signal pids
  for signal in TERM KILL; do
    mapfile -t pids < <(fresh_debian_processes "$root")
    [[ ${#pids[@]} -gt 0 ]] || return 0
    kill -s "$signal" "${pids[@]}" 2>/dev/null || true
    sleep 2
  done
}

fresh_debian_remove() {
  local root=$1 mounted
  [[ -n $root && -d $root ]] || return 0
  fresh_debian_end_processes "$root"
  # Deepest first: /dev/pts before /dev.
  while read -r mounted; do
    umount "$mounted" 2>/dev/null || umount --lazy "$mounted"
  done < <(findmnt -rn -o TARGET | grep "^$root/" | sort -r)
  # Never delete through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh-debian: $root still has mounts; left in place" >&2
    return 1
  fi
  rm -rf "$root" "$root.log"
}
