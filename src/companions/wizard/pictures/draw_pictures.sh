#!/usr/bin/env bash
# Draws the wizard's pictures again into this folder: builds the drawing program and runs
# it offscreen against the build's program folder, in a scratch home.
# Usage: draw_pictures.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../../.." && pwd)
build=${1:-$top/build}
cmake --build "$build" -j "${KAVLO_JOBS:-3}" --target KavloWizardPictures
scratch=$(mktemp -d -t kavlo-pictures-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  KAVLO_HOME="$build/bin" QT_QPA_PLATFORM=offscreen \
  "$build/tools/KavloWizardPictures" "$here"
