#!/usr/bin/env bash
# Runs the benchmarks against the simulator with wire timing on. Each figure
# is printed next to its physical bound (what the bytes need on the wire).
#   scripts/bench.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-${BENCH_SECONDS:-5}}
echo "== simulator: wire time of one exchange, throughput with wire time off (pseudo-terminal)"
"$build/bench/kxsim_bench"
echo
echo "== monitor: exchanges per second, one and four controllers (${seconds} s per line)"
"$build/bench/monitor_bench" "$seconds"
echo
echo "== parameter upload and download per family, and a broadcast to four KXB"
"$build/bench/param_bench"
echo
echo "== a parameter upload with one reply in ten lost: the links' own time-outs and --reply-timeout 150 (about four minutes)"
"$build/bench/reply_timeout_bench"
echo
echo "== firmware update: the largest image through a kxsim process (about a minute)"
"$build/bench/fwupdate_bench"
echo
echo "== ramp/soak program: a full read and write of each layout through a kxsim process (about two minutes)"
"$build/bench/ramp_bench"
echo
echo "== detection: time per silent and per answered probe, projected full search"
"$build/bench/detection_bench"
echo
echo "== traffic window: the monitor with the window closed and open, 100,000 frames kept and saved"
"$build/bench/traffic_bench" "$seconds"
echo
echo "== gateway (kxctl serve): line use, fairness and own time with four clients and the monitor, a dead controller, eight lines"
"$build/bench/gateway_bench" "$seconds"
echo
echo "== recorder: cycle over ten controllers, replay and seeking in a file of a million records"
"$build/bench/recorder_bench"
echo
echo "== MQTT: reply-to-subscriber latency, four lines published, memory over a broker outage (about 90 s)"
"$build/bench/mqtt_bench" "$seconds" --soak "${MQTT_SOAK_SECONDS:-60}"
echo
echo "== firmware codes: how often a wrong code gets past a protected file's own checks"
"$build/bench/fwcode_odds"
