#!/usr/bin/env bash
# Sets everything up and runs every test. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${VELSTROM_PRESET:-ci}"

"$root/scripts/setup.sh" "$preset"

echo "== Checking formatting and QML"
"$root/scripts/check_format.sh"
"$root/scripts/check_qml.sh" "$root/build/$preset"

echo "== Running tests"
# Tests start their own servers on free loopback ports and render offscreen.
export QT_QPA_PLATFORM=offscreen
unset VELSTROM_DEPLOYMENT
ctest --preset "$preset" --no-tests=error
