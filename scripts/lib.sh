# Shell helpers shared by the scripts in this folder; sourced, not run.

set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Installs the Debian packages among "$@" that are missing: with apt-get as
# root, through sudo otherwise. Never asks a question (CI has no terminal).
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || die "missing packages (${missing[*]}) and no sudo to install them"
        apt=(sudo apt-get)
    fi
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${apt[@]}" update -qq </dev/null
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}

# What it takes to build the framework and build and run the demo (EGL: the
# headless context).
# (elfutils' libdw gives the debug library its stack traces; pkg-config finds it.
# The image library's codecs: libspng for PNG, libjpeg-turbo for JPEG, stb's
# header for Radiance HDR. nlohmann-json reads and writes shadercheck's JSON
# and its language server's messages.)
demo_packages=(cmake make g++ libc6-dev freeglut3-dev libglew-dev libgl-dev libegl-dev libx11-dev
               libgl1-mesa-dri libglx-mesa0 libegl-mesa0 xvfb xdotool libdw-dev pkg-config
               libspng-dev libturbojpeg0-dev libstb-dev nlohmann-json3-dev)
# ... and what the test suite adds: the second compiler and its sanitizer and
# fuzzer runtime, GoogleTest, Google Benchmark, the benchmark peers, XTEST,
# strace (a tracer that is not a debugger, for the debug library's break),
# ImageMagick (the end-to-end tests judge pictures by a reader of their own),
# Neovim, the editor whose language client drives shadercheck --lsp, and
# Ninja, the second build tool the shader-check consumer test builds with.
# (pkg-config, above, also builds a consumer test from the installed
# verglas.pc files.)
# llvm brings llvm-symbolizer: without it the sanitizer runtime warns on
# standard error whenever it symbolizes a stack (leak suppressions do) and its
# reports carry no file and line.
test_packages=("${demo_packages[@]}" clang libclang-rt-14-dev llvm libgtest-dev libbenchmark-dev imagemagick libpng-dev
               libglm-dev libeigen3-dev libxtst-dev strace neovim ninja-build)
# scripts/format runs this formatter only: .clang-format is written for version 14.
format_packages=(clang-format-14)
# The 64-bit ARM step: the cross compiler (with the target's C library), the
# emulator that runs its programs, GoogleTest's sources to build for it.
test_packages+=(g++-aarch64-linux-gnu qemu-user googletest)
# SIMDe (header-only portable implementations of the x86 intrinsics): the
# maths tests run transform's AVX-512 path on it on machines without AVX-512.
test_packages+=(libsimde-dev)

# configure DIR [cmake options...]
configure() {
    local dir=$1; shift
    cmake -S "$repo_root" -B "$dir" "$@" >/dev/null
}

# build DIR [targets...]
build() {
    local dir=$1; shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

display_usable() {
    [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1
}

# Starts a private Xvfb on a display number it picks itself (-displayfd, so
# there is no race for a "free" number) and exports DISPLAY; the server is
# stopped when the script exits.
start_xvfb() {
    local fifo number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    read -r number <"$fifo" || die "Xvfb did not start"
    rm -f "$fifo"
    export DISPLAY=":$number"
    say "no usable display: running under Xvfb on $DISPLAY"
}
