#!/usr/bin/env bash
# Installs what is missing from scripts/packages.txt, then configures and builds.
# Usage: scripts/setup.sh [preset]   (default preset: dev)
#        scripts/setup.sh --packages-only
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One compile per core: each compile is large with the precompiled headers,
# and Ninja's default of two more than the cores made a cold build slower.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
preset="${1:-dev}"

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    echo "== Installing ${#missing[@]} Debian packages: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[[ "$preset" == "--packages-only" ]] && exit 0

# Cache hits across clones of the tree (CI builds in a fresh clone).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

echo "== Configuring ($preset)"
cmake --preset "$preset" -S "$root" > /dev/null
echo "== Building ($preset)"
cmake --build --preset "$preset"
