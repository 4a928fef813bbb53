#!/usr/bin/env bash
# Runs ./test as on a fresh Debian 12 machine: a new minimal bookworm root
# (debootstrap --variant=minbase, plus sudo and ca-certificates), this
# repository's committed HEAD cloned into it, and ./test run there by a normal
# user with password-less sudo, so ./test installs every package itself and the
# web tests get Debian's own node. Only this machine's Debian sources, apt
# settings and extra certificate authorities are carried in, as its package
# registries need them.
#
# Usage, as root: tools/fresh-debian.sh [--keep] [--root DIR]
#   --root DIR  build the root in DIR, new or empty (default: a new folder in /var/tmp)
#   --keep      leave the root in place afterwards (default: removed)
# CMAKE_BUILD_PARALLEL_LEVEL (default 6) is passed on to ./test.
# Exits with ./test's status.
set -euo pipefail
main() {
  repo=$(cd "$(dirname "$0")/.." && pwd)
  keep=0
  root=
  while [ $# -gt 0 ]; do
    case $1 in
      --keep) keep=1 ;;
      --root) root=$2; shift ;;
      *) echo "usage: $0 [--keep] [--root DIR]" >&2; exit 2 ;;
    esac
    shift
  done
  if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-debian.sh: run as root (debootstrap and the root's mounts need it)" >&2
    exit 2
  fi
  command -v debootstrap >/dev/null || { echo "fresh-debian.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
  if [ -z "$root" ]; then
    root=$(mktemp -d /var/tmp/morvathelquint-fresh-debian.XXXXXX)
    chmod 755 "$root"  # it becomes /, which everyone must be able to enter
  elif [ -n "$(ls -A "$root" 2>/dev/null)" ]; then
    echo "fresh-debian.sh: $root must be new or empty (it is removed afterwards)" >&2
    exit 2
  else
    mkdir -p "$root"
    chmod 755 "$root"
  fi
  cleanup() {
    # The mounts live in a private namespace that is gone by now; stay on this
    # file system all the same.
    [ $keep -eq 1 ] && { echo "The root stays in $root"; return; }
    rm -rf --one-file-system "$root"
  }
  trap cleanup EXIT
  started=$(date +%s)

  # This machine's Debian mirror for bookworm, else debootstrap's own default.
  mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
  [ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\([^ ]*\/debian\)  *bookworm .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -n1)
  echo "== debootstrap into $root"
  debootstrap --variant=minbase --include=sudo,ca-certificates bookworm "$root" $mirror >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log" >&2; exit 1; }
  rm -f "$root.debootstrap.log"

  # Debian's sources only (a third-party source would bring another node), in
  # place of debootstrap's one line, and the apt settings the root does not have.
  copied=0
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -q "debian-archive-keyring\|^deb .*/debian[-a-z]* bookworm" "$file" || continue
    [ $copied -eq 1 ] || rm -f "$root/etc/apt/sources.list"
    cp "$file" "$root$file"
    copied=1
  done
  for file in /etc/apt/apt.conf.d/*; do
    [ -e "$root$file" ] || cp "$file" "$root$file"
  done
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  cp /etc/resolv.conf /etc/hosts "$root/etc/"

  # The developer: a normal user who may use sudo without a password, with the
  # repository cloned into the home folder.
  user=tester
  home=/home/$user
  inside() {
    # Runs its arguments inside the root, in new mount and process namespaces
    # (so nothing started there outlives it and no mount leaks out). The root is
    # entered with pivot_root rather than chroot: a chrooted process may not make
    # the user namespaces that Chromium's sandbox needs.
    unshare --mount --pid --fork --propagation private /bin/bash -euc '
      root=$1; shift
      mount --bind "$root" "$root"
      mount --rbind /dev "$root/dev"
      mount --rbind /sys "$root/sys"
      mount -t proc proc "$root/proc"
      cd "$root"
      mkdir -p .host
      pivot_root . .host
      umount -l /.host
      rmdir /.host
      exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb "$@"' inside "$root" "$@"
  }
  inside update-ca-certificates >/dev/null 2>&1
  inside useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 440 "$root/etc/sudoers.d/$user"
  git clone --quiet --no-hardlinks "$repo" "$root$home/morvathelquint"
  inside chown -R "$user:$user" "$home/morvathelquint"
  echo "== cloned $(git -C "$repo" log -1 --format='%h %s')"
  echo "== setup took $(( $(date +%s) - started )) s"

  # Debian's own node and npm trust the system store, which now holds this
  # machine's extra authorities.
  status=0
  inside runuser --login "$user" --command "cd morvathelquint &&
    export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6} &&
    ./test && echo '== node used by the web tests:' \$(node --version) \$(command -v node)" || status=$?
  echo "== ./test on a fresh Debian 12 ended with status $status after $(($(date +%s) - started)) s"
  exit $status
}

# The whole script is read before it runs, so editing it meanwhile is safe.
main "$@"
