# Shared settings of the build scripts: where builds and caches live.
export PATH="$HOME/.cargo/bin:$PATH"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${MLF_BUILD_DIR:-$ROOT/build}"
RELEASE_DIR="${MLF_RELEASE_DIR:-$ROOT/build-release}"
# Caches outside the clone, reused by later builds and by CI on the same machine.
if [ -w /var/cache ] || [ "$(id -u)" -eq 0 ]; then
  CACHE_ROOT="${MLF_CACHE_DIR:-/var/cache/marrowleaf}"
else
  CACHE_ROOT="${MLF_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/marrowleaf}"
fi
mkdir -p "$CACHE_ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$CACHE_ROOT/ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export MLF_CARGO_TARGET_DIR="${MLF_CARGO_TARGET_DIR:-$CACHE_ROOT/cargo-target}"

# The one build of the tests, the fuzz targets and the programs run from the clone: clang with
# the sanitizers and the fuzzer's coverage hooks, each library's files compiled in groups of
# MLF_UNITY_BATCH. A folder configured for another compiler starts afresh (CMake cannot change
# the compiler of a configured folder).
configure() {
  local cache="$BUILD_DIR/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$cache"; then
    rm -rf "$cache" "$BUILD_DIR/CMakeFiles"
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DMLF_SANITIZE=ON -DMLF_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMLF_UNITY_BATCH="${MLF_UNITY_BATCH:-16}" \
    -DMLF_CARGO_TARGET_DIR="$MLF_CARGO_TARGET_DIR" "$@" >/dev/null
}

# The optimised build: g++ (the system's c++), Release, no sanitizers, no fuzzer hooks, no tests
# and so no test switches in the window. scripts/run builds it in RELEASE_DIR, scripts/bench with
# the benchmarks in a folder of its own; both compile with the same flags, so the compiler cache
# serves both, and the engine crate comes from the same cargo target directory and profile as in
# the test build (no second Rust build). Extra arguments go to CMake.
configure_release() {  # DIR [cmake arguments...]
  local dir="$1"
  shift
  local cache="$dir/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=/usr/bin/c++$' "$cache"; then
    rm -rf "$cache" "$dir/CMakeFiles"
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=/usr/bin/cc -DCMAKE_CXX_COMPILER=/usr/bin/c++ \
    -DCMAKE_BUILD_TYPE=Release -DMLF_SANITIZE=OFF -DMLF_FUZZ=OFF -DMLF_BUILD_TESTS=OFF \
    -DMLF_CARGO_TARGET_DIR="$MLF_CARGO_TARGET_DIR" "$@" >/dev/null
}
