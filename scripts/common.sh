# Shared by scripts/run, scripts/test and scripts/bench.
QVL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/tmp}/.cache/quorvel-ccache}"
# Paths relative to the checkout, so clones in other folders share cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$QVL_ROOT}"
export CCACHE_NOHASHDIR=1
# The test targets build a precompiled header: without these ccache would not cache what uses it.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
QVL_JOBS="${QVL_JOBS:-$(nproc)}"

qvl_configure() {  # <build-dir> [extra cmake args...]
  local dir="$1"; shift
  "$QVL_ROOT/scripts/install-deps.sh"
  cmake -S "$QVL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}

qvl_configure_build() {  # <build-dir> [extra cmake args...]
  qvl_configure "$@"
  cmake --build "$1" -j "$QVL_JOBS"
}
