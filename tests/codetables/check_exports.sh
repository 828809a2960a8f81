#!/bin/sh
# The library exports the six entry points by their plain C names and links no Qt.
set -eu
lib=$1
exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ')
expected="Big5toGB GBtoBig5 bCtrlCityCode bGetPrtCityCode vCtrlPinYin vGetPinYin "
if [ "$exports" != "$expected" ]; then
  echo "exported functions: $exports"
  echo "expected:           $expected"
  exit 1
fi
if ldd "$lib" | grep -i qt; then
  echo "links Qt"
  exit 1
fi
echo "six exports, no Qt"
