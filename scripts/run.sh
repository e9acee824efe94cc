#!/usr/bin/env bash
# Sets everything up, starts the local development stack and runs Velstrom
# against it. Without a display the application runs under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" dev

bin="$root/build/dev/bin"
data="${XDG_DATA_HOME:-$HOME/.local/share}/velstrom-devstack"
mkdir -p "$data"
children=()
cleanup() {
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [[ -x "$bin/velstrom-devcloud" ]]; then
    echo "== Starting the development cloud on http://127.0.0.1:8787 (data: $data/cloud)"
    "$bin/velstrom-devcloud" --port 8787 --data "$data/cloud" &
    children+=($!)
fi
if [[ -x "$bin/velstrom-relay" ]]; then
    echo "== Starting the development relay on http://127.0.0.1:8788"
    "$bin/velstrom-relay" --port 8788 --data "$data/relay" &
    children+=($!)
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    tour="$root/build/dev/screenshot-tour"
    echo "== No display found: rendering the screenshot tour offscreen"
    QT_QPA_PLATFORM=offscreen "$bin/velstrom" --screenshot-tour "$tour" || echo "   (the tour failed; see above)"
    echo "== The pictures of every screen are in $tour"
    echo "== Running Velstrom under Xvfb on :99 (screenshots: xwd -root -display :99)"
    Xvfb :99 -screen 0 1600x900x24 -nolisten tcp &
    children+=($!)
    export DISPLAY=:99
    sleep 1
fi

echo "== Starting Velstrom"
"$bin/velstrom" "$@"
