#!/usr/bin/env bash
# Plays an APE file through the DirectShow filter under Wine, as a Windows media player would:
#   scripts/play.sh [FILE] [--wav OUT] [--mf] [--x64]
# Installs what is missing, builds the native tools (for the bundled sample) and the Windows
# module and player, registers the module in a private Wine prefix of the build tree and runs
# the player on FILE, or on the bundled sample when no FILE is given. With --wav OUT the PCM
# that reaches the renderer side is written to OUT instead of being played. With --x64 the
# 64-bit module and player play, in a 64-bit prefix; without it the 32-bit ones. With --mf it
# plays through the module's Media Foundation source and a media session, as the players of
# Windows 10 and 11 do; one prefix serves both ways, in any order. APE_PLAY_PREFIX names
# another prefix folder. The builds are the test command's own (scripts/configurations.sh).
# On a machine without a sound device, Wine's audio goes to a null ALSA device. Exit code:
# the player's (0 played, 1 could not play or write, 2 bad usage, 3 frames failed their
# check), or 1 when the build fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${APE_BUILD_DIR:-$top/build}
jobs=$(nproc)

usage() { echo "usage: scripts/play.sh [FILE] [--wav OUT] [--mf] [--x64]" >&2; exit 2; }
file=
wav=
x64=false
mf=false
while [ $# -gt 0 ]; do
  case $1 in
    --wav) [ $# -ge 2 ] || usage; wav=$2; shift 2 ;;
    --x64) x64=true; shift ;;
    --mf) mf=true; shift ;;
    -h|--help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    -*) usage ;;
    *) [ -z "$file" ] || usage; file=$1; shift ;;
  esac
done
if [ -n "$file" ] && [ ! -f "$file" ]; then
  echo "play: no such file: $file" >&2
  exit 1
fi

# shellcheck source=scripts/install-deps.sh
source "$top/scripts/install-deps.sh"
ape_install_deps

log=$build/play-build.log
mkdir -p "$build"
: > "$log"
run_logged() { # what, command...
  local what=$1; shift
  if ! "$@" >>"$log" 2>&1; then
    echo "play: $what failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

# The same configurations as the test command, so that both share their build folders and
# switching between them rebuilds nothing.
# shellcheck source=scripts/configurations.sh
source "$top/scripts/configurations.sh"
if [ -z "$file" ]; then
  echo "== building the native tools and the sample"
  run_logged "configuring the native build" ape_configure native
  run_logged "building the sample" cmake --build "$build/native" -j "$jobs" --target player_sample
fi
if $x64; then
  target=windows64 arch=win64
else
  target=windows arch=win32
fi
echo "== building the module and the player ($target)"
run_logged "configuring the Windows build" ape_configure "$target"
run_logged "building the module and the player" \
  cmake --build "$build/$target" -j "$jobs" --target QuillfenAPEDec apeplay

# Wine paths: every host path is reachable through drive Z:.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

wine_root=$build/$target/wine
export WINEPREFIX=${APE_PLAY_PREFIX:-$wine_root/play-prefix}
export WINEARCH=$arch
export WINEDEBUG=-all
# No first-run installers. The prefix is made with Wine's media components in place (a media
# session needs Wine's resampler, which lives with its media parsers), so that one prefix
# serves both ways of playing in any order; the DirectShow way then leaves the parsers out
# when it runs, as the graph needs none of them.
boot_overrides="mscoree,mshtml="
if $mf; then
  play_overrides=$boot_overrides
else
  play_overrides="mscoree,mshtml,winegstreamer="
fi
export WINEDLLOVERRIDES=$boot_overrides
unset DISPLAY WAYLAND_DISPLAY
quiet_alsa=0
if [ ! -e /dev/snd ] || ! grep -q '[0-9]' /proc/asound/cards 2>/dev/null; then
  echo "== no sound device here: playing into a null audio device"
  export HOME=$wine_root/play-home
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
  quiet_alsa=1
fi

# Without sound hardware the ALSA library inside Wine complains on stderr (it finds no MIDI
# sequencer device); those lines say nothing about the file and are dropped. On a terminal the
# player runs on a terminal of its own (script), so that it still draws its progress line.
drop_alsa_lines() {
  perl -e '$| = 1; my $b = "";
    while (sysread(STDIN, my $c, 65536)) {
      $b .= $c;
      $b =~ s/^ALSA lib [^\n]*\n//mg;
      my $rest = substr($b, rindex($b, "\n") + 1);
      my $hold = (index("ALSA lib ", $rest) == 0 || index($rest, "ALSA lib ") == 0) ? length($rest) : 0;
      print substr($b, 0, length($b) - $hold);
      $b = substr($b, length($b) - $hold);
    }
    print $b;'
}
run_player() { # program arguments...
  if [ "$quiet_alsa" -eq 0 ]; then
    wine "$@"
  elif [ -t 1 ] && [ -t 2 ]; then
    local command
    printf -v command '%q ' wine "$@"
    script -qefc "$command" /dev/null | drop_alsa_lines
    return "${PIPESTATUS[0]}"
  else
    { wine "$@" 2>&1 1>&3 3>&- | drop_alsa_lines >&2 3>&-; return "${PIPESTATUS[0]}"; } 3>&1
  fi
}

mkdir -p "$wine_root" "$(dirname "$WINEPREFIX")"
# A prefix made earlier without Wine's media components (as this script once made them) is
# brought up to date with them, once.
# On a busy machine Wine sometimes dies while it creates a prefix ("could not load
# kernel32.dll"): a new prefix that fails is removed and made again, up to three times.
if [ ! -f "$WINEPREFIX/.booted-with-media" ]; then
  echo "== preparing a private Wine prefix ($WINEPREFIX)"
  fresh=false
  [ -d "$WINEPREFIX" ] || fresh=true
  for attempt in 1 2 3; do
    if wineboot -u >>"$log" 2>&1 && wineserver -w; then
      touch "$WINEPREFIX/.booted-with-media"
      break
    fi
    echo "== preparing the prefix failed (attempt $attempt of 3)" >>"$log"
    wineserver -k >/dev/null 2>&1 || true
    $fresh && rm -rf "${WINEPREFIX:?}"
  done
  if [ ! -f "$WINEPREFIX/.booted-with-media" ]; then
    echo "play: preparing the Wine prefix failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
fi
echo "== registering QuillfenAPEDec.ax"
run_logged "registering the module" \
  wine regsvr32 /s "$(winpath "$build/$target/module/QuillfenAPEDec.ax")"

if [ -z "$file" ]; then
  file=$build/native/tools/sample.ape
  echo "== no file given: playing the bundled sample"
fi
args=("$(winpath "$file")")
[ -z "$wav" ] || args+=(--wav "$(winpath "$wav")")
if $mf; then args+=(--mf); fi
echo "== playing $file"
status=0
run_player "$build/$target/tools/apeplay.exe" "${args[@]}" || status=$?
exit "$status"
