#!/bin/sh
# libFuzzer runs, one target after another, each for SECONDS (default 300):
# the table's data, index and BLOB files (each opened, verified and
# repaired) and the expression parser and evaluator. Builds build-fuzz with
# clang, ASan and UBSan; the corpora grow in build-fuzz/corpus/ from run to
# run, crashing inputs land in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS [data|index|blob|expression]...]   (default: all four)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-300}
[ $# -gt 0 ] && shift
KINDS=${*:-data index blob expression}
BUILD="$ROOT/build-fuzz"
"$ROOT/scripts/install-deps.sh" --fuzz

LAUNCHER=""
command -v ccache >/dev/null && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDOR_FUZZ=ON -DVELDOR_SANITIZE=ON -DVELDOR_BENCH=OFF $LAUNCHER >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target expression-fuzz table-data-fuzz \
    table-index-fuzz table-blob-fuzz table_fuzz_short

# Seeds: the sound table's files and the committed expression corpus.
"$BUILD/tests/table_fuzz_short" --seeds "$BUILD/seeds"
mkdir -p "$BUILD/artifacts"

SUMMARY=""
run() {  # run NAME SEEDS LIBFUZZER_FLAGS...
    name=$1
    seeds=$2
    shift 2
    mkdir -p "$BUILD/corpus/$name"
    log="$BUILD/artifacts/$name.log"
    touch "$log.start"
    echo "== $name: ${SECONDS_EACH}s"
    status=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$BUILD/bin/$name" -max_total_time="$SECONDS_EACH" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$BUILD/artifacts/$name-" "$@" "$BUILD/corpus/$name" "$seeds" \
        >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    last=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    found=$(find "$BUILD/artifacts" -name "$name-*" -newer "$log.start" 2>/dev/null | wc -l)
    line="$name: ${execs:-?} execs (${speed:-?}/s), ${last:-no coverage line}, exit $status, $found new artifacts"
    echo "$line"
    SUMMARY="$SUMMARY$line
"
}
# A table file mutates at its full size (plus room to grow) from the start.
for kind in $KINDS; do
    case $kind in
    data | index | blob)
        seed_size=$(wc -c <"$BUILD/seeds/$kind/sound")
        run "table-$kind-fuzz" "$BUILD/seeds/$kind" -max_len=$((seed_size + 4096)) -len_control=0
        ;;
    expression) run expression-fuzz "$ROOT/tools/fuzz/corpus" -max_len=4096 ;;
    *) echo "unknown target $kind (data, index, blob or expression)" >&2; exit 2 ;;
    esac
done

echo
echo "Summary (logs in $BUILD/artifacts):"
printf '%s' "$SUMMARY"
# Fails when any target stopped on a finding.
! printf '%s' "$SUMMARY" | grep -v 'exit 0, 0 new artifacts' | grep -q .
