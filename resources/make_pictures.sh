#!/bin/sh
# Draws the splash picture and the window icon. Run by hand after changing
# the drawing; the build only embeds the committed splash.png and icon.ico,
# so ImageMagick is not needed to build the program.
set -e
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold

# Splash: a sampler front panel seen from above, with rounded transparent
# corners, a display window, five knobs and a row of buttons.
knobs=""
for i in 0 1 2 3 4; do
  cx=$((95 + i * 50))
  knobs="$knobs fill #2b2b2b stroke #9a9a9a stroke-width 2 circle $cx,150 $((cx + 17)),150"
  knobs="$knobs stroke #f0c040 stroke-width 3 line $cx,150 $((cx + 9 - i * 4)),137"
done
buttons=""
for i in 0 1 2 3 4 5; do
  x=$((20 + i * 36))
  buttons="$buttons fill #c8c8c8 stroke #505050 stroke-width 1 roundrectangle $x,108 $((x + 28)),120 3,3"
done
convert -size 350x199 xc:none \
  -fill '#3a4150' -stroke '#1c2028' -strokewidth 2 \
  -draw "roundrectangle 1,1 348,197 18,18" \
  -fill '#1a3a2a' -stroke '#0c1a12' -strokewidth 2 \
  -draw "rectangle 20,22 210,92" \
  -font $FONT -pointsize 34 -fill '#7df0a0' -stroke none \
  -draw "text 32,70 'Palomet'" \
  -font DejaVu-Sans -pointsize 11 -fill '#7df0a0' \
  -draw "text 34,86 'sampler remote'" \
  -fill '#d04040' -stroke '#601010' -strokewidth 1 \
  -draw "circle 300,40 307,40" \
  -fill '#c8c8c8' -stroke '#505050' \
  -draw "roundrectangle 240,60 330,92 4,4" \
  -fill '#505050' -stroke none -pointsize 10 \
  -draw "text 256,80 'MIDI REMOTE'" \
  -draw "$buttons" \
  -draw "$knobs" \
  -define png:color-type=6 -define png:bit-depth=8 -interlace none \
  PNG32:splash.png

# Icon: one knob with its pointer on a rounded panel.
convert -size 32x32 xc:none \
  -fill '#3a4150' -stroke '#1c2028' -strokewidth 1 \
  -draw "roundrectangle 0,0 31,31 6,6" \
  -fill '#2b2b2b' -stroke '#c0c0c0' -strokewidth 2 \
  -draw "circle 16,16 16,5" \
  -stroke '#f0c040' -strokewidth 3 \
  -draw "line 16,16 22,8" \
  -define icon:auto-resize=32 -type TrueColorAlpha \
  icon.ico
convert icon.ico -define png:color-type=6 PNG32:icon.png
