#!/usr/bin/env bash
# Fault soak: every bulk job, once per seed, against a kxsim whose line drops
# and corrupts replies (drop=0.1,crc=0.05) and against one that answers late
# (slow), each result compared byte for byte with what a fault-free line
# gives. Prints one row per seed and fault: for each job "exact", "failed"
# (the job ended with a message and a non-zero status) or "WRONG" (it
# reported success with a result that is not exact). A write is checked by
# reading the controller back under the same faults until two successful
# reads agree ("unverified" when they never do, or when the same read was not
# exact on that line). The slow fault has no randomness, so it runs once.
#   bench/fault_soak.sh [BUILD_DIR] [SEEDS] [SLOW_MS]
# Not part of make test: 21 seeds take the better part of an hour.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
seeds=${2:-21}
slow=${3:-70}
kxsim="$build/kxsim"
kxctl="$build/kxctl"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
export KX_PORTS_DIR="$work/ports"
mkdir -p "$KX_PORTS_DIR"
com=7
line=38400-8N1-RTU
sim_pid=

start_sim() {  # extra kxsim arguments
    stop_sim
    rm -f "$KX_PORTS_DIR/COM$com"
    "$kxsim" --ports-dir "$KX_PORTS_DIR" --com $com --wire-time off \
        --controller 2:KXB:$line --controller 4:KX3:$line "$@" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$KX_PORTS_DIR/COM$com" ] && return 0; sleep 0.05; done
    echo "kxsim did not start: $(cat "$work/sim.log")" >&2
    exit 2
}
stop_sim() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=; fi
}
ctl() { "$kxctl" "$@" --port $com --line $line >"$work/ctl.out" 2>"$work/ctl.err" </dev/null; }

# Reads the controller's state into $2 with read command $1 (upload, ramp
# read, menu read) until two successful reads agree. 0 when they did.
readback() {
    local kind=$1 out=$2 addr=$3 prev= i
    for i in 1 2 3 4 5 6; do
        case $kind in
            par) ctl upload --address "$addr" --out "$work/rb.$i" ;;
            ramp) ctl ramp read --address "$addr" --out "$work/rb.$i" ;;
            menu) ctl menu read --address "$addr" --out "$work/rb.$i" ;;
        esac || continue
        if [ -n "$prev" ] && cmp -s "$prev" "$work/rb.$i"; then cp "$work/rb.$i" "$out"; return 0; fi
        prev="$work/rb.$i"
    done
    return 1
}

# A dense ramp/soak program of each layout, every field inside its range.
python3 - "$work" <<'PY'
import random, struct, sys
w = sys.argv[1]
r = random.Random(24)
sig = bytes([0x55, 0xAA, 0x12, 0x34])
def entries(n):
    return b''.join(struct.pack('>hh', r.randint(-1999, 9999), r.randint(1, 900)) for _ in range(n))
# 16 patterns: 256 entries, StepMax, LoopCount, LinkPattern, start pattern, start step.
kx3 = entries(256) + bytes(r.randint(0, 15) for _ in range(16)) + bytes(r.randint(0, 99) for _ in range(16)) \
    + bytes(r.randint(0, 17) for _ in range(16)) + bytes([r.randint(0, 15), r.randint(0, 15)]) + sig
# 8 patterns: StepMax, LoopCount, LinkPattern, 64 entries, start pattern.
kxb = bytes(r.randint(0, 7) for _ in range(8)) + bytes(r.randint(0, 99) for _ in range(8)) \
    + bytes(r.randint(0, 8) for _ in range(8)) + entries(64) + bytes([r.randint(0, 7)]) + sig
menu = b''.join(bytes([r.randint(0, 2), r.randint(0, 1)]) for _ in range(93)) + sig
open(w + '/dense16.r$s', 'wb').write(kx3)
open(w + '/dense8.r$s', 'wb').write(kxb)
open(w + '/dense.m$s', 'wb').write(menu)
PY

