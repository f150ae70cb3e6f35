#!/usr/bin/env bash
# Installs the Debian 12 packages the game builds and tests against, only the missing ones.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core
  fonts-noto-color-emoji fonts-wqy-zenhei
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libspdlog-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev libnotify-dev librsvg2-bin
  libcpp-httplib-dev dbus dbus-daemon libglib2.0-dev
  xvfb xauth
  desktop-file-utils systemd
  libcpp-httplib-dev libsqlite3-dev libhiredis-dev redis-server redis-tools libtomlplusplus-dev
  libboost1.81-dev nginx openssl
  clang libclang-rt-14-dev
  emscripten nodejs chromium fonts-dejavu-core python3-fonttools
)
# Some node packages bring npm along; Debian's comes on its own.
if ! command -v npm >/dev/null; then PACKAGES+=(npm); fi
# The serialization peer test compiles a small C# program; optional elsewhere.
if [ "${QUOBBEL_WITH_MONO:-0}" = "1" ]; then
  PACKAGES+=(mono-runtime mono-mcs libmono-system-runtime-serialization4.0-cil)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The browser tests' driver for the system's Chromium (never a downloaded
# browser), pinned by tests/web/package-lock.json.
WEB_TESTS="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
if [ ! -d "$WEB_TESTS/node_modules/puppeteer-core" ] && command -v npm >/dev/null; then
  (cd "$WEB_TESTS" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
