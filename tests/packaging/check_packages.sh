#!/usr/bin/env bash
# Builds both packages from the build folder with cpack and checks what a user receives: the
# Debian package passes lintian, declares the libraries it links, and installs the executable,
# the link-scheme entry, the icons and the copyright; the bundle ZIP holds the same tree with
# relative entries only. Both are named for, and hold a program of, the processor the build is
# for (`arch`: the kernel's name, `deb_arch`: Debian's).
set -euo pipefail
build="$1"
arch="$2"
deb_arch="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack-deb.log" 2>&1 ||
  { cat "$out/cpack-deb.log"; fail "cpack -G DEB failed"; }
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out" >"$out/cpack-zip.log" 2>&1 ||
  { cat "$out/cpack-zip.log"; fail "cpack -G ZIP failed"; }
deb=$(ls "$out"/*.deb)
zip=$(ls "$out"/*-bundle.zip)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "orvan-desktop_${version}_${deb_arch}.deb" ] || fail "deb named $(basename "$deb")"
[ "$(basename "$zip")" = "orvan-desktop-${version}-linux-${arch}-bundle.zip" ] ||
  fail "bundle named $(basename "$zip")"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$deb_arch" ] || fail "deb is for $(dpkg-deb -f "$deb" Architecture)"

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libgtk-layer-shell0 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# Its updates go through pkexec.
[ "$(dpkg-deb -f "$deb" Recommends)" = "pkexec, hunspell-tr, hunspell-en-us" ] ||
  fail "Recommends is not pkexec and the two dictionaries"

icons=()
for size in 16 22 32 48 128 256; do icons+=("share/icons/hicolor/${size}x${size}/apps/dev.orvan.desktop.png"); done
expected=(bin/orvan-desktop share/applications/dev.orvan.desktop.desktop
  share/metainfo/dev.orvan.desktop.metainfo.xml
  share/icons/hicolor/scalable/apps/dev.orvan.desktop.svg share/doc/orvan-desktop/copyright "${icons[@]}")

deb_list=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${expected[@]}" libexec/orvan-desktop/orvan-desktop-update \
  share/polkit-1/actions/dev.orvan.desktop.update.policy; do
  grep -qx "./usr/$f" <<<"$deb_list" || fail "deb lacks /usr/$f"
done

mkdir "$out/deb"
dpkg-deb -x "$deb" "$out/deb"
entry="$out/deb/usr/share/applications/dev.orvan.desktop.desktop"
desktop-file-validate "$entry" || fail "desktop entry rejected"
grep -qx 'MimeType=x-scheme-handler/orvan;' "$entry" || fail "entry does not declare orvan links"
# Software centres list it from its AppStream file, which names the entry and this release.
metainfo="$out/deb/usr/share/metainfo/dev.orvan.desktop.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "AppStream metainfo rejected"
grep -q '<launchable type="desktop-id">dev.orvan.desktop.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not name the desktop entry"
grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\" date=\"[0-9-]*\"/>" "$metainfo" ||
  fail "metainfo does not name this release"
file -b "$out/deb/usr/bin/orvan-desktop" | grep -q 'ELF 64-bit.*stripped' || fail "executable not stripped"
# The machine the ELF header names, in file(1)'s words, must be the one the names promise.
case "$arch" in
  x86_64) machine='x86-64' ;;
  aarch64) machine='ARM aarch64' ;;
  *) machine="$arch" ;;
esac
file -b "$out/deb/usr/bin/orvan-desktop" | grep -qi ", $machine," || fail "executable is not for $arch"
# pkexec starts the helper as root through its own action, whose message is Turkish.
policy="$out/deb/usr/share/polkit-1/actions/dev.orvan.desktop.update.policy"
xmllint --noout "$policy" || fail "polkit policy is not well-formed"
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/orvan-desktop/orvan-desktop-update</annotate>' \
  "$policy" || fail "polkit action does not name the helper"
grep -q '<message>İmzalı Orvan Desktop güncellemesini kurmak' "$policy" || fail "polkit message"
helper="$out/deb/usr/libexec/orvan-desktop/orvan-desktop-update"
[ "$(stat -c %a "$helper")" = 755 ] || fail "helper mode is not 755"
if "$helper" --path /tmp </dev/null 2>/dev/null; then fail "helper takes arguments"; fi

zip_list=$(unzip -Z1 "$zip")
for f in "${expected[@]}"; do grep -qx "$f" <<<"$zip_list" || fail "bundle lacks $f"; done
if grep -E '^/|(^|/)\.\.(/|$)' <<<"$zip_list"; then fail "bundle has entries outside its tree"; fi
mkdir "$out/bundle"
unzip -q "$zip" -d "$out/bundle"
[ -x "$out/bundle/bin/orvan-desktop" ] || fail "bundle executable is not executable"
[ "$(cat "$out/bundle/share/orvan-desktop/version")" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "bundle version file does not name the release"
if grep -q 'orvan-desktop-update\|polkit' <<<"$zip_list"; then fail "bundle carries the package's helper"; fi
echo "packaging: $(basename "$deb") and $(basename "$zip") look right"
