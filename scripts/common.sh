# Shared settings of the build scripts: where builds and caches live.
export PATH="$HOME/.cargo/bin:$PATH"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${MLF_BUILD_DIR:-$ROOT/build}"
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

configure() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DMLF_SANITIZE=ON \
    -DMLF_CARGO_TARGET_DIR="$MLF_CARGO_TARGET_DIR" "$@" >/dev/null
}
