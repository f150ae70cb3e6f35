#!/usr/bin/env bash
# The game in a real X server: a screenshot after 30 frames must be a PNG that
# is not one flat colour. Skipped (exit 77) where Xvfb is not installed.
set -u
binary="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# Without a session bus named, the bus library that SDL's X11 start-up uses
# forks a launcher while the window's painter threads run; under the
# sanitizers' allocator that child can deadlock before its exec and the
# window waits on it for ever. A desktop session always names its bus.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$work/no-session-bus}"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1024x1024x24" "$binary" --data-dir "$work/data" \
  --screenshot "$work/f.png" --frames 30 || { echo "quobbel failed"; exit 1; }
[ -s "$work/f.png" ] || { echo "no PNG written"; exit 1; }
head -c 8 "$work/f.png" | od -An -tx1 | grep -q "89 50 4e 47" || { echo "not a PNG"; exit 1; }
# A flat picture compresses to almost nothing; the board is far from flat.
size=$(stat -c %s "$work/f.png")
[ "$size" -gt 20000 ] || { echo "PNG looks blank ($size bytes)"; exit 1; }
echo "screenshot ok ($size bytes)"
