#!/usr/bin/env bash
# Builds the player's libFuzzer target with clang (a separate small build).
#
#   tests/fuzz/build.sh [BUILD_DIR]          -> BUILD_DIR/fuzz_player (default build-fuzz)
#   BUILD_DIR/fuzz_player -max_total_time=600 -rss_limit_mb=2048 CORPUS_DIR [SEEDS...]
#
# UBSan reports, ASan faults, leaks, timeouts and out-of-memory each end the
# input as a finding.
# Seeds: any .swf files, read in place, e.g.
#   -seed_inputs=$(find ../shared/swf-corpus -name test.swf | paste -sd,)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build-fuzz}"
mkdir -p "$OUT/obj"
CXX="${CXX:-clang++}"
FLAGS=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/src" -isystem /usr/include/stb)
objs=()
# A changed header rebuilds everything.
if [[ -f "$OUT/fuzz_player" ]] && [[ -n "$(find "$ROOT/src/swf" -name '*.h' -newer "$OUT/fuzz_player")" ]]; then
    rm -f "$OUT"/obj/*.o
fi
for src in $(find "$ROOT/src/swf" -name '*.cpp' | sort); do
    obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr '/' '_').o"
    if [[ ! -f "$obj" || "$src" -nt "$obj" ]]; then
        "$CXX" "${FLAGS[@]}" -c "$src" -o "$obj" &
    fi
    objs+=("$obj")
    while (( $(jobs -r | wc -l) >= $(nproc) )); do sleep 0.1; done
done
wait
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$ROOT/tests/fuzz/fuzz_player.cpp" "${objs[@]}" -lz -o "$OUT/fuzz_player"
echo "$OUT/fuzz_player"
