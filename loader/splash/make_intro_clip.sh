#!/usr/bin/env bash
# Authors the splash's intro clip (intro.webm, VP8) from frames the program
# draws itself. Needs the Qt development files and GStreamer's base and good
# plug-ins with gst-launch-1.0.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O2 "$here/IntroFrames.cpp" -o "$work/IntroFrames" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/IntroFrames" "$work"
gst-launch-1.0 -q multifilesrc location="$work/frame%04d.png" index=0 caps="image/png,framerate=25/1" \
  ! pngdec ! videoconvert ! vp8enc deadline=1 target-bitrate=600000 keyframe-max-dist=25 \
  ! webmmux ! filesink location="$here/intro.webm"
echo "wrote $here/intro.webm"
