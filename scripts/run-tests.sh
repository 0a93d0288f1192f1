#!/usr/bin/env bash
# Installs missing dependencies, builds everything and runs the whole test suite.
# Usage: scripts/run-tests.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
cmake -S "$root" -B "$build" "$@"
cmake --build "$build" -j "$jobs"
export SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
