#!/usr/bin/env bash
# Renders the program's windows offscreen into build/screenshots/*.png for review: the main window with a few
# tasks, the same with the profile menu open (at its top and scrolled to its end), the splash, the progress
# window during a run (with a preview frame), the preferences, the merge dialog with a merged item, the task
# list with the merge task opened, the about box, the "Updating" window half-way through a download from a
# local server, the crop and effects dialogs (each with a band and settings), the task list with the nodes
# they made, the main window with a file paused part-way in its preview, the clip dialog with a selection, the
# profile settings with "Save Profile As", the profile menu with a saved profile and the media information.
#
# Usage: scripts/screenshots.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target brenlow_screenshots -j2 >/dev/null
"$root/tests/fixtures/make-fixtures.sh" "$build/fixtures" >/dev/null

out="$build/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A screen large enough for the window and its menus; settings and logs in a folder of their own.
cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "review", "x": 0, "y": 0, "width": 1400, "height": 900,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
mkdir -p "$work/settings" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" SDL_AUDIODRIVER=dummy \
  BRENLOW_SETTINGS_DIR="$work/settings" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
  "$build/tests/brenlow_screenshots" "$out" "$build/fixtures"
