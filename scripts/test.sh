#!/usr/bin/env bash
# Sets everything up and runs every test, then the sanitized subset. Exits
# non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One build tree for running and testing, so a newcomer compiles once.
preset="${VELSTROM_PRESET:-dev}"

"$root/scripts/setup.sh" "$preset"

echo "== Checking formatting and QML"
"$root/scripts/check_format.sh"
"$root/scripts/check_qml.sh" "$root/build/$preset"

echo "== Running tests"
# Tests start their own servers on free loopback ports and render offscreen.
export QT_QPA_PLATFORM=offscreen
unset VELSTROM_DEPLOYMENT
ctest --preset "$preset" --no-tests=error

# The second stage: the network-facing code's tests and fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer (every test: scripts/test-sanitized.sh).
if [[ "${VELSTROM_SANITIZED_STAGE:-1}" != "0" ]]; then
    "$root/scripts/test-sanitized.sh" --ci
fi
