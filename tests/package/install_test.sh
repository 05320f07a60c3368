#!/usr/bin/env bash
# The release's installer under Wine, in a fresh prefix, run silently as an administrator runs it:
#   win64    on 64-bit Windows: the files in both Program Files folders, both modules registered
#            in their own registry views (classes, filter mapper, extensions), the uninstall entry;
#            the installed 64-bit player and the archive's 32-bit one play FILE by its extension
#            key into the PCM that apedec decodes natively; the uninstaller leaves no file, and
#            the registry exported afterwards is the one exported before the install
#   upgrade  the older release first, then this one over it: one entry, the new files; the
#            uninstaller, waited for, exits 0
#   held     the older release, its 64-bit module held by one running program and its 32-bit
#            one by another, as Explorer and players hold them: this one installed over it exits
#            3010 (a restart is needed), the new files and keys in place, a player started now
#            plays FILE through the new module while the holders run; the restart
#            (wineboot -r) takes the earlier files away; then with the new modules held, the
#            uninstall exits 3010 with every key of ours gone at once, and after the restart no
#            file of ours is left
#   upgrade-failed  the older release, then this one over it failing: first a new file cannot
#            be written, then an installed one cannot be renamed aside (a program holds it open
#            without sharing its deletion) after others were: each time the install exits 2 and
#            the older release stays installed, registered and playing
#   win32    on 32-bit Windows: only the 32-bit module and tools, played and uninstalled the same
#   failed   a registration that fails (the system's filter mapper is not there): the install
#            fails and leaves nothing, files or keys
#   install_test.sh SCENARIO WORK DIST OLD_DIST VERSION OLD_VERSION APEDEC FILE HOLDERS
# HOLDERS is the folder of module_holder.exe built for each width (x86/, x64/).
set -euo pipefail
export LC_ALL=C # listings sorted byte by byte
scenario=$1 work=$2 dist=$3 old_dist=$4 version=$5 old_version=$6 apedec=$7 file=$8 holders=$9
top=$(cd "$(dirname "$0")/../.." && pwd)
# The scenarios that play need the real file; without it they are skipped (status 77).
[ -z "${APE_REAL_FIXTURES:-}" ] || file=$APE_REAL_FIXTURES/$(basename "$file")
if [ ! -f "$file" ] && [[ " win64 win32 held upgrade-failed " == *" $scenario "* ]]; then
  echo "skipped: the real APE files are not there ($file)"
  exit 77
