#!/usr/bin/env bash
# The package on a clean machine: apt installs it, with what it depends on, into a fresh
# minimal Debian 12 root, where the headless runner plays a short game.
#   apt_test.sh BUILD_DIR VERSION CACHE_DIR [ARCH NATIVE_BUILD_DIR]
# With ARCH (arm64, armhf: a cross build's package), the root is of that architecture, made by
# debootstrap --foreign and finished under qemu through the kernel's binfmt handler (Debian's
# qemu-user-static registers it), and the game must end as the native build's runner ends it.
# Needs root and debootstrap; without them it says so and exits 77 (skipped). The new root
# is kept as a tarball in CACHE_DIR and the downloaded packages beside it, so only the
# first run downloads the base system.
set -euo pipefail
build=$1 version=$2 cache=$3 arch=${4:-} native=${5:-$1}
here=$(dirname "$0")
source "$here/common.sh"
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing into a new root needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (./test installs it)"
deb=$(package_file "$build" "$version")
foreign=()
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  qemu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
  [ "$qemu" = arm ] || [ "$qemu" = aarch64 ] || fail "no qemu name known for $arch"
  grep -qs '^flags: .*F' "/proc/sys/fs/binfmt_misc/qemu-$qemu" ||
    skip "no binfmt handler for $arch programs (apt-get install qemu-user-static registers one)"
  foreign=(--foreign --arch="$arch")
fi

# This machine's Debian mirror, from its apt sources (one-line or deb822 form).
mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; suites = ""
        for (i = 1; i <= NF; ++i) { if ($i ~ /^URIs:/) uri = $i; if ($i ~ /^Suites:/) suites = $i }
        if (suites ~ /[ \t]bookworm([ \t]|$)/) { sub(/^URIs:[ \t]*/, "", uri); split(uri, u, /[ \t]+/); print u[1]; exit } }' "$file"
  done
}

mkdir -p "$cache/archives"
tarball=$cache/debian12-minbase${arch:+-$arch}.tar.gz
if [ ! -s "$tarball" ]; then
  url=$(mirror | head -1)
  [ -n "$url" ] || fail "no bookworm source in this machine's apt sources"
  fresh=""
  trap 'rm -rf "$fresh"' EXIT
  echo "debootstrap ${foreign[*]} --variant=minbase bookworm (first run; cached in $tarball)"
  # It fetches from the registry, which now and then drops a download ("Couldn't download
  # packages"): a failed attempt is tried again in a new folder after a pause, three in all.
  for attempt in 1 2 3; do
    rm -rf "$fresh"
    fresh=$(mktemp -d "$cache/debootstrap.XXXXXX")
    debootstrap "${foreign[@]}" --variant=minbase bookworm "$fresh" "$url" >"$cache/debootstrap.log" 2>&1 && break
    tail -20 "$cache/debootstrap.log" >&2
    [ "$attempt" -lt 3 ] || fail "debootstrap failed three times"
    echo "debootstrap failed (attempt $attempt); trying again in $((attempt * 10)) s" >&2
    sleep $((attempt * 10))
  done
  if [ ${#foreign[@]} -gt 0 ]; then
    chroot "$fresh" /debootstrap/debootstrap --second-stage >>"$cache/debootstrap.log" 2>&1 \
      || { tail -20 "$cache/debootstrap.log" >&2; fail "debootstrap --second-stage"; }
  fi
  rm -f "$fresh"/var/cache/apt/archives/*.deb
  find "$fresh/var/lib/apt/lists" -maxdepth 1 -type f -delete
  tar -C "$fresh" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$fresh"
  trap - EXIT
fi

root=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
tar -C "$root" -xzf "$tarball"
# apt downloads as its own user, who must be able to enter the root.
chmod 755 "$root"
# The package registry as this machine reaches it: its sources and its certificate authorities.
rm -f "$root/etc/apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && cp "$file" "$root$file"
done
mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
[ -f /etc/ssl/certs/ca-certificates.crt ] && cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
mkdir -p "$root/etc/apt/keyrings" "$root/etc/apt/trusted.gpg.d"
for folder in /usr/share/keyrings /etc/apt/keyrings /etc/apt/trusted.gpg.d; do
  [ -d "$folder" ] && cp -rn "$folder/." "$root$folder/"
done
cp /etc/resolv.conf "$root/etc/" 2>/dev/null || true
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq >/dev/null || fail "apt-get update in the new root"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >"$cache/apt-install.log" 2>&1 || { tail -20 "$cache/apt-install.log" >&2; fail "apt install"; }
cp "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true

[ "$(in_root morvathelquint-headless --version)" = "morvathelquint-headless $version" ] || fail "--version in the new root"
expected=$(run_game "$native/ports/headless/morvathelquint-headless" "$root/tmp/expected")
actual=$(in_root sh -c "mkdir -p /tmp/game && cd /tmp/game && morvathelquint-headless --ticks 120 --settings settings --key '$GameKeys' --png last.png --hash")
[ "$actual" = "$expected" ] || fail "the installed runner's game ends on $actual, the build's on $expected"
[ -s "$root/tmp/game/last.png" ] || fail "no PNG written in the new root"
# The desktop program is installed whole: its libraries resolve (a cross build's package has none).
if [ -z "$arch" ]; then
  in_root /usr/games/morvathelquint --version | grep -qx "morvathelquint $version" || fail "desktop --version in the new root"
else
  in_root test -f "/usr/lib/$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH)/libretro/morvathelquint_libretro.so" ||
    fail "the core is not where RetroArch looks in the new root"
fi
echo "installed with apt into a fresh Debian 12 root: $(in_root dpkg-query -W -f='${Package} ${Version}' morvathelquint)," \
  "$(in_root dpkg-query -W -f='.\n' | wc -l) packages in the root"
