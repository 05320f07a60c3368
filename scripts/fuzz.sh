#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs one of them:
#   scripts/fuzz.sh TARGET [SECONDS [WORKERS]]   (defaults: 600 seconds, 4 workers)
# TARGET is one of open_info, decode_seek, tag_reader, link_file, legacy_decode, api_decode. The engine
# starts from the committed seeds (fuzz/corpus/TARGET) and the real files (APE_REAL_FIXTURES,
# read where they are), keeps what it finds in BUILD/fuzz-work/TARGET/corpus and writes every
# finding to BUILD/fuzz-work/TARGET/ (crash-*, timeout-*, oom-*). A finding goes into
# fuzz/regressions/TARGET/ under a name that says what it caught, and the test command
# replays it from there. The last lines of the log give executions per second and coverage
# ("cov", edges reached).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${APE_BUILD_DIR:-$top/build}
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS [WORKERS]]}
seconds=${2:-600}
workers=${3:-4}
real=${APE_REAL_FIXTURES:-$top/../shared/fixtures/real}

cmake -S "$top" -B "$build/fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DAPE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/fuzz" --target "${target}_fuzz"

work=$build/fuzz-work/$target
mkdir -p "$work/corpus"
# The engine's jobs read the dictionary while they start: a copy, so that editing or checking
# out the sources meanwhile does not stop them.
cp "$top/fuzz/ape.dict" "$work/ape.dict"
seeds=("$top/fuzz/corpus/$target")
[ -d "$real" ] && seeds+=("$real")
cd "$work"
# Inputs up to 64 KiB (APE_FUZZ_MAX_LEN); a single allocation above 128 MiB counts as a finding,
# as does an input that takes more than 10 s. The decoding targets run faster on shorter inputs:
# a file's coded values are decoded once per pass and per seek.
case $target in
  decode_seek|legacy_decode|link_file|api_decode) max_len=${APE_FUZZ_MAX_LEN:-16384} ;;
  *) max_len=${APE_FUZZ_MAX_LEN:-65536} ;;
esac
"$build/fuzz/fuzz/${target}_fuzz" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 \
  -ignore_ooms=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=128 -dict="$work/ape.dict" -artifact_prefix="$work/" -print_final_stats=1 \
  "$work/corpus" "${seeds[@]}" 2>&1 | tee "$work/log-$(date +%Y%m%d-%H%M%S).txt"
