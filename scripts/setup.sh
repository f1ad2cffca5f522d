#!/usr/bin/env bash
# Installs every Debian package that building, testing and running need, then builds the
# program (optimised) into build/release/bin/. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ ccache pkg-config python3
  lld  # scripts/test.sh links the sanitised programs with it: half the CPU of ld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
  libjpeg62-turbo-dev libpng-dev
  libsqlite3-dev
  libosmesa6-dev  # bench/views only: the llvmpipe baseline
  xvfb xauth xdotool imagemagick
  openbox x11-utils  # tests: the program under a window manager (x11-utils: xprop, xmessage)
  xclip  # the desktop clipboard's pictures (OLE Copy)
  xdg-utils  # xdg-open shows the manual (the help), xdg-email hands gardens to mail
  libcmark-dev  # the manual's pages, Markdown to HTML (tools/manual)
  chromium  # tests: the manual opened in a real browser
  libcairo2-dev poppler-utils
  ffmpeg  # tests: decoding the exported movies
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The benchmarks have a build of their own (build/bench, see DEVELOPING.md): compiling them
# here cost every fresh clone's CI run a CPU-minute for programs it never runs.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DYD_BUILD_TESTS=OFF -DYD_BUILD_BENCH=OFF
cmake --build build/release -j"$(nproc)"
echo "Built into build/release/bin/"
