#!/usr/bin/env bash
# Authors the splash's intro clip from frames the program draws itself, as
# three WebM (VP8) files, one per section: intro.webm (0-2.2 s), loop.webm
# (2.16-4.36 s, repeated) and outro.webm (4.32 s to the end). Each section
# plays from its own start, so the player never seeks: a seek inside a clip
# that is streamed from memory is where demuxers give up. Needs the Qt
# development files and GStreamer's base and good plug-ins with
# gst-launch-1.0.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O2 "$here/IntroFrames.cpp" -o "$work/IntroFrames" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/IntroFrames" "$work"
# name, first frame, last frame (25 frames a second)
while read -r name first last; do
  gst-launch-1.0 -q multifilesrc location="$work/frame%04d.png" start-index="$first" stop-index="$last" \
    caps="image/png,framerate=25/1" \
    ! pngdec ! videoconvert ! vp8enc deadline=1 target-bitrate=600000 keyframe-max-dist=25 \
    ! webmmux ! filesink location="$here/$name.webm"
  echo "wrote $here/$name.webm"
done <<'SECTIONS'
intro 0 54
loop 54 108
outro 108 167
SECTIONS
