#!/usr/bin/env bash
# make fuzz: builds the libFuzzer harnesses of fuzz/ with clang in their own
# build folder and runs each for FUZZ_SECONDS, JOBS at a time. The corpus of
# each harness is kept in <build>/corpus/<name> between runs (fuzz/seeds/<name>
# seeds it); an input that breaks a harness is saved in <build>/findings/<name>/.
# Ends with one line per harness: executions and findings.
# usage: fuzz.sh [BUILD] [JOBS] [SECONDS] [NAMES...]
set -euo pipefail
build=${1:-build-fuzz}
jobs=${2:-2}
seconds=${3:-60}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v clang++ >/dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' \
        | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  bash "$root/scripts/install-deps.sh" fuzz
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    names+=("$(basename "$src" .cpp)")
  done
fi

run_one() {
  local name=$1
  local corpus=$build/corpus/$name findings=$build/findings/$name log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$build/logs"
  local seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  local before
  before=$(find "$findings" -type f | wc -l)
  # Qt without a display; the harnesses open no window.
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1 || true
  local execs after
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  after=$(find "$findings" -type f | wc -l)
  echo "$name ${execs:-0} $((after - before))" >"$build/logs/$name.result"
}

running=0
for name in "${names[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
echo "make fuzz: ${seconds} s per harness"
for name in "${names[@]}"; do
  read -r n execs found <"$build/logs/$name.result"
  printf '%-18s %12s executions  %d findings\n' "$n" "$execs" "$found"
  if [ "$found" -ne 0 ]; then
    status=1
    echo "  see $build/logs/$name.log and $build/findings/$name/"
  fi
done
exit $status
