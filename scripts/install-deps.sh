# Installs the Debian packages the build and the tests need, when they are missing.
# Sourced by the test, play and package commands (nsis and zip make the release, unzip opens
# it in the tests, osslsigncode signs it and openssl makes the tests' certificate); runs apt-get
# as root, or through sudo. It says what it is about to do and lets apt show its progress,
# since a first install takes a minute or two.
ape_install_deps() {
  local packages=(cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev clang clang-format
                  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
                  nsis zip unzip osslsigncode openssl libflac-dev flac)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "== installing the packages that are missing: ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "== adding the i386 architecture (32-bit Wine runs the 32-bit Windows tests)"
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  echo "== updating the package lists"
  "${sudo[@]}" apt-get update
  echo "== installing ${#missing[@]} packages and what they need"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
  echo "== packages installed"
}
