#!/usr/bin/env bash
# make sanitize: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build folder and runs the whole test
# suite there. Any report fails the run, except the leaks inside fontconfig
# that the window tests trigger (scripts/lsan.supp, nothing else).
set -euo pipefail
build=${1:-build-sanitize}
jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
echo "make sanitize: every test passed with AddressSanitizer and UndefinedBehaviorSanitizer"
