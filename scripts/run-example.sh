#!/usr/bin/env bash
# Installs missing dependencies, builds the example simulator and runs it on the
# example design's RZ configuration file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DTARVEL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ ! -x "$build/src_gen/tarvel" ]; then
  echo "The core library is built, but the simulator program 'tarvel' is not built yet: there is nothing to run."
  exit 1
fi
