#!/bin/sh
# Runs the benchmarks of a build folder (make bench). Every benchmark is
# repeated and reported by its median, mean and spread, followed by one
# "median" line per benchmark to compare from one run to the next. The full
# results also go to BUILD/bench-results.json.
#
# The main window's steps (the Window benchmarks) run in a process of their
# own for each size of setup, as the application runs: one window over one
# host setup, in a heap that the model's benchmarks have not been through
# (thousands of stages of up to 8,192 slices made and freed leave the
# window's components and trees scattered over the memory, and every step
# slower by a third to a half than the application ever is). Their results
# go to BUILD/bench-window-SIZE.json.
#
# BENCH_ARGS passes further options, e.g. BENCH_ARGS=--benchmark_filter=Drag;
# with them, everything chosen runs in one process.
set -eu
build="$1"
binary="$build/bench/corvadine_bench"
repetitions="${BENCH_REPETITIONS:-10}"

# Stage items are JUCE components: give them a display when none is set. The
# main window's steps are timed full screen at 1920 x 1080 in true colour.
run=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    run="$(dirname "$0")/with-display.sh"
fi

bench() {
    out="$1"
    shift
    $run "$binary" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_display_aggregates_only=true \
        --benchmark_out="$build/$out" \
        --benchmark_out_format=json \
        "$@"
}

if [ -n "${BENCH_ARGS:-}" ]; then
    # shellcheck disable=SC2086
    bench bench-results.json $BENCH_ARGS
    exit
fi

bench bench-results.json --benchmark_filter='-^Window'

for size in 256 2048 8192; do
    printf '\nThe main window at %s slices, in a process of its own:\n\n' "$size"
    bench "bench-window-$size.json" --benchmark_filter="^Window[A-Za-z]*/$size/"
done
