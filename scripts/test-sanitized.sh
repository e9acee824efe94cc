#!/usr/bin/env bash
# The second test stage: every test and every fuzz target built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize), run as
# the first stage runs them. Any report fails the test that caused it.
# Usage: scripts/test-sanitized.sh [ctest arguments, e.g. -L fuzz or -R core]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer-env.sh"

"$root/scripts/setup.sh" sanitize

echo "== Running tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export QT_QPA_PLATFORM=offscreen
unset VELSTROM_DEPLOYMENT
ctest --preset sanitize --no-tests=error "$@"
