#!/usr/bin/env bash
# Installs every Debian package Quorvel needs to build, test and run.
# Idempotent: packages already installed are skipped, so a second run installs nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libqcustomplot-dev
  libcgal-dev libgmp-dev libmpfr-dev libboost-dev libboost-stacktrace-dev
  libeigen3-dev libsuitesparse-dev libopenblas0-serial
  libgeos-dev libdxflib-dev libxlsxwriter-dev libzip-dev zlib1g-dev libpugixml-dev
  nlohmann-json3-dev libgsl-dev libfftw3-dev libsndfile1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core fonts-noto-color-emoji fonts-liberation2 locales
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The number readers are tested under a decimal-comma locale, which must be generated.
ensure_test_locale() {
  if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then return 0; fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: the locale tests will skip; as root run: localedef -i de_DE -f UTF-8 de_DE.UTF-8"
    return 0
  fi
  echo "install-deps: generating the de_DE.UTF-8 locale"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not generate de_DE.UTF-8; the locale tests will skip"
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages are installed"
  ensure_test_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages; run as root:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
