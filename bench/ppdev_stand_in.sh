#!/bin/sh
# How fast build/pexaro's ppdev path runs through the tests' stand-in for the
# kernel, and what each cartridge byte costs in ioctls: a READ without
# verification of pexaro-sim's demo cartridge (256 KiB in bank 0), less a
# TEST LOOPBACK run for what every command costs before it starts.
#   bench/ppdev_stand_in.sh [BUILD]        (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs pexaro through the stand-in, its account in $work/$1; pexaro's exit
# status is 1 for success.
run() {
    account=$1
    shift
    status=0
    LD_PRELOAD="$build/libpexaro_stand_in.so" PEXARO_STAND_IN_LOG="$work/$account" \
        "$build/pexaro" "$@" >/dev/null || status=$?
    [ "$status" -eq 1 ] || { echo "pexaro $* failed (status $status)" >&2; exit 1; }
}

run start test loopback
begin=$(date +%s%N)
run read -n read "$work/demo.lnx" bench stand-in
end=$(date +%s%N)

awk -v ns=$((end - begin)) '
    FILENAME ~ /start$/ { start[$1] = $2; next }
    { n[$1] = $2 }
    END {
        io = n["writes"] + n["reads"]
        printf "port accesses         %d (%d writes, %d reads)\n", io, n["writes"], n["reads"]
        printf "run time              %.3f s\n", ns / 1e9
        printf "accesses per second   %.1f million\n", io / (ns / 1e3)
        # Eight status reads fetch one cartridge byte.
        bytes = (n["reads"] - start["reads"]) / 8
        printf "ioctls per byte       %.3f over the %d cartridge bytes fetched (sizing included)\n",
               (io - start["writes"] - start["reads"]) / bytes, bytes
        printf "direct I/O            tried %d time(s), refused by the stand-in\n", n["ioperm"]
    }' "$work/start" "$work/read"
