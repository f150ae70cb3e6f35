#!/usr/bin/env bash
# Builds the browser version into WEB_DIR/site: the game's WebAssembly
# (emscripten), the pictures' sheet and icons painted by the native build's
# atlas tool, the page, its fonts, manifest and service worker.
#   scripts/build-web.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
NATIVE="${1:-build}"
WEB="${2:-build-web}"
JOBS="${JOBS:-8}"
if ! command -v emcmake >/dev/null; then
  echo "build-web: emscripten is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# Debian's emscripten finds its JavaScript helpers through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S "$ROOT/adapters/web" -B "$WEB" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WEB" -j "$JOBS" --target quobbel_web
SITE="$WEB/site"
mkdir -p "$SITE"
"$NATIVE/quobbel-atlas" "$SITE" >/dev/null
cp "$ROOT"/adapters/web/site/index.html "$ROOT"/adapters/web/site/game.js \
   "$ROOT"/adapters/web/site/manifest.webmanifest "$SITE/"
# The site's settings (leaderboard address and the like): an operator edits
# the copy in the site; a rebuild keeps it.
if [ ! -f "$SITE/settings.json" ]; then cp "$ROOT/adapters/web/site/settings.json" "$SITE/"; fi

# The fonts, cut down to the characters a Latin text can hold (Latin-1,
# Latin Extended-A, punctuation, arrows, the ellipsis and a few symbols):
# a few tens of kilobytes instead of most of a megabyte.
FONTS=/usr/share/fonts/truetype/dejavu
UNICODES="U+0020-007E,U+00A0-017F,U+2000-206F,U+20AC,U+2190-21FF,U+2212,U+2605,U+2713,U+2715,U+25B6,U+25C0"
for face in DejaVuSans DejaVuSans-Bold; do
  if [ "$FONTS/$face.ttf" -nt "$SITE/$face.ttf" ] || [ ! -f "$SITE/$face.ttf" ]; then
    # Debian's python3-fonttools, for the system's Python.
    if /usr/bin/python3 -c 'import fontTools.subset' 2>/dev/null; then
      /usr/bin/python3 -m fontTools.subset "$FONTS/$face.ttf" --unicodes="$UNICODES" --layout-features='*' --drop-tables+=FFTM --output-file="$SITE/$face.ttf"
    else
      cp "$FONTS/$face.ttf" "$SITE/$face.ttf"
    fi
  fi
done

# The service worker caches exactly these files, under a name that changes
# with their contents.
FILES=(./ index.html game.js quobbel.js quobbel.wasm atlas.png atlas.json manifest.webmanifest
       icon-192.png icon-512.png DejaVuSans.ttf DejaVuSans-Bold.ttf)
if [ -f "$SITE/settings.json" ]; then FILES+=(settings.json); fi
BUILD_ID="$(cd "$SITE" && cat "${FILES[@]:1}" | sha256sum | cut -c1-16)"
LIST="$(printf '"%s",' "${FILES[@]}")"
sed -e "s|@BUILD@|$BUILD_ID|" -e "s|@FILES@|[${LIST%,}]|" "$ROOT/adapters/web/site/sw.js" > "$SITE/sw.js"
echo "build-web: $SITE ready (build $BUILD_ID)"