fi
arch=win64
[ "$scenario" = win32 ] && arch=win32
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
run() { "$top/cmake/wine-run.sh" "$arch" "$prefix" "$@"; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

readonly source_clsid="{3C843705-74FB-4F2E-8A37-4D153D373CF1}"
readonly parser_clsid="{5947E5AE-DD14-4FB3-921D-AE1092EE0319}"
readonly instances='HKLM\Software\Classes\CLSID\{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance'
readonly uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
readonly uninstall_key="$uninstall_root\\QuillfenAPE"
drive_c=$prefix/drive_c
if [ "$arch" = win64 ]; then
  folder="$drive_c/Program Files/Quillfen APE"
  folder32="$drive_c/Program Files (x86)/Quillfen APE"
  views="64 32"
else
  folder="$drive_c/Program Files/Quillfen APE"
  folder32=$folder
  views=32
fi

# The value NAME (empty: the default value) of KEY in the registry view VIEW (32 or 64), or
# nothing when it is not there.
reg_value() {
  local view=$1 key=$2 name=$3 args
  if [ -z "$name" ]; then args=(/ve); else args=(/v "$name"); fi
  { run reg query "$key" "${args[@]}" "/reg:$view" 2>/dev/null || true; } | tr -d '\r' |
    sed -n 's/^    .*    REG_[A-Z_]*    //p'
}
expect_value() { # view key name expected
  local got
  got=$(reg_value "$1" "$2" "$3")
  [ "${got,,}" = "${4,,}" ] || fail "$2 [$3] in the $1-bit view is \"$got\", not \"$4\""
}

# Everything under HKEY_LOCAL_MACHINE (both views), exported by the system's regedit, but what
# the system itself writes when it pleases: the display adapters' keys (Wine's display driver
# records each start's adapter, and its failure without a display, under a new GUID whenever
# a program first opens the display) and the list of files to delete at the next restart.
export_registry() {
  run regedit /E "$(winpath "$work/$1.reg")" HKEY_LOCAL_MACHINE
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg" | tr -d '\r' | awk '
    /^\[/ { key = tolower($0)
             skip = key ~ /\\control\\video(\\|\])/ ||
                    key == "[hkey_local_machine\\hardware\\devicemap\\video]" }
    skip { next }
    continued { continued = /\\$/; next }
    /^"PendingFileRenameOperations"=/ { continued = /\\$/; next }
    { print }' > "$work/$1.txt"
}

# The exit code of the command LINE, run as a console runs it (by a batch file: Wine hands a
# Unix caller only the low 8 bits of an exit code, and would quote an argument with a space,
# which NSIS's _?= must not have), in the variable $status.
run_line() {
  local output
  printf '@%s\r\n@echo exit code %%ERRORLEVEL%%\r\n' "$1" > "$work/line.bat"
  output=$(run cmd /c "$(winpath "$work/line.bat")" | tr -d '\r') || true
  status=$(sed -n 's/^exit code \(-\{0,1\}[0-9]*\)$/\1/p' <<<"$output")
  [ -n "$status" ] || fail "no exit code from $1: $output"
}

run_installer() { # setup.exe [expected exit code]
  step "silent install of $(basename "$1")"
  run_line "\"$(winpath "$1")\" /S"
  [ "$status" -eq "${2:-0}" ] || fail "the installer ended with $status, not ${2:-0}"
}

# The folders hold exactly the files of the archive unpacked in DIR, and the uninstaller;
# with OLD_DIR, also the modules of the archive unpacked there, renamed aside (a program holds
# them) until the restart.
expect_files() {
  local archive=$1 old=${2:-} width=x86
  local listed=$'LICENSE.txt\nQuillfenAPEDec.ax\napedec.exe\napeplay.exe\nuninstall.exe'
  local listed32=QuillfenAPEDec.ax
  if [ -n "$old" ]; then
    listed=$'LICENSE.txt\nQuillfenAPEDec.ax\nQuillfenAPEDec.ax.old1\napedec.exe\napeplay.exe'
    listed+=$'\nuninstall.exe'
    listed32=$'QuillfenAPEDec.ax\nQuillfenAPEDec.ax.old1'
  fi
  [ "$(ls "$folder")" = "$listed" ] ||
    fail "$folder holds $(ls "$folder" | tr '\n' ' ')"
  if [ "$arch" = win64 ]; then
    width=x64
    [ "$(ls "$folder32")" = "$listed32" ] || fail "$folder32 holds $(ls "$folder32" | tr '\n' ' ')"
    if [ -n "$old" ]; then
      cmp "$old/x86/QuillfenAPEDec.ax" "$folder32/QuillfenAPEDec.ax.old1" ||
        fail "the 32-bit module renamed aside is not the earlier one"
      cmp "$old/x64/QuillfenAPEDec.ax" "$folder/QuillfenAPEDec.ax.old1" ||
        fail "the 64-bit module renamed aside is not the earlier one"
    fi
    cmp "$archive/x86/QuillfenAPEDec.ax" "$folder32/QuillfenAPEDec.ax" ||
      fail "the 32-bit module is not the one of this release"
  else
    [ ! -e "$drive_c/Program Files (x86)" ] || fail "a 32-bit prefix has Program Files (x86)"
  fi
  for f in QuillfenAPEDec.ax apedec.exe apeplay.exe; do
    cmp "$archive/$width/$f" "$folder/$f" || fail "$f is not the $width one of this release"
  done
  cmp "$archive/LICENSE.txt" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the archive's"
}

# Each module in its own view: both classes served from it, both filters in the filter mapper,
# the three extensions naming the source; and one uninstall entry of VERSION.
expect_registered() {
  local expected_version=$1 view module
  for view in $views; do
    step "the keys of the $view-bit view"
    if [ "$view" = 64 ] || [ "$arch" = win32 ]; then
      module='C:\Program Files\Quillfen APE\QuillfenAPEDec.ax'
    else
      module='C:\Program Files (x86)\Quillfen APE\QuillfenAPEDec.ax'
    fi
    for clsid in "$source_clsid" "$parser_clsid"; do
      expect_value "$view" "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" "" "$module"
      expect_value "$view" "$instances\\$clsid" CLSID "$clsid"
    done
    for extension in .ape .mac .apl; do
      expect_value "$view" "HKLM\\Software\\Classes\\Media Type\\Extensions\\$extension" \
                   "Source Filter" "$source_clsid"
    done
  done
  step "the uninstall entry"
  local entries
  entries=$(run reg query "$uninstall_root" /s /reg:"${views%% *}" | tr -d '\r' |
            grep -c 'DisplayName    REG_SZ    Quillfen APE' || true)
  [ "$entries" = 1 ] || fail "$entries uninstall entries of ours"
  if [ "$arch" = win64 ]; then
    [ -z "$(reg_value 32 "$uninstall_key" DisplayName)" ] || fail "an entry in the 32-bit view"
  fi
  expect_value "${views%% *}" "$uninstall_key" DisplayName "Quillfen APE DirectShow Filter"
  expect_value "${views%% *}" "$uninstall_key" Publisher "Quillfen"
  expect_value "${views%% *}" "$uninstall_key" DisplayVersion "$expected_version"
  expect_value "${views%% *}" "$uninstall_key" UninstallString \
               '"C:\Program Files\Quillfen APE\uninstall.exe"'
  expect_value "${views%% *}" "$uninstall_key" QuietUninstallString \
               '"C:\Program Files\Quillfen APE\uninstall.exe" /S'
  local size
  size=$(reg_value "${views%% *}" "$uninstall_key" EstimatedSize)
  [ $((size)) -gt 100 ] || fail "an estimated size of $size KiB"
}

# The player WINPATH plays FILE by the extension key into a WAV file whose PCM is apedec's.
expect_plays() {
  local player=$1 label=$2
  step "$label: $(basename "$file") through the registered source"
  run "$player" "$(winpath "$file")" --wav "$(winpath "$work/$label.wav")" ||
    fail "$label could not play the file"
  cmp <(tail -c +45 "$work/reference.wav") <(tail -c +45 "$work/$label.wav") ||
    fail "$label played other PCM than apedec decodes"
}

# Whether the uninstaller's copy (in the temporary folder, ~nsuN.tmp) runs in this prefix: Wine
# shows a Windows program's command line as the process's own.
copy_running() {
  local pid
  for pid in $(pgrep -f '~nsu' || true); do
    grep -qzx "WINEPREFIX=$prefix" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}

# The uninstaller, silent: it returns at once while its copy works, so the wait is for that
# copy to end (bounded). The copy itself goes at the next start, through the system's list of
# pending deletions that it adds itself to as it ends: a restart follows.
uninstall() {
  step "silent uninstall"
  run 'C:\Program Files\Quillfen APE\uninstall.exe' /S || fail "the uninstaller failed"
  for _ in $(seq 240); do
    [ -e "$folder" ] || copy_running || break
    sleep 0.5
  done
  run wineboot -r
}

# The uninstaller, silent, run as it runs itself (from a copy outside the folder, given the
# folder by _?=), but waited for: its exit code is the outcome. Expected: EXIT_CODE.
uninstall_waiting() {
  step "silent uninstall, waited for"
  mkdir -p "$work/uninstaller"
  cp "$folder/uninstall.exe" "$work/uninstaller/"
  run_line "\"$(winpath "$work/uninstaller/uninstall.exe")\" /S _?=C:\\Program Files\\Quillfen APE"
  [ "$status" -eq "$1" ] || fail "the uninstaller ended with $status, not $1"
}

# A running program of WIDTH (x64 or x86) that holds the installed module at WINPATH loaded,
# as Explorer or a player does (or with --open WINPATH, a file open without sharing its
# deletion), until release_modules; LABEL names its files.
holder_pids=()
holder_inputs=()
hold_module() {
  local width=$1 label=$2 input pid
  shift 2
  local module=${*: -1}
  rm -f "$work/$label.in"
  mkfifo "$work/$label.in"
  exec {input}<>"$work/$label.in"
  run "$(winpath "$holders/$width/module_holder.exe")" "$@" <"$work/$label.in" \
      >"$work/$label.out" 2>&1 {input}>&- &
  pid=$!
  holder_pids+=("$pid")
  holder_inputs+=("$input")
  step "$label holds $module"
  for _ in $(seq 1200); do
    grep -qs "^held" "$work/$label.out" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "$label did not load $module: $(cat "$work/$label.out")"
}
# The holders' input ends: they let the modules go and end.
release_modules() {
  local input pid
  step "the holders end"
  for input in "${holder_inputs[@]}"; do exec {input}>&-; done
  for pid in "${holder_pids[@]}"; do wait "$pid" || fail "a holder ended with an error"; done
  holder_pids=()
  holder_inputs=()
}

expect_clean() {
  step "no file and no key of ours"
  [ ! -e "$folder" ] || fail "$folder is still there: $(ls "$folder")"
  [ ! -e "$folder32" ] || fail "$folder32 is still there"
  if find "$drive_c" -ipath '*/Temp/~nsu*' -type f -o -iname 'QuillfenAPE-uninstall*' | grep .
  then
    fail "the uninstaller left its copy"
  fi
  export_registry after
  diff "$work/before.txt" "$work/after.txt" >&2 || fail "the registry differs from before"
}

unpack() { # zip dir
  mkdir -p "$2"
  unzip -q -o "$1" -d "$2"
}

step "a fresh $arch prefix"
run --boot
# Keys that Windows always has and a fresh Wine prefix lacks: the shell handlers' and the media
# source's keys go below them, and they stay when those go.
for view in $views; do
  for key in 'HKLM\Software\Classes\SystemFileAssociations' \
             'HKLM\Software\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers' \
             'HKLM\Software\Microsoft\Windows Media Foundation\ByteStreamHandlers'; do
    run reg add "$key" /f "/reg:$view" >/dev/null
  done
done
unpack "$dist/QuillfenAPE-$version-windows.zip" "$work/archive"
setup=$dist/QuillfenAPE-$version-setup.exe
export_registry before

case $scenario in
  win64|win32)
    "$apedec" decode "$file" -o "$work/reference.wav" -f >/dev/null ||
      fail "apedec could not decode $file with every frame checked"
    run_installer "$setup"
    expect_files "$work/archive"
    expect_registered "$version"
    expect_plays 'C:\Program Files\Quillfen APE\apeplay.exe' "installed-player"
    if [ "$arch" = win64 ]; then
      expect_plays "$(winpath "$work/archive/x86/apeplay.exe")" "32-bit-player"
    fi
    ;;
  upgrade)
    unpack "$old_dist/QuillfenAPE-$old_version-windows.zip" "$work/archive-old"
    run_installer "$old_dist/QuillfenAPE-$old_version-setup.exe"
    expect_files "$work/archive-old"
    expect_registered "$old_version"
    run_installer "$setup"
    expect_files "$work/archive"
    expect_registered "$version"
    uninstall_waiting 0
    ;;
  upgrade-failed)
    "$apedec" decode "$file" -o "$work/reference.wav" -f >/dev/null ||
      fail "apedec could not decode $file with every frame checked"
    unpack "$old_dist/QuillfenAPE-$old_version-windows.zip" "$work/archive-old"
    run_installer "$old_dist/QuillfenAPE-$old_version-setup.exe"
    step "a folder in the place where a new file is written"
    mkdir "$folder/apeplay.exe.new"
    run_installer "$setup" 2
    rmdir "$folder/apeplay.exe.new"
    expect_files "$work/archive-old"
    expect_registered "$old_version"
    step "the licence held open: it cannot be renamed when the modules and tools already were"
    hold_module x64 lock --open 'C:\Program Files\Quillfen APE\LICENSE.txt'
    run_installer "$setup" 2
    release_modules
    expect_files "$work/archive-old"
    expect_registered "$old_version"
    expect_plays 'C:\Program Files\Quillfen APE\apeplay.exe' "earlier-player"
    uninstall_waiting 0
    run wineboot -r
    ;;
  held)
    "$apedec" decode "$file" -o "$work/reference.wav" -f >/dev/null ||
      fail "apedec could not decode $file with every frame checked"
    unpack "$old_dist/QuillfenAPE-$old_version-windows.zip" "$work/archive-old"
    run_installer "$old_dist/QuillfenAPE-$old_version-setup.exe"
    expect_registered "$old_version"
    hold_module x64 holder-64 'C:\Program Files\Quillfen APE\QuillfenAPEDec.ax'
    hold_module x86 holder-32 'C:\Program Files (x86)\Quillfen APE\QuillfenAPEDec.ax'
    run_installer "$setup" 3010
    expect_files "$work/archive" "$work/archive-old"
    expect_registered "$version"
    expect_plays 'C:\Program Files\Quillfen APE\apeplay.exe' "new-player"
    expect_plays "$(winpath "$work/archive/x86/apeplay.exe")" "new-32-bit-player"
    release_modules
    step "restart"
    run wineboot -r
    expect_files "$work/archive"
    hold_module x64 holder-64 'C:\Program Files\Quillfen APE\QuillfenAPEDec.ax'
    hold_module x86 holder-32 'C:\Program Files (x86)\Quillfen APE\QuillfenAPEDec.ax'
    uninstall_waiting 3010
    step "only files renamed aside are left until the restart"
    if ls "$folder" "$folder32" | grep -v -e '\.old[0-9]*$' -e '^$' -e ':$'; then
      fail "files that are not renamed aside wait for the restart"
    fi
    step "no key of ours while the modules are still held"
    export_registry uninstalled
    diff "$work/before.txt" "$work/uninstalled.txt" >&2 || fail "the registry differs from before"
    release_modules
    step "restart"
    run wineboot -r
    ;;
  failed)
    export WINEDLLOVERRIDES="quartz=d"
    run_installer "$setup" 2
    unset WINEDLLOVERRIDES
    ;;
  *) fail "no scenario $scenario" ;;
esac
case $scenario in win64|win32) uninstall ;; upgrade) run wineboot -r ;; esac
expect_clean
# A prefix takes more than a gigabyte: one that passed goes (a failed one stays to be looked at).
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"
echo "== $scenario: passed"
