#!/usr/bin/env bash
# Set-up on a fresh Debian 12 machine (as root, or with sudo available):
#   scripts/quorel.sh run    install what is missing, build (Release), start the program
#   scripts/quorel.sh test   install what is missing, build, run the whole test suite
#   scripts/quorel.sh bench  build and run the benchmarks
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUOREL_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

packages=(
  build-essential cmake ninja-build pkg-config ccache mold
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-declarative-dev
  qt6-datavisualization-dev qt6-multimedia-dev qt6-5compat-dev qt6-image-formats-plugins
  libfftw3-dev liblapack-dev libhdf5-dev libavcodec-dev libavutil-dev libswscale-dev
  libboost-math-dev libgl1-mesa-dev libglu1-mesa-dev libgtest-dev libbenchmark-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-plugins-bad gstreamer1.0-libav
  libcifpp-data
)
# Independent checkers the tests compare our files with (ffprobe reads our movies,
# python3-mrcfile our MRC files); the program itself does not need them.
# python3-gemmi and python3-pycifrw read our CIF test files independently.
test_packages=(ffmpeg python3-mrcfile python3-gemmi python3-pycifrw)

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$build" -j "$jobs" "${targets[@]}"
}

case "${1:-}" in
  run)
    install_missing
    targets=(--target quorel_exe)
    configure_and_build
    shift
    exec "$build/quorel" "$@"
    ;;
  test)
    install_missing "${test_packages[@]}"
    targets=()
    configure_and_build
    cd "$build"
    # --no-tests=error: a run in which no test ran fails.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900
    ;;
  bench)
    install_missing
    targets=(--target quorel_bench)
    configure_and_build
    shift
    # OpenMP threads of the multislice limit must not spin on the FFT library's cores.
    OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive} exec "$build/bench/quorel_bench" "$@"
    ;;
  *)
    echo "usage: $0 run|test|bench [args]" >&2
    exit 2
    ;;
esac
