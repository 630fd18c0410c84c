#!/bin/sh
# Renders the desktop icons from the program picture (ui/icons/Panelsmith.png):
# the program icon at the usual theme sizes, and the project-file icon, a
# sheet with a folded corner that carries the program picture.
set -e
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../../ui/icons/Panelsmith.png"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none -fill white -stroke '#4a5a6a' -strokewidth 6 \
    -draw "polygon 40,8 176,8 224,56 224,248 40,248" \
    -fill '#d8e0e8' -draw "polygon 176,8 176,56 224,56" "$tmp/sheet.png"
convert "$src" -resize 144x144 "$tmp/logo.png"
convert "$tmp/sheet.png" "$tmp/logo.png" -geometry +60+84 -composite "$tmp/file.png"
for n in 16 24 32 48 64 128 256; do
    convert "$src" -resize ${n}x${n} "$here/panelsmith-$n.png"
    convert "$tmp/file.png" -resize ${n}x${n} "$here/application-x-vyla-flash-$n.png"
done
