#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix of the build tree:
#   wine-run.sh ARCH PREFIX PROGRAM [ARGS...]   run PROGRAM (a missing prefix is created first)
#   wine-run.sh ARCH PREFIX --boot              create or update the prefix, wait until ready
# ARCH is win32 (a 32-bit prefix) or win64 (a 64-bit prefix, which runs 64-bit programs and,
# through its 32-bit side, 32-bit ones too).
# Wine's output is silenced (WINEDEBUG=-all); audio goes to a null ALSA device, so the
# renderers open on machines without sound hardware; the program's exit code is returned.
set -euo pipefail

arch=$1
prefix=$2
shift 2
root=$(dirname "$prefix")
mkdir -p "$root"

export WINEPREFIX=$prefix
export WINEARCH=$arch
export WINEDEBUG=-all
# No first-run installers for .NET or the HTML engine; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export HOME=$root/wine-home
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$HOME/.asoundrc" ]; then
  # Written under a name of this process's own and then moved: the prefixes of one build
  # share the folder, and their first tests start at once.
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc.$$"
  mv -f "$HOME/.asoundrc.$$" "$HOME/.asoundrc"
fi

# One boot per prefix, even when several tests start at once.
boot() {
  exec 9>"$prefix.lock"
  flock 9
  # On a busy machine Wine sometimes dies while it creates a prefix ("could not load
  # kernel32.dll"), leaving one that never starts a program: such a prefix is removed and
  # made again, up to three times.
  local attempt
  for attempt in 1 2 3; do
    [ -f "$prefix/.booted" ] && break
    if wineboot -i </dev/null >/dev/null 2>&1 9>&- && wineserver -w 9>&-; then
      touch "$prefix/.booted"
    else
      echo "wine-run.sh: creating $prefix failed (attempt $attempt of 3)" >&2
      wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
      rm -rf "${prefix:?}"
    fi
  done
  [ -f "$prefix/.booted" ] || { flock -u 9; exit 1; }
  flock -u 9
  exec 9>&-
}

if [ "${1:-}" = --boot ]; then
  boot
  exit 0
fi
[ -f "$prefix/.booted" ] || boot
# A server that outlives short gaps between tests, so that a new process never meets one
# that is shutting down (the default lingers 3 s), which Wine does not survive reliably.
# Its helper processes start here too, detached from the caller's output: a helper that
# inherited a test's output would keep CTest waiting for it as long as the server lives.
exec 9>"$prefix.lock"
flock 9
if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then  # fails when one runs already
  wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
fi
flock -u 9
exec 9>&-
# Under heavy load Wine's own loader now and then fails while starting or leaving a process,
# before or after the program's own code has run (about one process in a few hundred here):
# it dies of a signal, or it cannot create the process at all and says so in a line of its own
# on the standard output ("ShellExecuteEx failed"). Neither is a result of the program: run it
# once more. A program that fails or crashes inside Windows ends with an exit code and its own
# output, and is never repeated. The output passes through as it comes, and a copy is kept so
# that the loader's line can be found in it.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
run() {
  status=0
  wine "$@" | tee "$output" || status=${PIPESTATUS[0]}
}
run "$@"
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
  echo "wine-run: Wine itself ended by signal $((status - 128)); running the program again" >&2
  run "$@"
elif [ "$status" -ne 0 ] && grep -q '^ShellExecuteEx failed' "$output"; then
  echo "wine-run: Wine could not start the program; running it again" >&2
  run "$@"
fi
exit "$status"
