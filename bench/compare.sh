#!/usr/bin/env bash
# Decoding speed side by side with two other lossless codecs' own decoders, on the same 60 s
# of 16-bit stereo music: builds apedec, the fixture writer and the seek probe (the default
# build type), installs flac and wavpack when missing (Debian packages), makes the audio from
# a real APE file of the shared fixtures, encodes it at every compression level and with
# flac -8 and wavpack -hh, and times each whole decoding process, alternating the decoders
# round by round. Prints a Markdown table: the median of the rounds, in nanoseconds per
# channel-sample, and the ratios to flac -t and wvunpack -v; then the seek latency of the
# level-5000 file.
#
#   bench/compare.sh [--cpu LEVEL] [--threads N] [--rounds R] [--version V]
#
# --cpu and --threads are passed to apedec (default: its best kernels, one thread, so that
# the ratios compare single-threaded decoders); --version is the format version the writer
# makes (default 3990); R rounds (default 7). Work files go to build/compare/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build/compare
cpu=""
threads=1
rounds=7
version=3990
while [ $# -gt 0 ]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    *) echo "usage: bench/compare.sh [--cpu LEVEL] [--threads N] [--rounds R] [--version V]" >&2
       exit 2 ;;
  esac
done

# The build and the peer decoders.
missing=()
for p in flac wavpack; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
build=$work/build
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target apedec apewrite seek_latency >/dev/null
apedec=$build/tools/apedec
apewrite=$build/tools/apewrite
apedec_options=()
[ -n "$cpu" ] && apedec_options+=(--cpu "$cpu")

# 60 s of audio: the PCM of a real file, repeated, behind a 44-byte WAV header.
real=${APE_REAL_FIXTURES:-$top/../shared/fixtures/real}/v3990-l3000-stereo16.ape
mkdir -p "$work"
wav=$work/audio.wav
blocks=$((60 * 44100))
if [ ! -f "$wav" ]; then
  "$apedec" decode "$real" -o "$work/source.wav" -f 2>/dev/null
  le32() { local v=$1; printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"; }
  bytes=$((blocks * 4))
  {
    printf 'RIFF'; le32 $((bytes + 36)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
    printf 'data'; le32 $bytes
    tail -c +45 "$work/source.wav" > "$work/source.pcm"
    copies=$((bytes / $(stat -c %s "$work/source.pcm") + 1))
    for _ in $(seq "$copies"); do cat "$work/source.pcm"; done > "$work/repeated.pcm"
    head -c $bytes "$work/repeated.pcm"
  } > "$wav.part"
  rm -f "$work/source.pcm" "$work/repeated.pcm"
  mv "$wav.part" "$wav"
fi

# The encoded files: every level at the chosen version, and the two peers.
levels=(1000 2000 3000 4000 5000)
for level in "${levels[@]}"; do
  "$apewrite" --version "$version" --level "$level" "$wav" "$work/l$level.ape" >/dev/null
  if ! "$apedec" verify --threads 1 "$work/l$level.ape" >/dev/null; then
    echo "compare.sh: the level $level file of version $version does not decode cleanly" >&2
    exit 1
  fi
done
flac -8 -s -f "$wav" -o "$work/audio.flac"
wavpack -hh -q -y "$wav" -o "$work/audio.wv" 2>/dev/null

names=()
commands=()
for level in "${levels[@]}"; do
  names+=("level $level")
  commands+=("$apedec ${apedec_options[*]} verify --threads $threads $work/l$level.ape")
done
names+=("FLAC -8 (flac -t)" "WavPack -hh (wvunpack -v)")
commands+=("flac -t -s $work/audio.flac" "wvunpack -v -q $work/audio.wv")

# Alternating rounds: every decoder once per round, so that drift of the machine's speed
# touches them all alike. Times in nanoseconds.
declare -A times
for _ in $(seq "$rounds"); do
  for i in "${!commands[@]}"; do
    start=$(date +%s%N)
    ${commands[$i]} >/dev/null 2>&1
    end=$(date +%s%N)
    times[$i]="${times[$i]:-} $((end - start))"
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
channel_samples=$((blocks * 2))
per_sample() { awk -v t="$1" -v n="$channel_samples" 'BEGIN {printf "%.1f", t / n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

flac_ns=$(echo "${times[5]}" | median)
wv_ns=$(echo "${times[6]}" | median)
model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
kernels=$("$apedec" "${apedec_options[@]}" cpu | tr '\n' ' ')
echo "CPU: $model; apedec kernels: $kernels; threads: $threads; version $version files;" \
     "median of $rounds alternating rounds, whole process"
echo
echo "| decoder | ns per channel-sample | × flac -t | × wvunpack -v |"
echo "|---|---|---|---|"
for i in "${!commands[@]}"; do
  ns=$(echo "${times[$i]}" | median)
  echo "| ${names[$i]} | $(per_sample "$ns") | $(ratio "$ns" "$flac_ns") | $(ratio "$ns" "$wv_ns") |"
done
seek=$("$build/bench/seek_latency" "$work/l5000.ape" 50)
echo "| seek latency, level 5000 (SeekToBlock to first block) | $seek | | |"
