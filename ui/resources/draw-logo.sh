#!/usr/bin/env bash
# Draws the splash window's logo with ImageMagick: 156 x 207, 24-bit, mostly white, a
# blue disc with a white V, with room for the window's texts above and below it. The PNG
# is committed; run this only to change it.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 156x207 xc:white \
    -fill '#1d3f8f' -draw 'circle 78,100 78,42' \
    -fill '#3a6fd8' -draw 'circle 78,100 78,50' \
    -fill white -draw 'polygon 44,68 60,68 78,124 96,68 112,68 86,142 70,142' \
    -fill '#c8102e' -draw 'rectangle 48,164 108,166' \
    -fill '#1d3f8f' -font DejaVu-Sans-Bold -pointsize 9 -gravity north \
    -annotate +0+169 'EDITOR' \
    -type TrueColor PNG24:logo.png
