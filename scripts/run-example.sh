#!/usr/bin/env bash
# Builds the example design's simulator in build-example/ (its own build
# directory, so the test build is never touched) and runs it on the example
# RZ configuration file. The program writes its log, VCD and CSV files to
# "../../solutions/" and "result.txt" to its working directory, so it runs in
# out/run/example/ with out/solutions/ beside it (out/ is ignored by git); its
# standard output and error are kept there too, as stdout.txt and stderr.txt.
#
# The example design is meant to fail: its source sends a frame every 2 s and
# its sink waits for four; the frames sent at 0 s and 2 s arrive, the one sent
# at 4 s is still on its way at the 4.1 s limit and the fourth would leave at
# 6 s. The script exits 0 only when the run ended exactly that way; any other
# outcome (a stalled, broken or successful run) is reported and it exits 1.
# Usage: scripts/run-example.sh [simulation name]   (default: example)
#   TARVEL_SKIP_DEPS=1 skips the dependency check; the build uses
#   CMAKE_BUILD_PARALLEL_LEVEL jobs when set, every core otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-example"
name="${1:-example}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DTARVEL_BUILD_TESTS=OFF
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tarvel
program="$build/src_gen/tarvel"
config="$root/designs/example/example-rz.txt"
work="$root/out/run/example"
solutions="$root/out/solutions"
log="$solutions/solution_$name.log"
out="$work/stdout.txt"
err="$work/stderr.txt"
mkdir -p "$work" "$solutions"
# Nothing left from an earlier run may pass for this run's output.
rm -f "$log" "$solutions/solution_$name.vcd" "$solutions/solution_$name.csv" "$work/result.txt" "$out" "$err"
export SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1

# Standard output and error go to the terminal and to their files.
set +e
{ (cd "$work" && exec "$program" "$config" "$name") 2>&1 1>&3 3>&- | tee "$err" >&2; } 3>&1 | tee "$out"
status=${PIPESTATUS[0]}
set -e

echo
echo "Exit status: $status"
echo "Log:         $log"
echo "VCD:         $solutions/solution_$name.vcd"
echo "CSV:         $solutions/solution_$name.csv"
echo "Result:      $work/result.txt"
if [ -f "$work/result.txt" ]; then
  echo "Verdict:     $(head -n 1 "$work/result.txt")"
fi

limit_line="CRITICAL WARNING: Simulation time reached its limit: 4100 ms"
ended_line="Simulation ended at time 4100 ms"
failed_line="Simulation failed"
# The sink logs this line on every receipt, and once more when it gives up at
# the limit (4099999 us).
sink_line=" : END NAME Intermediate_OUT : QLM__IntermediateOUT"
log_end=""
received=0
if [ -f "$log" ]; then
  log_end="$(tail -n 2 "$log")"
  received="$(grep -F "$sink_line" "$log" | grep -vc '^4099999 us ' || true)"
fi
has_limit_line=0
if grep -qxF "$limit_line" "$out"; then has_limit_line=1; fi
if [ "$status" -eq 1 ] && [ "$has_limit_line" -eq 1 ] && [ "$log_end" = "$ended_line"$'\n'"$failed_line" ] &&
   [ "$received" -eq 2 ]; then
  echo "The example design is expected to fail: its source sends a frame every 2 s and its sink waits for four." \
       "The frames sent at 0 s and 2 s arrive, the one sent at 4 s is still on its way at the 4.1 s limit and" \
       "the fourth would leave at 6 s, so the run ends at the limit with 'Simulation failed' and exit status 1."
  exit 0
fi

echo "The run did not end the way the example design is meant to end (exit status 1, the line" \
     "\"$limit_line\" on standard output, the log ending \"$ended_line\" and \"$failed_line\"," \
     "the sink having received the two frames sent at 0 s and 2 s):"
case "$status" in
  0) echo " - exit status 0: the simulation succeeded" ;;
  1) echo " - exit status 1: the simulation failed" ;;
  2) echo " - exit status 2: a task fits no zone or core" ;;
  3) echo " - exit status 3: a failed lookup, or a source whose next send would lie in the past" ;;
  4) echo " - exit status 4: the run finished but an output file could not be fully written" ;;
  255) echo " - exit status 255: a usage, configuration-file, output-file, design-description or socket-binding error" ;;
  *) if [ "$status" -gt 128 ]; then
       echo " - exit status $status: the program was ended by signal $((status - 128))"
     else
       echo " - exit status $status"
     fi ;;
esac
if [ "$has_limit_line" -eq 0 ]; then
  echo " - standard output ($out) has no line \"$limit_line\""
fi
if [ ! -f "$log" ]; then
  echo " - no log was written at $log"
elif [ ! -s "$log" ]; then
  echo " - the log $log is empty"
else
  if [ "$log_end" != "$ended_line"$'\n'"$failed_line" ]; then
    echo " - the log $log ends with:"
    tail -n 2 "$log" | sed 's/^/     /'
  fi
  if [ "$status" -le 1 ] && [ "$received" -ne 2 ]; then
    echo " - the sink QLM__IntermediateOUT received $received frame(s), not the 2 of the designed run: the applications" \
         "stalled or ran slower than designed (see the log)"
  fi
fi
errors="$( (grep -hE '^(ERROR|Error:|Fatal:)' "$err" "$out" || true) | tail -n 5)"
if [ -n "$errors" ]; then
  echo " - last error lines:"
  printf '%s\n' "$errors" | sed 's/^/     /'
else
  echo " - no error line on standard error ($err) or standard output"
fi
exit 1
