#!/usr/bin/env bash
# Builds the shell and runs it against the local demo service on 127.0.0.1:48160.
# Without a display, both run under Xvfb and a screenshot of the main window is
# written to orvan-screenshot.png (or the file named by ORVAN_SCREENSHOT).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh --target orvan-desktop

pids=()
cleanup() {
  # Each helper runs in a process group of its own: stop the whole group.
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

setsid node tools/demo-service/server.mjs --port 48160 &
pids+=($!)

if [ -n "${DISPLAY:-}" ]; then
  ./build/src/orvan-desktop
  exit $?
fi

shot="${ORVAN_SCREENSHOT:-$PWD/orvan-screenshot.png}"
scratch=$(mktemp -d)
trap 'cleanup; rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
exec 3<> "$scratch/display"
setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
setsid openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# A private home keeps this demo run away from the user's own settings.
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/home/.config" \
XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" NO_AT_BRIDGE=1 \
  setsid dbus-run-session -- ./build/src/orvan-desktop >/dev/null 2>&1 &
pids+=($!)

echo "run: waiting for the main window to show the demo service…"
for _ in $(seq 150); do
  if curl -fs http://127.0.0.1:48160/__demo/requests | grep -q '"path":"/"'; then break; fi
  sleep 0.2
done
window=$(xdotool search --onlyvisible --name '^Orvan$' | head -n1)
# The start page's spinner keeps moving; the service page has been painted once
# two screenshots in a row are the same.
for _ in $(seq 60); do
  import -window "${window:-root}" "$scratch/now.png"
  if [ -f "$scratch/before.png" ] &&
     [ "$(compare -metric AE "$scratch/now.png" "$scratch/before.png" null: 2>&1)" = "0" ]; then
    break
  fi
  mv "$scratch/now.png" "$scratch/before.png"
  sleep 0.5
done
cp "$scratch/now.png" "$shot"
echo "run: screenshot of the main window written to $shot"
