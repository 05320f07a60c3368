# The build configurations that scripts/test.sh and scripts/play.sh share, so that both use the
# same build folders with the same settings and switching from one to the other rebuilds
# nothing: sourced, it defines ape_configure NAME, which configures $build/NAME.
#   native     RelWithDebInfo, with the tests
#   asan       Debug with AddressSanitizer and UndefinedBehaviorSanitizer
#   windows    32-bit Windows (MinGW-w64), Release
#   windows64  64-bit Windows, Release, knowing the 32-bit build for side-by-side tests
# Every configuration treats warnings as errors. Needs $top (the source tree) and $build.
ape_configure() { # name [cmake output goes to the caller's standard output]
  local name=$1 extra=()
  case $name in
    native) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) extra=(-DCMAKE_BUILD_TYPE=Debug -DAPE_SANITIZE=ON) ;;
    windows) extra=(-DCMAKE_BUILD_TYPE=Release
                    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake") ;;
    windows64) extra=(-DCMAKE_BUILD_TYPE=Release
                      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-x86_64.cmake"
                      -DAPE_WINDOWS32_BUILD="$build/windows") ;;
    *) echo "ape_configure: no configuration $name" >&2; return 2 ;;
  esac
  cmake -S "$top" -B "$build/$name" -G Ninja -DAPE_TEST_PREFIX="$name:" -DAPE_WERROR=ON \
    "${extra[@]}"
}
