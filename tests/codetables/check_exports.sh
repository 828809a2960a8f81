#!/bin/sh
# A library exports exactly the given functions and links no Qt (with --qt it may). Usage:
# check_exports.sh [--qt] <library> [name ...]; a C++ name is given qualified, without its arguments.
# By default the code-table library's six C names and its two whole-text conversions.
set -eu
qt=no
if [ "$1" = "--qt" ]; then
  qt=yes
  shift
fi
lib=$1
shift
if [ $# -eq 0 ]; then
  set -- Big5toGB GBtoBig5 bCtrlCityCode bGetPrtCityCode vCtrlPinYin vGetPinYin \
    kavloglyph::Big5ToGbText kavloglyph::GbToBig5Text
fi
exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }' | c++filt | sed 's/(.*//' |
  sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$exports" != "$expected" ]; then
  echo "exported functions: $exports"
  echo "expected:           $expected"
  exit 1
fi
if [ "$qt" = yes ]; then
  echo "$# exports"
  exit 0
fi
if ldd "$lib" | grep -i qt; then
  echo "links Qt"
  exit 1
fi
echo "$# exports, no Qt"
