#!/usr/bin/env bash
# Installs everything the build, the shell and the tests need on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

APT_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libdbusmenu-glib-dev libgtk-layer-shell-dev
  nlohmann-json3-dev libidn2-dev zlib1g-dev
  # the icons in every size, rendered from the one scalable icon
  librsvg2-bin
  # spell checking: the Turkish and English dictionaries enchant's hunspell provider opens
  hunspell-tr hunspell-en-us
  # updates: HTTPS, signature checks, ZIP bundles
  libcurl4-openssl-dev libsodium-dev libzip-dev
  libgtest-dev libgmock-dev
  # fuzz targets (clang's libFuzzer and sanitizer runtimes)
  clang libclang-rt-14-dev
  # page build and page tests
  nodejs npm chromium
  # benchmark peers
  surf
  # end-to-end harness
  xvfb xauth xdotool libxtst-dev x11-utils imagemagick dbus dbus-x11 libglib2.0-bin openbox wmctrl trayer
  # the palette: a compositing manager for its see-through window, a clipboard reader
  xcompmgr xclip
  fonts-dejavu-core curl desktop-file-utils
  # the Wayland end-to-end tests: a headless KWin session with its portals (qtwayland5: without
  # it the KDE portal offers no GlobalShortcuts)
  kwin-wayland xwayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 plasma-wayland-protocols
  # key presses into that session through KWin's fake-input protocol (wayland-scanner is in
  # libwayland-bin); kglobalaccel, which sees them, for the portal's global shortcuts
  libwayland-dev libwayland-bin libkf5globalaccel-bin
  # update tests sign with minisign and serve HTTPS with a test CA; package checks (AppStream too)
  minisign openssl dpkg-dev lintian file unzip libxml2-utils appstream
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine may carry a newer Node.js of its own; keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}"); missing=("${missing[@]/npm/}")
fi
pkgs=()
for p in "${missing[@]}"; do [ -n "$p" ] && pkgs+=("$p"); done
if [ "${#pkgs[@]}" -gt 0 ]; then
  echo "setup: installing ${pkgs[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${pkgs[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
