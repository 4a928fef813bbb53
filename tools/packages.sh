# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by ./test and ./play; uses sudo when not run as root.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Adds the foreign architectures named as arguments that dpkg does not know yet, so their
# multiarch packages (libpng-dev:arm64 ...) can be installed; the next ensure_packages updates
# the package lists.
ensure_architectures() {
  local known added=0
  known=$(dpkg --print-foreign-architectures)
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for arch in "$@"; do
    if ! grep -qx "$arch" <<<"$known"; then
      "${sudo[@]}" dpkg --add-architecture "$arch"
      added=1
    fi
  done
  # A package list fetched before the architecture was added lacks its packages.
  [ $added -eq 0 ] || "${sudo[@]}" apt-get update -qq
}

# What every build needs.
MORVATHELQUINT_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libcli11-dev nlohmann-json3-dev libsdl2-dev libgif-dev retroarch-dev libtomlplusplus-dev
  libboost-dev libsqlite3-dev libicu-dev libpqxx-dev libcurl4-openssl-dev
  libssl-dev  # the board's hash of a claimed replay (SHA-256)
  libseccomp-dev)  # the board's verification child filters its system calls

# What the tests need beyond the build: the window tests run the desktop program
# under a virtual X server with a small window manager.
MORVATHELQUINT_TEST_PACKAGES+=(xvfb xdotool openbox wmctrl)
# strace shows that a save state reaches the disk (its flushes and rename).
MORVATHELQUINT_TEST_PACKAGES+=(strace)

# The libretro core's test in RetroArch itself, which needs a D-Bus session and
# draws through Mesa under the virtual X server.
MORVATHELQUINT_TEST_PACKAGES+=(retroarch dbus-daemon libgl1-mesa-dri)
# Its netplay test keeps host and client in a network namespace with only the loopback up.
MORVATHELQUINT_TEST_PACKAGES+=(iproute2)

# The web tests: the web port's compiler and the browsers that its end-to-end
# tests drive: Chromium, Firefox and WebKitGTK (its WebDriver, under xvfb)
# (node and npm come with the machine, else Debian's).
MORVATHELQUINT_TEST_PACKAGES+=(emscripten esbuild chromium firefox-esr webkit2gtk-driver)
command -v npm >/dev/null 2>&1 || MORVATHELQUINT_TEST_PACKAGES+=(nodejs npm)

# The cross builds (presets aarch64, armhf, windows): Debian's cross compilers, the Arm
# libraries the runner links as multiarch packages, and the emulators their checks run the
# programs under (qemu-user; Wine for Windows).
MORVATHELQUINT_CROSS_ARCHITECTURES=(arm64 armhf)
MORVATHELQUINT_TEST_PACKAGES+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-mingw-w64-x86-64 qemu-user wine wine64 unzip
  libpng-dev:arm64 libgif-dev:arm64 libpng-dev:armhf libgif-dev:armhf)

# The fuzz targets: clang and its fuzzer runtime; the format check of the changed lines.
MORVATHELQUINT_TEST_PACKAGES+=(clang-14 libclang-rt-14-dev clang-format-14)

# The hiscore board's cases on a PostgreSQL 15 cluster made for the test (pg_virtualenv).
MORVATHELQUINT_TEST_PACKAGES+=(postgresql-15 postgresql-common)

# The release packages and their tests: man pages from --help, the .deb's dependencies from
# its binaries, Debian's package checker, and a new Debian root to install the package into.
MORVATHELQUINT_TEST_PACKAGES+=(help2man dpkg-dev lintian debootstrap)
# The package test asks the unpacked board for its page over HTTP.
MORVATHELQUINT_TEST_PACKAGES+=(curl)

# CI, as root, also runs ./test on a fresh Debian 12 root (tools/fresh-debian.sh).
MORVATHELQUINT_CI_PACKAGES=(debootstrap)
