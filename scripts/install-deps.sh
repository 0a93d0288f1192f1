#!/usr/bin/env bash
# Checks what the build needs and installs, with apt-get, only the Debian
# packages for what is not found: CMake, a C++17 compiler, make, pkg-config,
# SystemC, Xerces-C and GoogleTest. SystemC or GoogleTest built from source
# count as found when CMake finds them the way the build does (their CMake
# package through CMAKE_PREFIX_PATH, SystemC also through SYSTEMC_HOME, or
# their pkg-config files through PKG_CONFIG_PATH).
# TARVEL_SKIP_DEPS=1 skips every check.
set -euo pipefail

if [ "${TARVEL_SKIP_DEPS:-}" = 1 ]; then
  echo "TARVEL_SKIP_DEPS=1: build dependencies not checked."
  exit 0
fi

cmake_minimum=3.20
packages=()  # Debian packages to install
wanted=()    # what each one stands for, in the messages

need() {
  packages+=("$1")
  wanted+=("$2 ($1)")
}

version_at_least() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$2" ]; }

cmake_ok=0
if command -v cmake >/dev/null; then
  version="$(cmake --version | sed -n '1s/^[^0-9]*\([0-9][0-9.]*\).*$/\1/p')"
  if version_at_least "$version" "$cmake_minimum"; then cmake_ok=1; fi
fi
[ "$cmake_ok" -eq 1 ] || need cmake "CMake >= $cmake_minimum"

# The compiler CMake picks: $CXX, else the first of c++, g++, clang++.
cxx="${CXX:-}"
if [ -z "$cxx" ]; then
  for candidate in c++ g++ clang++; do
    if command -v "$candidate" >/dev/null; then cxx="$candidate"; break; fi
  done
fi
cxx_ok=0
if [ -n "$cxx" ] && printf '#include <optional>\nint main() { std::optional<int> v; return v.value_or(0); }\n' |
     $cxx -std=c++17 -fsyntax-only -x c++ - >/dev/null 2>&1; then
  cxx_ok=1
fi
[ "$cxx_ok" -eq 1 ] || need g++ "a C++17 compiler"

# CMake's default generator needs make; another generator is the user's choice.
make_ok=1
if [ -z "${CMAKE_GENERATOR:-}" ] && ! command -v make >/dev/null; then
  make_ok=0
  need make "make"
fi

# The build finds Xerces-C, and SystemC when it has no CMake package, through pkg-config.
command -v pkg-config >/dev/null || need pkg-config "pkg-config"

# The libraries are looked up the way the build looks them up, by CMake itself
# when it can run here.
systemc_ok=0
xerces_ok=0
gtest_ok=0
if [ "$cmake_ok" -eq 1 ] && [ "$cxx_ok" -eq 1 ] && [ "$make_ok" -eq 1 ]; then
  probe="$(mktemp -d)"
  trap 'rm -rf "$probe"' EXIT
  cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(tarvel_dependency_probe LANGUAGES CXX)
find_package(SystemCLanguage CONFIG QUIET HINTS $ENV{SYSTEMC_HOME})
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(SYSTEMC QUIET systemc)
  pkg_check_modules(XERCESC QUIET xerces-c)
endif()
find_package(GTest QUIET)
if(SystemCLanguage_FOUND OR SYSTEMC_FOUND)
  message(STATUS "found: systemc")
endif()
if(XERCESC_FOUND)
  message(STATUS "found: xerces-c")
endif()
if(GTest_FOUND)
  message(STATUS "found: gtest")
endif()
EOF
  if found="$(cmake -S "$probe" -B "$probe/build" 2>/dev/null)"; then
    case "$found" in *"found: systemc"*) systemc_ok=1 ;; esac
    case "$found" in *"found: xerces-c"*) xerces_ok=1 ;; esac
    case "$found" in *"found: gtest"*) gtest_ok=1 ;; esac
  fi
else
  # Without a working CMake only pkg-config and the system headers can tell.
  if command -v pkg-config >/dev/null; then
    if pkg-config --exists systemc; then systemc_ok=1; fi
    if pkg-config --exists xerces-c; then xerces_ok=1; fi
  fi
  if [ -f /usr/include/gtest/gtest.h ] || [ -f /usr/local/include/gtest/gtest.h ]; then gtest_ok=1; fi
fi
[ "$systemc_ok" -eq 1 ] || need libsystemc-dev "SystemC 2.3 with TLM-2.0"
[ "$xerces_ok" -eq 1 ] || need libxerces-c-dev "Xerces-C 3"
[ "$gtest_ok" -eq 1 ] || need libgtest-dev "GoogleTest"

if [ "${#packages[@]}" -eq 0 ]; then
  echo "Build dependencies found; nothing to install."
  exit 0
fi

missing="$(printf '%s, ' "${wanted[@]}")"
missing="${missing%, }"
skip_hint="install them yourself, or set TARVEL_SKIP_DEPS=1 if they are where this check does not look"
if ! command -v apt-get >/dev/null; then
  echo "ERROR: Missing build dependencies: $missing. There is no apt-get here: $skip_hint." >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "ERROR: Missing build dependencies: $missing. Installing them needs root and there is no sudo:" \
       "run 'apt-get install ${packages[*]}' as root, or $skip_hint." >&2
  exit 1
fi
echo "Missing build dependencies: $missing."
echo "Installing with apt-get: ${packages[*]}"
if ! "${as_root[@]}" apt-get update -qq || ! "${as_root[@]}" apt-get install -y -qq "${packages[@]}"; then
  echo "ERROR: apt-get could not install ${packages[*]}: $skip_hint." >&2
  exit 1
fi
