#!/usr/bin/env bash
# Decoding speed side by side with two other lossless codecs' own decoders, on the same 16-bit
# stereo music: builds apedec, the fixture writer and the seek probe (the default build type),
# installs flac and wavpack when missing (Debian packages), makes the audio from real APE files
# of the shared fixtures, encodes it at every compression level and with flac -8 and
# wavpack -hh, and times each whole decoding process, alternating the decoders round by round.
# Two sources: "quiet" codes to a small share of its WAV size, so each value takes few bits;
# "loud" codes to about half of it, as music usually does, and shows what the entropy path
# costs. For each source it prints a Markdown table (the median of the rounds, in nanoseconds
# per channel-sample, and the ratios to flac -t and wvunpack -v; with --baseline also the
# figures of another apedec, such as the previous build, from the same rounds; where the
# processor's counters can be read, instructions and cycles per channel-sample), then where
# each level's time goes, from a sampling profile (perf): entropy decoding, prediction, NN
# filters, output and check. Last comes the seek latency of the level-5000 file.
#
#   bench/compare.sh [--cpu LEVEL] [--threads N] [--rounds R] [--seconds S] [--version V]
#                    [--source quiet|loud|both] [--baseline APEDEC] [--no-profile]
#
# --cpu and --threads are passed to apedec (default: its best kernels, one thread, so that the
# ratios compare single-threaded decoders); --version is the format version the writer makes
# (default 3990); R rounds (default 5) of S seconds of audio (default 300). Work files go to
# build/compare/. Progress goes to standard error when it is a terminal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build/compare
cpu=""
threads=1
rounds=5
seconds=300
version=3990
sources=(quiet loud)
baseline=""
profile=1
usage() {
  echo "usage: bench/compare.sh [--cpu LEVEL] [--threads N] [--rounds R] [--seconds S]" \
       "[--version V] [--source quiet|loud|both] [--baseline APEDEC] [--no-profile]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --source)
      case $2 in quiet|loud) sources=("$2") ;; both) sources=(quiet loud) ;; *) usage ;; esac
      shift 2 ;;
    --baseline) baseline=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --no-profile) profile=0; shift ;;
    *) usage ;;
  esac
done
progress() { [ -t 2 ] && printf '\r\033[K%s' "$*" >&2 || true; }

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
progress "building"
build=$work/build
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target apedec apewrite seek_latency >/dev/null
apedec=$build/tools/apedec
apewrite=$build/tools/apewrite
apedec_options=()
[ -n "$cpu" ] && apedec_options+=(--cpu "$cpu")
# A sampling profile needs perf and a kernel that lets it sample the processor clock.
if [ "$profile" = 1 ] && ! perf record -q -e cpu-clock -o "$work/probe.data" true >/dev/null 2>&1
then
  echo "compare.sh: perf cannot sample here; no profiles" >&2
  profile=0
fi
rm -f "$work/probe.data"
# The processor's counters: a virtual machine often gives none, and then the table says so.
counters=0
if perf stat -x, -e instructions:u,cycles:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
  counters=1
else
  echo "compare.sh: no instruction or cycle counters here (perf stat)" >&2
fi

