#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native tools and tests, the same with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit and 64-bit Windows modules
# with the tests that run under Wine (a 32-bit prefix for the one, a 64-bit prefix for the
# other), all with warnings as errors; then one CTest run over all four builds (the native
# one also makes the release with scripts/package.sh and runs its installer under Wine). Exits
# non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${APE_BUILD_DIR:-$top/build}
# APE_JOBS sets how many builds and tests run at once (default: one per processor).
jobs=${APE_JOBS:-$(nproc)}

# shellcheck source=scripts/install-deps.sh
source "$top/scripts/install-deps.sh"
ape_install_deps

# Every C and C++ file of the tree is kept as .clang-format says; a file that is not fails the
# run before anything is built, naming itself.
echo "== checking the format of the sources"
(cd "$top" && git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

# shellcheck source=scripts/configurations.sh
source "$top/scripts/configurations.sh"
for dir in native asan windows windows64; do
  ape_configure "$dir" >/dev/null
done
for dir in native asan windows windows64; do
  echo "== building $dir"
  cmake --build "$build/$dir" -j "$jobs"
done

# Whether the real APE files are there, said once before the run: without them the tests over
# them are skipped, and a CI run (CI set) fails in the same check inside the run.
cmake -DFOLDER="$top/../shared/fixtures/real" -P "$top/tests/real_files_check.cmake" 2>&1 |
  sed 's/^/== /' || true

# One CTest run over the four builds, so that the run ends with a single summary.
printf 'subdirs("native" "asan" "windows" "windows64")\n' > "$build/CTestTestfile.cmake"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$jobs"
