#!/usr/bin/env bash
# Runs every fuzz target (or the named ones) under libFuzzer with the
# sanitizers, each for SECONDS (default 600), two at a time. New inputs are
# kept in build/sanitize/fuzz/work/<target>; a crash, leak or hang leaves its
# input in build/sanitize/fuzz/findings/ and fails the run.
# Usage: scripts/fuzz.sh [SECONDS] [target ...]     (targets: fuzz/fuzz_<target>.cpp)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer-env.sh"
seconds="${1:-600}"
shift || true
if (($#)); then
    targets=("$@")
else
    mapfile -t targets < <(cd "$root/fuzz" && ls fuzz_*.cpp | sed -e 's/^fuzz_//' -e 's/\.cpp$//')
fi

"$root/scripts/setup.sh" sanitize > /dev/null
build="$root/build/sanitize/fuzz"
mkdir -p "$build/findings" "$build/logs"
export QT_QPA_PLATFORM=offscreen

run_one() {
    local target="$1"
    mkdir -p "$build/work/$target"
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -dict="$root/fuzz/json.dict" -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
        "$build/work/$target" "$root/fuzz/corpus/$target" > "$build/logs/$target.log" 2>&1
}

failed=()
pids=()
names=()
for target in "${targets[@]}"; do
    run_one "$target" &
    pids+=($!)
    names+=("$target")
    if ((${#pids[@]} == 2)); then
        for i in "${!pids[@]}"; do
            wait "${pids[$i]}" || failed+=("${names[$i]}")
        done
        pids=()
        names=()
    fi
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
done

printf '%-18s %10s %8s %8s\n' target runs cov corpus
for target in "${targets[@]}"; do
    log="$build/logs/$target.log"
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' || true)
    cov=$(grep -oE '#[0-9]+.*cov: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | awk '{print $2}' || true)
    corpus=$(find "$build/work/$target" -type f | wc -l)
    printf '%-18s %10s %8s %8s\n' "$target" "${runs:-?}" "${cov:-?}" "$corpus"
done
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} (inputs in $build/findings, logs in $build/logs)"
    exit 1
fi
echo "no crash, leak or hang in ${seconds} s per target"