real=${APE_REAL_FIXTURES:-$top/../shared/fixtures/real}
blocks=$((seconds * 44100))
channel_samples=$((blocks * 2))
le32() {
  local v=$1
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
  printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
# S seconds of audio from a real file: its PCM, repeated, behind a 44-byte WAV header.
make_audio() { # real file, output
  local source=$work/source.wav bytes=$((blocks * 4))
  "$apedec" decode "$1" -o "$source" -f 2>/dev/null
  tail -c +45 "$source" > "$work/source.pcm"
  local copies=$((bytes / $(stat -c %s "$work/source.pcm") + 1))
  {
    printf 'RIFF'; le32 $((bytes + 36)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
    printf 'data'; le32 $bytes
    for _ in $(seq "$copies"); do cat "$work/source.pcm"; done > "$work/repeated.pcm"
    head -c $bytes "$work/repeated.pcm"
  } > "$2.part"
  rm -f "$source" "$work/source.pcm" "$work/repeated.pcm"
  mv "$2.part" "$2"
}

levels=(1000 2000 3000 4000 5000)
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
per_sample() { awk -v t="$1" -v n="$channel_samples" 'BEGIN {printf "%.1f", t / n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# Instructions and cycles per channel-sample of one more run of a decoder, counted in user
# space: "i / c" (a counter the machine does not give shows as -).
per_sample_counts() { # command...
  perf stat -x, -e instructions:u,cycles:u -- "$@" 2>&1 >/dev/null | awk -F, -v n="$channel_samples" '
    $3 ~ /^instructions/ { i = $1 } $3 ~ /^cycles/ { c = $1 }
    END {
      fi = i ~ /^[0-9]+$/ ? sprintf("%.0f", i / n) : "-"
      fc = c ~ /^[0-9]+$/ ? sprintf("%.0f", c / n) : "-"
      printf "%s / %s", fi, fc
    }'
}

# Where one decode's time goes: the profile's samples by function and source file (inlined
# code counts for the file it comes from), summed into the stages of decoding.
profile_row() { # name, apedec file
  local data=$work/profile.data
  perf record -q -e cpu-clock -F 2000 -o "$data" -- \
    "$apedec" "${apedec_options[@]}" verify --threads "$threads" "$2" >/dev/null 2>&1
  perf report -i "$data" --stdio --no-children --sort sym,srcfile -F overhead,sym,srcfile \
      -t '|' -q 2>/dev/null | awk -F'|' -v name="$1" '
    {
      share = $1 + 0; sym = $2; file = $3
      # The NN kernels inline the intrinsics of their instruction sets: named by function.
      if (sym ~ /[Nn]eural|Memory(256|512)|(Pair|Long|Short)Run|RunOfOrder/ || file ~ /neural/)
        stage = "nn"
      else if (sym ~ /[Cc]rc32/ || file ~ /crc32/) stage = "check"
      else if (file ~ /range_cursor|range_decoder|bit_reader/) stage = "entropy"
      else if (file ~ /stage_predictor|wrap_arith|codec_arith/) stage = "prediction"
      else if (file ~ /sample_writer|frame_decoder|mem(cpy|move|set)/ || sym ~ /mem(cpy|move)/)
        stage = "output"
      else stage = "other"
      total[stage] += share
    }
    END {
      printf "| %s | %.0f %% | %.0f %% | %.0f %% | %.0f %% | %.0f %% | %.0f %% |\n", name,
        total["entropy"], total["prediction"], total["nn"], total["output"], total["check"],
        total["other"]
    }'
  rm -f "$data"
}

model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
kernels=$("$apedec" "${apedec_options[@]}" cpu | tr '\n' ' ' | sed 's/ *$//')
for source in "${sources[@]}"; do
  case $source in
    quiet) real_file=$real/v3990-l3000-stereo16.ape ;;
    loud) real_file=$real/v3990-l5000-stereo16.ape ;;
  esac
  dir=$work/$source-${seconds}s
  mkdir -p "$dir"
  wav=$dir/audio.wav
  if [ ! -f "$wav" ]; then
    progress "$source: making $seconds s of audio"
    make_audio "$real_file" "$wav"
  fi

  # The encoded files: every level at the chosen version, and the two peers.
  for level in "${levels[@]}"; do
    progress "$source: encoding level $level"
    "$apewrite" --version "$version" --level "$level" "$wav" "$dir/l$level.ape" >/dev/null 2>&1
    if ! "$apedec" verify --threads 1 "$dir/l$level.ape" >/dev/null; then
      echo "compare.sh: the level $level file of version $version does not decode cleanly" >&2
      exit 1
    fi
  done
  progress "$source: encoding flac -8 and wavpack -hh"
  flac -8 -s -f "$wav" -o "$dir/audio.flac"
  wavpack -hh -q -y "$wav" -o "$dir/audio.wv" 2>/dev/null

  names=()
  commands=()
  for level in "${levels[@]}"; do
    names+=("level $level")
    commands+=("$apedec ${apedec_options[*]} verify --threads $threads $dir/l$level.ape")
  done
  names+=("FLAC -8 (flac -t)" "WavPack -hh (wvunpack -v)")
  commands+=("flac -t -s $dir/audio.flac" "wvunpack -v -q $dir/audio.wv")
  peers=${#levels[@]}
  if [ -n "$baseline" ]; then
    for level in "${levels[@]}"; do
      commands+=("$baseline ${apedec_options[*]} verify --threads $threads $dir/l$level.ape")
    done
  fi

  # Alternating rounds: every decoder once per round, so that drift of the machine's speed
  # touches them all alike. Times in nanoseconds.
  declare -A times=()
  for round in $(seq "$rounds"); do
    for i in "${!commands[@]}"; do
      progress "$source: round $round of $rounds, decoder $((i + 1)) of ${#commands[@]}"
      start=$(date +%s%N)
      ${commands[$i]} >/dev/null 2>&1
      end=$(date +%s%N)
      times[$i]="${times[$i]:-} $((end - start))"
    done
  done
  progress ""

  flac_ns=$(echo "${times[$peers]}" | median)
  wv_ns=$(echo "${times[$((peers + 1))]}" | median)
  share=$(awk -v a="$(stat -c %s "$dir/l2000.ape")" -v w="$(stat -c %s "$wav")" \
    'BEGIN {printf "%.0f", 100 * a / w}')
  echo "Source: $source ($(basename "$real_file")'s audio repeated to $seconds s; level 2000" \
       "codes it to $share % of its WAV size)"
  echo "CPU: $model; apedec kernels: $kernels; threads: $threads; version $version files;" \
       "median of $rounds alternating rounds, whole process"
  echo
  header="| decoder | ns per channel-sample | × flac -t | × wvunpack -v |"
  rule="|---|---|---|---|"
  if [ -n "$baseline" ]; then
    header="$header previous build | × previous |"
    rule="$rule---|---|"
  fi
  if [ "$counters" = 1 ]; then
    header="$header instructions / cycles per channel-sample |"
    rule="$rule---|"
  fi
  echo "$header"
  echo "$rule"
  for i in $(seq 0 $((peers + 1))); do
    ns=$(echo "${times[$i]}" | median)
    row="| ${names[$i]} | $(per_sample "$ns") | $(ratio "$ns" "$flac_ns") | $(ratio "$ns" "$wv_ns") |"
    if [ -n "$baseline" ]; then
      if [ "$i" -lt "$peers" ]; then
        old=$(echo "${times[$((peers + 2 + i))]}" | median)
        row="$row $(per_sample "$old") ($(ratio "$old" "$flac_ns") / $(ratio "$old" "$wv_ns"))"
        row="$row | $(ratio "$ns" "$old") |"
      else
        row="$row | |"
      fi
    fi
    if [ "$counters" = 1 ]; then
      progress "$source: counting ${names[$i]}"
      # shellcheck disable=SC2086 # the command is a list of words
      row="$row $(per_sample_counts ${commands[$i]}) |"
      progress ""
    fi
    echo "$row"
  done
  echo
  if [ "$profile" = 1 ]; then
    echo "Where the time goes (share of the profile's samples, one decode per level):"
    echo
    echo "| file | entropy decoding | prediction | NN filters | output | check | other |"
    echo "|---|---|---|---|---|---|---|"
    for level in "${levels[@]}"; do
      progress "$source: profiling level $level"
      profile_row "level $level" "$dir/l$level.ape"
    done
    progress ""
    echo
  fi
  unset times
done
seek=$("$build/bench/seek_latency" "$dir/l5000.ape" 50)
echo "Seek latency, level 5000 (SeekToBlock to first block): $seek"