# References from a fault-free line: what each read gives, and what the
# controller holds after each write.
start_sim
ctl upload --address 2 --out "$work/ref.par" || { echo "reference upload failed: $(cat "$work/ctl.err")"; exit 1; }
ctl upload --address 4 --out "$work/ref4.par" || exit 1
ctl ramp read --address 4 --out "$work/ref16.r\$s" || exit 1
ctl ramp read --address 2 --out "$work/ref8.r\$s" || exit 1
ctl menu read --address 4 --out "$work/ref.m\$s" || exit 1
# The file a download writes: the upload with its SV and first PID word changed.
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
b = bytearray(open(w + '/ref.par', 'rb').read())
b[24:26] = (256).to_bytes(2, 'big')
b[26:28] = (77).to_bytes(2, 'big')
open(w + '/mod.par', 'wb').write(b)
PY
ctl download --address 2 --yes "$work/mod.par" || { echo "reference download failed: $(cat "$work/ctl.err")"; exit 1; }
ctl upload --address 2 --out "$work/after-download.par" || exit 1
ctl ramp write --address 4 "$work/dense16.r\$s" || exit 1
ctl ramp read --address 4 --out "$work/after16.r\$s" || exit 1
ctl ramp write --address 2 "$work/dense8.r\$s" || exit 1
ctl ramp read --address 2 --out "$work/after8.r\$s" || exit 1
ctl menu write --address 4 "$work/dense.m\$s" || exit 1
ctl menu read --address 4 --out "$work/after.m\$s" || exit 1

verdict() {  # status, result file, expected file
    if [ "$1" -ne 0 ]; then echo failed; elif cmp -s "$2" "$3"; then echo exact; else echo "WRONG"; fi
}
write_verdict() {  # status, kind, address, expected file, verdict of the same read in this row
    if [ "$1" -ne 0 ]; then echo failed; return; fi
    # A read that is not exact on this line cannot vouch for a write.
    if [ "$5" != exact ]; then echo unverified; return; fi
    if ! readback "$2" "$work/rb" "$3"; then echo unverified; return; fi
    if cmp -s "$work/rb" "$4"; then echo exact; else echo "WRONG"; fi
}

jobs=(upload download ramp-read-KX3 ramp-write-KX3 ramp-read-KXB ramp-write-KXB menu-read menu-write)
printf '%-4s %-22s' seed faults
for j in "${jobs[@]}"; do printf ' %-15s' "$j"; done
echo
declare -A total
for seed in $(seq 1 "$seeds"); do
    # The slow fault draws nothing at random: one seed shows what every seed would.
    modes=("drop=0.1,crc=0.05")
    [ "$seed" -eq 1 ] && modes+=("slow=$slow")
    for faults in "${modes[@]}"; do
        start_sim --faults "$faults" --seed "$seed"
        ctl upload --address 2 --out "$work/up.par"; up=$(verdict $? "$work/up.par" "$work/ref.par")
        ctl ramp read --address 4 --out "$work/r16.r\$s"; r16=$(verdict $? "$work/r16.r\$s" "$work/ref16.r\$s")
        ctl ramp read --address 2 --out "$work/r8.r\$s"; r8=$(verdict $? "$work/r8.r\$s" "$work/ref8.r\$s")
        ctl menu read --address 4 --out "$work/m.m\$s"; mr=$(verdict $? "$work/m.m\$s" "$work/ref.m\$s")
        # Writes, each on a fresh line with the same faults.
        start_sim --faults "$faults" --seed "$seed"
        ctl download --address 2 --yes "$work/mod.par"; dl=$(write_verdict $? par 2 "$work/after-download.par" "$up")
        ctl ramp write --address 4 "$work/dense16.r\$s"; w16=$(write_verdict $? ramp 4 "$work/after16.r\$s" "$r16")
        ctl ramp write --address 2 "$work/dense8.r\$s"; w8=$(write_verdict $? ramp 2 "$work/after8.r\$s" "$r8")
        ctl menu write --address 4 "$work/dense.m\$s"; mw=$(write_verdict $? menu 4 "$work/after.m\$s" "$mr")
        cells=("$up" "$dl" "$r16" "$w16" "$r8" "$w8" "$mr" "$mw")
        printf '%-4s %-22s' "$seed" "$faults"
        for i in "${!cells[@]}"; do
            printf ' %-15s' "${cells[$i]}"
            total["${jobs[$i]}/${cells[$i]}"]=$(( ${total["${jobs[$i]}/${cells[$i]}"]:-0} + 1 ))
        done
        echo
    done
done
stop_sim
echo
echo "totals:"
for k in $(printf '%s\n' "${!total[@]}" | sort); do echo "  $k ${total[$k]}"; done
