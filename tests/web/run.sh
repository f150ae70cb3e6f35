#!/usr/bin/env bash
# The browser build's tests, as ctest runs them. Each exits 77 (skipped)
# when what it needs is not installed: emscripten for the WebAssembly
# build, node for running it, Chromium and puppeteer-core for the page.
#   run.sh build NATIVE_DIR WEB_DIR     builds the site and the test programs
#   run.sh logic WEB_DIR GROUP          one group of the game's logic tests under node
#   run.sh numbers NATIVE_BIN WEB_DIR   number texts, native against WebAssembly
#   run.sh browser WEB_DIR [GAME_BIN]   the page played in headless Chromium
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
SKIP=77
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
have() { command -v "$1" >/dev/null 2>&1; }
node_run() { node --no-experimental-fetch "$@"; }

case "${1:-}" in
  build)
    if ! have emcmake || ! have node; then echo "skipped: emscripten or node is missing"; exit 0; fi
    JOBS="${JOBS:-4}" "$ROOT/scripts/build-web.sh" "$2" "$3" || exit 1
    cmake --build "$3" -j "${JOBS:-4}" || exit 1
    ;;
  logic)
    if ! have emcmake || ! have node; then echo "skipped: emscripten or node is missing"; exit $SKIP; fi
    program="$2/web_$3_tests.js"
    [ -f "$program" ] || { echo "missing $program (the web build did not make it)"; exit 1; }
    cd "$2" && node_run "$program"
    ;;
  numbers)
    if ! have emcmake || ! have node; then echo "skipped: emscripten or node is missing"; exit $SKIP; fi
    native="$(mktemp)"; web="$(mktemp)"
    trap 'rm -f "$native" "$web"' EXIT
    "$2" > "$native" || { echo "the native program failed"; exit 1; }
    node_run "$3/number_texts.js" > "$web" || { echo "the WebAssembly program failed"; exit 1; }
    if grep -q "DOES NOT READ BACK" "$native"; then echo "a shortest text does not read back"; exit 1; fi
    if ! cmp -s "$native" "$web"; then
      echo "the texts differ between the native and the browser build:"
      diff "$native" "$web" | head -20
      exit 1
    fi
    echo "$(wc -l < "$native") lines, the same bytes in both builds"
    ;;
  browser)
    if ! have emcmake || ! have node; then echo "skipped: emscripten or node is missing"; exit $SKIP; fi
    if [ ! -d "$HERE/node_modules/puppeteer-core" ]; then echo "skipped: puppeteer-core is not installed (npm ci in tests/web)"; exit $SKIP; fi
    cd "$HERE" && node_run play_test.js "$2/site" "${3:-}"
    ;;
  *)
    echo "usage: run.sh build|logic|numbers|browser ..." >&2
    exit 2
    ;;
esac
