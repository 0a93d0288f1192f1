#!/usr/bin/env bash
# Builds the simulator and every test program, then runs the whole test suite.
# The tests are switched on whatever an earlier configuration of the build
# directory said, every test program is rebuilt from the sources in front of
# it before CTest runs, and a run in which no test ran fails.
# Usage: scripts/run-tests.sh [build-dir] [extra cmake arguments...]
#   build-dir defaults to build/; TARVEL_SKIP_DEPS=1 skips the dependency check.
#   The build and CTest use CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL
#   jobs when these are set, every core otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
"$root/scripts/install-deps.sh"
build_jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
test_jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# The tests option comes last so that no earlier setting can turn it off.
cmake -S "$root" -B "$build" "$@" -DTARVEL_BUILD_TESTS=ON
cmake --build "$build" -j "$build_jobs"
export SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$test_jobs"
