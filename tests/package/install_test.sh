#!/usr/bin/env bash
# The release's installer under Wine, in a fresh prefix, run silently as an administrator runs it:
#   win64    on 64-bit Windows: the files in both Program Files folders, both modules registered
#            in their own registry views (classes, filter mapper, extensions), the uninstall entry;
#            the installed 64-bit player and the archive's 32-bit one play FILE by its extension
#            key into the PCM that apedec decodes natively; the uninstaller leaves no file, and
#            the registry exported afterwards is the one exported before the install
#   upgrade  the older release first, then this one over it: one entry, the new files
#   win32    on 32-bit Windows: only the 32-bit module and tools, played and uninstalled the same
#   failed   a registration that fails (the system's filter mapper is not there): the install
#            fails and leaves nothing, files or keys
#   install_test.sh SCENARIO WORK DIST OLD_DIST VERSION OLD_VERSION APEDEC FILE
set -euo pipefail
export LC_ALL=C # listings sorted byte by byte
scenario=$1 work=$2 dist=$3 old_dist=$4 version=$5 old_version=$6 apedec=$7 file=$8
top=$(cd "$(dirname "$0")/../.." && pwd)
# The scenarios that play need the real file; without it they are skipped (status 77).
[ -z "${APE_REAL_FIXTURES:-}" ] || file=$APE_REAL_FIXTURES/$(basename "$file")
if [ ! -f "$file" ] && { [ "$scenario" = win64 ] || [ "$scenario" = win32 ]; }; then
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

# Everything under HKEY_LOCAL_MACHINE (both views), exported by the system's regedit.
export_registry() {
  run regedit /E "$(winpath "$work/$1.reg")" HKEY_LOCAL_MACHINE
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg" | tr -d '\r' > "$work/$1.txt"
}

run_installer() { # setup.exe [expected exit code]
  step "silent install of $(basename "$1")"
  local status=0
  run "$(winpath "$1")" /S || status=$?
  [ "$status" -eq "${2:-0}" ] || fail "the installer ended with $status, not ${2:-0}"
}

# The folders hold exactly the files of the archive unpacked in DIR, and the uninstaller.
expect_files() {
  local archive=$1 width=x86
  local listed=$'LICENSE.txt\nQuillfenAPEDec.ax\napedec.exe\napeplay.exe\nuninstall.exe'
  [ "$(ls "$folder")" = "$listed" ] ||
    fail "$folder holds $(ls "$folder" | tr '\n' ' ')"
  if [ "$arch" = win64 ]; then
    width=x64
    [ "$(ls "$folder32")" = QuillfenAPEDec.ax ] || fail "$folder32 holds $(ls "$folder32")"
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

expect_clean() {
  step "no file and no key of ours"
  [ ! -e "$folder" ] || fail "$folder is still there: $(ls "$folder")"
  [ ! -e "$folder32" ] || fail "$folder32 is still there"
  if find "$drive_c/users" -path '*/Temp/~nsu*' -type f | grep .; then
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
    ;;
  failed)
    export WINEDLLOVERRIDES="quartz=d"
    run_installer "$setup" 2
    unset WINEDLLOVERRIDES
    ;;
  *) fail "no scenario $scenario" ;;
esac
[ "$scenario" = failed ] || uninstall
expect_clean
echo "== $scenario: passed"
