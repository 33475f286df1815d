#!/usr/bin/env bash
# Saves pictures of the windows into ./screenshots/1024x768 and
# ./screenshots/1920x1080, drawn offscreen (no display needed) on a screen of
# that size: the main window, the tester, the About box, the PC port dialog,
# the dialog's detection view before, during and after a search and its SET
# KXC view, the monitor with four controllers, each family's parameter page,
# the trend, the debug panel and the KXC key dialog, the firmware updater and
# its code window, the ramp/soak programmer in both layouts, the recorder
# live, replaying and with a fixed scale on a dark background, and the
# traffic window during a monitor session and after a detection.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
screens=$(mktemp -d)
trap 'rm -rf "$screens"' EXIT
for size in 1024x768 1920x1080; do
  out=$(pwd)/screenshots/$size
  mkdir -p "$out"
  printf '{ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": %d, "height": %d, "dpi": 96, "dpr": 1 } ] }\n' \
    "${size%x*}" "${size#*x}" > "$screens/$size.json"
  export QT_QPA_PLATFORM="offscreen:configfile=$screens/$size.json"
  "$BUILD/kxcomm" --screenshot "$out" 2>&1 | grep -v propagateSizeHints || true
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_monitor_ui" --gtest_filter='MonitorScreens*:ParamTransferScreens*' > /dev/null
  KX_PAGE_SHOTS="$out" "$BUILD/tests/test_monitor_ui" --gtest_filter='PageView.Screenshots' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_comset_ui" --gtest_filter='ProtocolScreens*' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_fwupdate_ui" > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_ramp_ui" --gtest_filter='RampScreens*' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_recorder_ui" --gtest_filter='TPRecordTest.LiveRun*' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_traffic_ui" --gtest_filter='TrafficScreens*' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_app_ui" --gtest_filter='DialogScale*' > /dev/null
  KX_SCREENSHOT_DIR="$out" "$BUILD/tests/test_menuset_ui" --gtest_filter='*Scales*' > /dev/null
done
ls screenshots/*/*.png
