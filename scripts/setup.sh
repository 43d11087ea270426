#!/usr/bin/env bash
# Installs every Debian and npm package the build, the server and the tests need.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  clang libclang-rt-14-dev
  libboost1.81-all-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libssl-dev libcurl4-openssl-dev libqrencode-dev
  libzip-dev zipcmp zipmerge ziptool libvips-dev
  tk8.6-dev tk-tktray libx11-dev trayer
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-noto-color-emoji
  chromium
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node.js with npm may come from elsewhere than Debian (its npm then ships
# inside the nodejs package); only install Debian's when there is none.
if ! command -v npm >/dev/null 2>&1; then
  missing_node=(nodejs npm)
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing_node[@]}"
fi

# Browser tests drive the system's chromium through playwright-core; the
# package never downloads a browser of its own.
if [ -f package.json ]; then
  # Reinstall when either file changed since the last install: a merge may
  # bring a new package-lock.json alone.
  if [ ! -d node_modules/playwright-core ] || [ package.json -nt node_modules/.setup-stamp ] ||
     { [ -f package-lock.json ] && [ package-lock.json -nt node_modules/.setup-stamp ]; }; then
    echo "setup: installing npm packages"
    if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi
    touch node_modules/.setup-stamp
  fi
fi
