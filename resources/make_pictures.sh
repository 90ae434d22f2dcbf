#!/bin/sh
# Draws the splash picture and the program's icon. Run by hand after changing
# a drawing; the build only embeds and installs the committed files, so
# ImageMagick (convert) and librsvg (rsvg-convert) are not needed to build
# the program.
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

# Icon: one knob with its pointer on a rounded panel. One drawing, the SVG,
# serves every size: the desktop's icon theme takes the SVG and the PNGs,
# the program embeds the 32-pixel one as its window icon.
mkdir -p icons
cat >icons/palomet.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <title>Palomet</title>
  <defs>
    <radialGradient id="knob" cx="0.4" cy="0.35" r="0.75">
      <stop offset="0" stop-color="#4a4a4a"/>
      <stop offset="1" stop-color="#1e1e1e"/>
    </radialGradient>
  </defs>
  <rect x="4" y="4" width="248" height="248" rx="44" fill="#3a4150" stroke="#1c2028" stroke-width="8"/>
  <circle cx="128" cy="128" r="86" fill="url(#knob)" stroke="#c0c0c0" stroke-width="16"/>
  <line x1="128" y1="128" x2="174" y2="64" stroke="#f0c040" stroke-width="24" stroke-linecap="round"/>
</svg>
SVG
for size in 16 32 48 64 128 256; do
  rsvg-convert -w $size -h $size icons/palomet.svg -o "icons/palomet-$size.png"
done
convert icons/palomet-32.png -define icon:auto-resize=32 -type TrueColorAlpha icon.ico
