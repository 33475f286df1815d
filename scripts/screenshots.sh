#!/usr/bin/env bash
# Saves pictures of the main window, the tester panel, the About box and the
# PC port dialog into ./screenshots, drawn offscreen (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
out=screenshots
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$BUILD/kxcomm" --screenshot "$out"
ls "$out"/*.png
