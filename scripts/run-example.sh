#!/usr/bin/env bash
# Installs missing dependencies, builds the example simulator and runs it on the
# example design's RZ configuration file. The program writes its log, VCD and
# CSV files to "../../solutions/" and "result.txt" to its working directory, so
# it runs in out/run/example/ with out/solutions/ beside it (out/ is ignored).
# Usage: scripts/run-example.sh [simulation name]   (default: example)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
name="${1:-example}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DTARVEL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target tarvel
program="$build/src_gen/tarvel"
config="$root/designs/example/example-rz.txt"
work="$root/out/run/example"
solutions="$root/out/solutions"
mkdir -p "$work" "$solutions"
export SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1
set +e
(cd "$work" && "$program" "$config" "$name")
status=$?
set -e
echo
echo "Exit status: $status"
echo "Log:         $solutions/solution_$name.log"
echo "VCD:         $solutions/solution_$name.vcd"
echo "CSV:         $solutions/solution_$name.csv"
echo "Result:      $work/result.txt"
if [ -f "$work/result.txt" ]; then
  echo "Verdict:     $(head -n 1 "$work/result.txt")"
fi
case "$status" in
  1) echo "The example design is expected to fail: its source sends its fourth frame at 6 s," \
          "after the 4.1 s run length, so the run ends at the limit with 'Simulation failed' and exit status 1." ;;
  0) echo "The simulation succeeded." ;;
  *) echo "The run did not reach its reports (exit status $status): see the error lines above." ;;
esac
# A run that reached its reports (status 0 or 1) is a completed run of the script.
if [ "$status" -gt 1 ]; then exit "$status"; fi
