#!/usr/bin/env bash
# Takes the screenshots in this folder: the main window at the normal scale
# (palomet-1x.png) and with the whole desktop at twice the scale
# (palomet-2x.png). Run from the project's root after building into build/;
# needs Xvfb, xwininfo and ImageMagick's import and convert. Each shot is taken
# on a display of its own, from a copy of the program in a fresh folder, so
# that no settings file changes what it shows, once the splash has gone.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)
program=$PWD/build/gui/palomet

shoot() { # name, GDK_SCALE
  local name=$1 scale=$2 folder displayfile xvfb pid
  folder=$(mktemp -d)
  cp "$program" "$folder/"
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
  xvfb=$!
  until [ -s "$displayfile" ]; do sleep 0.05; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  GDK_SCALE=$scale NO_AT_BRIDGE=1 "$folder/palomet" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -name Palomet 2>/dev/null | grep -q IsViewable; do sleep 0.05; done
  sleep 3
  # The window's place in pixels of the screen, which is what import sees.
  read -r x y w h < <(xwininfo -name Palomet | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  import -window root "$folder/root.png"
  convert "$folder/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name"
  kill "$pid" "$xvfb"
  wait "$pid" "$xvfb" 2>/dev/null || true
  rm -rf "$folder" "$displayfile"
  echo "$out/$name: ${w}x${h}"
}

shoot palomet-1x.png 1
shoot palomet-2x.png 2
