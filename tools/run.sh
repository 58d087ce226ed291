#!/usr/bin/env bash
# Builds the shell and runs it against the local demo service on 127.0.0.1:48160.
# Without a display, both run under Xvfb and a screenshot of the main window is
# written to orvan-screenshot.png (or the file named by ORVAN_SCREENSHOT).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh --target orvan-desktop

pids=()
scratch=""
cleanup() {
  # Each helper runs in a process group of its own: stop the whole group.
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "run: $*" >&2
  exit 1
}

setsid node tools/demo-service/server.mjs --port 48160 &
pids+=($!)

if [ -n "${DISPLAY:-}" ]; then
  ./build/src/orvan-desktop
  exit $?
fi

shot="${ORVAN_SCREENSHOT:-$PWD/orvan-screenshot.png}"
scratch=$(mktemp -d)
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
exec 3<> "$scratch/display"
setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$scratch/display")"
setsid openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# A private home keeps this demo run away from the user's own settings.
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/home/.config" \
XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" NO_AT_BRIDGE=1 \
  setsid dbus-run-session -- ./build/src/orvan-desktop >"$scratch/shell.log" 2>&1 &
pids+=($!)

echo "run: waiting for the main window to show the demo service…"
loaded=""
for _ in $(seq 150); do
  if curl -fs http://127.0.0.1:48160/__demo/requests | grep -q '"path":"/"'; then
    loaded=1
    break
  fi
  sleep 0.2
done
[ -n "$loaded" ] || fail "the main window never asked the demo service for its page; shell output:
$(tail -n 20 "$scratch/shell.log")"
window=$(xdotool search --onlyvisible --name '^Orvan$' | head -n1 || true)
[ -n "$window" ] || fail "no visible window titled Orvan"

# WebKit does not draw into the toplevel's own X window, so reading that window
# gives one flat colour; the window's area of the root window holds what is on
# screen. Absolute position and size of the client area, without the frame:
info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *\(-\?[0-9]\+\).*/\1/p" <<<"$info"; }
area="$(field Width)x$(field Height)+$(field 'Absolute upper-left X')+$(field 'Absolute upper-left Y')"
[[ "$area" =~ ^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$ ]] || fail "could not read the geometry of window $window"

# The start page's spinner keeps moving; the service page has been painted once
# two screenshots in a row are the same and hold more than one colour.
colours=0
for _ in $(seq 60); do
  import -window root -crop "$area" +repage "$scratch/now.png"
  colours=$(identify -format %k "$scratch/now.png")
  if [ "$colours" -gt 1 ] && [ -f "$scratch/before.png" ] &&
     [ "$(compare -metric AE "$scratch/now.png" "$scratch/before.png" null: 2>&1)" = "0" ]; then
    break
  fi
  mv "$scratch/now.png" "$scratch/before.png"
  sleep 0.5
done
[ -f "$scratch/now.png" ] || mv "$scratch/before.png" "$scratch/now.png"
cp "$scratch/now.png" "$shot"
if [ "$colours" -le 1 ]; then
  fail "the screenshot of the main window ($area) is a single colour: nothing was drawn; written to $shot anyway"
fi
echo "run: screenshot of the main window ($area, $colours colours) written to $shot"
