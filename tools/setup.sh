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
  # keyboard layouts and monitors changed under Xvfb (setxkbmap; xrandr --setmonitor)
  x11-xkb-utils x11-xserver-utils
  # the palette: a compositing manager for its see-through window, a clipboard reader
  xcompmgr xclip
  fonts-dejavu-core curl desktop-file-utils
  # the table of invisible characters download names drop is made from, and tested against,
  # its UnicodeData.txt (tools/gen-unicode-invisible.mjs)
  unicode-data
  # the web session's tests read WebKit's cookie database
  sqlite3
  # the Wayland end-to-end tests: a headless KWin session with its portals (qtwayland5: without
  # it the KDE portal offers no GlobalShortcuts)
  kwin-wayland xwayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 plasma-wayland-protocols
  # key presses into that session through KWin's fake-input protocol (wayland-scanner is in
  # libwayland-bin); kglobalaccel, which sees them, for the portal's global shortcuts
  libwayland-dev libwayland-bin libkf5globalaccel-bin
  # the test launcher's xdg-shell window and xdg-activation token (the protocols' XML)
  wayland-protocols
  # the KDE portal's screenshot dialog: the QML modules it and its base dialog import, and the
  # Breeze look-and-feel package whose dialog frame the base dialog loads
  qml-module-qtquick-layouts qml-module-qtquick-controls2 qml-module-qtquick-window2
  qml-module-qtgraphicaleffects qml-module-org-kde-kirigami2 plasma-workspace-data
  # update tests sign with minisign and serve HTTPS with a test CA; package checks (AppStream too)
  minisign openssl dpkg-dev lintian file unzip libxml2-utils appstream
  # GNOME's custom keybindings: their schemas, and dconf to hold them in the tests' sessions
  gnome-settings-daemon-common dconf-service dconf-gsettings-backend dconf-cli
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

# The rest of that dialog, its base dialog and look-and-feel lookup, ships only in
# plasma-workspace, which would bring a whole Plasma desktop (over 200 packages) with it: the
# Wayland tests take those three parts from the package file into .cache/kde-dialogs.
KDE_DIALOGS=.cache/kde-dialogs
if [ ! -f "$KDE_DIALOGS/.complete" ]; then
  echo "setup: taking the portal dialog's parts out of plasma-workspace"
  rm -rf "$KDE_DIALOGS" && mkdir -p "$KDE_DIALOGS"
  deb_dir=$(mktemp -d)
  chmod 755 "$deb_dir"
  # The package lists may be older than the archive, or not there, when nothing else was missing.
  (cd "$deb_dir" && { apt-get download -qq plasma-workspace ||
    { $SUDO apt-get update -qq && apt-get download -qq plasma-workspace; }; })
  dpkg-deb -x "$deb_dir"/plasma-workspace_*.deb "$deb_dir/root"
  qt5=$(echo "$deb_dir"/root/usr/lib/*/qt5)
  mkdir -p "$KDE_DIALOGS/qml/org/kde/plasma/workspace" "$KDE_DIALOGS/plugins/kpackage/packagestructure"
  cp -r "$qt5/qml/org/kde/plasma/workspace/dialogs" "$KDE_DIALOGS/qml/org/kde/plasma/workspace/"
  cp -r "$qt5/qml/org/kde/plasma/lookandfeel" "$KDE_DIALOGS/qml/org/kde/plasma/"
  cp "$qt5/plugins/kpackage/packagestructure/plasma_lookandfeel.so" \
    "$KDE_DIALOGS/plugins/kpackage/packagestructure/"
  rm -rf "$deb_dir"
  touch "$KDE_DIALOGS/.complete"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
